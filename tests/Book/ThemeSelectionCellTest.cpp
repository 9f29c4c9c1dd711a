// The theme choice cell: its rectangles of a size's proportions (hand
// computed), where the photo window lies by orientation and product, its
// enabled state following its theme, its title, and what it draws: nothing
// without a theme, the grey window, the selection frame.
#include "Book/Editor/Views/KRThemeSelectionCell.h"
#include "BookProjectSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Theme/KRTemplate.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using booktest::generated;
using book_test::ns;

void expectRect(NSRect r, CGFloat x, CGFloat y, CGFloat w, CGFloat h)
{
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}

TEST(ThemeSelectionCell, AspectedRectsCoverOrFitTheirRectangle) {
    // 400 x 300 into (0, 0, 100, 50): covering, the height grows to 75 about the
    // centre (y -12.5, raised to -12); fitting, the width shrinks to 66.67 (floored).
    expectRect(KRThemeSelectionCell::aspectedRectFillingRect(NSMakeRect(0, 0, 100, 50), NSMakeSize(400, 300)), 0, -12, 100,
               75);
    expectRect(KRThemeSelectionCell::aspectedRectInRect(NSMakeRect(0, 0, 100, 50), NSMakeSize(400, 300)), 16, 0, 66, 50);
    // A tall size into a wide rectangle: covering widens nothing, it grows the height.
    expectRect(KRThemeSelectionCell::aspectedRectFillingRect(NSMakeRect(10, 10, 100, 100), NSMakeSize(100, 200)), 10,
               -40, 100, 200);
    expectRect(KRThemeSelectionCell::aspectedRectInRect(NSMakeRect(10, 10, 100, 100), NSMakeSize(100, 200)), 35, 10, 50,
               100);
}

class ThemeSelectionCellTheme : public booktest::ThemeFoldersTest {
protected:
    Ref<CachedBundle> theme(const char *name, const char *product) {
        booktest::writeCategoryTheme({name, product, "Any"});
        return KRTemplate::themeBundleWithName(ns(name));
    }
};

// The window inside artwork A = (x, y, w, h) by orientation (the artwork's
// own without a photo) and by whether the theme is a postcard.
TEST_F(ThemeSelectionCellTheme, ThePhotoWindowFollowsOrientationAndProduct) {
    Ref<CachedBundle> postcard = theme("Card", "Postcard"), book = theme("Book", "HardcoverBook");
    struct Case {
        CachedBundle *theme;
        NSRect artwork;
        NSRect window;
    } cases[] = {
        {postcard.get(), NSMakeRect(10, 20, 100, 150), NSMakeRect(33, 27, 55, 138)},
        {book.get(), NSMakeRect(10, 20, 100, 150), NSMakeRect(30, 27, 60, 138)},
        {postcard.get(), NSMakeRect(10, 20, 150, 100), NSMakeRect(16, 37, 138, 55)},
        {book.get(), NSMakeRect(10, 20, 150, 100), NSMakeRect(15, 32, 138, 60)},
    };
    for (const Case &c : cases) {
        auto cell = makeRef<KRThemeSelectionCell>();
        cell->setTheme(Ref<CachedBundle>(c.theme));
        const NSRect w = cell->photoWindowForArtwork(c.artwork);
        expectRect(w, c.window.origin.x, c.window.origin.y, c.window.size.width, c.window.size.height);
    }
}

TEST_F(ThemeSelectionCellTheme, EnabledExactlyWhileItHasATheme) {
    auto cell = makeRef<KRThemeSelectionCell>();
    EXPECT_TRUE(cell->isSelectable());
    EXPECT_EQ(cell->imagePosition(), NSImageAbove);
    cell->setTheme(theme("Book", "HardcoverBook"));
    EXPECT_TRUE(cell->isEnabled());
    cell->setTheme(nullptr);
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_FALSE(cell->shouldDrawPhoto());
    cell->setPreviewPhoto(nullptr);
    EXPECT_TRUE(cell->shouldDrawPhoto());
}

TEST(ThemeSelectionCell, TheSameTitleKeepsItsAttributedTitle) {
    auto cell = makeRef<KRThemeSelectionCell>();
    cell->setTitle("Classic"_ns);
    Ref<NSAttributedString> first = cell->attributedTitle();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->string()->UTF8String()), "Classic");
    cell->setTitle(NSString::stringWithUTF8String("Classic"));
    EXPECT_EQ(cell->attributedTitle(), first);
    cell->setTitle("Modern"_ns);
    EXPECT_NE(cell->attributedTitle(), first);
}

// The cell drawn into a 100 x 100 bitmap: the RGBA of a pixel.
struct Pixels {
    Pixels() {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, 100, 100, 8, 400, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Pixels() { CGContextRelease(context); }
    void draw(KRThemeSelectionCell *cell) {
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(context, false));
        cell->drawInteriorWithFrame(NSMakeRect(0, 0, 100, 100), nullptr);
        NSGraphicsContext::restoreGraphicsState();
    }
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(context)) + (99 - y) * 400 + x * 4;
    }
    CGContextRef context;
};

TEST_F(ThemeSelectionCellTheme, DrawsNothingWithoutAThemeElseTheGreyWindowAndTheFrame) {
    auto cell = makeRef<KRThemeSelectionCell>();
    cell->setImage(NSImage::imageWithSize(NSMakeSize(60, 80)));
    cell->setShouldDrawPhoto(true);
    cell->setState(NSOnState);
    Pixels none;
    none.draw(cell.get());
    EXPECT_EQ(none.at(50, 50)[3], 0);
    EXPECT_EQ(none.at(2, 50)[3], 0);
    cell->setTheme(theme("Book", "HardcoverBook"));
    // Artwork (20, 10, 60, 80), portrait: window (40, 17, 20, 68), grey 0.608.
    Pixels drawn;
    drawn.draw(cell.get());
    const uint8_t *grey = drawn.at(50, 50);
    EXPECT_NEAR(grey[0], 155, 1);
    EXPECT_NEAR(grey[1], 155, 1);
    EXPECT_EQ(grey[3], 255);
    EXPECT_EQ(drawn.at(30, 50)[3], 0);  // beside the window, under the clear artwork
    const uint8_t *frame = drawn.at(3, 50);
    EXPECT_NEAR(frame[0], 65, 2);
    EXPECT_NEAR(frame[1], 140, 2);
    EXPECT_NEAR(frame[2], 229, 2);
}

// A preview photo: a portrait one lifts the artwork by 12 points and takes
// the portrait window whatever the artwork's shape; a landscape one keeps it
// centred. Without a thumbnail to read the window stays as the artwork shows it.
class ThemeSelectionCellPhoto : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibraryOnFreshHome("theme-cell");
        booktest::writeCategoryTheme({"Book", "HardcoverBook", "Any"});
        theme = KRTemplate::themeBundleWithName(ns("Book"));
    }
    void TearDown() override { KRTemplate::_resetCatalogue(); }
    Ref<CachedBundle> theme;
};

TEST_F(ThemeSelectionCellPhoto, APortraitPhotoLiftsTheArtworkAndTakesThePortraitWindow) {
    KRPhotoInfo *wide = addPhoto(11, 3000, 2000), *tall = addPhoto(12, 2000, 3000);
    auto cell = makeRef<KRThemeSelectionCell>();
    cell->setTheme(theme);
    cell->setImage(NSImage::imageWithSize(NSMakeSize(80, 60)));
    cell->setPreviewPhoto(wide);
    NSRect a = cell->artworkRectForFrame(NSMakeRect(0, 0, 100, 100));
    expectRect(a, 10, 20, 80, 60);
    expectRect(cell->photoWindowForArtwork(a), 15, 32, 68, 20);
    cell->setPreviewPhoto(tall);
    a = cell->artworkRectForFrame(NSMakeRect(0, 0, 100, 100));
    expectRect(a, 10, 8, 80, 60);
    expectRect(cell->photoWindowForArtwork(a), 30, 15, 40, 48);
    Pixels drawn;
    drawn.draw(cell.get());
    EXPECT_EQ(drawn.at(50, 40)[3], 0);  // no thumbnail: no grey fill either
}

}  // namespace
