// The tool strip: item kinds and their views, labels, state and enabling,
// the check box art, menu entries for the overflow menu, segment sizes; the
// bar's layout by the hand-computed tables (pinned last item, shared free
// width, no-space buttons, vertical placement, clipping into the indicator
// and its menu).
#include "ControlsTestSupport.h"
#include "tests/fixtures/ImageInk.h"

#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/BeveledControls.h"
#include "ui/controls/FirstMouseButton.h"
#include "ui/controls/KRToolbarView.h"

using namespace controlstest;

namespace {
Ref<NSImage> square(CGFloat side) { return NSImage::imageWithSize(NSMakeSize(side, side)); }

// A borderless image button of a given width and height (the frame set by hand).
Ref<KRToolbarItem> imageButton(CGFloat w, NSObject *target = nullptr, CGFloat h = 40, const char *label = nullptr) {
    auto item = KRToolbarItem::buttonItemWithImage(square(32), nullptr,
                                                   label ? NSString::stringWithUTF8String(label) : Ref<NSString>(), 0,
                                                   nullptr, target, SEL("fire:"), nullptr);
    item->view()->setFrame(NSMakeRect(0, 0, w, h));
    return item;
}

Ref<KRToolbarView> bar(CGFloat w, CGFloat h, std::initializer_list<Ref<KRToolbarItem>> items) {
    auto b = makeRef<KRToolbarView>(NSMakeRect(0, 0, w, h));
    for (const auto &i : items) b->addItem(i);
    b->layoutViews();
    return b;
}

const KRToolbarView::Placement *placementOf(const KRToolbarView &b, const KRToolbarItem *item) {
    for (const auto &p : b.lastLayout())
        if (p.item == item) return &p;
    return nullptr;
}
}  // namespace

using ToolbarItemTest = ControlsTest;
using ToolbarViewTest = ControlsTest;

TEST_F(ToolbarItemTest, KindsBuildTheirViews) {
    struct Row {
        Ref<KRToolbarItem> item;
        int kind;
        const char *viewClass;  // nullptr: no view
    } rows[] = {
        {KRToolbarItem::separatorItem(), 1, "BeveledBox"},
        {KRToolbarItem::flexibleSpaceItem(), 2, nullptr},
        {KRToolbarItem::fixedSpaceItem(), 15, nullptr},
        {KRToolbarItem::overflowItem(), 13, nullptr},
        {imageButton(40), 4, "NSButton"},
        {KRToolbarItem::buttonItemWithImage(nullptr, nullptr, "Text"_ns, 0, nullptr, nullptr, SEL(), nullptr), 5,
         "BeveledButton"},
        {KRToolbarItem::progressItem("Busy"_ns, nullptr, nullptr), 10, "NSView"},
        {KRToolbarItem::menuItem(makeRef<NSMenu>(""_ns), "Sort"_ns, nullptr, nullptr), 8, "NSView"},
        {KRToolbarItem::itemWithView(makeRef<NSView>(NSMakeRect(0, 0, 30, 30))), 14, "NSView"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.item->type(), r.kind);
        if (!r.viewClass) {
            EXPECT_EQ(r.item->view(), nullptr) << r.kind;
            continue;
        }
        ASSERT_NE(r.item->view(), nullptr) << r.kind;
        EXPECT_EQ(r.item->view()->getClass()->name(), std::string(r.viewClass)) << r.kind;
    }
    auto progress = KRToolbarItem::progressItem("Busy"_ns, nullptr, nullptr);
    ASSERT_NE(progress->titleView(), nullptr);
    EXPECT_TRUE(progress->titleView()->stringValue()->isEqualToString("Busy"_ns));
    EXPECT_EQ(progress->view()->frame().size.height, 56) << "the labelled wrapper";
    EXPECT_NE(kr_cast<NSProgressIndicator>(progress->progressView()), nullptr);
    auto menuItem = KRToolbarItem::menuItem(makeRef<NSMenu>(""_ns), "Sort"_ns, nullptr, nullptr);
    ASSERT_NE(menuItem->menuView(), nullptr);
    EXPECT_EQ(menuItem->menuView()->frame().size.height, 18) << "a beveled pop-up";
    EXPECT_TRUE(menuItem->titleView()->stringValue()->isEqualToString("Sort"_ns));
}

// An image menu item shows its picture with its label under it, like the
// image buttons beside it, whatever its menu's entries are called: the view
// fits both, and on the screen the picture's red is at the top of its middle.
TEST_F(ToolbarItemTest, AnImageMenuShowsItsPictureOverItsLabel) {
    auto red = NSImage::imageWithSize(NSMakeSize(24, 24));
    red->lockFocus();
    NSColor::redColor()->setFill();
    NSRectFill(NSMakeRect(0, 0, 24, 24));
    red->unlockFocus();
    auto menu = makeRef<NSMenu>(""_ns);
    menu->addItemWithTitle("A"_ns, SEL(), ""_ns);
    auto item = KRToolbarItem::imageMenuItem(menu, red, "Background"_ns, nullptr, nullptr);
    ASSERT_EQ(item->type(), 9);
    NSView *view = item->view();
    const NSSize label = KRStringSizeWithAttributes(
        "Background"_ns, NSDictionary::dictionaryWithObject(id(item->menuView()->font()), id(NSFontAttributeName)));
    EXPECT_GE(view->frame().size.width, std::ceil(label.width)) << "the label fits";
    EXPECT_GE(view->frame().size.height, 24 + std::ceil(label.height)) << "the picture over the label";
    Ref<NSWindow> window = makeWindow();
    window->contentView()->addSubview(view);
    view->setFrameOrigin(NSMakePoint(20, 20));
    window->display();
    const NSRect b = view->bounds();
    const auto top = pixel(view, NSMakePoint(NSMidX(b), view->isFlipped() ? 12 : NSMaxY(b) - 12));
    EXPECT_GT(top[1], 200) << "red";
    EXPECT_LT(top[2], 60);
    EXPECT_LT(top[3], 60);
}

TEST_F(ToolbarItemTest, ChangingTheKindOfABuiltItemKeepsItsView) {
    auto sep = KRToolbarItem::separatorItem();
    NSView *box = sep->view();
    sep->setType(4);
    EXPECT_EQ(sep->type(), 4);
    EXPECT_EQ(sep->view(), box);
}

TEST_F(ToolbarItemTest, CheckboxArtFollowsEnablingAndState) {
    auto rec = makeRef<Recorder>();
    auto item = KRToolbarItem::checkboxItemWithLabel("Show"_ns, 3, nullptr, rec.get(), SEL("fire:"), nullptr);
    EXPECT_TRUE(item->showsState());
    item->setEnabled(false);
    item->setState(1);
    EXPECT_EQ(item->button()->image().get(), NSImage::imageNamed("tools-checkboxOn-D"_ns).get());
    EXPECT_EQ(item->button()->alternateImage().get(), NSImage::imageNamed("tools-checkboxOn-P"_ns).get());
    item->setEnabled(true);
    EXPECT_EQ(item->button()->image().get(), NSImage::imageNamed("tools-checkboxOn-N"_ns).get());
    item->setState(0);
    EXPECT_EQ(item->button()->image().get(), NSImage::imageNamed("tools-checkboxOff-N"_ns).get());
    EXPECT_EQ(item->button()->tag(), 3);
}

TEST_F(ToolbarItemTest, LabelSetsTheImagePositionAndDropsTheCachedEntry) {
    auto item = imageButton(40, nullptr, 40, "Label");
    EXPECT_EQ(item->button()->imagePosition(), NSImageAbove);
    NSMenuItem *entry = item->menuFormRepresentation();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(item->menuFormRepresentation(), entry) << "cached";
    item->setLabel(nullptr);
    EXPECT_EQ(item->button()->imagePosition(), NSImageOnly);
    item->setLabel("Other"_ns);
    EXPECT_EQ(item->button()->imagePosition(), NSImageAbove);
    NSMenuItem *fresh = item->menuFormRepresentation();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->title()->isEqualToString("Other"_ns));
    item->hide();
    EXPECT_TRUE(item->isHidden());
    item->setLabel("Again"_ns);
    EXPECT_EQ(item->menuFormRepresentation(), nullptr) << "a hidden item has no entry";
    item->show();
    EXPECT_NE(item->menuFormRepresentation(), nullptr);
}

// A button's attributed label shows with its own colour (the full-screen
// toolbar's white labels on its dark strip), when made and when set again.
TEST_F(ToolbarItemTest, AButtonShowsItsAttributedLabelInItsColour) {
    const auto white = [](const char *text) {
        return NSAttributedString::attributedStringWithString(
            NSString::stringWithUTF8String(text),
            NSDictionary::dictionaryWithObject(id(NSColor::whiteColor()), id(Ref<NSString>(NSForegroundColorAttributeName))));
    };
    const auto colourOf = [](KRToolbarItem *item) -> Ref<NSColor> {
        Ref<NSAttributedString> title = item->button()->attributedTitle();
        if (!title || title->length() == 0) return nullptr;
        return kr_cast<NSColor>(title->attributesAtIndex(0, nullptr)->objectForKey(NSForegroundColorAttributeName).get());
    };
    auto item = KRToolbarItem::buttonItemWithImageNamed("tools_edit-crop"_ns, nullptr, white("Crop"), 0, nullptr, nullptr,
                                                        SEL("fire:"), nullptr);
    ASSERT_TRUE(item->button());
    EXPECT_TRUE(item->button()->title()->isEqualToString("Crop"_ns));
    EXPECT_EQ(item->button()->imagePosition(), NSImageAbove);
    Ref<NSColor> made = colourOf(item.get());
    ASSERT_TRUE(made) << "no colour in the title";
    EXPECT_TRUE(made->isEqual(NSColor::whiteColor()));
    item->setAttributedLabel(white("Straighten"));
    EXPECT_TRUE(item->button()->title()->isEqualToString("Straighten"_ns));
    Ref<NSColor> set = colourOf(item.get());
    ASSERT_TRUE(set) << "no colour in the title";
    EXPECT_TRUE(set->isEqual(NSColor::whiteColor()));
    item->setAttributedLabel(nullptr);
    EXPECT_EQ(item->button()->imagePosition(), NSImageOnly);
}


// A button whose label is light (the full-screen edit toolbar's white labels
// on its dark strip) shows the light twin of its glyph, drawn by control-art
// in grey 0.92; with a dark label, or a plain one, the glyph is the windowed
// toolbars' dark grey (0.22). An on look without a twin stays blue.
TEST_F(ToolbarItemTest, AButtonWithALightLabelShowsTheLightTwinOfItsGlyph) {
    const auto label = [](NSColor *colour) {
        return NSAttributedString::attributedStringWithString(
            "Crop"_ns, NSDictionary::dictionaryWithObject(id(Ref<NSColor>(colour)),
                                                          id(Ref<NSString>(NSForegroundColorAttributeName))));
    };
    struct Case {
        const char *what;
        Ref<NSAttributedString> label;
        double low, high;
    } cases[] = {{"white label", label(NSColor::whiteColor().get()), 0.85 * 255, 255},
                 {"black label", label(NSColor::blackColor().get()), 0, 0.3 * 255},
                 {"no colour", NSAttributedString::attributedStringWithString("Crop"_ns, nullptr), 0, 0.3 * 255}};
    for (const Case &c : cases) {
        auto item = KRToolbarItem::buttonItemWithImageNamed("tools_edit-crop"_ns, "tools_edit-crop-On"_ns, c.label, 0,
                                                            nullptr, nullptr, SEL("fire:"), nullptr);
        ASSERT_TRUE(item->button()) << c.what;
        const auto ink = krtest::inkOf(item->button()->image().get());
        for (double v : ink) {
            EXPECT_GE(v, c.low) << c.what;
            EXPECT_LE(v, c.high) << c.what;
        }
        const auto on = krtest::inkOf(item->button()->alternateImage().get());
        EXPECT_GT(on[2] - on[0], 60) << c.what << ": the on look is blue";
    }
}

TEST_F(ToolbarItemTest, OperationsThatDoNotApplyToTheKind) {
    auto menuItem = KRToolbarItem::menuItem(makeRef<NSMenu>(""_ns), "Sort"_ns, nullptr, nullptr);
    menuItem->setEnabled(false);
    EXPECT_FALSE(menuItem->menuView()->isEnabled());
    EXPECT_TRUE(menuItem->isEnabled()) << "only button kinds report their enabling";
    EXPECT_EQ(menuItem->state(), 0);
    auto custom = KRToolbarItem::itemWithView(makeRef<NSView>(NSMakeRect(0, 0, 30, 30)));
    custom->hide();
    EXPECT_TRUE(custom->view()->isHidden());
    EXPECT_FALSE(custom->isHidden());
    auto sep = KRToolbarItem::separatorItem();
    NSMenuItem *entry = sep->menuFormRepresentation();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isSeparatorItem());
    EXPECT_EQ(KRToolbarItem::flexibleSpaceItem()->menuFormRepresentation(), nullptr);
}

TEST_F(ToolbarItemTest, MenuEntriesValidateAndCheck) {
    auto menu = makeRef<NSMenu>(""_ns);
    for (int i = 0; i < 3; ++i) menu->addItemWithTitle(NSString::stringWithFormat("Entry %d", i), SEL(), ""_ns)->setTag(10 + i);
    auto item = KRToolbarItem::menuItem(menu, "Sort"_ns, nullptr, nullptr);
    NSMenuItem *entry = item->menuFormRepresentation();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->submenu(), menu.get());
    item->setCheckmarkForMenuItemWithTag(12);
    EXPECT_EQ(item->menuView()->indexOfSelectedItem(), 2);
    EXPECT_EQ(menu->itemAtIndex(2)->state(), NSOnState);
    EXPECT_EQ(menu->itemAtIndex(0)->state(), NSOffState);
    auto check = KRToolbarItem::checkboxItemWithLabel("Show"_ns, 0, nullptr, nullptr, SEL(), nullptr);
    check->setState(1);
    NSMenuItem *checkEntry = check->menuFormRepresentation();
    EXPECT_TRUE(check->validateMenuItem(checkEntry));
    EXPECT_EQ(checkEntry->state(), 1) << "the check box shows its state";
    auto other = makeRef<NSMenuItem>("x"_ns, SEL("somethingElse:"), ""_ns);
    EXPECT_FALSE(check->validateMenuItem(other.get()));
    check->setEnabled(false);
    EXPECT_FALSE(check->validateMenuItem(checkEntry));
}

TEST_F(ToolbarItemTest, SegmentTitlesSizeTheControl) {
    auto item = KRToolbarItem::segmentsWithTitles({"A"_ns, "BB"_ns}, "Pick"_ns, nullptr, nullptr, SEL(), nullptr);
    auto font = NSFont::systemFontOfSize(NSFont::smallSystemFontSize());
    auto attributes = NSDictionary::dictionaryWithObject(font, id(NSFontAttributeName));
    auto measure = [&](const char *s) {
        return std::ceil(NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(s), attributes)
                             ->size()
                             .width);
    };
    CGFloat expected = (measure("A") + 16) + (measure("BB") + 16) + 6 + 1;
    EXPECT_FLOAT_EQ(item->segmentedControl()->frame().size.width, expected);
    EXPECT_FLOAT_EQ(item->view()->frame().size.width, expected) << "the wrapper follows";
}

TEST_F(ToolbarViewTest, OneButtonIsPinnedToTheRight) {
    auto b = bar(300, 40, {imageButton(40)});
    EXPECT_FLOAT_EQ(b->items()[0]->view()->frame().origin.x, 246);
}

TEST_F(ToolbarViewTest, FlexibleSpaceTakesTheFreeWidth) {
    auto a = imageButton(40), flex = KRToolbarItem::flexibleSpaceItem(), c = imageButton(40);
    auto b = bar(300, 40, {a, flex, c});
    EXPECT_FLOAT_EQ(a->view()->frame().origin.x, 14);
    EXPECT_FLOAT_EQ(c->view()->frame().origin.x, 246);
    const auto *space = placementOf(*b, flex.get());
    ASSERT_NE(space, nullptr);
    EXPECT_FLOAT_EQ(space->x, 54);
    EXPECT_FLOAT_EQ(space->width, 164);
}

TEST_F(ToolbarViewTest, AllZeroWidthsCountNoGaps) {
    // [flexible, fixed, flexible] in 100: p 14, L 14, R 100 - 14 = 86, T 10;
    // three items without width: no gaps, so free = 86 - 14 - 10 = 62.
    auto f1 = KRToolbarItem::flexibleSpaceItem(), fixed = KRToolbarItem::fixedSpaceItem(),
         f2 = KRToolbarItem::flexibleSpaceItem();
    auto b = bar(100, 40, {f1, fixed, f2});
    EXPECT_FLOAT_EQ(placementOf(*b, f1.get())->width, 62);
    EXPECT_FLOAT_EQ(placementOf(*b, fixed.get())->x, 62 + 14);
    EXPECT_EQ(b->clipMenu(), nullptr);
}

TEST_F(ToolbarViewTest, NoSpaceButtonsOverlapByOnePoint) {
    auto first = imageButton(40);
    auto n1 = KRToolbarItem::noSpaceButtonItemWithImage(square(20), nullptr, nullptr, 0, nullptr, nullptr, SEL(), nullptr);
    auto n2 = KRToolbarItem::noSpaceButtonItemWithImage(square(20), nullptr, nullptr, 0, nullptr, nullptr, SEL(), nullptr);
    n1->view()->setFrame(NSMakeRect(0, 0, 30, 30));
    n2->view()->setFrame(NSMakeRect(0, 0, 30, 30));
    auto last = imageButton(40);
    bar(400, 40, {first, n1, n2, last});
    // first at 14, L = 14 + 40 = 54 and no spacing before a no-space
    // button: n1 at 54, then 54 + 30 - 1 = 83.
    EXPECT_FLOAT_EQ(n1->view()->frame().origin.x, 54);
    EXPECT_FLOAT_EQ(n2->view()->frame().origin.x, 83);
}

TEST_F(ToolbarViewTest, VerticalPlacementBySeparatorAndTextButton) {
    auto image = imageButton(40, nullptr, 20);
    auto text = KRToolbarItem::buttonItemWithImage(nullptr, nullptr, "Go"_ns, 0, nullptr, nullptr, SEL(), nullptr);
    text->view()->setFrame(NSMakeRect(0, 0, 50, 20));
    auto sep = KRToolbarItem::separatorItem();
    bar(400, 40, {image, sep, text, imageButton(40)});
    EXPECT_FLOAT_EQ(sep->view()->frame().size.height, 28);
    EXPECT_FLOAT_EQ(sep->view()->frame().origin.y, 6);
    // floorf(20 - 10) - 1 = 9 for the image button, + 1 = 11 for the text button.
    EXPECT_FLOAT_EQ(image->view()->frame().origin.y, 9);
    EXPECT_FLOAT_EQ(text->view()->frame().origin.y, 11);
}

TEST_F(ToolbarViewTest, ItemsLeftOfTheMarkerGoIntoTheIndicator) {
    auto a = imageButton(40), b1 = imageButton(40, nullptr, 40, "B1"), b2 = imageButton(40, nullptr, 40, "B2");
    auto marker = KRToolbarItem::overflowItem();
    auto c = imageButton(40), d = imageButton(40);
    auto strip = bar(250, 40, {a, b1, b2, marker, c, d});
    ToolbarClippedItemsIndicator *indicator = strip->clipMenu();
    ASSERT_NE(indicator, nullptr);
    ASSERT_EQ(indicator->clippedItems().size(), 2u);
    EXPECT_EQ(indicator->clippedItems()[0].get(), b1.get()) << "bar order";
    EXPECT_EQ(indicator->clippedItems()[1].get(), b2.get());
    EXPECT_TRUE(strip->hasItem(a.get()));
    EXPECT_EQ(a->view()->superview(), strip.get()) << "the first item is never clipped";
    EXPECT_EQ(b1->view()->superview(), nullptr);
    EXPECT_EQ(indicator->superview(), strip.get());
    EXPECT_TRUE(strip->itemWithViewIsEnabled(c->view())) << "after the marker: YES";
    b1->setEnabled(false);
    EXPECT_FALSE(strip->itemWithViewIsEnabled(b1->view()));
    indicator->_computeMenuForClippedItemsIfNeeded();
    ASSERT_EQ(indicator->menu()->numberOfItems(), 3);
    EXPECT_TRUE(indicator->menu()->itemAtIndex(1)->title()->isEqualToString("B1"_ns));
    EXPECT_TRUE(indicator->menu()->itemAtIndex(2)->title()->isEqualToString("B2"_ns));
}

TEST_F(ToolbarViewTest, WithoutMarkerOrFlexibleSpaceNothingIsClipped) {
    auto strip = bar(100, 40, {imageButton(40), imageButton(40), imageButton(40), imageButton(40)});
    EXPECT_EQ(strip->clipMenu(), nullptr);
    EXPECT_EQ(strip->subviewList().size(), 4u);
}

TEST_F(ToolbarViewTest, OverflowMenuShowsSeparatorsOnlyBetweenEntries) {
    auto indicator = makeRef<ToolbarClippedItemsIndicator>();
    auto s1 = KRToolbarItem::separatorItem(), s2 = KRToolbarItem::separatorItem(), s3 = KRToolbarItem::separatorItem(),
         s4 = KRToolbarItem::separatorItem();
    auto x = imageButton(40, nullptr, 40, "X"), y = imageButton(40, nullptr, 40, "Y");
    indicator->setClippedItems({s1, x, s2, s3, y, s4});
    indicator->_computeMenuForClippedItemsIfNeeded();
    NSMenu *m = indicator->menu();
    ASSERT_EQ(m->numberOfItems(), 4) << "title entry, X, one separator, Y";
    EXPECT_TRUE(m->itemAtIndex(1)->title()->isEqualToString("X"_ns));
    EXPECT_TRUE(m->itemAtIndex(2)->isSeparatorItem());
    EXPECT_TRUE(m->itemAtIndex(3)->title()->isEqualToString("Y"_ns));
    EXPECT_TRUE(indicator->menuIsValid());
    for (NSInteger i = 0; i < m->numberOfItems(); ++i)
        EXPECT_EQ(m->itemAtIndex(i)->changedFlags(), 65535u) << "every entry is marked changed: " << i;
}

TEST_F(ToolbarViewTest, OverflowEntryClicksTheClippedButton) {
    auto rec = makeRef<Recorder>();
    auto indicator = makeRef<ToolbarClippedItemsIndicator>();
    auto x = imageButton(40, rec.get(), 40, "X");
    indicator->setClippedItems({x});
    indicator->_computeMenuForClippedItemsIfNeeded();
    NSMenuItem *entry = indicator->menu()->itemAtIndex(1);
    EXPECT_TRUE(indicator->validateMenuItem(entry));
    indicator->_simpleOverflowMenuItemClicked(id(entry));
    EXPECT_EQ(rec->fired, 1);
    EXPECT_EQ(rec->lastSender.get(), x->view());
}

TEST_F(ToolbarViewTest, IndicatorWithNothingVisibleIgnoresClicks) {
    auto window = makeWindow();
    auto indicator = makeRef<ToolbarClippedItemsIndicator>();
    auto hidden = imageButton(40, nullptr, 40, "H");
    hidden->hide();
    indicator->setClippedItems({KRToolbarItem::separatorItem(), hidden});
    EXPECT_FALSE(indicator->hasItemsToDisplayInPopUp());
    EXPECT_FALSE(indicator->acceptsFirstResponder());
    window->contentView()->addSubview(indicator);
    indicator->setFrameOrigin(NSMakePoint(50, 50));
    drain();
    pressDragRelease(indicator.get(), NSMakePoint(3, 3), NSMakePoint(3, 3), NSMakePoint(3, 3));
    EXPECT_FALSE(indicator->menuIsValid()) << "no menu was built";
    EXPECT_NE(ToolbarClippedItemsIndicator::normalImage(), nullptr);
    EXPECT_FLOAT_EQ(indicator->frame().size.width, NSImage::imageNamed("NSToolbarClipIndicator"_ns)->size().width + 3);
}

TEST_F(ToolbarViewTest, IndicatorMenuOpensFromTheRightEndBelow) {
    auto view = makeRef<NSView>(NSMakeRect(0, 0, 13, 14));
    // d = floor((14 - 21 + 1) / 2) = -3, negated in an unflipped view: 3.
    // x = (0 - 2) + (13 - 3) = 8, y = (3 + 0) - 14 = -11.
    NSRect r = ToolbarClippedItemsIndicatorCell::trackingRect(NSMakeRect(0, 0, 13, 14), view.get());
    EXPECT_TRUE(NSEqualRects(r, NSMakeRect(8, -11, 13, 14)));
}

TEST_F(ToolbarItemTest, MatrixOfButtonsIsSizedFromItsImages) {
    std::vector<Ref<NSButtonCell>> cells;
    for (CGFloat w : {20.0f, 30.0f, 25.0f}) {
        auto cell = makeRef<NSButtonCell>();
        cell->setImage(NSImage::imageWithSize(NSMakeSize(w, w == 30 ? 18 : 16)));
        cells.push_back(cell);
    }
    auto item = KRToolbarItem::matrixWithButtons(cells, "View"_ns, nullptr, nullptr);
    auto *m = kr_cast<NSMatrix>(item->matrixView());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->numberOfRows(), 1);
    EXPECT_EQ(m->numberOfColumns(), 3);
    EXPECT_EQ(m->cellAtRow(0, 1), cells[1].get());
    EXPECT_TRUE(NSEqualSizes(m->cellSize(), NSMakeSize(30, 18)));
    EXPECT_TRUE(NSEqualSizes(m->intercellSpacing(), NSMakeSize(-1, 0)));
    // {x, 36 - ceilf(9), 75, 18}.
    EXPECT_TRUE(NSEqualRects(m->frame(), NSMakeRect(0, 27, 75, 18)));
    EXPECT_EQ(item->view()->frame().size.width, 75);
}

TEST_F(ToolbarViewTest, AnItemsTipShowsWhenThePointerRestsOnIt) {
    auto window = makeWindow(NSMakeRect(100, 100, 400, 60));
    auto item = KRToolbarItem::buttonItemWithImage(square(32), nullptr, nullptr, 0, nullptr, nullptr, SEL("fire:"),
                                                   "Rotate the photo"_ns);
    auto strip = bar(400, 60, {item});
    window->contentView()->addSubview(strip);
    window->orderFront(nullptr);
    NSView *button = item->view();
    mScreen->mouseMove(screenPoint(button, NSMakePoint(NSMidX(button->bounds()), NSMidY(button->bounds()))));
    drain();
    mClock.clock().advance(KRHelpTagDelay);
    NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, mClock.clock().now());
    ASSERT_TRUE(KRHelpTags::shownWindow());
    EXPECT_TRUE(KRHelpTags::shownWindow()->text()->isEqualToString("Rotate the photo"_ns));
    item->setTooltip("Rotate left"_ns);
    mScreen->mouseMove(NSMakePoint(5, 5));
    drain();
    mScreen->mouseMove(screenPoint(button, NSMakePoint(NSMidX(button->bounds()), NSMidY(button->bounds()))));
    drain();
    mClock.clock().advance(KRHelpTagDelay);
    NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, mClock.clock().now());
    ASSERT_TRUE(KRHelpTags::shownWindow());
    EXPECT_TRUE(KRHelpTags::shownWindow()->text()->isEqualToString("Rotate left"_ns)) << "a changed tip is the one shown";
    KRHelpTags::hide();
}

TEST_F(ToolbarViewTest, LoadedBarLeavesItsTopRowToTheWindow) {
    auto window = makeWindow(NSMakeRect(100, 100, 400, 300));
    window->setBackgroundColor(NSColor::whiteColor());
    auto strip = makeRef<KRToolbarView>(NSMakeRect(0, 0, 200, 30));
    strip->setBackgroundColor(NSColor::redColor());
    strip->awakeFromNib();
    EXPECT_TRUE(NSEqualRects(strip->insetRect(), NSMakeRect(0, 0, 0, -1)));
    EXPECT_FLOAT_EQ(strip->hSpacing(), 14);
    window->contentView()->addSubview(strip);
    drain();
    // Rows of the 30-high bar (own coordinates, y up): the top row y 29 keeps
    // the window's white; 28 and 0 are red; every column alike.
    struct Row {
        CGFloat x, y;
        uint8_t r, g, b;
    } rows[] = {
        {0.5f, 29.5f, 255, 255, 255}, {100.5f, 29.5f, 255, 255, 255}, {199.5f, 29.5f, 255, 255, 255},
        {0.5f, 28.5f, 255, 0, 0},     {100.5f, 28.5f, 255, 0, 0},     {199.5f, 0.5f, 255, 0, 0},
    };
    for (const Row &r : rows) {
        auto argb = pixel(strip.get(), NSMakePoint(r.x, r.y));
        EXPECT_EQ(argb[1], r.r) << r.x << "," << r.y;
        EXPECT_EQ(argb[2], r.g) << r.x << "," << r.y;
        EXPECT_EQ(argb[3], r.b) << r.x << "," << r.y;
    }
}

TEST_F(ToolbarViewTest, PunchThroughFillsWithTheWindowsBackground) {
    auto window = makeWindow(NSMakeRect(100, 100, 400, 300));
    window->setBackgroundColor(NSColor::blueColor());
    auto strip = makeRef<KRToolbarView>(NSMakeRect(0, 0, 200, 30));
    strip->setBackgroundColor(nullptr);
    strip->setPunchThrough(true);
    window->contentView()->addSubview(strip);
    drain();
    auto argb = pixel(strip.get(), NSMakePoint(50.5f, 10.5f));
    EXPECT_EQ(argb[1], 0);
    EXPECT_EQ(argb[3], 255) << "the window's blue, punched through";
}

TEST_F(ToolbarViewTest, LayoutHandsFirstMouseToFirstMouseButtons) {
    auto button = makeRef<FirstMouseButton>(NSMakeRect(0, 0, 40, 30));
    auto item = KRToolbarItem::itemWithView(button);
    for (bool flag : {true, false}) {
        auto strip = makeRef<KRToolbarView>(NSMakeRect(0, 0, 300, 40));
        strip->setAcceptsFirstMouse(flag);
        strip->addItem(item);
        strip->layoutViews();
        EXPECT_EQ(button->acceptsFirstMouse(nullptr), flag);
    }
}

TEST_F(ToolbarViewTest, IndicatorWithTheFocusRedrawsOnKeyChanges) {
    auto window = makeWindow();
    auto other = makeWindow(NSMakeRect(600, 100, 200, 200));
    auto indicator = makeRef<ToolbarClippedItemsIndicator>();
    indicator->setClippedItems({imageButton(40, nullptr, 40, "A")});
    window->contentView()->addSubview(indicator);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(indicator.get()));
    struct Step {
        NSWindow *key;
        bool indicatorFirst, redrawn;
    } steps[] = {
        {other.get(), true, true},  {window.get(), true, true},
        {other.get(), false, false}, {window.get(), false, false},
    };
    for (const Step &s : steps) {
        if (!s.indicatorFirst) window->makeFirstResponder(nullptr);
        window->displayIfNeeded();
        drain();
        ASSERT_FALSE(indicator->needsDisplay());
        s.key->makeKeyWindow();
        EXPECT_EQ(indicator->needsDisplay(), s.redrawn) << (s.key == window.get() ? "became key" : "resigned key");
    }
}
