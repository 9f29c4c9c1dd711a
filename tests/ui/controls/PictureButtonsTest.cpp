// Text-over-image, background, two-target, image pop-up and gradient buttons.
#include "ui/controls/PictureButtons.h"

#include "ControlsSharedFixture.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

using namespace controlsshared;

namespace {
Ref<NSImage> solidImage(NSSize size, const Ref<NSColor> &color) {
    auto image = NSImage::imageWithSize(size);
    image->lockFocus();
    color->setFill();
    NSRectFill(NSMakeRect(0, 0, size.width, size.height));
    image->unlockFocus();
    return image;
}
}  // namespace

using PictureButtonsTest = ControlsTest;

TEST_F(PictureButtonsTest, BackgroundButtonGrowsToItsImagesButNeverShrinks) {
    // The base sizes the button to its title first; the images only raise that.
    struct Case { const char *title; NSSize image, alternate; } cases[] = {
        {"", {40, 30}, {20, 50}},
        {"A much longer title than the images", {40, 30}, {20, 5}},
    };
    for (const auto &c : cases) {
        auto plain = makeRef<NSButton>(NSMakeRect(0, 0, 10, 10));
        plain->setTitle(NSSTR(c.title));
        plain->sizeToFit();
        NSSize base = plain->frame().size;
        auto button = makeRef<BackgroundButton>(NSMakeRect(0, 0, 10, 10));
        button->setTitle(NSSTR(c.title));
        button->setBackgroundImage(solidImage(c.image, NSColor::redColor()));
        button->setBackgroundAlternate(solidImage(c.alternate, NSColor::blueColor()));
        button->sizeToFit();
        EXPECT_EQ(button->frame().size.width, std::max({base.width, c.image.width, c.alternate.width})) << c.title;
        EXPECT_EQ(button->frame().size.height, std::max({base.height, c.image.height, c.alternate.height})) << c.title;
    }
    auto button = makeRef<BackgroundButton>(NSMakeRect(0, 0, 10, 10));
    EXPECT_FALSE(button->acceptsFirstMouse(nullptr)) << "made refusing the activating click";
}

TEST_F(PictureButtonsTest, BackgroundImageFillsFromTheTopLeftAndSwapsWhilePressed) {
    auto window = makeWindow(NSMakeRect(100, 100, 60, 40));
    window->setBackgroundColor(NSColor::whiteColor());
    auto button = makeRef<BackgroundButton>(NSMakeRect(0, 0, 60, 40));
    button->setBordered(false);
    button->setTitle(""_ns);
    button->setBackgroundImage(solidImage(NSMakeSize(20, 10), NSColor::redColor()));
    button->setBackgroundAlternate(solidImage(NSMakeSize(20, 10), NSColor::blueColor()));
    window->contentView()->addSubview(button);
    // Source-atop keeps the window's opaque white only where the image lies.
    auto top = pixel(window.get(), NSMakePoint(5, 35));
    EXPECT_EQ(top[1], 255);
    EXPECT_EQ(top[3], 0) << "red at the top-left";
    auto bottom = pixel(window.get(), NSMakePoint(5, 5));
    EXPECT_EQ(bottom[3], 255) << "white below the image";
    button->highlight(true);
    auto pressed = pixel(window.get(), NSMakePoint(5, 35));
    EXPECT_EQ(pressed[3], 255);
    EXPECT_EQ(pressed[1], 0) << "the alternate (blue) while pressed";
}

TEST_F(PictureButtonsTest, TwoTargetButtonSendsOnlyItsNormalAction) {
    auto window = makeWindow();
    auto button = makeRef<TwoTargetButton>(NSMakeRect(10, 10, 80, 24));
    auto first = makeRef<ActionCounter>(), second = makeRef<ActionCounter>();
    button->setTarget(first.get());
    button->setAction(SEL("fire:"));
    button->setSecondTarget(second.get());
    button->setSecondAction(SEL("fire:"));
    window->contentView()->addSubview(button);
    screen()->clickView(button.get());
    EXPECT_EQ(first->fired, 1);
    EXPECT_EQ(second->fired, 0);
}

TEST_F(PictureButtonsTest, ImageTextButtonTextDefaultsToEmptyAndSitsCentred) {
    auto button = makeRef<ImageTextButton>(NSMakeRect(0, 0, 100, 40));
    EXPECT_EQ(button->text()->length(), 0u);
    button->setText("12"_ns);
    EXPECT_TRUE(button->text()->isEqualToString("12"_ns));
    auto *cell = kr_cast<ImageTextButtonCell>(static_cast<NSObject *>(button->cell()));
    NSRect light, dark;
    cell->textRects(NSMakeRect(0, 0, 100, 40), true, &light, &dark);
    EXPECT_NEAR(NSMidX(light), 50, 0.01);
    EXPECT_NEAR(NSMidY(light), 20 - 2, 0.01) << "two points up in a flipped view";
    EXPECT_EQ(dark.origin.x, light.origin.x + 1);
    EXPECT_EQ(dark.origin.y, light.origin.y + 1);
    auto copy = ImageTextButtonCell::initWithCell(button->buttonCell());
    EXPECT_EQ(copy->buttonType(), NSMomentaryChangeButton);
    EXPECT_FALSE(copy->isBordered());
    EXPECT_EQ(copy->text()->length(), 0u) << "the text is not copied";
}

TEST_F(PictureButtonsTest, ImagePopUpCellComposesThePictureWithTheArrow) {
    auto cell = makeRef<ImagePopUpButtonCell>();
    cell->setImage(nullptr);
    EXPECT_EQ(cell->buttonCell()->image(), nullptr);
    cell->setArrowImage(solidImage(NSMakeSize(7, 5), NSColor::blackColor()));
    cell->setImage(solidImage(NSMakeSize(20, 16), NSColor::redColor()));
    ASSERT_TRUE(cell->buttonCell()->image());
    EXPECT_EQ(cell->buttonCell()->image()->size().width, 27);
    EXPECT_EQ(cell->buttonCell()->image()->size().height, 16);
    EXPECT_EQ(cell->imageSize().width, 20);
    EXPECT_TRUE(cell->showsMenuWhenImageClicked());
}

TEST_F(PictureButtonsTest, ImagePopUpOpensWithTheCheckedItemSelected) {
    auto window = makeWindow(NSMakeRect(100, 300, 300, 200));
    auto popup = makeRef<ImagePopUpButton>(NSMakeRect(20, 100, 60, 30));
    popup->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns, "Three"_ns));
    popup->itemAtIndex(0)->setState(NSOffState);  // the third item is the checked one
    popup->itemAtIndex(2)->setState(NSOnState);
    auto counter = makeRef<ActionCounter>();
    popup->setTarget(counter.get());
    popup->setAction(SEL("fire:"));
    popup->setImage(solidImage(NSMakeSize(20, 20), NSColor::redColor()));
    window->contentView()->addSubview(popup);
    screen()->click(KRVirtualScreen::screenCenterOfView(popup.get()));
    screen()->key("\xEF\x9C\x80");  // Up arrow: from the item the menu opened on
    screen()->key("\r");
    KRVirtualScreen::drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 1) << "the menu opened on the checked third item";
    EXPECT_EQ(counter->fired, 1);
    EXPECT_EQ(counter->lastSender.get(), popup.get());
}

TEST_F(PictureButtonsTest, GradientCellFlagsDropTheSideLinesOnlyWhenNotHighlighted) {
    auto window = makeWindow(NSMakeRect(100, 100, 40, 20));
    window->setBackgroundColor(NSColor::blackColor());
    auto button = makeRef<NSButton>(NSMakeRect(0, 0, 40, 20));
    auto cell = makeRef<GradientButtonCell>();
    button->setCell(cell);
    window->contentView()->addSubview(button);
    // Column x = 39 (the right line) and row y = 19 in base coordinates.
    auto right = [&] { return pixel(window.get(), NSMakePoint(39, 10))[1]; };
    int withRight = right();
    cell->setNoRight(true);
    cell->setNoBottom(true);
    button->setNeedsDisplay(true);
    int withoutRight = right();
    EXPECT_GT(withRight, withoutRight) << "the white 0.4 line lightens the right column";
    cell->setHighlighted(true);
    button->setNeedsDisplay(true);
    int highlighted = right();
    EXPECT_LT(highlighted, withoutRight + 40);  // grey rules, no white line
    auto g = GradientButtonCell::initWithCell(button->buttonCell());
    EXPECT_FALSE(g->noRight());
}
