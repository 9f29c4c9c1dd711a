// The editor's menu validation (availability and check marks by the
// selection and the project), the contextual menus it offers, the book
// entries of the main menu, and the crop-mark and soft-proofing switches.
#include "Book/Editor/KRBookController.h"
#include "tests/Book/EditorTestSupport.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Elements/KRMapRegion.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRToolbarItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<KRImageElement> frameAt(NSRect r)
{
    auto e = makeRef<KRImageElement>();
    e->setSizeAndLocation(r);
    return e;
}

// A 200 x 100 map at (100, 50) of the page.
Ref<KRMapElement> mapOn(KRPage *page)
{
    auto d = NSMutableDictionary::dictionary();
    d->setObject("KRMapElement"_ns, "Class"_ns);
    d->setObject(NSNumber::numberWithDouble(100), "X"_ns);
    d->setObject(NSNumber::numberWithDouble(50), "Y"_ns);
    d->setObject(NSNumber::numberWithDouble(200), "Width"_ns);
    d->setObject(NSNumber::numberWithDouble(100), "Height"_ns);
    return kr_cast<KRMapElement>(KRPageElement::loadElementFromDict(d, page, nullptr, nullptr));
}

class EditorValidationTest : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookvalidate", NSMakeSize(1024, 768)));
        makeEditorWindow();
        mBook = KRBook::init();
        mBook->setProductTypeCode(7);
        for (int i = 0; i < 4; ++i) {
            KRPage::Elements elements;
            if (i == 1)
                elements = {frameAt(NSMakeRect(100, 100, 200, 100)), frameAt(NSMakeRect(10, 10, 50, 50)),
                            frameAt(NSMakeRect(300, 10, 50, 50)), makeRef<KRArtElement>()};
            mBook->addPage(KRPage::initWithBook(mBook.get(), elements));
        }
        mController->setBook(mBook.get());
        mController->setCurrentPage(mBook->pageAtIndex(1), true, false);
        NSUserDefaults::standardUserDefaults()->setBool(false, "BookPasteboardEnabled"_ns);
    }
    void TearDown() override {
        closeEditorWindow();
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPage *page() { return mController->currentPage(); }
    void select(std::vector<size_t> which) {
        page()->clearSelection();
        for (size_t i : which) page()->addToSelection(page()->elements().at(i));
    }
    // The validation's answer for the action, with the entry it was given.
    bool valid(const char *action, Ref<NSMenuItem> *entry = nullptr) {
        auto item = makeRef<NSMenuItem>("Entry"_ns, SEL(action), NSString::string());
        item->setState(NSMixedState);
        const bool answer = mController->validateMenuItem(item.get());
        if (entry) *entry = item;
        return answer;
    }
    NSInteger stateAfter(const char *action) {
        Ref<NSMenuItem> item;
        valid(action, &item);
        return item->state();
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mBook;
};

TEST_F(EditorValidationTest, SelectionCountsDecideTheArrangementCommands)
{
    struct Case {
        std::vector<size_t> selection;
        bool divide, align, distribute, orientation;
    };
    const char *alignments[] = {"leftAlignSelectedElements:", "rightAlignSelectedElements:",
                                "topAlignSelectedElements:", "bottomAlignSelectedElements:",
                                "alignSelectedElementsInColumn:", "alignSelectedElementsInRow:",
                                "makeSelectedElementsEqualWidth:", "makeSelectedElementsEqualHeight:"};
    for (const Case &c : {Case{{}, false, false, false, false}, Case{{0}, true, false, false, true},
                          Case{{0, 1}, true, true, false, true}, Case{{0, 1, 2}, true, true, true, true}}) {
        select(c.selection);
        const size_t n = c.selection.size();
        EXPECT_EQ(valid("divideSelectedElementsVertically:"), c.divide) << n;
        EXPECT_EQ(valid("divideSelectedElementsHorizontally:"), c.divide) << n;
        for (const char *a : alignments) EXPECT_EQ(valid(a), c.align) << a << " " << n;
        EXPECT_EQ(valid("distributeSelectedElementsHorizontally:"), c.distribute) << n;
        EXPECT_EQ(valid("distributeSelectedElementsVertically:"), c.distribute) << n;
        EXPECT_EQ(valid("toggleSelectionFrameOrientation:"), c.orientation) << n;
    }
}

// The arrangement, photo and page commands the menus validate can be sent by
// name; a left alignment sent so moves the selected frames to the leftmost's x.
TEST_F(EditorValidationTest, TheValidatedCommandsCanBeSentByName)
{
    for (const char *action :
         {"leftAlignSelectedElements:", "rightAlignSelectedElements:", "topAlignSelectedElements:",
          "bottomAlignSelectedElements:", "alignSelectedElementsInColumn:", "alignSelectedElementsInRow:",
          "makeSelectedElementsEqualWidth:", "makeSelectedElementsEqualHeight:",
          "distributeSelectedElementsHorizontally:", "distributeSelectedElementsVertically:",
          "divideSelectedElementsVertically:", "divideSelectedElementsHorizontally:",
          "toggleSelectionFrameOrientation:", "makeHolesForSelectedElements:", "changeSelectedElementToAlternate:",
          "changeBlendMode:", "toggleFitToSize:", "applyImageEffect:", "toggleShowCaptions:", "toggleShowPageNumbers:"})
        EXPECT_TRUE(mController->respondsToSelector(SEL(action))) << action;
    select({0, 2});
    mController->performSelector(SEL("leftAlignSelectedElements:"), id());
    EXPECT_EQ(page()->elements()[0]->location().x, 100);
    EXPECT_EQ(page()->elements()[2]->location().x, 100);
}

TEST_F(EditorValidationTest, PhotoCommandsFollowTheFirstSelectedElement)
{
    struct Case {
        std::vector<size_t> selection;
        bool holes, fit, mirror;
    };
    // 0 and 1: empty frames; 3: art, which has no hole.
    for (const Case &c : {Case{{}, false, false, false}, Case{{0, 3}, false, true, false},
                          Case{{3, 0}, true, false, false}}) {
        select(c.selection);
        const std::string label = std::to_string(c.selection.empty() ? -1 : int(c.selection[0]));
        EXPECT_EQ(valid("makeHolesForSelectedElements:"), c.holes) << label;
        EXPECT_EQ(valid("editImages:"), c.holes) << label;
        EXPECT_EQ(valid("toggleFitToSize:"), c.fit) << label;
        EXPECT_EQ(valid("toggleMirrorImage:"), c.mirror) << label;
    }
    // The fit check mark shows the first element's setting, also where the command is unavailable.
    select({3});
    page()->elements().at(3)->setFitToSize(true);
    EXPECT_FALSE(valid("toggleFitToSize:"));
    EXPECT_EQ(stateAfter("toggleFitToSize:"), NSOnState);
    select({0});
    EXPECT_EQ(stateAfter("toggleFitToSize:"), NSOffState);
}

TEST_F(EditorValidationTest, StackingIsRefusedForCalendarCells)
{
    auto cell = makeRef<KRCalendarElementCell>();
    page()->addElement(cell, true);
    select({});
    EXPECT_TRUE(valid("moveSelectionToFront:"));
    select({0});
    EXPECT_TRUE(valid("sendSelectionToBack:"));
    // A photo dropped on a calendar day comes from that cell.
    page()->elements().at(0)->setSourceElement(cell.get());
    EXPECT_FALSE(valid("moveSelectionToFront:"));
    EXPECT_FALSE(valid("sendSelectionToBack:"));
    page()->elements().at(0)->setSourceElement(nullptr);
}

TEST_F(EditorValidationTest, ThePasteboardCommandsWaitForTheDefault)
{
    select({0});
    for (const char *a : {"copy:", "cut:", "paste:"}) EXPECT_FALSE(valid(a)) << a;
    NSUserDefaults::standardUserDefaults()->setBool(true, "BookPasteboardEnabled"_ns);
    for (const char *a : {"copy:", "cut:", "paste:"}) EXPECT_TRUE(valid(a)) << a;
}

TEST_F(EditorValidationTest, AddingPagesIsForBooksOnly)
{
    struct Case {
        int code;
        bool add;
    };
    // 7 softcover book, 6 hardcover, 1 cut sheet, 3 and 12 calendars, 4 and 10 cards.
    for (Case c : {Case{7, true}, Case{6, true}, Case{1, false}, Case{3, false}, Case{12, false}, Case{4, false},
                   Case{10, false}}) {
        mBook->setProductTypeCode(c.code);
        EXPECT_EQ(valid("addPage:"), c.add) << c.code;
        EXPECT_EQ(valid("selectFrame:"), c.code == 1) << c.code;
    }
}

TEST_F(EditorValidationTest, UnknownCommandsAreUnavailable)
{
    EXPECT_FALSE(valid("frobnicateBook:"));
    EXPECT_FALSE(valid("orderBook:"));
    for (const char *a : {"selectTheme:", "saveBookToPDF:", "applyImageEffect:", "changeBlendMode:",
                          "centerMapElementOnMarkers:", "toggleShowCaptions:"})
        EXPECT_TRUE(valid(a)) << a;
}

TEST_F(EditorValidationTest, TheDeleteCommandIsTitledByWhatIsSelected)
{
    Ref<NSMenuItem> entry;
    select({});
    EXPECT_FALSE(valid("trashAction:", &entry));
    EXPECT_EQ(text(entry->title()), "Remove from Album");
    select({1});
    EXPECT_TRUE(valid("trashAction:", &entry));
    EXPECT_EQ(text(entry->title()), "Delete Photo");
}

TEST_F(EditorValidationTest, SwitchesShowTheProjectsSettingsAndTheTogglesFlipThem)
{
    auto cropItem = KRToolbarItem::checkboxItemWithLabel("Crop"_ns, 0, nullptr, nullptr, SEL(), nullptr);
    auto proofItem = KRToolbarItem::checkboxItemWithLabel("Proof"_ns, 0, nullptr, nullptr, SEL(), nullptr);
    mController->setCropMarksToolbarItem(cropItem);
    mController->setPrintPreviewToolbarItem(proofItem);
    mBook->setCropMarksEnabled(false);
    mBook->setSoftProofingEnabled(true);
    EXPECT_EQ(stateAfter("toggleCropMarks:"), NSOffState);
    EXPECT_EQ(stateAfter("toggleColorSoftProofing:"), NSOnState);
    mController->toggleCropMarks(nullptr);
    mController->toggleColorSoftProofing(nullptr);
    EXPECT_TRUE(mBook->cropMarksEnabled());
    EXPECT_FALSE(mBook->softProofingEnabled());
    EXPECT_EQ(cropItem->state(), NSOnState);
    EXPECT_EQ(proofItem->state(), NSOffState);
    EXPECT_EQ(stateAfter("toggleCropMarks:"), NSOnState);
    EXPECT_EQ(stateAfter("toggleColorSoftProofing:"), NSOffState);
    // No undo step is recorded.
    EXPECT_FALSE(mWindow->undoManager()->canUndo());
    // Page numbers only where the project has page-number elements.
    EXPECT_FALSE(valid("toggleShowPageNumbers:"));
    // No theme: nothing prints single-sided.
    EXPECT_FALSE(valid("toggleDoubleSided:"));
}

TEST_F(EditorValidationTest, MapEntriesFollowTheSelectedMap)
{
    Ref<KRMapElement> map = mapOn(page());
    ASSERT_TRUE(map);
    page()->addElement(map, true);
    const size_t mapIndex = page()->elements().size() - 1;
    // Nothing selected: the map rows read flags that are all off.
    select({});
    EXPECT_TRUE(valid("toggleCompassForMapElement:"));
    EXPECT_EQ(stateAfter("toggleCompassForMapElement:"), NSOffState);
    EXPECT_FALSE(valid("moveSelectedMapMarkerLabel:"));
    EXPECT_FALSE(valid("toggleTitleForMapElement:"));

    select({mapIndex});
    map->setTitle(""_ns);
    EXPECT_FALSE(valid("toggleTitleForMapElement:"));
    map->setTitle("Trip"_ns);
    map->setTitleIsHidden(false);
    EXPECT_TRUE(valid("toggleTitleForMapElement:"));
    EXPECT_EQ(stateAfter("toggleTitleForMapElement:"), NSOnState);
    map->setMarkerTextIsHidden(false);
    map->setRegionTextIsHidden(true);
    EXPECT_TRUE(valid("moveSelectedMapMarkerLabel:"));
    EXPECT_FALSE(valid("moveSelectedRegionLabel:"));
    EXPECT_EQ(stateAfter("toggleMarkerTextForMapElement:"), NSOnState);
    EXPECT_EQ(stateAfter("toggleRegionTextForMapElement:"), NSOffState);
    map->setConnectMarkers(true);
    map->setReturnToStart(false);
    map->setHighResDisabled(true);
    EXPECT_EQ(stateAfter("toggleMarkerLinesForMapElement:"), NSOnState);
    EXPECT_EQ(stateAfter("toggleReturnToStartForMapElement:"), NSOffState);
    EXPECT_EQ(stateAfter("toggleTextureAndShadowsForMapElement:"), NSOffState);

    // A compound element whose primary element is a map answers for that map.
    select({});
    Ref<KRCompoundElement> compound = KRCompoundElement::compoundWithElement(map.get(), nullptr, nullptr);
    page()->addElement(compound, true);
    select({page()->elements().size() - 1});
    auto *inner = dynamic_cast<KRMapElement *>(compound->primaryElement());
    ASSERT_TRUE(inner);
    inner->setCompassIsHidden(false);
    EXPECT_EQ(stateAfter("toggleCompassForMapElement:"), NSOnState);
    inner->setCompassIsHidden(true);
    EXPECT_EQ(stateAfter("toggleCompassForMapElement:"), NSOffState);
}

TEST_F(EditorValidationTest, TheBookViewMenuFollowsTheKindOfProject)
{
    mController->_loadNib();
    struct Case {
        int code;
        NSMenu *menu;
    };
    for (Case c : {Case{7, mController->bookContextualMenu()}, Case{3, mController->calendarContextualMenu()},
                   Case{4, mController->cardContextualMenu()}, Case{1, mController->cutSheetContextualMenu()},
                   Case{2, mController->bookContextualMenu()}}) {
        mBook->setProductTypeCode(c.code);
        ASSERT_TRUE(c.menu);
        EXPECT_EQ(mController->bookViewContextualMenu(), c.menu) << c.code;
    }
}

// The main menu's book submenu: entries 0..n-1 titled "Item i".
Ref<NSMenu> mainMenuWithBookSubmenu(int entries)
{
    auto main = makeRef<NSMenu>("Main"_ns);
    auto submenu = makeRef<NSMenu>("Edit"_ns);
    for (int i = 0; i < entries; ++i)
        submenu->addItemWithTitle(NSString::stringWithUTF8String(("Item " + std::to_string(i)).c_str()), SEL(),
                                  NSString::string());
    auto entry = makeRef<NSMenuItem>("Edit"_ns, SEL(), NSString::string());
    entry->setTag(KRBookController::kBookMenuTag);
    entry->setSubmenu(submenu);
    main->addItem(entry);
    return main;
}

std::vector<std::string> titlesAndTags(NSMenu *menu)
{
    std::vector<std::string> out;
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        out.push_back((item->isSeparatorItem() ? std::string("-") : text(item->title())) + "|" +
                      std::to_string(item->tag()));
    }
    return out;
}

TEST_F(EditorValidationTest, BookEntriesGoIntoTheMainMenuOnceAndOutAgain)
{
    mController->_loadNib();
    Ref<NSMenu> main = mainMenuWithBookSubmenu(12);
    NSApp->setMainMenu(main);
    NSMenu *submenu = main->itemWithTag(KRBookController::kBookMenuTag)->submenu();
    mController->loadEditMenuItems();
    mController->loadEditMenuItems();
    std::vector<std::string> lines = titlesAndTags(submenu);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[8], "Item 8|0");
    EXPECT_EQ(lines[9], "Add Page|901");
    EXPECT_EQ(lines[10], "Remove Page|902");
    EXPECT_EQ(lines[11], "-|903");
    EXPECT_EQ(lines[12], "Item 9|0");
    EXPECT_EQ(submenu->itemWithTag(901)->action(), SEL("addPage:"));
    EXPECT_EQ(submenu->itemWithTag(902)->target(), static_cast<NSObject *>(mController.get()));
    // A card project takes them out.
    mBook->setProductTypeCode(4);
    mController->loadEditMenuItems();
    EXPECT_EQ(submenu->numberOfItems(), 12);
    EXPECT_FALSE(submenu->itemWithTag(903));
    // A submenu shorter than their place takes them at its end, in order.
    mBook->setProductTypeCode(7);
    Ref<NSMenu> shortMain = mainMenuWithBookSubmenu(3);
    NSApp->setMainMenu(shortMain);
    mController->loadEditMenuItems();
    lines = titlesAndTags(shortMain->itemWithTag(KRBookController::kBookMenuTag)->submenu());
    EXPECT_EQ(lines, (std::vector<std::string>{"Item 0|0", "Item 1|0", "Item 2|0", "Add Page|901",
                                               "Remove Page|902", "-|903"}));
    mController->unloadEditMenuItems();
    EXPECT_EQ(shortMain->itemWithTag(KRBookController::kBookMenuTag)->submenu()->numberOfItems(), 3);
    NSApp->setMainMenu(nullptr);
}

}  // namespace
