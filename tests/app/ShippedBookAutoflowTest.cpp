// A book made by krtool new-project on each shipped book theme, as the
// new-object sheet makes one, from albums of 20, 100 and 300 photos: the
// fill places every photo without a warning, and the project the library
// stores, read back, holds each photo in one hole and no hole is empty: the
// twenty pages a book has at least take twenty photos in the themes' first
// pages, and its flaps and text pages have no holes.
#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "ToolRun.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "DB/DBDocument.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArchiver.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

class ShippedBookAutoflowTest : public AppTest {
protected:
    void SetUp() override
    {
        setUpProgram();
        mRoot = mHome + "/Autoflow";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 300, &error)) << error;
        for (const auto &[name, count] : kAlbums) {
            std::vector<Key> keys;
            for (Key k = 1; k <= Key(count); ++k) keys.push_back(k);
            ASSERT_TRUE(NSArchiver::archiveRootObject(road_test::roadAlbum<Album>(name, Key(910 + count), keys),
                                                      NSSTR(mRoot + "/" + oldlib::albumFolderName() + "/" + name)));
        }
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    ToolRun run(const std::vector<std::string> &arguments)
    {
        ToolSetup setup;
        setup.environment = {{"CUPS_SERVER", mHome + "/no-cups.sock"}, {"XDG_DATA_HOME", mHome + "/.local/share"}};
        return krtool(arguments, std::chrono::seconds(300), setup);
    }
    // The shipped themes of book products, by bundle name (a slideshow's
    // theme makes no print project).
    static std::vector<std::string> bookThemes()
    {
        std::vector<std::string> names;
        Ref<NSDictionary> themes = KRTemplate::globalThemes();
        Ref<NSArray> bundles = themes ? themes->allValues() : nullptr;
        for (NSUInteger i = 0; bundles && i < bundles->count(); ++i) {
            auto bundle = kr_cast<CachedBundle>(bundles->objectAtIndex(i));
            Ref<KRTemplate> theme = bundle ? KRTemplate::initWithBundle(bundle) : nullptr;
            if (theme && text(theme->productType()) != "Slideshow" &&
                KRBookController::productKindOfTheme(theme.get()) == KRBookController::kBookProduct)
                names.push_back(text(theme->bundleName()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static constexpr std::pair<const char *, int> kAlbums[] = {{"Twenty", 20}, {"Hundred", 100}, {"Three Hundred", 300}};
    std::string mRoot;
};

// The product album's name krtool reports: new-project: "NAME" (...
std::string madeAlbum(const std::string &output)
{
    const std::string mark = "new-project: \"";
    const size_t at = output.find(mark);
    if (at == std::string::npos) return {};
    const size_t end = output.find("\" (", at + mark.size());
    return end == std::string::npos ? std::string() : output.substr(at + mark.size(), end - at - mark.size());
}

TEST_F(ShippedBookAutoflowTest, EveryPhotoOfTwentyAHundredAndThreeHundredFindsAHoleOfItsOwn)
{
    const std::vector<std::string> themes = bookThemes();
    // Classic and the nine that lay out its designs.
    ASSERT_EQ(themes.size(), 10u) << ::testing::PrintToString(themes);
    struct Made {
        std::string theme, album;
        int photos;
    };
    std::vector<Made> made;
    for (const std::string &theme : themes)
        for (const auto &[name, count] : kAlbums) {
            SCOPED_TRACE(theme + " " + name);
            const ToolRun r = run({"new-project", mRoot, name, theme});
            ASSERT_EQ(r.status, 0) << r.output;
            const std::string placed = std::to_string(count) + " of " + std::to_string(count) + " photos placed";
            EXPECT_NE(r.output.find(placed), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("the fill warned"), std::string::npos) << r.output;
            made.push_back({theme, madeAlbum(r.output), count});
        }

    auto document = makeRef<DBDocument>();
    ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
    auto *albums = static_cast<AlbumMgr *>(document->albumMgr());
    for (const Made &m : made) {
        SCOPED_TRACE(m.theme + " " + m.album);
        auto *album = dynamic_cast<BookAlbum *>(albums->findWithSameCapitalization(NSSTR(m.album)));
        ASSERT_NE(album, nullptr);
        auto *project = dynamic_cast<KRBook *>(album->book());
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(text(project->bookTemplate()->bundleName()), m.theme);
        EXPECT_TRUE(project->isDoubleSided()) << "a book's pages face each other";
        std::map<Key, int> placed;
        int empty = 0;
        for (const auto &page : project->pages()) {
            int filled = 0, holes = 0;
            for (KRPageElement *hole : page->orderedHoleElements()) {
                ++holes;
                if (KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo())) ++placed[photo->key()], ++filled;
            }
            EXPECT_EQ(filled, holes) << text(page->pageDesign());
            empty += holes - filled;
        }
        EXPECT_EQ(empty, 0);
        EXPECT_EQ(placed.size(), size_t(m.photos));
        EXPECT_TRUE(std::all_of(placed.begin(), placed.end(), [](const auto &p) { return p.second == 1; }));
        if (!placed.empty()) EXPECT_EQ(placed.rbegin()->first, Key(m.photos));
        album->prepareForRelease();
    }
    document->close();
}

}  // namespace
