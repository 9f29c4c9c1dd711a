// The album export files: both styles of one fixture are well-formed XML
// (xmllint) and property lists (python3 plistlib), the literal pieces are
// byte-exact, and a failing write leaves the old file as it was.
#include "AlbumTestSupport.h"

#include "Album/AlbumXML.h"
#include "Album/Filter.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringConversions.h"

#include <fstream>
#include <sstream>

namespace {

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string &command) { return std::system(command.c_str()); }

Ref<NSArray> everyConditionKind() {
    auto fs = NSMutableArray::array();
    auto add = [&](Ref<Filter> f) { fs->addObject(f); };
    add(Filter::userTextFilter("sea & sun"_ns, false));
    add(Filter::textFilter(2, 6, "t<i>"_ns, true));
    add(Filter::textFilter(3, 6, "c"_ns, true));
    add(Filter::textFilter(4, 8, ".jpg"_ns, true));
    add(Filter::keywordCategoryFilterWithOperation(13, 4));
    add(Filter::rollFilterText(6, 1, "Trip"_ns, false, false));
    add(Filter::rollFilterStartRoll(6, 8, 3, 0));
    add(Filter::rankingFilterWithOperation(6, 2, 4));
    add(Filter::rankingFilterWithOperation(4, 3, 0));
    add(Filter::albumFilterKey(8, 1, 100));
    add(Filter::dateFilterValue(9, 8, 2, 7));
    add(Filter::dateFilterWithOperation(6, PhotoDateFromYearMonthDay(2004, 3, 1), PhotoDateFromYearMonthDay(2004, 3, 31)));
    add(Filter::dateFilterWithOperation(1, PhotoDateFromYearMonthDay(2004, 7, 4), 0));
    add(Filter::exifShutterFilterWithOperation(6, 0.001f, 0.5f));
    add(Filter::exifShutterFilterWithOperation(1, 0.004f, 0));
    add(Filter::exifISOFilterWithOperation(6, 100, 800));
    add(Filter::exifISOFilterWithOperation(1, 200, 0));
    add(Filter::exifApertureFilterWithOperation(6, 2.8, 5.6));
    add(Filter::exifApertureFilterWithOperation(1, 8, 0));
    add(Filter::exifFocalLengthFilterWithOperation(6, 24, 70));
    add(Filter::exifFocalLengthFilterWithOperation(2, 50, 0));
    add(Filter::exifCameraModelFilterWithOperation(1, "Z&Co"_ns));
    add(Filter::exifFlashFilterWithOperation(1, 16));
    add(Filter::rollFilter(16, 1, 9));
    add(Filter::photoAttributeFilterWithOperation(1, 7));
    add(Filter::photoAttributeFilterWithOperation(0, 1));
    add(Filter::gpsProximityFilter("48.8,2.3,10"_ns, false, true));
    add(Filter::gpsRegionFilter(NSMakeRect(1, 2, 3, 4), true));
    add(Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(5)));
    add(Filter::rollLocationFilterForRegion(NSMakeRect(1, 2, 3, 4)));
    add(Filter::cityNameFilter("Paris"_ns));
    add(Filter::photoKeyFilterWithPhotoKeys(KeyMgr::keyMgrWithKey(1)));
    add(Filter::photoActionFilterWithOperation(1, 3));
    add(Filter::textFilter(25, 6, "par"_ns, true));
    add(Filter::placeKeyFilter(12));
    add(Filter::userPlaceKeyFilter(13));
    add(Filter::initWithType(0, 1));
    return fs;
}

AlbumXMLAlbum album(Key key, const char *name, std::vector<Key> newKeys, std::vector<Key> oldKeys) {
    AlbumXMLAlbum a;
    a.key = key;
    a.name = ns(name);
    a.albumType = "Regular"_ns;
    a.newStyleKeys = std::move(newKeys);
    a.oldStyleKeys = std::move(oldKeys);
    return a;
}

AlbumXMLDocument fixture() {
    AlbumXMLDocument doc;
    doc.bundleVersion = "8.0"_ns;
    doc.rootPath = "/Users/me/Kestro & Co"_ns;
    doc.archiveId = 77;
    auto library = album(999000, "Library", {1, 2, 3}, {1, 2});
    library.isLibraryAlbum = true;
    doc.albums.push_back(library);
    auto named = album(100, "A&B<C>\x01", {1, 2, 3}, {1, 2});
    named.uid = "U-1"_ns;
    named.comments = "c&c"_ns;
    doc.albums.push_back(named);
    auto folder = album(101, "Folder", {}, {});
    folder.albumType = "Folder"_ns;
    auto inner = album(102, "Inner", {2}, {2});
    inner.parentKey = 101;
    folder.children.push_back(inner);
    doc.albums.push_back(folder);
    auto trash = album(999004, "Trash", {9}, {});
    trash.isTrash = true;
    doc.albums.push_back(trash);
    auto show = album(103, "Show", {1}, {1});
    show.isSlideshow = true;
    show.end.backgroundMusicEnabled = true;
    show.slideshowSongPath = "/m&.mp3"_ns;
    show.slideshowTransitionIdentifier = "Dissolve"_ns;
    doc.albums.push_back(show);
    auto smart = album(104, "Smart", {1}, {1});
    smart.albumType = "Smart"_ns;
    smart.filters = everyConditionKind();
    smart.matchAllFilters = false;
    smart.end.playlistName = "List"_ns;
    doc.albums.push_back(smart);
    doc.events.push_back({7, "Event <1>"_ns, 1000.5, 1, {1, 3}, "note"_ns});
    doc.events.push_back({8, "Event 2"_ns, 2000, 0, {2}, nullptr});
    doc.oldStyleEvents = doc.events;
    doc.faces = std::vector<AlbumXMLPerson>{{5, "Ann & Bo"_ns, 1, 0, 3}, {6, "Cy"_ns, 2, 1, 1}};
    doc.keywords = {{1, "Beach"_ns}, {2, ""_ns}, {3, "a<b"_ns}};
    doc.movieKeys = {5};
    doc.hiddenKeys = {3};
    doc.writePhotoEntries = [](AlbumXMLFile &file) {
        for (Key k : {1u, 2u}) file.write("\t\t<key>" + std::to_string(k) + "</key>\n\t\t<dict></dict>\n");
        return true;
    };
    doc.albumNameForKey = [](Key k) { return k == 100 ? ns("A&B<C>") : nullptr; };
    return doc;
}

// A close that fails after the bytes went out.
class FailingCloseFile : public AlbumXMLFile {
public:
    using AlbumXMLFile::AlbumXMLFile;

protected:
    int closeStream(std::FILE *file) override {
        std::fclose(file);
        return EOF;
    }
};

class AlbumXMLTest : public ::testing::Test {
protected:
    void SetUp() override { AlbumTestPinEnvironment(); }
    bool write(bool newStyle, const std::string &path) {
        AlbumXMLFile file(path);
        if (!file.open()) return false;
        AlbumXMLWriter writer(file, newStyle);
        AlbumXMLDocument doc = fixture();
        return writer.writeDocument(doc) && file.commit();
    }
    AlbumTempFolder folder;
};

}  // namespace

TEST_F(AlbumXMLTest, BothStylesAreWellFormedPropertyLists) {
    const std::string oldPath = folder.file("AlbumData.xml"), newPath = folder.file("AlbumData2.xml");
    ASSERT_TRUE(write(false, oldPath));
    ASSERT_TRUE(write(true, newPath));
    EXPECT_EQ(run("xmllint --noout '" + oldPath + "' '" + newPath + "'"), 0);

    const std::string script = folder.file("check.py");
    std::ofstream(script) << R"PY(
import plistlib, sys
old = plistlib.load(open(sys.argv[1], 'rb'))
new = plistlib.load(open(sys.argv[2], 'rb'))
def albums(d): return {a['AlbumId']: a for a in d['List of Albums']}
o, n = albums(old), albums(new)
assert 999004 in n and 999004 not in o, 'trash only in the new style'
assert n[100]['KeyListString'] == '1,2,3', n[100]
assert o[100]['KeyList'] == ['1', '2'], o[100]
assert n[100]['AlbumName'] == 'A&B<C>\ufffd', repr(n[100]['AlbumName'])
assert n[100]['Comments'] == 'c&c'
assert n[102]['Parent'] == 101
assert o[999000]['Master'] is True
smart = n[104]
assert smart['Filter Mode'] == 'Any'
values = [f.get('Value') for f in smart['Filters']]
assert '7' in values and 'hidden' in values and 'A&B<C>' in values, values
assert 'Slideshow Data' in o[103] and 'Slideshow Data' not in n[103]
assert o[103]['Slideshow Data']['Settings']['Song_Path'] == '/m&.mp3'
assert new['Hidden Photo Keys'] == '3' and new['Movie Photo Keys'] == '5'
assert 'List of Faces' in old and 'List of Faces' not in new
assert old['List of Faces']['5']['name'] == 'Ann & Bo'
assert old['List of Keywords'] == {'1': 'Beach', '3': 'a<b'}
assert [r['RollID'] for r in new['List of Rolls']] == [7, 8]
assert old['List of Rolls'][0]['KeyList'] == ['1', '3']
assert old['Archive Path'] == '/Users/me/Kestro & Co'
assert set(old['Master Image List']) == {'1', '2'}
)PY";
    EXPECT_EQ(run("LC_ALL=C.UTF-8 python3 '" + script + "' '" + oldPath + "' '" + newPath + "'"), 0);

    const std::string oldText = readFile(oldPath), newText = readFile(newPath);
    for (const char *piece : {"\t<key>ArchiveId</key>\n\t<string>77</string>\n",
                              "<key>KeyListString</key>\n<string>1,2,3</string>\n",
                              "<key>Hidden Photo Keys</key>\n<string>3</string>\n",
                              "<key>Movie Photo Keys</key>\n<string>5</string>\n"})
        EXPECT_NE(newText.find(piece), std::string::npos) << piece;
    EXPECT_NE(oldText.find("<key>List of Faces</key>\n<dict>\n<key>5</key><dict><key>key</key><string>5</string>"
                           "<key>name</key><string>Ann &amp; Bo</string><key>key image</key><string>1</string>"
                           "<key>key image face index</key><integer>0</integer><key>PhotoCount</key><integer>3"
                           "</integer><key>Order</key><integer>0</integer></dict>\n"),
              std::string::npos);
    EXPECT_NE(oldText.find("<key>Slideshow Data</key>\n<dict>\n<key>LastViewedSlideIndex</key>\n<integer>0</integer>\n"
                           "<key>Settings</key>\n<dict>\n<key>Animatate_PanAndZoom</key>\n<integer>0</integer>\n"
                           "<key>Animation_End_Time</key>\n<real>1</real>\n<key>Animation_Start_Time</key>\n"
                           "<real>0.0</real>\n<key>Auto_Pan_And_Zoom</key>\n<integer>0</integer>\n<key>Effect_ID</key>\n"
                           "<string>None</string>\n<key>Effect_Name</key>\n<string>None</string>\n<key>Play_Music</key>\n"
                           "<integer>1</integer>\n<key>Song_Path</key>\n<string>/m&amp;.mp3</string>\n"
                           "<key>Seconds_Per_Slide</key>\n<integer>3</integer>\n<key>Transition_Direction</key>\n"
                           "<integer>0</integer>\n<key>Transition_ID</key>\n<string>Dissolve</string>\n"
                           "<key>Transition_Name</key>\n<string>Dissolve</string>\n</dict>\n<key>Slides</key>\n"
                           "<array>\n<dict>\n<key>ImageKey</key>\n<integer>1</integer>\n</dict>\n</array>\n</dict>\n"),
              std::string::npos);
    EXPECT_EQ(newText.find("<key>Master Image List</key>"), std::string::npos);
}

TEST_F(AlbumXMLTest, FailedWritesLeaveTheOldFile) {
    const std::string path = folder.file("AlbumData2.xml");
    ASSERT_TRUE(write(true, path));
    const std::string before = readFile(path);
    {
        FailingCloseFile file(path);
        ASSERT_TRUE(file.open());
        AlbumXMLWriter writer(file, true);
        auto doc = fixture();
        doc.archiveId = 78;
        EXPECT_TRUE(writer.writeDocument(doc));
        EXPECT_FALSE(file.commit());
        EXPECT_NE(file.error().find("close"), std::string::npos) << file.error();
    }
    EXPECT_EQ(readFile(path), before);
    // An abort stops at the next album and replaces nothing.
    AlbumXMLFile file(path);
    ASSERT_TRUE(file.open());
    int asked = 0;
    AlbumXMLWriter writer(file, true, [&] { return ++asked == 2; });
    EXPECT_FALSE(writer.writeDocument(fixture()));
    EXPECT_TRUE(writer.aborted());
    file.abandon();
    EXPECT_EQ(readFile(path), before);
}

TEST_F(AlbumXMLTest, TextsAreEscapedAndForbiddenCharactersReplaced) {
    struct Case {
        std::u16string in;
        const char *out;
    } cases[] = {
        {u"A&B<C>\"", "A&amp;B&lt;C&gt;&quot;"},
        {u"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::u16string(u"x\u0001\u001f", 3), "x\uFFFD\uFFFD"},
        {std::u16string(1, char16_t(0xD800)) + u"a", "\uFFFDa"},
        {std::u16string(1, char16_t(0xDC00)), "\uFFFD"},
        {u"\U0001F600", "\U0001F600"},
        {std::u16string(1, char16_t(0xFFFE)) + std::u16string(1, char16_t(0xFFFF)), "\uFFFD\uFFFD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(propertyListXMLEncodedString(NSString::stringWithUTF16(c.in))->UTF8String(), c.out);
    EXPECT_EQ(propertyListXMLEncodedString(nullptr)->UTF8String(), "");
    EXPECT_EQ(AlbumXMLKeyListText({}), "");
    EXPECT_EQ(AlbumXMLKeyListText({4294967295u, 0}), "4294967295,0");
    EXPECT_EQ(AlbumXMLDateText(PhotoDateFromYearMonthDay(2004, 3, 15) + 0.9)->UTF8String(), "2004 3 15");
}

TEST_F(AlbumXMLTest, MissingTemplateIsAWriteError) {
    AlbumXMLFile file(folder.file("AlbumData2.xml"));
    ASSERT_TRUE(file.open());
    file.writeTemplate("KESTRO_XML_NO_SUCH_PIECE");
    EXPECT_FALSE(file.ok());
    EXPECT_FALSE(file.commit());
    EXPECT_FALSE(std::filesystem::exists(folder.file("AlbumData2.xml")));
}
