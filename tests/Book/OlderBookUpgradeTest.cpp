// A book of an older library generation on the generated "Classic-Hardcover"
// theme, stored by plistlib with photos, text and an element of a kind this
// program does not know: converted onto its theme it keeps every photo, its
// text and the unknown element as stored (its first page, which the cover
// design cannot take whole, stays as it was behind the jacket's cover), and
// the jacket's flaps and back cover are added; without
// the themes nothing is converted and the album keeps its stored project and
// version.
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Album/Album.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRBookProjectFactory.h"
#include "Book/Theme/KRTemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char *kOldBook = R"({"Template": {"ThemeName": "Classic-Hardcover.KRBookTheme"}, "Width": 720,
    "Height": 540, "Pages": [
    {"PageDesignTag": "Page-Old1", "Elements": [
        {"Class": "KRImageElement", "Image": 201, "X": 200, "Y": 200, "Width": 300, "Height": 200},
        {"Class": "KRTextElement", "Text": "Summer at the lake", "X": 300, "Y": 450, "Width": 400, "Height": 40},
        {"Class": "KRNotAnElementKind", "Layer": 2, "Payload": "kept"}]},
    {"PageDesignTag": "Page-Old2", "Elements": [
        {"Class": "KRImageElement", "Image": 202, "X": 200, "Y": 200, "Width": 300, "Height": 200}]}]})";

class OlderBookUpgrade : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("older-book-upgrade");
        addPhoto(201, 3000, 2000);
        addPhoto(202, 2000, 3000);
        BookProjectFactory::setShared(&factory);
    }
    void TearDown() override {
        BookProjectFactory::setShared(nullptr);
        for (const auto &a : albums) a->prepareForRelease();
        KRTemplate::_resetCatalogue();
    }
    // The themes the build draws, or an empty folder for none.
    void useThemes(bool generated) {
        const std::string none = booktest::home().root + "/no-themes";
        std::filesystem::create_directories(none);
        setenv("KR_THEMES_DIR", generated ? KR_BINARY_DIR "/resources-generated/Themes" : none.c_str(), 1);
        KRTemplate::_resetCatalogue();
    }
    Ref<NSDictionary> stored() { return book_test::plistlibFixture(kOldBook, folder); }
    std::string written(KRBook &b) {
        auto d = NSMutableDictionary::dictionary();
        b.encodeWithDictionary(d, true);
        return book_test::plistlibReading(d, folder, "upgraded.plist");
    }
    BookAlbum *oldAlbum(const Ref<NSDictionary> &data) {
        albums.push_back(makeRef<BookAlbum>());
        BookAlbum *a = albums.back().get();
        a->setProductType(0);
        a->setBookData(data);
        a->setVersion(0);
        a->removeUpgradeMessage(1);
        return a;
    }
    KRBookProjectFactory factory;
    std::vector<Ref<BookAlbum>> albums;
};

const char *const kKept[] = {R"({"Class": "KRNotAnElementKind", "Layer": 2, "Payload": "kept"})",
                             "Summer at the lake"};

// A first page of two photos, more than the cover's one hole, stays as it
// was behind the jacket's cover: both photos are kept.
constexpr const char *kTwoPhotoFirstPage = R"({"Template": {"ThemeName": "Classic-Hardcover.KRBookTheme"},
    "Width": 720, "Height": 540, "Pages": [
    {"PageDesignTag": "Page-Old1", "Elements": [
        {"Class": "KRImageElement", "Image": 201, "X": 40, "Y": 200, "Width": 300, "Height": 200},
        {"Class": "KRImageElement", "Image": 202, "X": 380, "Y": 200, "Width": 300, "Height": 200}]}]})";

TEST_F(OlderBookUpgrade, AFirstPageOfMorePhotosThanTheCoverHoldsKeepsThemAll) {
    useThemes(true);
    Ref<KRBook> old = KRBook::initWithDictionary(book_test::plistlibFixture(kTwoPhotoFirstPage, folder), nullptr,
                                                 store.get(), false);
    ASSERT_TRUE(old->bookTemplate() && old->bookTemplate()->themeBundle());
    ASSERT_TRUE(old->upgradeFromPre7Library());
    const std::string out = written(*old);
    for (const char *k : {R"("Image": 201)", R"("Image": 202)", R"("PageDesignTag": "Page-Old1")"})
        EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
    ASSERT_GE(old->pageCount(), 3u);
    EXPECT_EQ(old->pageAtIndex(0)->pageDesign()->UTF8String(), "Cover");
    EXPECT_EQ(old->pageAtIndex(2)->pageDesign()->UTF8String(), "Page-Old1");
}

TEST_F(OlderBookUpgrade, OnItsThemeEveryPhotoTextAndUnknownElementIsKept) {
    useThemes(true);
    Ref<KRBook> old = KRBook::initWithDictionary(stored(), nullptr, store.get(), false);
    ASSERT_TRUE(old->bookTemplate());
    ASSERT_TRUE(old->bookTemplate()->themeBundle()) << "Classic-Hardcover is among the generated themes";
    ASSERT_TRUE(old->upgradeFromPre7Library());
    const std::string out = written(*old);
    for (const char *k : {R"("Image": 201)", R"("Image": 202)", R"("PageDesignTag": "Page-Old1")",
                          R"("PageDesignTag": "Page-Old2")"})
        EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
    // The first page holds an element the cover cannot take: it stays as it
    // was, behind the jacket's own cover and front flap; the back flap and
    // the back cover close the book.
    std::vector<std::string> designs;
    for (const auto &page : old->pages()) designs.push_back(page->pageDesign() ? page->pageDesign()->UTF8String() : "");
    EXPECT_EQ(designs, (std::vector<std::string>{"Cover", "FrontFlap", "Page-Old1", "Page-Old2", "BackFlap", "End"}));
    EXPECT_EQ(old->pageAtIndex(0)->totalHoleCount(), 1);
    for (const char *k : kKept) EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;

    // Through its album: version 1, the upgrade message, the project stored converted.
    BookAlbum *album = oldAlbum(stored());
    album->upgradePre7Book();
    EXPECT_EQ(album->version(), 1);
    EXPECT_TRUE(album->hasUpgradeMessage(1));
    const std::string saved = book_test::plistlibReading(album->bookData(), folder, "album.plist");
    for (const char *k : kKept) EXPECT_NE(saved.find(k), std::string::npos) << k << " in " << saved;
}

TEST_F(OlderBookUpgrade, WithoutThemesTheStoredProjectAndVersionStay) {
    useThemes(false);
    const Ref<NSDictionary> data = stored();
    Ref<KRBook> old = KRBook::initWithDictionary(data, nullptr, store.get(), false);
    EXPECT_FALSE(old->upgradeFromPre7Library());
    BookAlbum *album = oldAlbum(data);
    album->upgradePre7Book();
    EXPECT_EQ(album->version(), 0);
    EXPECT_FALSE(album->hasUpgradeMessage(1));
    ASSERT_TRUE(album->bookData());
    EXPECT_TRUE(album->bookData()->isEqual(data.get()));
}

}  // namespace
