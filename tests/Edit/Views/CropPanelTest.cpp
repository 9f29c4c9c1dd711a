// The crop panel over a real editor: the constraints it sends for each kind
// of menu item, typed ratios with and without Return, the orientation items'
// validation, the fields' prefill, constraints shown from the editor (with
// tags outside the list and extreme ratios), the check box, Cancel and Reset
// with Option, the pop-up's whole titles, and the panel's window: placement,
// layout and levels.
#include "Edit/Views/CropHUDController.h"
#include "ToolPanelTestSupport.h"
#include "tests/fixtures/PangoMeasure.h"

#include "Edit/EditList/EditList.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Foundation/NSValue.h"

#include <climits>

namespace {

using panel_test::ToolPanelTest;

// The display is 1440 x 900; the photo 60 x 40.
constexpr int32_t kDisplayRatio = 1440 * 10000 + 900;

class CropPanelTest : public ToolPanelTest {
protected:
    void SetUp() override {
        ToolPanelTest::SetUp();
        showPhoto(7);
        panel = KRBuildCropPanel();
        panel->setEdit(mEdit.get());
    }
    void TearDown() override {
        KRSetTextSizeFunction(nullptr);
        panel->closePanel();
        panel = nullptr;
        ToolPanelTest::TearDown();
    }
    NSMenuItem *item(int32_t tag) const { return panel->mConstrainMenu->itemWithTag(tag); }
    void choose(int32_t tag) {
        NSMenuItem *i = item(tag);
        ASSERT_NE(i, nullptr) << tag;
        panel->mConstrainPopUp->selectItem(i);
        panel->onConstrain(id(i));
    }
    void type(const char *n, const char *d, bool withReturn) {
        panel->mCustomNumeratorView->setStringValue(NSString::stringWithUTF8String(n));
        panel->mCustomDenominatorView->setStringValue(NSString::stringWithUTF8String(d));
        if (withReturn)
            panel->controlTextViewDoCommandBySelector(panel->mCustomNumeratorView.get(), nullptr, SEL("insertNewline:"));
        panel->setCustomConstrain(id(panel->mCustomNumeratorView));
    }
    // The triple the editor was last given.
    void expectEngine(int32_t tag, int32_t ratio, int32_t orientation) {
        EXPECT_EQ(mEdit->lastManualConstrainTag(), tag);
        EXPECT_EQ(mEdit->lastManualConstrainRatio(), ratio);
        EXPECT_EQ(mEdit->lastManualConstrainOrientation(), orientation);
    }
    std::string popUpTitle() const {
        NSMenuItem *selected = panel->mConstrainPopUp->selectedItem();
        return selected ? selected->title()->UTF8String() : "";
    }
    std::string field(HUDTextField *f) const { return f->stringValue()->UTF8String(); }
    Ref<CropHUDController> panel;
};

TEST_F(CropPanelTest, EachKindOfItemSendsItsConstraintAndTitlesThePopUp) {
    struct Case {
        int32_t tag, ratio;
        const char *title;
    };
    const Case cases[] = {
        {-1, kDisplayRatio, "Display (1440 x 900)"},
        {-2, 60 * 10000 + 40, "Original (60 x 40)"},
        {40006, 1, "4 x 6"},
        {-10001, 1, "Square"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        choose(c.tag);
        expectEngine(c.tag, c.ratio, 0);
        EXPECT_EQ(panel->lastConstrainTag(), c.tag);
        EXPECT_TRUE(panel->constrainCheckboxEnabled());
        EXPECT_EQ(panel->mConstrainCheckbox->state(), NSOnState);
        EXPECT_EQ(popUpTitle(), c.title);
        EXPECT_FALSE(panel->usingCustomConstrain());
    }
}

TEST_F(CropPanelTest, TheDisplayItemOnAn800By600Display) {
    session.screen->setScreenSize(NSMakeSize(800, 600));
    choose(-1);
    expectEngine(-1, 8000600, 0);
    EXPECT_EQ(popUpTitle(), "Display (800 x 600)");
    // The open menu shows the long name with the same numbers.
    EXPECT_TRUE(panel->validateMenuItem(item(-1)));
    EXPECT_EQ(std::string(item(-1)->title()->UTF8String()), "Display (800 x 600)");
    EXPECT_EQ(item(-1)->state(), NSOnState);
}

TEST_F(CropPanelTest, ATypedRatioMatchingATurnedPresetOnReturnBecomesThatPreset) {
    choose(CropHUDController::kCustomTag);
    EXPECT_TRUE(panel->usingCustomConstrain());
    type("6", "4", true);  // 4 x 6 is listed, 6 x 4 is not
    expectEngine(40006, 1, 0);
    EXPECT_EQ(panel->lastConstrainTag(), 40006);
    EXPECT_FALSE(panel->usingCustomConstrain());
    EXPECT_EQ(panel->mConstrainPopUp->selectedItem()->tag(), 40006);
}

TEST_F(CropPanelTest, ATypedRatioOutsideTheListStaysCustomWithOrWithoutReturn) {
    for (bool withReturn : {true, false}) {
        SCOPED_TRACE(withReturn);
        choose(CropHUDController::kCustomTag);
        type("7", "3", withReturn);  // neither 7 x 3 nor 3 x 7 is listed
        expectEngine(-98, 7 * 10000 + 3, 0);
        EXPECT_TRUE(panel->usingCustomConstrain());
        EXPECT_EQ(panel->lastConstrainTag(), -98);
    }
}

TEST_F(CropPanelTest, ReturnInAFieldOnTheScreenAppliesTheTypedRatio) {
    panel->showPanel();
    struct Case {
        const char *n, *d;
        int32_t tag, ratio;
        bool custom;
    };
    for (Case c : {Case{"7", "3", -98, 70003, true}, Case{"6", "4", 40006, 1, false}}) {
        SCOPED_TRACE(std::string(c.n) + " x " + c.d);
        choose(CropHUDController::kCustomTag);
        panel->mCustomNumeratorView->setStringValue(NSString::stringWithUTF8String(c.n));
        panel->mCustomDenominatorView->setStringValue(NSString::stringWithUTF8String(c.d));
        session.screen->clickView(panel->mCustomDenominatorView.get());
        session.screen->key("\r", 36);
        KRVirtualScreen::drain();
        expectEngine(c.tag, c.ratio, 0);
        EXPECT_EQ(panel->usingCustomConstrain(), c.custom);
    }
}

TEST_F(CropPanelTest, TypedPartsOutsideOneTo9999AfterTruncationChangeNothing) {
    choose(40006);
    choose(CropHUDController::kCustomTag);
    const char *bad[][2] = {{"0", "5"}, {"5", "0"}, {"0.5", "3"}, {"3", "0.9"}, {"-2", "3"}, {"", "3"},
                            {"10000", "3"}, {"3", "1e12"}, {"nan", "3"}};
    for (auto &parts : bad) {
        SCOPED_TRACE(std::string(parts[0]) + ":" + parts[1]);
        type(parts[0], parts[1], true);
        expectEngine(40006, 1, 0);
    }
}

TEST_F(CropPanelTest, TheNumberFieldsTakeAtMost9999WithoutSeparators) {
    for (HUDTextField *field : {panel->mCustomNumeratorView.get(), panel->mCustomDenominatorView.get()}) {
        auto *numbers = kr_cast<NSNumberFormatter>(field->cell()->formatter());
        ASSERT_NE(numbers, nullptr);
        EXPECT_EQ(numbers->maximum()->intValue(), 9999);
        EXPECT_EQ(std::string(numbers->format()->UTF8String()).find(','), std::string::npos);
        EXPECT_EQ(std::string(numbers->stringForObjectValue(NSNumber::numberWithInt(1440))->UTF8String()), "1440");
    }
}

TEST_F(CropPanelTest, OrientationItemsNeedAPositivePresetOrACustomRatio) {
    struct Case {
        int32_t before;
        bool enabled;
    };
    for (Case c : {Case{-1, false}, Case{-2, false}, Case{-10001, false}, Case{40006, true},
                   Case{CropHUDController::kCustomTag, true}}) {
        SCOPED_TRACE(c.before);
        choose(c.before);
        EXPECT_EQ(panel->validateMenuItem(item(CropHUDController::kLandscapeTag)), c.enabled);
        EXPECT_EQ(panel->validateMenuItem(item(CropHUDController::kPortraitTag)), c.enabled);
    }
    panel->onClickConstrainCheckbox(nullptr);  // off: tag 0
    EXPECT_FALSE(panel->validateMenuItem(item(CropHUDController::kLandscapeTag)));
}

TEST_F(CropPanelTest, TheLandscapeItemTwiceReturnsToThePhotosOrientation) {
    choose(40006);
    choose(CropHUDController::kLandscapeTag);
    expectEngine(40006, 1, 1);
    EXPECT_EQ(panel->constrainOrientation(), 1);
    EXPECT_TRUE(panel->validateMenuItem(item(CropHUDController::kLandscapeTag)));
    EXPECT_EQ(item(CropHUDController::kLandscapeTag)->state(), NSOnState);
    // The command never stays selected.
    EXPECT_EQ(panel->mConstrainPopUp->selectedItem()->tag(), 40006);
    choose(CropHUDController::kPortraitTag);
    expectEngine(40006, 1, 2);
    choose(CropHUDController::kLandscapeTag);
    choose(CropHUDController::kLandscapeTag);
    expectEngine(40006, 1, 0);
}

TEST_F(CropPanelTest, TheCustomItemPrefillsFromTheConstraintInForce) {
    struct Case {
        int32_t before;
        const char *n, *d;
    };
    for (Case c : {Case{40006, "4", "6"}, Case{-1, "1440", "900"}, Case{-2, "60", "40"}, Case{-10001, "1", "1"}}) {
        SCOPED_TRACE(c.before);
        choose(c.before);
        choose(CropHUDController::kCustomTag);
        EXPECT_EQ(field(panel->mCustomNumeratorView.get()), c.n);
        EXPECT_EQ(field(panel->mCustomDenominatorView.get()), c.d);
        // The editor is not told until a ratio is typed.
        EXPECT_EQ(mEdit->lastManualConstrainTag(), c.before);
    }
}

TEST_F(CropPanelTest, ShowingTheEditorsConstraint) {
    panel->setConstrain(40006, 1, 2);
    EXPECT_EQ(panel->lastConstrainTag(), 40006);
    EXPECT_EQ(panel->constrainOrientation(), 2);
    EXPECT_EQ(panel->mConstrainCheckbox->state(), NSOnState);
    EXPECT_EQ(popUpTitle(), "4 x 6 (Postcard)");

    panel->setConstrain(-98, 70005, 0);
    EXPECT_TRUE(panel->usingCustomConstrain());
    EXPECT_EQ(field(panel->mCustomNumeratorView.get()), "7");
    EXPECT_EQ(field(panel->mCustomDenominatorView.get()), "5");
    // The most negative ratio splits without overflow.
    panel->setConstrain(-98, INT_MIN, 0);
    EXPECT_EQ(field(panel->mCustomNumeratorView.get()), "214748");
    EXPECT_EQ(field(panel->mCustomDenominatorView.get()), "3648");

    // A tag the list does not hold shows as unconstrained: entry 1 with the photo's size.
    for (int32_t tag : {0, 12345, -5, INT_MIN}) {
        SCOPED_TRACE(tag);
        panel->setConstrain(tag, 1, 0);
        EXPECT_EQ(panel->lastConstrainTag(), 0);
        EXPECT_EQ(panel->mConstrainPopUp->indexOfSelectedItem(), 1);
        EXPECT_EQ(popUpTitle(), "Original (60 x 40)");
        EXPECT_EQ(panel->mConstrainCheckbox->state(), NSOffState);
        EXPECT_FALSE(panel->usingCustomConstrain());
    }
    // Showing calls nothing on the editor.
    EXPECT_EQ(mEdit->lastManualConstrainTag(), 0);
    EXPECT_EQ(mEdit->lastManualConstrainRatio(), 1);
}

TEST_F(CropPanelTest, TheEditListsCropEntryIsShown) {
    auto crop = NSMutableDictionary::dictionary();
    crop->setObject(NSNumber::numberWithInt(-98), "cropConstrainTag"_ns);
    crop->setObject(NSNumber::numberWithInt(30002), "cropConstrainRatio"_ns);
    crop->setObject(NSNumber::numberWithUnsignedInt(1), "cropConstrainOrientation"_ns);
    auto top = NSMutableDictionary::dictionary();
    top->setObject(crop, "crop"_ns);
    Ref<EditList> list = EditList::editListWithDictionary(top);
    panel->initializeWithEditList(list.get());
    EXPECT_EQ(panel->lastConstrainTag(), -98);
    EXPECT_EQ(panel->constrainOrientation(), 1);
    EXPECT_EQ(field(panel->mCustomNumeratorView.get()), "3");
    EXPECT_EQ(field(panel->mCustomDenominatorView.get()), "2");
    panel->initializeWithEditList(EditList::editListWithDictionary(NSMutableDictionary::dictionary()).get());
    EXPECT_EQ(panel->lastConstrainTag(), 0);
    EXPECT_FALSE(panel->usingCustomConstrain());
}

TEST_F(CropPanelTest, TheCheckBoxOffAppliesNoConstraintAndOnRestoresThePopUpsChoice) {
    choose(40006);
    panel->onClickConstrainCheckbox(nullptr);
    expectEngine(0, 1, 0);
    EXPECT_EQ(panel->mConstrainCheckbox->state(), NSOffState);
    EXPECT_EQ(panel->mConstrainPopUp->selectedItem()->tag(), 40006);
    panel->onClickConstrainCheckbox(nullptr);
    expectEngine(40006, 1, 0);
    EXPECT_EQ(panel->mConstrainCheckbox->state(), NSOnState);
}

TEST_F(CropPanelTest, OptionTurnsCancelIntoResetWhichClearsCropAndConstraint) {
    mEdit->performCropChangeRespectingStraightenAngle(NSMakeRect(0.5, 0.5, 0.5, 0.5), true, false);
    choose(40006);
    choose(CropHUDController::kLandscapeTag);
    panel->optionKeyDown(true);
    EXPECT_EQ(std::string(panel->mCancelButton->title()->UTF8String()), "Reset");
    panel_test::heldModifiers() = panel_test::kOption;
    mgr.log.clear();
    panel->cancelCrop(nullptr);
    expectEngine(0, 1, 0);
    EXPECT_TRUE(NSEqualRects(mEdit->editList()->cropRect(), NSZeroRect));
    EXPECT_EQ(panel->lastConstrainTag(), 0);
    EXPECT_EQ(panel->constrainOrientation(), 0);
    EXPECT_EQ(panel->mConstrainPopUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(panel->mConstrainCheckbox->state(), NSOffState);
    EXPECT_TRUE(mgr.has("window to front"));
    panel->optionKeyDown(false);
    EXPECT_EQ(std::string(panel->mCancelButton->title()->UTF8String()), "Cancel");
}

// The constrain check box shows its whole title, and the pop-up beside it
// starts after it.
TEST_F(CropPanelTest, TheConstrainCheckBoxShowsItsTitleBeforeThePopUp) {
    HUDCheckboxButton *box = panel->mConstrainCheckbox.get();
    ASSERT_TRUE(box);
    EXPECT_EQ(std::string(box->title()->UTF8String()), "Constrain");
    EXPECT_GE(box->frame().size.width, box->cell()->cellSize().width);
    EXPECT_LE(NSMaxX(box->frame()), panel->mConstrainPopUp->frame().origin.x);
    EXPECT_LE(NSMaxX(panel->mConstrainPopUp->frame()), panel->mCropHUDView->frame().size.width);
}

// The text measured as the program measures it, by the platform's drawing.
NSSize drawnTextSize(const Ref<NSString> &text, const id &attributes) {
    return KRStringSizeWithAttributes(text, kr_cast<NSDictionary>(attributes));
}

// The closed pop-up shows the whole short name of its choice, with four
// digit sizes too (the display's and a camera photo's): not cut for its
// ellipsis, and room for it in the 10 point bold it is drawn in (measured by
// pango).
TEST_F(CropPanelTest, ThePopUpShowsTheWholeTitleOfTheDisplayAndOfALargePhoto) {
    KRSetTextSizeFunction(drawnTextSize);
    showPhoto(8, 3008, 2000);
    auto *cell = dynamic_cast<HUDBeveledPopUpButtonCell *>(panel->mConstrainPopUp->cell());
    ASSERT_TRUE(cell);
    for (const auto &[tag, title] : {std::pair{-1, "Display (1440 x 900)"}, std::pair{-2, "Original (3008 x 2000)"}}) {
        choose(tag);
        ASSERT_EQ(popUpTitle(), title);
        const NSRect r = cell->titleDrawingRect(panel->mConstrainPopUp->bounds());
        EXPECT_EQ(std::string(cell->truncatedTitle(r)->UTF8String()), title) << "in " << r.size.width << " points";
        EXPECT_LE(krtest::pangoTextRects(title, "DejaVu Sans Bold", 10).logical.size.width, r.size.width) << title;
    }
    EXPECT_LE(NSMaxX(panel->mConstrainPopUp->frame()), panel->mCropHUDView->frame().size.width);
}

TEST_F(CropPanelTest, TheLayoutShowsTheCustomFieldsOnlyWhileUsedAndOnlyThenTakesKeys) {
    panel->showPanel();
    ASSERT_TRUE(panel->isVisible());
    const CGFloat x0 = panel->mainView()->firstSubviewPosition();
    EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.width, x0 + 224 + 136);
    EXPECT_DOUBLE_EQ(panel->mButtonView->frame().origin.x, x0 + 224);
    EXPECT_FALSE(panel->panel()->canBecomeKeyWindow());
    choose(CropHUDController::kCustomTag);
    EXPECT_EQ(panel->mCustomConstrainView->superview(), panel->mainView());
    EXPECT_DOUBLE_EQ(panel->mCustomConstrainView->frame().origin.x, x0 + 224);
    EXPECT_DOUBLE_EQ(panel->mButtonView->frame().origin.x, x0 + 224 + 110);
    EXPECT_DOUBLE_EQ(panel->mainView()->frame().size.width, x0 + 224 + 110 + 136);
    EXPECT_TRUE(panel->panel()->canBecomeKeyWindow());
    choose(40006);
    EXPECT_EQ(panel->mCustomConstrainView->superview(), nullptr);
    EXPECT_FALSE(panel->panel()->canBecomeKeyWindow());
}

TEST_F(CropPanelTest, ABadRememberedFrameGivesThePlaceBesideTheMainWindowRememberedAtOnce) {
    const char *bad[] = {"{{3000, 100}, {316, 30}}", "{{100, 100}, {5, 30}}", "{{100, 100}, {316, 9}}", "nonsense"};
    for (const char *frame : bad) {
        SCOPED_TRACE(frame);
        defaults()->setObject(NSString::stringWithUTF8String(frame), "HUD_Crop"_ns);
        Ref<CropHUDController> fresh = KRBuildCropPanel();
        fresh->intializeMainView();
        const NSRect f = fresh->panel()->frame();
        const NSRect want = defaultPlace(NSMakeSize(316, 200));
        // Placed at the initial size; the layout then keeps the top-left corner.
        EXPECT_DOUBLE_EQ(f.origin.x, want.origin.x);
        EXPECT_DOUBLE_EQ(NSMaxY(f), NSMaxY(want));
        EXPECT_DOUBLE_EQ(NSRectFromString(defaults()->stringForKey("HUD_Crop"_ns)).origin.y, want.origin.y);
    }

    // With a main window: at its right edge, centred on its height.
    defaults()->setObject("{{3000, 100}, {316, 30}}"_ns, "HUD_Crop"_ns);
    auto main = makeRef<NSWindow>(NSMakeRect(300, 200, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    main->setReleasedWhenClosed(false);
    main->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(NSApp->mainWindow(), main.get());
    Ref<CropHUDController> beside = KRBuildCropPanel();
    beside->intializeMainView();
    const NSRect m = main->frame(), b = beside->panel()->frame();  // the main window's frame has its title bar
    EXPECT_DOUBLE_EQ(NSMaxX(m), 900);
    EXPECT_DOUBLE_EQ(b.origin.x, 900 - 316);
    EXPECT_DOUBLE_EQ(NSMaxY(b), m.origin.y + (m.size.height - 200) / 2 + 200);
    EXPECT_DOUBLE_EQ(NSRectFromString(defaults()->stringForKey("HUD_Crop"_ns)).origin.x, 900 - 316);
    main->close();
}

TEST_F(CropPanelTest, ClosingRemembersTheFrameAndANewPanelOpensThere) {
    panel->showPanelCenteredOn(NSMakePoint(400, 300));
    const NSRect f = panel->panel()->frame();
    EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, 400);
    EXPECT_DOUBLE_EQ(f.origin.y + f.size.height / 2, 300);
    panel->closePanel();
    EXPECT_FALSE(panel->isVisible());
    panel_test::expectRect(NSRectFromString(defaults()->stringForKey("HUD_Crop"_ns)), f);
    Ref<CropHUDController> again = KRBuildCropPanel();
    again->intializeMainView();
    panel_test::expectRect(again->panel()->frame(), f);
}

TEST_F(CropPanelTest, TheMenuCopyHoldsTheSameItemsAndActsLikeThePopUp) {
    Ref<NSMenu> copy = panel->constrainMenu();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), panel->mConstrainMenu.get());
    ASSERT_EQ(copy->numberOfItems(), 13);
    for (NSInteger i = 0; i < copy->numberOfItems(); ++i)
        EXPECT_EQ(copy->itemAtIndex(i)->tag(), panel->mConstrainMenu->itemAtIndex(i)->tag()) << i;
    panel->onConstrain(id(copy->itemWithTag(-10001)));
    expectEngine(-10001, 1, 0);
    EXPECT_EQ(panel->lastConstrainTag(), -10001);
}

TEST_F(CropPanelTest, LevelsInWindowedAndFullScreenMode) {
    EXPECT_EQ(panel->windowLevel(), 3);
    panel->intializeMainView();
    panel->setFullScreenMode();
    EXPECT_EQ(panel->windowLevel(), 23);
    EXPECT_EQ(panel->panel()->level(), 23);
    panel->setNormalMode();
    EXPECT_EQ(panel->panel()->level(), 3);
}

}  // namespace
