// Imports by reference, with real files made by outside programs
// (ImageMagick, the exiv2 program, ffmpeg) and read back with the sqlite3
// program and python: the originals stay where they are, untouched even when
// the session was asked to delete its sources; the library keeps a locator
// file for each that leads to it, also once it has been renamed and after
// the library is opened again; files in a temporary folder are copied, the
// movie among them too.
#include "Import/ImportSession2.h"
#include "Utils/FilePath.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <filesystem>
#include <map>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using import_test::lines;
using import_test::sh;

// What must not change about a user's file: its bytes, inode and dates.
struct SourceFacts {
    std::vector<uint8_t> bytes;
    ino_t inode = 0;
    struct timespec modified {};
    bool operator==(const SourceFacts &other) const {
        return bytes == other.bytes && inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

SourceFacts factsOf(const std::string &path) {
    SourceFacts facts;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return facts;
    facts.bytes = import_test::readAll(path);
    facts.inode = st.st_ino;
    facts.modified = st.st_mtim;
    return facts;
}

class ImportReferenceTest : public import_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A folder outside /tmp and /var (files there are always copied):
        // shared memory's, else the build's.
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/kr-import-reference-XXXXXX"
                                                            : fs::absolute("import-reference-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        elsewhere = pattern;
        ASSERT_NE(elsewhere.rfind("/tmp/", 0), 0u) << "no writable folder outside /tmp";
        ASSERT_NE(elsewhere.rfind("/var/", 0), 0u) << "no writable folder outside /var";
        ASSERT_EQ(temporary.rfind("/tmp/", 0), 0u);
    }
    void TearDown() override {
        if (!elsewhere.empty()) fs::remove_all(elsewhere);
        SessionTest::TearDown();
    }
    // In each folder: a JPEG that its orientation turns, a plain JPEG and a
    // movie.
    void makeSources(const std::string &folder, const std::string &prefix) {
        fs::create_directories(folder);
        bool ok = false;
        sh("/usr/bin/convert -size 600x400 gradient:red-blue -quality 90 " + folder + "/" + prefix + "turned.jpg && "
           "exiv2 -M\"set Exif.Image.Orientation 6\" " + folder + "/" + prefix + "turned.jpg && "
           "/usr/bin/convert -size 300x200 gradient:green-yellow -quality 90 " + folder + "/" + prefix + "plain.jpg && "
           "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -pix_fmt yuv420p -y " + folder + "/" +
               prefix + "movie.mp4",
           &ok);
        ASSERT_TRUE(ok) << "ImageMagick, exiv2 and ffmpeg make the sources";
        for (const char *name : {"turned.jpg", "plain.jpg", "movie.mp4"}) {
            const std::string path = folder + "/" + prefix + name;
            before[path] = factsOf(path);
        }
    }
    bool run(bool deleteSource) { return runImport({elsewhere + "/R", temporary}, {false, deleteSource}); }
    std::string sql(const std::string &query) { return sh("sqlite3 " + root + "/KestroMain.db \"" + query + "\""); }
    std::string photoOf(const std::string &name) {
        auto key = sql("SELECT primaryKey FROM SqPhotoInfo WHERE archiveFilename = '" + name + "'");
        return key.empty() ? "0" : key.substr(0, key.find('\n'));
    }
    // kind|relativePath|aliasPath of each image of the photo, by kind.
    std::vector<std::string> filesOf(const std::string &name) {
        return lines(sql("SELECT i.imageType, f.relativePath, ifnull(f.aliasPath, '') FROM SqFileImage i "
                         "JOIN SqFileInfo f ON f.primaryKey = i.sqFileInfo WHERE i.photoKey = " + photoOf(name) +
                         " ORDER BY i.imageType"));
    }
    static std::vector<std::string> fields(const std::string &row) {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1)
            out.push_back(row.substr(from, bar - from));
        out.push_back(row.substr(from));
        return out;
    }
    // The image row of the kind among the photo's.
    std::vector<std::string> fileOfKind(const std::string &name, const std::string &kind) {
        for (const std::string &row : filesOf(name))
            if (auto f = fields(row); f[0] == kind) return f;
        return {};
    }
    // Python's own reading of a locator file: the magic, then the path in
    // its property list.
    std::string locatorTarget(const std::string &path) {
        return sh("python3 -c \"import plistlib,sys; b=open(sys.argv[1],'rb').read(); "
                  "assert b[:8]==b'KRLOC001'; print(plistlib.loads(b[8:])['Path'])\" '" + path + "'");
    }

    import_test::ScratchFolder outside;
    const std::string temporary = outside.file("T");
    std::string elsewhere;
    std::map<std::string, SourceFacts> before;
};

TEST_F(ImportReferenceTest, OriginalsStayWhereTheyAreAndTheLibraryFindsThem) {
    makeSources(elsewhere + "/R", "r-");
    makeSources(temporary, "t-");
    if (HasFatalFailure()) return;
    const int count = std::stoi(sql("SELECT count(*) FROM SqPhotoInfo"));
    import_test::ScriptedAlerts alerts;
    ASSERT_TRUE(run(true));
    EXPECT_TRUE(alerts.titles.empty());
    EXPECT_EQ(std::stoi(sql("SELECT count(*) FROM SqPhotoInfo")) - count, 6);

    // Asked to delete its sources, an import by reference keeps every one,
    // untouched: the copied ones from the temporary folder too.
    for (const auto &[path, facts] : before) EXPECT_TRUE(factsOf(path) == facts) << path;

    // Each referenced original is the source's own path, with a locator file
    // in the event's originals folder that names it (kind 1 beside the
    // full-size JPEG of a turned picture, kind 8 for a movie, else kind 6).
    struct Case {
        const char *name;
        const char *kind;
    };
    for (Case c : {Case{"r-turned.jpg", "1"}, Case{"r-plain.jpg", "6"}, Case{"r-movie.mp4", "8"}}) {
        const std::string source = elsewhere + "/R/" + c.name;
        auto file = fileOfKind(c.name, c.kind);
        ASSERT_EQ(file.size(), 3u) << c.name;
        EXPECT_EQ(file[1], source);
        ASSERT_EQ(file[2].rfind("Originals/", 0), 0u) << file[2];
        EXPECT_EQ(fs::path(file[2]).filename(), c.name);
        EXPECT_EQ(locatorTarget(root + "/" + file[2]), source + "\n");
        EXPECT_FALSE(fileOfKind(c.name, "5").empty()) << "a thumbnail in the library";
        EXPECT_LT(fs::file_size(root + "/" + file[2]), 4096u) << "a locator, not a copy";
    }
    // The turned picture's full-size JPEG is the library's own file.
    auto full = fileOfKind("r-turned.jpg", "6");
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[1].rfind("Modified/", 0), 0u);
    EXPECT_EQ(full[2], "");

    // Files of the temporary folder are copied byte for byte, no locator.
    for (Case c : {Case{"t-turned.jpg", "1"}, Case{"t-plain.jpg", "6"}, Case{"t-movie.mp4", "8"}}) {
        auto file = fileOfKind(c.name, c.kind);
        ASSERT_EQ(file.size(), 3u) << c.name;
        EXPECT_EQ(file[1].rfind("Originals/", 0), 0u) << file[1];
        EXPECT_EQ(file[2], "");
        EXPECT_EQ(import_test::readAll(root + "/" + file[1]), before[temporary + "/" + c.name].bytes) << c.name;
    }
}

// The locator leads to the original once it has been renamed in its folder,
// and the reopened library finds it through the stored reference.
TEST_F(ImportReferenceTest, TheLocatorFollowsARenamedOriginal) {
    makeSources(elsewhere + "/R", "r-");
    fs::create_directories(temporary);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run(false));
    auto file = fileOfKind("r-plain.jpg", "6");
    ASSERT_EQ(file.size(), 3u);
    const std::string key = photoOf("r-plain.jpg");
    document->close();
    document = nullptr;
    const std::string renamed = elsewhere + "/R/renamed.jpg";
    fs::rename(elsewhere + "/R/r-plain.jpg", renamed);

    auto locator = NSString::stringWithUTF8String(root + "/" + file[2]);
    ASSERT_TRUE(FilePath::isAliasFileAtPath(locator));
    auto target = FilePath::pathContentOfAliasAtPath(locator);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->UTF8String(), renamed);

    ImageDB *reopened = upgrade();
    ASSERT_TRUE(reopened);
    KRPhotoInfo *photo = reopened->photoForKey(uint32_t(std::stoul(key)));
    ASSERT_TRUE(photo);
    KRFileImage *image = photo->fileImage(6);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fileInfo().aliasPath()->UTF8String(), file[2]);
    auto resolved = image->fileInfo().path(kKRPathResolve);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->UTF8String(), renamed);
    EXPECT_EQ(factsOf(renamed).bytes, before[elsewhere + "/R/r-plain.jpg"].bytes);
}

}  // namespace
