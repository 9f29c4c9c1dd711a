// A tree of real files made by outside programs (ImageMagick, the exiv2
// program, libtiff's tiffset, ffmpeg) imported into a library, then read
// back with the sqlite3 program, the exiv2 program and python: sizes and
// turns of each picture, the RAW and movie facts, events and their dates,
// byte-identical originals and exactly the files that could not come in.
#include "Album/AlbumMgr.h"
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using import_test::lines;
using import_test::sh;

class ImportRealFilesTest : public import_test::SessionTest {
protected:
    void SetUp() override {
        AlbumMgr::installStoreFactories();
        SessionTest::SetUp();
    }
    // The fixtures, each made by its outside program.
    void makeTree() {
        const std::string a = top + "/A", b = top + "/B";
        fs::create_directories(a);
        fs::create_directories(b);
        bool ok = false;
        sh("/usr/bin/convert -size 4000x3000 gradient:red-blue -quality 90 " + a + "/photo.jpg && "
           "exiv2 -M\"set Exif.Photo.DateTimeOriginal 2008:06:14 17:03:22\" -M\"set Exif.Image.Orientation 6\" "
           "-M\"set Exif.GPSInfo.GPSLatitudeRef N\" -M\"set Exif.GPSInfo.GPSLatitude 37/1 46/1 2964/100\" "
           "-M\"set Exif.GPSInfo.GPSLongitudeRef W\" -M\"set Exif.GPSInfo.GPSLongitude 122/1 25/1 984/100\" " +
               a + "/photo.jpg",
           &ok);
        ASSERT_TRUE(ok) << "ImageMagick and exiv2 make the JPEG";
        sh("/usr/bin/convert -size 400x300 xc:gray50 +noise Random -quality 90 " + top + "/noise.jpg", &ok);
        ASSERT_TRUE(ok);
        const auto noise = import_test::readAll(top + "/noise.jpg");
        fs::remove(top + "/noise.jpg");
        import_test::writeAll(a + "/half.jpg", std::vector<uint8_t>(noise.begin(), noise.begin() + long(noise.size() / 2)));
        ASSERT_EQ(::symlink(top.c_str(), (a + "/top").c_str()), 0);
        const std::string dng = b + "/raw.dng";
        sh("/usr/bin/convert -size 640x480 xc:gray50 +noise Random -colorspace Gray -depth 8 -compress none "
           "-define tiff:rows-per-strip=480 tiff:" + dng + " && tiffset -s 262 32803 " + dng +
               " && tiffset -s 33421 2 2 2 " + dng + " && tiffset -s 33422 4 0 1 1 2 " + dng +
               " && tiffset -s 50706 1 4 0 0 " + dng + " && tiffset -s 271 Kestro " + dng +
               " && tiffset -s 50708 KestroDNG " + dng,
           &ok);
        ASSERT_TRUE(ok) << "ImageMagick and tiffset make the DNG";
        ASSERT_NE(sh("raw-identify " + dng).find("is a"), std::string::npos) << "LibRaw's own tool reads the DNG";
        sh("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -metadata location=+37.7749-122.4194/ "
           "-movflags use_metadata_tags -pix_fmt yuv420p -y " + b + "/movie.mp4",
           &ok);
        ASSERT_TRUE(ok) << "ffmpeg makes the movie";
        sh("/usr/bin/convert -size 30x20 gradient:green-yellow " + top + "/small.png", &ok);
        ASSERT_TRUE(ok);
        import_test::writeAll(top + "/note.txt", {'h', 'i'});
        const auto photo = import_test::readAll(a + "/photo.jpg");
        import_test::writeAll(top + "/cut.jpg", std::vector<uint8_t>(photo.begin(), photo.begin() + 200));
        ASSERT_EQ(::symlink("/no/such/file.jpg", (top + "/gone.jpg").c_str()), 0);
        import_test::writeAll(top + "/\xFF.jpg", noise);
        for (const char *rel : {"A/photo.jpg", "A/half.jpg", "B/raw.dng", "B/movie.mp4", "small.png"})
            sources[rel] = import_test::readAll(top + "/" + rel);
    }
    // The root itself: it and each folder in it become events of their
    // names (the root's holding its loose files).
    bool run() { return runImport({top}, {}); }
    // One row of the sqlite3 program's answer, fields split at "|".
    std::string sql(const std::string &query, const char *file = "KestroMain.db") {
        return sh("sqlite3 " + root + "/" + file + " \"" + query + "\"");
    }
    std::string photoOf(const std::string &name) {
        auto key = sql("SELECT primaryKey FROM SqPhotoInfo WHERE archiveFilename = '" + name + "'");
        return key.empty() ? "0" : key.substr(0, key.find('\n'));
    }
    std::string keywordsOf(const std::string &name) {
        return sql("SELECT k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = j.sqKeyword "
                   "WHERE j.sqPhotoInfo = " + photoOf(name) + " ORDER BY k.title");
    }
    // kind|width|height|rotation of each image of the photo, by kind.
    std::vector<std::string> imagesOf(const std::string &name) {
        return lines(sql("SELECT imageType, imageWidth, imageHeight, rotation FROM SqFileImage WHERE photoKey = " +
                         photoOf(name) + " ORDER BY imageType"));
    }

    import_test::ScratchFolder outside;
    const std::string top = outside.file("T");
    std::map<std::string, std::vector<uint8_t>> sources;
};

TEST_F(ImportRealFilesTest, TreeOfRealFilesComesInWithItsPicturesAndFacts) {
    makeTree();
    if (HasFatalFailure()) return;
    const int before = std::stoi(sql("SELECT count(*) FROM SqPhotoInfo"));
    import_test::ScriptedAlerts alerts;
    import_test::PanelScreen panels;
    std::string list;
    panels.answerFailedList(list);
    ASSERT_TRUE(run());

    // Exactly the four files that cannot come in are listed.
    ASSERT_TRUE(panels.screen->scriptFinished()) << panels.screen->scriptFailure();
    EXPECT_TRUE(alerts.titles.empty());
    auto listed = lines(list);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{top + "/cut.jpg", top + "/gone.jpg", top + "/note.txt",
                                                top + "/\xEF\xBF\xBD.jpg"}));
    EXPECT_EQ(std::stoi(sql("SELECT count(*) FROM SqPhotoInfo")) - before, 5);

    // The JPEG turned by its orientation: the original keeps its size and
    // the turn, the full-size JPEG and the thumbnail are upright.
    EXPECT_EQ(imagesOf("photo.jpg"),
              (std::vector<std::string>{"1|4000.0|3000.0|-90.0", "5|270.0|360.0|0.0", "6|3000.0|4000.0|0.0"}));
    // The DNG: the source file and a full-size JPEG, the RAW keyword and the
    // decoder's method version.
    auto raw = imagesOf("raw.dng");
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].substr(0, 2), "5|");
    EXPECT_EQ(raw[1], "6|640.0|480.0|0.0");
    EXPECT_EQ(raw[2], "8|640.0|480.0|0.0");
    EXPECT_EQ(sql("SELECT rawMethodVersion FROM SqPhotoInfoEdit WHERE primaryKey = " + photoOf("raw.dng"),
                  "KestroAux.db"),
              "2\n");
    EXPECT_EQ(keywordsOf("raw.dng"), "RAW\n");
    // The movie: its length, keyword, position and a place to look up.
    EXPECT_EQ(sql("SELECT durationSeconds FROM SqPhotoInfoOther WHERE primaryKey = " + photoOf("movie.mp4"),
                  "KestroAux.db"),
              "2.0\n");
    EXPECT_EQ(keywordsOf("movie.mp4"), "Movie\n");
    EXPECT_EQ(keywordsOf("photo.jpg"), "");
    EXPECT_EQ(sql("SELECT needsLocationLookup, round(gpsLatitude, 4), round(gpsLongitude, 4) FROM SqPhotoInfo "
                  "WHERE primaryKey = " + photoOf("movie.mp4")),
              "1|37.7749|-122.4194\n");
    auto movie = imagesOf("movie.mp4");
    ASSERT_EQ(movie.size(), 3u);
    EXPECT_EQ(movie[1], "6|320.0|240.0|0.0");
    EXPECT_EQ(movie[2].substr(0, 2), "8|");
    // The half-cut JPEG and the PNG come in as plain pictures.
    EXPECT_EQ(imagesOf("half.jpg").size(), 2u);
    EXPECT_EQ(imagesOf("small.png"), (std::vector<std::string>{"5|360.0|240.0|0.0", "6|30.0|20.0|0.0"}));

    // Events: "A", "B" and the root's "T" with the loose files; A's date is
    // its earliest photo's (the JPEG's original date).
    auto events = lines(sql("SELECT name FROM SqEvent ORDER BY primaryKey DESC LIMIT 3"));
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"A", "B", "T"}));
    // (Dates are stored as days since 2000-01-01; compared in whole seconds.)
    const std::string expected = sh(
        "python3 -c \"import datetime as d; print(int((d.datetime(2008,6,14,17,3,22)-d.datetime(2000,1,1)).total_seconds()))\"");
    EXPECT_EQ(sql("SELECT printf('%d', CAST(round(rollDate * 86400) AS INTEGER)) FROM SqEvent WHERE name = 'A'"), expected);

    // Originals byte for byte; the full-size JPEG says upright and keeps the date.
    for (const auto &[rel, bytes] : sources) {
        const std::string name = fs::path(rel).filename();
        auto path = sql("SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE 'Originals/%/" + name + "'");
        ASSERT_FALSE(path.empty()) << rel;
        EXPECT_EQ(import_test::readAll(root + "/" + path.substr(0, path.find('\n'))), bytes) << rel;
    }
    auto modified = sql("SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE 'Modified/%/photo.jpg'");
    ASSERT_FALSE(modified.empty());
    const std::string modifiedPath = root + "/" + modified.substr(0, modified.find('\n'));
    EXPECT_EQ(sh("exiv2 -q -K Exif.Image.Orientation -Pv " + modifiedPath), "1\n");
    EXPECT_EQ(sh("exiv2 -q -K Exif.Photo.DateTimeOriginal -Pv " + modifiedPath), "2008:06:14 17:03:22\n");
    EXPECT_TRUE(fs::exists(top + "/\xFF.jpg"));
}

}  // namespace
