// JPEG originals copied with an embedded colour profile when the user asks
// for one: the fixtures come from ImageMagick, the exiv2 program and
// lcms2's linkicc; python takes the copies apart marker by marker and lcms2's
// transicc converts a colour through the profile found in them.
#include "Import/ImportSession2.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/Import/ImportLibraryFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using import_test::sh;

// python's reading of a source and its copy: whether everything but the
// APP segments (tables, frame header, scan) is the same, whether the copy
// holds an ICC profile whose header is whole (stored size = bytes, 'acsp'),
// and that profile's data colour space; the profile goes to the third path.
const char *const kDissect = R"(
import sys
def parts(path):
    b = open(path, 'rb').read(); i = 2; segments = []
    while i + 4 <= len(b) and b[i] == 0xFF:
        marker = b[i + 1]; n = int.from_bytes(b[i + 2:i + 4], 'big')
        if marker == 0xDA: return segments, b[i:]
        segments.append((marker, b[i + 4:i + 2 + n])); i += 2 + n
    return segments, b''
source, copy = parts(sys.argv[1]), parts(sys.argv[2])
plain = lambda p: [s for s in p[0] if not 0xE0 <= s[0] <= 0xEF] + [(0xDA, p[1])]
icc = b''.join(d[14:] for m, d in copy[0] if m == 0xE2 and d.startswith(b'ICC_PROFILE\0'))
open(sys.argv[3], 'wb').write(icc)
whole = len(icc) > 128 and int.from_bytes(icc[:4], 'big') == len(icc) and icc[36:40] == b'acsp'
print(int(plain(source) == plain(copy) and len(source[1]) > 0), int(whole), icc[16:20].decode('latin1') if whole else '-')
)";

class ImportProfileTest : public import_test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        fs::create_directories(folder);
        import_test::writeAll(outside.file("dissect.py"), std::vector<uint8_t>(kDissect, kDissect + std::strlen(kDissect)));
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("EmbedColorSyncProfile"_ns);
        SessionTest::TearDown();
    }
    // A profile-less JPEG, then the exiv2 program's settings on it.
    void makeJPEG(const std::string &name, const std::string &exiv2Options) {
        bool ok = false;
        const std::string path = folder + "/" + name;
        sh("/usr/bin/convert -size 96x64 gradient:orange-navy -strip -quality 90 " + path +
               (exiv2Options.empty() ? "" : " && exiv2 " + exiv2Options + " " + path),
           &ok);
        ASSERT_TRUE(ok) << name;
    }
    bool run(bool embed, bool deleteSource = false) {
        NSUserDefaults::standardUserDefaults()->setBool(embed, "EmbedColorSyncProfile"_ns);
        Options options;
        options.deleteSource = deleteSource;
        return runImport({folder}, options);
    }
    std::string thumbnails() { return query("SELECT count(*) FROM SqFileImage WHERE imageType = 5").at(0); }
    std::string copyOf(const std::string &name) {
        auto paths = query("SELECT relativePath FROM SqFileInfo WHERE relativePath LIKE 'Originals/%/" + name + "'");
        return paths.size() == 1 ? root + "/" + paths[0] : std::string();
    }
    // "same-picture whole-profile colour-space" from python.
    std::string dissect(const std::string &name) {
        const std::string copy = copyOf(name);
        if (copy.empty()) return "no copy";
        std::string out = sh("python3 " + outside.file("dissect.py") + " " + folder + "/" + name + " " + copy + " " +
                             outside.file(name + ".icc"));
        return out.substr(0, out.find('\n'));
    }
    // An sRGB colour converted from the profile to lcms2's own sRGB.
    std::vector<double> throughProfile(const std::string &name, const char *rgb) {
        std::istringstream line(sh(std::string("printf '") + rgb + "\\n' | transicc -n -i " +
                                   outside.file(name + ".icc") + " -o '*sRGB' | tail -n 1"));
        std::vector<double> out;
        for (double v; line >> v;) out.push_back(v);
        return out;
    }

    import_test::ScratchFolder outside;
    const std::string folder = outside.file("P");
};

TEST_F(ImportProfileTest, AProfileLessJPEGIsCopiedWithTheProfileItsColourSpaceNames) {
    makeJPEG("srgb.jpg", "-M\"set Exif.Photo.ColorSpace Short 1\"");
    makeJPEG("bare.jpg", "");
    makeJPEG("uncalibrated.jpg", "-M\"set Exif.Photo.ColorSpace Short 65535\" "
                                 "-M\"set Exif.Photo.ExifVersion Undefined 4 48 50 50 48\"");
    makeJPEG("profiled.jpg", "");
    bool ok = false;
    sh("linkicc -o " + folder + "/profiled.icc '*sRGB' '*sRGB' >/dev/null && exiv2 -iC " + folder +
           "/profiled.jpg && rm " + folder + "/profiled.icc",
       &ok);
    ASSERT_TRUE(ok) << "linkicc and exiv2 give one source a profile of its own";
    std::map<std::string, std::vector<uint8_t>> before;
    for (const char *name : {"srgb.jpg", "bare.jpg", "uncalibrated.jpg", "profiled.jpg"})
        before[name] = import_test::readAll(folder + "/" + name);
    const std::string thumbnailsBefore = thumbnails();
    import_test::ScriptedAlerts alerts;
    ASSERT_TRUE(run(true));
    EXPECT_TRUE(alerts.titles.empty());

    // The picture itself (tables, frame, scan) is not recompressed; the copy
    // gains a whole RGB profile. sRGB (ColorSpace 1, and the display's sRGB
    // without one) passes a colour through unchanged; the uncalibrated
    // camera space does not.
    struct Case {
        const char *name;
        bool srgb;
    };
    for (Case c : {Case{"srgb.jpg", true}, Case{"bare.jpg", true}, Case{"uncalibrated.jpg", false}}) {
        EXPECT_EQ(dissect(c.name), "1 1 RGB ") << c.name;
        auto rgb = throughProfile(c.name, "200 120 40");
        ASSERT_EQ(rgb.size(), 3u) << c.name;
        const double drift = std::abs(rgb[0] - 200) + std::abs(rgb[1] - 120) + std::abs(rgb[2] - 40);
        if (c.srgb) EXPECT_LT(drift, 2.0) << c.name;
        else EXPECT_GT(drift, 4.0) << c.name;
    }
    // The EXIF items come along.
    EXPECT_NE(sh("exiv2 -K Exif.Photo.ColorSpace -Pv " + copyOf("srgb.jpg")).find('1'), std::string::npos);
    // A source with a profile of its own is copied as it is; no source changes.
    EXPECT_EQ(import_test::readAll(copyOf("profiled.jpg")), before["profiled.jpg"]);
    for (const auto &[name, bytes] : before) EXPECT_EQ(import_test::readAll(folder + "/" + name), bytes) << name;
    // Each still has its thumbnail.
    EXPECT_EQ(std::stoi(thumbnails()) - std::stoi(thumbnailsBefore), 4);
}

TEST_F(ImportProfileTest, WithoutTheUsersWishTheCopyIsByteIdentical) {
    makeJPEG("srgb.jpg", "-M\"set Exif.Photo.ColorSpace Short 1\"");
    ASSERT_TRUE(run(false));
    const std::string copy = copyOf("srgb.jpg");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(import_test::readAll(copy), import_test::readAll(folder + "/srgb.jpg"));
    EXPECT_EQ(dissect("srgb.jpg"), "1 0 -");
}

// When the import removes its sources, the copy is the user's only file of
// the picture: it stays byte for byte what the user had.
TEST_F(ImportProfileTest, AnImportThatRemovesItsSourcesCopiesThemByteForByte) {
    makeJPEG("moved.jpg", "-M\"set Exif.Photo.ColorSpace Short 1\"");
    const auto had = import_test::readAll(folder + "/moved.jpg");
    ASSERT_TRUE(run(true, true));
    const std::string copy = copyOf("moved.jpg");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(import_test::readAll(copy), had);
    EXPECT_FALSE(fs::exists(folder + "/moved.jpg"));
}

}  // namespace
