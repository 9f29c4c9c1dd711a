// The shipped book themes filling a book with landscape photos in album
// order, as a new project is made, and a hardcover book switched to another
// hardcover theme. The page lists are worked out by hand from the themes'
// sequences and the fill's rules: every new page goes after the book's last
// inside page, so the second and third pages made end up last (for a
// softcover only the second), and the book's minimum and ending pages are
// appended after them. A hardcover's first pages are its cover, two text
// pages and its front flap, its last pages the back flap and the back cover:
// no photo at the flaps, which a switch would take off. Landscape photos
// take Two-Stacked's wide holes for Two's tall ones.
#include "BookProjectSupport.h"

#include "Book/Elements/KRTextElement.h"

#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "images/ImageServices.h"

#include "model/KRPhotoList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Pages = std::vector<std::string>;

// Twenty photos: the hardcover's first pages, then its two text pages, flap and back cover.
const Pages kHardcoverTwenty = {
    "Cover0",      "FrontFlap", "One1",   "Two-Stacked23",   "OneText4", "One5",          "Two-Stacked67",
    "One8",        "One9",      "Two-Stacked1011", "OneText12", "One13",    "Two-Stacked1415", "One16",
    "Two-Stacked1718", "One19", "Text",   "Text",            "BackFlap", "End"};
// The softcover's: its cover, eighteen photo pages, the text page made second and the back cover.
const Pages kSoftcoverTwenty = {
    "Cover0", "One1",  "OneText2", "One3",  "Two-Stacked45", "One6",  "One7",  "OneText8",  "One9", "Two-Stacked1011",
    "One12",  "One13", "OneText14", "One15", "One16",         "One17", "OneText18", "One19", "Text", "End"};
// Forty photos on a hardcover: the twenty above, then the cycle (Two, Four,
// Six, Three, Six) with the last five photos on Six's design of one hole
// fewer, Five, turned to its wide holes; the last inside page (the second text page) lies on the right,
// so the trailing blank follows it.
Pages hardcoverForty() {
    Pages pages(kHardcoverTwenty.begin(), kHardcoverTwenty.begin() + 16);
    for (const char *p : {"Two-Stacked2021", "Four22232425", "Six-Wide262728293031", "Three-Stacked323334", "Five-Wide3536373839",
                          "Text", "Text", "KRSpecialPage-Blank", "BackFlap", "End"})
        pages.push_back(p);
    return pages;
}

class ShippedBookThemesFill : public book_test::ProjectOnBuiltThemes {
protected:
    void SetUp() override {
        openLibraryOnBuiltThemes("shipped-book-fill");
    }
    static Ref<KRTemplate> open(const std::string &name) {
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(NSSTR(name)));
    }
    // A double-sided book on the theme filled with n landscape photos, with the thumbnails the orientation match reads.
    void fill(const std::string &themeName, int n) {
        Ref<KRTemplate> theme = open(themeName);
        ASSERT_TRUE(theme && theme->themeBundle()) << themeName;
        book = KRBook::init();
        book->setDB(store.get());
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        book->setDoubleSided(true);
        photos.clear();
        for (int k = 1; k <= n; ++k) {
            KRPhotoInfo *p = addPhoto(uint32_t(500 + k), 3000, 2000);
            store->beginWriteTransaction();
            p->setImage(kKRImageThumbnail, new KRFileImage(), false, false);
            p->setImageSize(kKRImageThumbnail, 300, 200, false);
            KRPhotoInfo::flushPendingChanges(p, false);
            store->endTransaction();
            photos.push_back(p);
        }
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        theme->fillBook(book.get(), &list, false, true, true);
    }
    std::vector<KRPhotoInfo *> photos;
};

TEST_F(ShippedBookThemesFill, TwentyPhotosFillEveryHoleInAlbumOrderAndNoneLiesOnAFlap) {
    const struct {
        const char *theme;
        const Pages &pages;
    } cases[] = {
        {"Classic-Hardcover", kHardcoverTwenty},
        {"Catalog-Hardcover", kHardcoverTwenty},
        {"Collage-Hardcover", kHardcoverTwenty},
        {"PictureBook-Hardcover", kHardcoverTwenty},
        {"PictureBookOriginal-Hardcover", kHardcoverTwenty},
        {"Portfolio-Hardcover", kHardcoverTwenty},
        {"StoryBook-Hardcover", kHardcoverTwenty},
        {"YearBook-Hardcover", kHardcoverTwenty},
        {"PictureBook-Softcover", kSoftcoverTwenty},
        {"Travel-Wirebound", kSoftcoverTwenty},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        ASSERT_NO_FATAL_FAILURE(fill(c.theme, 20));
        EXPECT_EQ(designsAndPhotos(photos), c.pages);
        for (const auto &page : book->pages())
            if (page->isFlapPage()) EXPECT_TRUE(page->holeElements().empty()) << page->pageDesign()->UTF8String();
    }
}

// A new book's cover has the box of its title below its photo, waiting for
// the user's text in the title style: the box 36 points in from the sides
// and the foot, 90 high, so (792 - 72) x 90 from (36, 36); the photo over
// the upper 504 points within the margin, from y = 108 + 36 = 144 to 612 -
// 36 = 576, so 720 x 432 from (36, 144). The Travel book lays both within its
// 54-point margin, the 720 x 540 inside the Classic margin stretched onto its
// 684 x 504 (0.95 across, 504 / 540 = 0.9333 up): the title 684 x 84 from (54,
// 54), the photo 684 x 403.2 from (54, 54 + 108 x 0.9333 = 154.8), centred at
// 356.4 up: read in whole points as the page reads its elements' centres and
// sizes (cut down), 684 x 403 centred at 356, from 356 - 201.5 = 154.5.
TEST_F(ShippedBookThemesFill, ANewBooksCoverHasItsTitleBoxBelowItsPhoto) {
    struct Box {
        double x, y, width, height;
    };
    const Box classicHole{36, 144, 720, 432}, classicTitle{36, 36, 720, 90};
    const struct {
        const char *theme;
        Box hole, title;
    } cases[] = {
        {"Classic-Hardcover", classicHole, classicTitle},     {"Catalog-Hardcover", classicHole, classicTitle},
        {"Collage-Hardcover", classicHole, classicTitle},     {"PictureBook-Hardcover", classicHole, classicTitle},
        {"PictureBookOriginal-Hardcover", classicHole, classicTitle},
        {"Portfolio-Hardcover", classicHole, classicTitle},   {"StoryBook-Hardcover", classicHole, classicTitle},
        {"YearBook-Hardcover", classicHole, classicTitle},    {"PictureBook-Softcover", classicHole, classicTitle},
        {"Travel-Wirebound", {54, 154.5, 684, 403}, {54, 54, 684, 84}},
    };
    auto expectBox = [](KRPageElement *e, const Box &b) {
        EXPECT_NEAR(e->location().x, b.x, 1e-3);
        EXPECT_NEAR(e->location().y, b.y, 1e-3);
        EXPECT_NEAR(e->size().width, b.width, 1e-3);
        EXPECT_NEAR(e->size().height, b.height, 1e-3);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        ASSERT_NO_FATAL_FAILURE(fill(c.theme, 20));
        ASSERT_FALSE(book->pages().empty());
        KRPage *cover = book->pages().front().get();
        ASSERT_TRUE(cover->isCoverPage());
        const auto holes = cover->orderedHoleElements();
        ASSERT_EQ(holes.size(), 1u);
        expectBox(holes[0], c.hole);
        const auto boxes = cover->textElements(false);
        ASSERT_EQ(boxes.size(), 1u);
        auto *title = kr_cast<KRTextElement>(boxes.front().get());
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->isBookTitle());
        EXPECT_FALSE(title->isBookSubtitle());
        EXPECT_TRUE(title->requiresUserEdit()) << "nothing of the box prints before the user types";
        EXPECT_EQ(std::string(title->textStyleName() ? title->textStyleName()->UTF8String() : ""), "TextStyle-Title");
        expectBox(title, c.title);
    }
}

// A hardcover's cover sheets draw its front and back covers without their
// own backgrounds over the cover cloth, so each cover carries the frame of its
// inside pages' art as an element of its own: drawn so for the product file
// (a book of no photos; at twice its size, the page and its 4.5 points of
// bleed, 1602 x 1242 pixels), the column down the page's middle shows the
// description's frame colour in its top 36 points, above the cover's photo.
// The themes whose inside art has no border or band (the Collage's stripes,
// the Story Book's dots) and the softcovers, whose cover art draws each page's
// frame, carry none.
TEST_F(ShippedBookThemesFill, AHardcoversCoversDrawTheirPagesFrameWithoutTheirBackground) {
    struct Colour {
        int r, g, b;
    };
    const struct {
        const char *theme;
        std::optional<Colour> frame;  // the description's border or band colour
    } cases[] = {
        {"Classic-Hardcover", Colour{140, 115, 77}},  // 0.55, 0.45, 0.3
        {"Catalog-Hardcover", Colour{51, 56, 66}},    // the top band's 0.2, 0.22, 0.26
        {"PictureBook-Hardcover", Colour{179, 179, 179}},
        {"PictureBookOriginal-Hardcover", Colour{255, 255, 255}},
        {"Portfolio-Hardcover", Colour{153, 153, 153}},
        {"YearBook-Hardcover", Colour{26, 51, 115}},  // 0.1, 0.2, 0.45
        {"Collage-Hardcover", std::nullopt},
        {"StoryBook-Hardcover", std::nullopt},
        {"PictureBook-Softcover", std::nullopt},
        {"Travel-Wirebound", std::nullopt},
    };
    constexpr int W = 1602, H = 1242;
    KRInstallImageServices();  // the theme's art is read as the program reads it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        ASSERT_NO_FATAL_FAILURE(fill(c.theme, 0));
        for (const auto &page : book->pages()) {
            if (!page->isCoverPage() && !page->isBackCoverPage()) continue;
            SCOPED_TRACE(page->pageDesign()->UTF8String());
            CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
            CGContextRef bits = CGBitmapContextCreate(nullptr, W, H, 8, W * 4, space, kCGImageAlphaPremultipliedLast);
            page->setBackgroundDrawingDisabled(true);
            page->fillPageContext(bits, {{0, 0}, {W, H}}, nullptr, 4.5, 1, 2, false, 2);
            page->setBackgroundDrawingDisabled(false);
            const auto *pixels = static_cast<const uint8_t *>(CGBitmapContextGetData(bits));
            // The most opaque pixel of the column's top 36 points, its colour without the alpha.
            const uint8_t *best = nullptr;
            for (int y = 0; y < 72; ++y) {
                const uint8_t *p = pixels + (size_t(y) * W + W / 2) * 4;
                if (!best || p[3] > best[3]) best = p;
            }
            if (!c.frame) {
                EXPECT_EQ(best[3], 0) << "nothing drawn above the page's boxes";
            } else {
                EXPECT_GT(best[3], 150);
                const int a = std::max<int>(best[3], 1);
                const int rgb[3] = {best[0] * 255 / a, best[1] * 255 / a, best[2] * 255 / a};
                EXPECT_NEAR(rgb[0], c.frame->r, 3);
                EXPECT_NEAR(rgb[1], c.frame->g, 3);
                EXPECT_NEAR(rgb[2], c.frame->b, 3);
            }
            CGContextRelease(bits);
            CGColorSpaceRelease(space);
        }
        book->unloadCachedObjects();  // as a project leaves its theme's art for the next theme's of its names
    }
}

TEST_F(ShippedBookThemesFill, AFortyPhotoHardcoverKeepsEveryPhotoOnAnotherHardcoverTheme) {
    const struct {
        const char *from, *to;
    } cases[] = {
        {"Classic-Hardcover", "Portfolio-Hardcover"},
        {"PictureBook-Hardcover", "StoryBook-Hardcover"},
        {"YearBook-Hardcover", "Catalog-Hardcover"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        ASSERT_NO_FATAL_FAILURE(fill(c.from, 40));
        EXPECT_EQ(designsAndPhotos(photos), hardcoverForty());
        Ref<KRTemplate> to = open(c.to);
        ASSERT_TRUE(to && to->themeBundle());
        book->setTemplate(to.get());
        EXPECT_EQ(book->bookTemplate()->bundleName()->UTF8String(), std::string(c.to));
        // The trailing blank has only its slot, the end design, to go by.
        Pages switched = hardcoverForty();
        switched[switched.size() - 3] = "End";
        EXPECT_EQ(designsAndPhotos(photos), switched);
        std::map<KRPhotoInfo *, int> placed;
        for (const auto &page : book->pages())
            for (KRPageElement *hole : page->orderedHoleElements())
                if (KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo())) ++placed[photo];
        EXPECT_EQ(placed.size(), photos.size()) << "every photo is still in the book";
        for (const auto &[photo, times] : placed) EXPECT_EQ(times, 1);
    }
}

}  // namespace
