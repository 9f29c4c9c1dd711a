// Every theme the build ships, as the catalogue finds it: opened by its
// name with its prototype, a project of twenty photos (landscape and
// portrait in turn) flowed into it as a new project is filled, and each
// page of the project drawn at a quarter of its size, as the page strip
// and the product generators draw them. The themes are the bundles of the
// built themes folder, so that a theme added to the descriptions is taken
// in; every description but the shared designs and the globals makes one.
// Run under the address and undefined-behaviour sanitizers too.
#include "BookProjectSupport.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"

#include "model/KRPhotoList.h"
#include "platform/Graphics/CoreGraphics.h"
#include "tests/fixtures/SolidFileImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The names of the theme descriptions the build draws bundles from.
std::vector<std::string> describedThemes() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(KR_SOURCE_DIR "/resources/themes")) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() == ".json" && stem != "Shared" && stem != "ThemeGlobals") names.push_back(stem);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> builtThemes() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(KR_BINARY_DIR "/resources-generated/Themes"))
        if (entry.path().extension() == ".KRBookTheme") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A thumbnail of its own pixels, a grey of the key's shade.
KRFileImage *thumbnailOf(uint32_t key, size_t w, size_t h) {
    const CGFloat shade = CGFloat(key % 10) / 10;
    return krtest::solidFileImage(w, h, shade, 0.5, 1 - shade);
}

// Whether any pixel of the bitmap was drawn.
bool anythingDrawn(CGContextRef c) {
    const auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    const size_t n = CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c);
    return bytes && std::any_of(bytes, bytes + n, [](uint8_t b) { return b != 0; });
}

class ShippedThemesDrawn : public book_test::ProjectOnBuiltThemes {
protected:
    void SetUp() override { openLibraryOnBuiltThemes("shipped-themes-drawn"); }
    void addPhotos(int n) {
        for (int k = 1; k <= n; ++k) {
            const bool wide = k % 2 == 1;
            KRPhotoInfo *p = addPhoto(uint32_t(700 + k), wide ? 3000 : 2000, wide ? 2000 : 3000);
            store->beginWriteTransaction();
            p->setImage(kKRImageThumbnail, thumbnailOf(uint32_t(k), wide ? 60 : 40, wide ? 40 : 60), false, false);
            p->setImageSize(kKRImageThumbnail, wide ? 60 : 40, wide ? 40 : 60, false);
            KRPhotoInfo::flushPendingChanges(p, false);
            store->endTransaction();
            photos.push_back(p);
        }
    }
    // A new project on the theme, filled with the photos.
    void flow(KRTemplate *theme) {
        book = KRBook::init();
        book->setDB(store.get());
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme);
        book->setProductTypeCode(theme->productTypeCode());
        book->setDoubleSided(theme->isDoubleSided());
        book->setBookSize(theme->bookSize());
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        theme->fillBook(book.get(), &list, false, true, true);
    }
    size_t placed() const {
        size_t n = 0;
        for (KRPageElement *hole : book->allHoleElements(false)) n += hole->photoInfo() ? 1 : 0;
        return n;
    }
    std::vector<KRPhotoInfo *> photos;
};

TEST_F(ShippedThemesDrawn, EveryShippedThemeOpensFlowsTwentyPhotosAndDrawsEachPage) {
    const std::vector<std::string> themes = builtThemes();
    ASSERT_EQ(themes, describedThemes());
    addPhotos(20);
    for (const std::string &name : themes) {
        SCOPED_TRACE(name);
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(NSSTR(name)));
        ASSERT_TRUE(theme && theme->themeBundle());
        ASSERT_NE(theme->prototype(), nullptr);
        ASSERT_NO_FATAL_FAILURE(flow(theme.get()));
        ASSERT_GT(book->pageCount(), 0u);
        EXPECT_EQ(placed(), photos.size());
        const NSSize size = theme->bookSize();
        ASSERT_GT(size.width, 0);
        ASSERT_GT(size.height, 0);
        const CGFloat s = 0.25;
        const size_t w = size_t(std::ceil(size.width * s)), h = size_t(std::ceil(size.height * s));
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        for (const auto &page : book->pages()) {
            CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedFirst);
            ASSERT_NE(c, nullptr);
            page->fillPageContext(c, NSMakeRect(0, 0, CGFloat(w), CGFloat(h)), nullptr, 1, 1, s, false, 1);
            EXPECT_TRUE(anythingDrawn(c)) << (page->pageDesign() ? page->pageDesign()->UTF8String() : "(no design)");
            CGContextRelease(c);
        }
        CGColorSpaceRelease(space);
        book->removeAllPages();
    }
}

}  // namespace
