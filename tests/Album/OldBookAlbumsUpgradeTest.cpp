// Book albums of an older library holding a book of the oldest form, read
// by the upgrade: each one without a project of its own, at the top of the
// album list or inside a folder, is handed to the print project model to be
// converted, with the old book's legacy information (the fonts and each
// page's texts by page index, a page's array continuing the previous one's);
// a book album that already holds a project keeps it and is not asked.
#include "AlbumTestSupport.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Records the albums asked for and their legacy information, as "key=value"
// lines, and makes no project.
class RecordingFactory : public BookProjectFactory {
public:
    Ref<BookProject> projectFromOldBook(BookAlbum *album) override {
        std::vector<std::string> lines;
        Ref<NSDictionary> info = album->legacyBookInfo();
        Ref<NSArray> keys = info ? info->allKeys() : nullptr;
        if (keys)
            for (const id &k : *keys) {
                std::string value;
                if (auto texts = kr_cast<NSArray>(info->objectForKey(k)))
                    for (const id &t : *texts) value += (value.empty() ? "" : " | ") + std::string(kr_cast<NSString>(t)->UTF8String());
                else if (auto font = kr_cast<NSString>(info->objectForKey(k)))
                    value = font->UTF8String();
                auto number = kr_cast<NSNumber>(k);
                lines.push_back((number ? std::to_string(number->unsignedIntValue()) : kr_cast<NSString>(k)->UTF8String()) +
                                "=" + value);
            }
        std::sort(lines.begin(), lines.end());
        asked[album->name()->UTF8String()] = lines;
        return nullptr;
    }
    std::map<std::string, std::vector<std::string>> asked;
};

class OldBookAlbumsUpgradeTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumMgr::installStoreFactories();
        BookProjectFactory::setShared(&factory);
    }
    void TearDown() override {
        if (doc) doc->close();
        BookProjectFactory::setShared(nullptr);
    }
    // The library of the generation with three of the old books: "Classic
    // Book" at the top, "Picture Book Book" inside the folder "Old Books" and
    // "Year Book Book", which holds a project too.
    void upgrade(int generation) {
        oldlib::OldLibrary lib = oldlib::sampleLibrary(20);
        oldlib::OldLibrary books;
        oldlib::addOldBooks(books, 200);
        std::map<std::string, oldlib::Album> byName;
        for (const oldlib::Album &a : books.albums) byName[a.name] = a;
        oldlib::Album folder;
        folder.key = 210, folder.name = "Old Books", folder.kind = "FolderAlbum", folder.group = 0x800;
        folder.children.push_back(byName["Picture Book Book"]);
        oldlib::Album withProject = byName["Year Book Book"];
        withProject.texts = {{"BookData.Note", "a project of its own"}};
        lib.albums.push_back(byName["Classic Book"]);
        lib.albums.push_back(folder);
        lib.albums.push_back(withProject);
        ASSERT_TRUE(oldlib::writeImages(root.path, lib));
        if (generation == 3) {
            ASSERT_TRUE(oldlib::writeGeneration3(root.path, lib));
        } else {
            ASSERT_TRUE(oldlib::writeArchiveLibrary(root.path, lib, 14));
            ASSERT_TRUE(oldlib::writeAlbumFolder(root.path, lib));
        }
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    }
    RecordingFactory factory;
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
};

// Each text place of an old page holds "<design> page <n> text <m>"; the
// cover has two, the pages of one and three photos one each (indexes 1 and
// 3), so their arrays keep the cover's second text after their own.
std::vector<std::string> legacyInfo(const std::string &design) {
    const std::string p = design + " page ";
    return {"0=" + p + "1 text 1 | " + p + "1 text 2", "1=" + p + "2 text 1 | " + p + "1 text 2",
            "3=" + p + "4 text 1 | " + p + "1 text 2", "text_font=Times-Roman", "title_font=Helvetica-Bold"};
}

TEST_P(OldBookAlbumsUpgradeTest, EveryOldBookWithoutAProjectIsHandedOnWithItsPagesTexts) {
    ASSERT_NO_FATAL_FAILURE(upgrade(GetParam()));
    EXPECT_EQ(factory.asked, (std::map<std::string, std::vector<std::string>>{
                                 {"Classic Book", legacyInfo("Classic")},
                                 {"Picture Book Book", legacyInfo("Picture Book")}}));
}

INSTANTIATE_TEST_SUITE_P(Generations, OldBookAlbumsUpgradeTest, ::testing::Values(2, 3));

}  // namespace
