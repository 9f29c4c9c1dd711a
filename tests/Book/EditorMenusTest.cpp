// The editor's menus of page types, page designs, backgrounds, frame styles
// and themes for the current page of a book, a card and a cut-sheet project:
// their entries' titles, actions, represented objects, check marks, tags and
// icon sizes, and how they are refilled in place when the page changes.
#include "tests/Book/EditorTestSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/CoreGraphics.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/KRToolbarItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }
std::string str(const id &o) { return str(kr_cast<NSString>(o)); }

// A picture of w x h points in one colour.
void writePNG(const std::string &path, int w, int h)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, static_cast<size_t>(w), static_cast<size_t>(h), 8, 0, space,
                                           kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 0.2, 0.4, 0.8, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    KRImageWritePNGFile(image, path.c_str());
    CGImageRelease(image);
}

// A page design of the type with an icon resource (none when empty).
std::string design(const char *tag, const char *type, const char *icon = "")
{
    std::string d = std::string(R"({"PageDesignTag": ")") + tag + R"(", "PageType": ")" + type + R"(")";
    if (*icon) d += std::string(R"(, "PageIcon": ")") + icon + R"(")";
    return d + R"(, "HoleCount": 0, "Elements": []})";
}

std::string sizeOf(const Ref<NSImage> &image)
{
    if (!image) return "none";
    return std::to_string(static_cast<int>(image->size().width)) + "x" +
           std::to_string(static_cast<int>(image->size().height));
}

// One line per entry: title | action | represented object | check | tag | image size.
std::vector<std::string> entries(NSMenu *menu)
{
    std::vector<std::string> out;
    for (NSInteger i = 0; menu && i < menu->numberOfItems(); ++i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        if (item->isSeparatorItem()) {
            out.push_back("---");
            continue;
        }
        std::string object = kr_cast<NSString>(item->representedObject())
                                 ? str(item->representedObject())
                                 : (kr_cast<KRPage>(item->representedObject())
                                        ? "page " + str(kr_cast<KRPage>(item->representedObject())->pageDesign())
                                        : (item->representedObject() ? "object" : "nil"));
        out.push_back(str(item->title()) + "|" + item->action().name() + "|" + object + "|" +
                      (item->state() == NSOnState ? "on" : "off") + "|" + std::to_string(item->tag()) + "|" +
                      sizeOf(item->image()));
    }
    return out;
}

using Lines = std::vector<std::string>;

class EditorMenusTest : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookmenus", NSMakeSize(1024, 768)));
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        makeEditorWindow();
    }
    void TearDown() override {
        closeEditorWindow();
        mProject = nullptr;
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }

    // A theme bundle with its settings, designs, extra strings and pictures (name, width, height).
    std::string theme(const char *name, const std::string &settings, const std::string &pages,
                      const std::string &strings, std::vector<std::tuple<const char *, int, int>> pictures) {
        const std::string path = booktest::writeTheme(generated(), name, settings,
                                                      R"({"Width": 700, "Height": 500, "Pages": [)" + pages + "]}");
        std::ofstream(path + "/Contents/Resources/en.lproj/Localizable.strings", std::ios::app) << strings;
        for (const auto &[file, w, h] : pictures) writePNG(path + "/Contents/Resources/" + file, w, h);
        return path;
    }
    static Ref<KRTemplate> open(const char *name) {
        return KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(name)));
    }
    // The project on the theme with pages of the designs, shown by the editor as a project of the kind.
    void show(const Ref<KRTemplate> &t, std::vector<const char *> designs, int kind) {
        mProject = KRBook::initWithAlbum(nullptr, t.get());
        mProject->removeAllPages();
        for (const char *d : designs)
            mProject->addPage(KRPage::initWithPage(t->prototype()->pageWithPageDesign(ns(d)).get(), mProject.get()));
        mController->setProductType(kind);
        mController->setBook(mProject.get());
    }
    Ref<KRToolbarItem> menuItem() { return KRToolbarItem::menuItem(makeRef<NSMenu>(), ns("Menu"), nullptr, ns("")); }

    // A softcover book: a cover, four photo designs (the second name twice), a
    // text design and three background designs; pages Cover, One, Words, One,
    // the second on the third background.
    void showBook(bool backgrounds) {
        theme("MenuBook",
              std::string(R"({"ProductType": "LargeSoftcoverBook", "ProductWidth": 700, "ProductHeight": 500,
                  "DefaultJacketFront": "Cover", "PageTypes": ["Cover", "Photo", "Text"],
                  "VisiblePageDesigns": ["Cover", "One", "Two", "Three", "Words"])") +
                  (backgrounds ? R"(, "MasterBackgrounds": ["BgA", "BgB", "BgC"]})" : "}"),
              design("Cover", "Cover", "cover.png") + ", " + design("One", "Photo", "one.png") + ", " +
                  design("Two", "Photo", "two.png") + ", " + design("Two", "Photo", "two.png") + ", " +
                  design("Three", "Photo") + ", " + design("Words", "Text") + ", " +
                  design("BgA", "Background", "bga.png") + ", " + design("BgB", "Background", "bgb.png") + ", " +
                  design("BgC", "Background", "bgc.png"),
              "\"Cover\" = \"Cover Pages\";\n\"Photo\" = \"Photo Pages\";\n\"Text\" = \"Text Pages\";\n",
              {{"cover.png", 60, 40}, {"one.png", 40, 60}, {"two.png", 60, 40}, {"bga.png", 50, 31},
               {"bgb.png", 50, 32}, {"bgc.png", 50, 30}});
        show(open("MenuBook"), {"Cover", "One", "Words", "One"}, KRBookController::kBookProduct);
        mProject->pageAtIndex(1)->setBackgroundPageDesign(ns("BgC"), nullptr, false);
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mProject;
};

TEST_F(EditorMenusTest, ABookPageFindsItsBackgroundAmongTheThemesBackgroundsAndTakesItsPosition) {
    showBook(true);
    KRPage *page = mProject->pageAtIndex(1);
    ASSERT_EQ(page->backgroundOption(), -1);
    mController->setCurrentPage(page, true, false);
    EXPECT_EQ(entries(mController->backgroundsMenu()),
              (Lines{"  1|selectBackground:|BgA|off|0|50x31", "  2|selectBackground:|BgB|off|0|50x32",
                     "  3|selectBackground:|BgC|on|0|50x30"}));
    EXPECT_EQ(page->backgroundOption(), 2);
    // The toolbar item shows the menu under its title.
    auto item = menuItem();
    mController->setBackgroundsToolbarItem(item);
    mController->_populateBackgroundsMenu();
    ASSERT_NE(item->menuView(), nullptr);
    EXPECT_EQ(item->menuView()->menu(), mController->backgroundsMenu());
    EXPECT_TRUE(item->menuView()->isEnabled());
    EXPECT_EQ(str(item->menuFormString()), "Background");
}

// A design with a variant for the current page's background shows the
// variant's icon: here a wide one in place of its upright own, so tag 0.
TEST_F(EditorMenusTest, ADesignEntryShowsTheIconOfItsVariantForThePagesBackground) {
    const std::string one = R"({"PageDesignTag": "One", "PageType": "Photo", "PageIcon": "one.png", )"
                            R"("BackgroundVariants": {"BgC": {"PageIcon": "onewide.png"}}, "HoleCount": 0, "Elements": []})";
    theme("VariantBook",
          R"({"ProductType": "LargeSoftcoverBook", "ProductWidth": 700, "ProductHeight": 500, "PageTypes": ["Photo"],
              "VisiblePageDesigns": ["One", "Two"], "MasterBackgrounds": ["BgC"]})",
          one + ", " + design("Two", "Photo", "two.png") + ", " + design("BgC", "Background", "bgc.png"), "",
          {{"one.png", 40, 60}, {"onewide.png", 60, 40}, {"two.png", 40, 60}, {"bgc.png", 50, 30}});
    show(open("VariantBook"), {"One", "Two"}, KRBookController::kBookProduct);
    KRPage *page = mProject->pageAtIndex(1);
    mController->setCurrentPage(page, true, false);
    mController->_populatePageDesignMenuForPageType(ns("Photo"));
    ASSERT_EQ(mController->pageDesignMenu()->numberOfItems(), 2);
    EXPECT_EQ(mController->pageDesignMenu()->itemAtIndex(0)->tag(), 1);
    page->setBackgroundPageDesign(ns("BgC"), nullptr, false);
    mController->_populatePageDesignMenuForPageType(ns("Photo"));
    ASSERT_EQ(mController->pageDesignMenu()->numberOfItems(), 2);
    EXPECT_EQ(mController->pageDesignMenu()->itemAtIndex(0)->tag(), 0) << "the variant's wide icon";
    EXPECT_EQ(mController->pageDesignMenu()->itemAtIndex(1)->tag(), 1) << "no variant: its own upright icon";
}

TEST_F(EditorMenusTest, ABookThemeWithoutBackgroundsGivesADisabledItemWithAnEmptyMenu) {
    showBook(false);
    auto item = menuItem();
    mController->setBackgroundsToolbarItem(item);
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    ASSERT_NE(mController->backgroundsMenu(), nullptr);
    EXPECT_EQ(mController->backgroundsMenu()->numberOfItems(), 0);
    ASSERT_NE(item->menuView(), nullptr);
    EXPECT_FALSE(item->menuView()->isEnabled());
}

TEST_F(EditorMenusTest, ABookPageListsTheInnerTypesWithASubmenuOfDesignsEach) {
    showBook(true);
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    NSMenu *types = mController->pageTypeMenu();
    ASSERT_NE(types, nullptr);
    // The cover's type is left out of inner pages; the entry of the page's type is checked.
    EXPECT_EQ(entries(types), (Lines{"Photo Pages||Photo|on|0|1x30", "Text Pages||Text|off|0|1x30"}));
    // Two designs of one name make one entry; the numbers count both. Icons
    // are shown on the background design's icon unless the two lie different
    // ways (then on the white card); the tag says the icon is taller than wide.
    EXPECT_EQ(entries(types->itemAtIndex(0)->submenu()),
              (Lines{"  1|selectPageDesign:|page One|on|1|84x62", "  2|selectPageDesign:|page Two|off|0|50x30",
                     "  4|selectPageDesign:|page Three|off|0|50x30"}));
    EXPECT_EQ(entries(types->itemAtIndex(1)->submenu()), (Lines{"  1|selectPageDesign:|page Words|off|0|50x30"}));
}

// ---- The menus' commands on the book: pages Cover, One, Words, One.

std::vector<std::string> designsOf(KRBook *project)
{
    std::vector<std::string> out;
    for (const auto &p : project->pages()) out.push_back(str(p->pageDesign()));
    return out;
}

std::vector<std::string> backgroundsOf(KRBook *project)
{
    std::vector<std::string> out;
    for (const auto &p : project->pages()) out.push_back(str(p->backgroundPageDesign()));
    return out;
}

// A design entry gives the current page that design in one undo step; the
// entry of the design the page has already changes nothing and records nothing.
TEST_F(EditorMenusTest, ADesignEntryGivesTheCurrentPageItsDesignInOneUndoStep) {
    showBook(true);
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    NSMenu *designs = mController->pageTypeMenu()->itemAtIndex(0)->submenu();
    ASSERT_EQ(entries(designs)[1], "  2|selectPageDesign:|page Two|off|0|50x30");
    NSUndoManager *undo = mController->bookUndoManager();
    ASSERT_NE(undo, nullptr);
    mController->selectPageDesign(id(designs->itemAtIndex(0)));  // One, the page's own
    EXPECT_EQ(designsOf(mProject.get()), (Lines{"Cover", "One", "Words", "One"}));
    EXPECT_FALSE(undo->canUndo());
    NSUndoManager::eventBegan();
    mController->selectPageDesign(id(designs->itemAtIndex(1)));
    NSUndoManager::eventEnded();
    EXPECT_EQ(designsOf(mProject.get()), (Lines{"Cover", "Two", "Words", "One"}));
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(str(undo->undoActionName()), "Change Page Design");
    undo->undo();
    EXPECT_EQ(designsOf(mProject.get()), (Lines{"Cover", "One", "Words", "One"}));
    EXPECT_FALSE(undo->canUndo());
}

// A background entry changes the current inside page alone (its position in
// the menu becomes the page's background option); a cover's background goes
// to the back cover too.
TEST_F(EditorMenusTest, ABackgroundEntryChangesTheCurrentPageAndACoverTakesTheBackCoverAlong) {
    showBook(true);
    mProject->addPage(KRPage::initWithPage(open("MenuBook")->prototype()->pageWithPageDesign(ns("Cover")).get(),
                                           mProject.get()));
    mController->setCurrentPage(mProject->pageAtIndex(2), true, false);
    NSMenu *menu = mController->backgroundsMenu();
    ASSERT_EQ(menu->numberOfItems(), 3);
    NSUndoManager::eventBegan();
    mController->selectBackground(id(menu->itemAtIndex(1)));
    NSUndoManager::eventEnded();
    EXPECT_EQ(backgroundsOf(mProject.get())[1], "BgC");
    EXPECT_EQ(backgroundsOf(mProject.get())[2], "BgB");
    EXPECT_EQ(mProject->pageAtIndex(2)->backgroundOption(), 1);
    EXPECT_EQ(str(mController->bookUndoManager()->undoActionName()), "Change Background");
    ASSERT_TRUE(mProject->pageAtIndex(4)->isBackCoverPage());
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    menu = mController->backgroundsMenu();
    const Lines before = backgroundsOf(mProject.get());
    NSUndoManager::eventBegan();
    mController->selectBackground(id(menu->itemAtIndex(0)));
    NSUndoManager::eventEnded();
    const Lines after = backgroundsOf(mProject.get());
    EXPECT_EQ(after[0], "BgA");
    EXPECT_EQ(after[4], "BgA") << "the back cover follows the front cover";
    EXPECT_EQ(after[1], "BgC");
    EXPECT_EQ(after[2], "BgB");
    mController->bookUndoManager()->undo();
    EXPECT_EQ(backgroundsOf(mProject.get())[0], before[0]) << "one step for both covers";
    EXPECT_EQ(backgroundsOf(mProject.get())[4], before[4]);
}

// An inside page never takes the cover's type; another type's entry flows the
// page into a design of that type in one undo step.
TEST_F(EditorMenusTest, APageTypeEntryFlowsThePageIntoADesignOfThatType) {
    showBook(true);
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    NSUndoManager *undo = mController->bookUndoManager();
    auto entry = makeRef<NSMenuItem>();
    entry->setRepresentedObject(ns("Cover"));
    mController->selectPageType(id(entry.get()));
    EXPECT_EQ(designsOf(mProject.get()), (Lines{"Cover", "One", "Words", "One"}));
    EXPECT_FALSE(undo->canUndo());
    entry->setRepresentedObject(ns("Text"));
    NSUndoManager::eventBegan();
    mController->selectPageType(id(entry.get()));
    NSUndoManager::eventEnded();
    EXPECT_EQ(designsOf(mProject.get()), (Lines{"Cover", "Words", "Words", "One"}));
    EXPECT_EQ(str(mProject->pageAtIndex(1)->pageType()), "Text");
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(str(undo->undoActionName()), "Change Page Type");
    undo->undo();
    EXPECT_EQ(designsOf(mProject.get()), (Lines{"Cover", "One", "Words", "One"}));
}

TEST_F(EditorMenusTest, ThePageTypeMenuIsRefilledInPlaceWhenThePageChanges) {
    showBook(true);
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    NSMenu *types = mController->pageTypeMenu();
    Ref<NSMenuItem> photo(types->itemAtIndex(0));
    // The first page lists only the cover's type.
    mController->setCurrentPage(mProject->pageAtIndex(0), false, false);
    EXPECT_EQ(mController->pageTypeMenu(), types);
    EXPECT_EQ(entries(types), (Lines{"Cover Pages||Cover|on|0|1x30"}));
    mController->setCurrentPage(mProject->pageAtIndex(2), false, false);
    EXPECT_EQ(entries(types), (Lines{"Photo Pages||Photo|off|0|1x30", "Text Pages||Text|on|0|1x30"}));
    EXPECT_NE(types->itemAtIndex(0), photo.get());  // removed on the cover, made anew
}

TEST_F(EditorMenusTest, TheDesignMenuReusesEntriesByTitleAndNeverEmpties) {
    showBook(true);
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    mController->_populatePageDesignMenuForPageType(ns("Photo"));
    NSMenu *menu = mController->pageDesignMenu();
    ASSERT_EQ(menu->numberOfItems(), 3);
    NSMenuItem *first = menu->itemAtIndex(0);
    mController->_populatePageDesignMenuForPageType(ns("Text"));
    EXPECT_EQ(mController->pageDesignMenu(), menu);
    EXPECT_EQ(entries(menu), (Lines{"  1|selectPageDesign:|page Words|off|0|50x30"}));
    EXPECT_EQ(menu->itemAtIndex(0), first);
    mController->_populatePageDesignMenuForPageType(ns("NoSuchType"));
    EXPECT_EQ(menu->numberOfItems(), 1);
}

TEST_F(EditorMenusTest, UserCustomizedPagesGetTheirEntryLastAfterASeparator) {
    showBook(true);
    KRPage *custom = mProject->pageAtIndex(2);
    custom->setPageDesign(ns("KRPage-CustomPage-1"));
    custom->setPageType(ns("KRPage-CustomPageType"));
    mController->setCurrentPage(mProject->pageAtIndex(1), true, false);
    Lines lines = entries(mController->pageTypeMenu());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "---");
    EXPECT_EQ(lines[3], "My Pages|selectPageType:|KRPage-CustomPageType|off|0|none");
    // A later rebuild keeps one separator and the entry last.
    mController->setCurrentPage(mProject->pageAtIndex(2), false, false);
    lines = entries(mController->pageTypeMenu());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "---");
    EXPECT_EQ(lines[3], "My Pages|selectPageType:|KRPage-CustomPageType|on|0|none");
}

// A postcard: two front types and an inside type; the first front type has its own icon.
class EditorCardMenusTest : public EditorMenusTest {
protected:
    void SetUp() override {
        EditorMenusTest::SetUp();
        theme("MenuCard",
              R"({"ProductType": "Postcard", "ProductWidth": 600, "ProductHeight": 400,
                  "PageTypes": ["PageTypeFront-A", "PageTypeFront-B", "PageTypeInside-A"],
                  "PageTypeIcons": {"PageTypeFront-A": "fronta.png"},
                  "VisiblePageDesigns": ["FrontA1", "PostcardA2", "FrontB1", "InsideA1"]})",
              design("FrontA1", "PageTypeFront-A") + ", " + design("PostcardA2", "PageTypeFront-A") + ", " +
                  design("FrontB1", "PageTypeFront-B") + ", " + design("InsideA1", "PageTypeInside-A"),
              "", {{"fronta.png", 84, 62}});
        show(open("MenuCard"), {"FrontA1", "InsideA1"}, KRBookController::kCardProduct);
    }
};

TEST_F(EditorCardMenusTest, ACardsFrontListsTheFrontTypesAndItsDesignsPostcardFirst) {
    auto item = menuItem();
    mController->setPageTypeToolbarItem(item);
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    // Types without an icon of their own show the placeholder (72 x 54).
    EXPECT_EQ(entries(mController->pageTypeMenu()),
              (Lines{"  1|selectPageType:|PageTypeFront-A|on|0|84x62", "  2|selectPageType:|PageTypeFront-B|off|0|72x54"}));
    EXPECT_EQ(str(item->menuFormString()), "Card Design");
    // The designs of the page's type, on the type's icon; the postcard design moves to the top.
    EXPECT_EQ(entries(mController->pageDesignMenu()),
              (Lines{"  2|selectPageDesign:|page PostcardA2|off|0|84x62", "  1|selectPageDesign:|page FrontA1|on|0|84x62"}));
}

TEST_F(EditorCardMenusTest, TheLastPageOfACardListsTheInsideTypesReusingTheEntries) {
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    NSMenuItem *first = mController->pageTypeMenu()->itemAtIndex(0);
    mController->setCurrentPage(mProject->pageAtIndex(1), false, false);
    EXPECT_EQ(entries(mController->pageTypeMenu()), (Lines{"  1|selectPageType:|PageTypeInside-A|on|0|72x54"}));
    EXPECT_EQ(mController->pageTypeMenu()->itemAtIndex(0), first);
    EXPECT_EQ(entries(mController->pageDesignMenu()), (Lines{"  1|selectPageDesign:|page InsideA1|on|0|72x54"}));
}

// Another front type on a card is undone under the card's own name.
TEST_F(EditorCardMenusTest, AnotherFrontTypeIsUndoneAsACardBackgroundChange) {
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    auto entry = makeRef<NSMenuItem>();
    entry->setRepresentedObject(ns("PageTypeFront-B"));
    NSUndoManager::eventBegan();
    mController->selectPageType(id(entry.get()));
    NSUndoManager::eventEnded();
    EXPECT_EQ(str(mProject->pageAtIndex(0)->pageType()), "PageTypeFront-B");
    NSUndoManager *undo = mController->bookUndoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(str(undo->undoActionName()), "Change Card Background");
}

// Prints: two themes of one category, two frame masters (the first with a variant for a background).
class EditorCutSheetMenusTest : public EditorMenusTest {
protected:
    void SetUp() override {
        EditorMenusTest::SetUp();
        const std::string settings = R"({"ProductType": "SimpleSheet", "ProductWidth": 612, "ProductHeight": 792,
                                         "VisiblePageDesigns": ["Sheet"], "PageTypes": ["Photo"])";
        const std::string strings = "\"ThemeCategory\" = \"Test Prints\";\n\"ThemeIcon\" = \"themeicon\";\n";
        const std::string one =
            theme("SheetOne", settings + R"(, "MasterFrames": ["FrameA.plist", "FrameB.plist"]})",
                  design("Sheet", "Photo"), strings, {{"themeicon.png", 20, 10}, {"fa.png", 30, 20},
                                                      {"fax.png", 31, 21}, {"fb.png", 20, 30}});
        booktest::writePlist(one + "/Contents/Resources/FrameA.plist",
                             R"([{"Class": "KRImageElement", "X": 1, "Y": 2, "Width": 3, "Height": 4,
                                 "Icon": "fa.png", "BackgroundVariants": {"BgX": {"Icon": "fax.png"}}}])");
        booktest::writePlist(one + "/Contents/Resources/FrameB.plist",
                             R"([{"Class": "KRImageElement", "Icon": "fb.png"}])");
        theme("SheetTwo", settings + "}", design("Sheet", "Photo"), strings, {{"themeicon.png", 12, 12}});
        show(open("SheetOne"), {"Sheet"}, KRBookController::kCutSheetProduct);
    }
};

TEST_F(EditorCutSheetMenusTest, TheThemesOfTheCategoryAreOfferedWithTheProjectsChecked) {
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    mController->rebuildView(nullptr);
    Lines lines = entries(mController->themesMenu());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"SheetOne Theme|quickSelectTheme:|object|on|0|20x10",
                            "SheetTwo Theme|quickSelectTheme:|object|off|0|12x12"}));
    // Built once per category.
    NSMenu *menu = mController->themesMenu();
    mController->_populateThemesMenu();
    EXPECT_EQ(mController->themesMenu(), menu);
}

TEST_F(EditorCutSheetMenusTest, FrameStylesShowTheIconsOfTheBackgroundsVariant) {
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    mController->_populateAlternateElementsMenu(ns("BgX"));
    EXPECT_EQ(entries(mController->altElementsMenu()),
              (Lines{"1|selectFrame:|object|on|0|31x21", "2|selectFrame:|object|off|0|20x30"}));
    mController->_populateAlternateElementsMenu(nullptr);
    EXPECT_EQ(entries(mController->altElementsMenu()),
              (Lines{"1|selectFrame:|object|on|0|30x20", "2|selectFrame:|object|off|0|20x30"}));
    // A book has no frame-style menu; the one made last stays.
    NSMenu *menu = mController->altElementsMenu();
    mController->setProductType(KRBookController::kBookProduct);
    mController->_populateAlternateElementsMenu(nullptr);
    EXPECT_EQ(mController->altElementsMenu(), menu);
}

// A frame-style entry takes the check mark from the others and gives every
// sheet that frame option, as one undo step of the project.
TEST_F(EditorCutSheetMenusTest, AFrameStyleEntryIsCheckedAndEverySheetTakesItsOption) {
    mProject->addPage(KRPage::initWithPage(open("SheetOne")->prototype()->pageWithPageDesign(ns("Sheet")).get(),
                                           mProject.get()));
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    mController->_populateAlternateElementsMenu(nullptr);
    NSMenu *menu = mController->altElementsMenu();
    ASSERT_EQ(menu->numberOfItems(), 2);
    NSUndoManager::eventBegan();
    mController->selectFrame(id(menu->itemAtIndex(1)));
    NSUndoManager::eventEnded();
    EXPECT_EQ(entries(menu), (Lines{"1|selectFrame:|object|off|0|30x20", "2|selectFrame:|object|on|0|20x30"}));
    for (const auto &p : mProject->pages()) EXPECT_EQ(p->frameOption(), 1);
    ASSERT_TRUE(mController->bookUndoManager()->canUndo());
    EXPECT_EQ(str(mController->bookUndoManager()->undoActionName()), "Change Border");
}

// A picture of w x h in one colour.
Ref<NSImage> filled(int w, int h, CGFloat r, CGFloat g, CGFloat b)
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGImageRef picture = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    Ref<NSImage> image = NSImage::imageWithCGImage(picture, NSMakeSize(w, h));
    CGImageRelease(picture);
    return image;
}

// A picture of w x h in two halves, the left one clear and the right one in the colour.
Ref<NSImage> halfClear(int w, int h, CGFloat r, CGFloat g, CGFloat b, const char *path = nullptr)
{
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextClearRect(c, CGRectMake(0, 0, w, h));
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextFillRect(c, CGRectMake(w / 2, 0, w - w / 2, h));
    CGImageRef picture = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    if (path) KRImageWritePNGFile(picture, path);
    Ref<NSImage> image = NSImage::imageWithCGImage(picture, NSMakeSize(w, h));
    CGImageRelease(picture);
    return image;
}

std::string colourAt(const Ref<NSImage> &image, long x, long y)
{
    auto rep = image ? image->bestRepresentation() : nullptr;
    if (!rep) return "none";
    Ref<NSColor> color = rep->colorAtX(x, y);
    if (color->alphaComponent() < 0.5) return "clear";
    if (color->redComponent() > 0.5) return "red";
    return color->blueComponent() > 0.5 ? "blue" : "other";
}

// The page's own icon background lies under the frame icons, shining through
// where an icon is clear.
TEST_F(EditorCutSheetMenusTest, FrameIconsLieOverThePagesIconBackground) {
    const std::string icon = str(mProject->bookTemplate()->pathForThemeResource(ns("fb.png")));
    halfClear(20, 30, 0, 0, 1, icon.c_str());
    KRPage *page = mProject->pageAtIndex(0);
    mController->setCurrentPage(page, true, false);
    mController->_populateAlternateElementsMenu(nullptr);
    ASSERT_EQ(mController->altElementsMenu()->numberOfItems(), 2);
    EXPECT_EQ(colourAt(mController->altElementsMenu()->itemAtIndex(1)->image(), 4, 15), "clear");
    page->setPageIconBackground(filled(20, 30, 1, 0, 0));
    mController->_populateAlternateElementsMenu(nullptr);
    Ref<NSImage> shown = mController->altElementsMenu()->itemAtIndex(1)->image();
    EXPECT_EQ(sizeOf(shown), "20x30");
    EXPECT_EQ(colourAt(shown, 4, 15), "red");
    EXPECT_EQ(colourAt(shown, 15, 15), "blue");
}

// A change of a sheet's selection makes its theme and frame menus again for the page's background.
TEST_F(EditorCutSheetMenusTest, ASelectionChangeRebuildsTheFrameMenuForThePagesBackground) {
    KRPage *page = mProject->pageAtIndex(0);
    mController->setCurrentPage(page, true, false);
    page->setBackgroundPageDesign(ns("BgX"), nullptr, false);
    mController->selectionChanged(false);
    ASSERT_NE(mController->themesMenu(), nullptr);
    EXPECT_EQ(entries(mController->altElementsMenu()),
              (Lines{"1|selectFrame:|object|on|0|31x21", "2|selectFrame:|object|off|0|20x30"}));
}

TEST_F(EditorMenusTest, IconsAreComposedAsTheirCellsAsk) {
    auto image = [](CGFloat w, CGFloat h) { return NSImage::imageWithSize(NSMakeSize(w, h)); };
    // A portrait icon is centred on a square of its height; a landscape one stays as it is.
    EXPECT_EQ(sizeOf(mController->_compositeCenteredIcon(image(40, 60))), "60x60");
    Ref<NSImage> wide = image(60, 40);
    EXPECT_EQ(mController->_compositeCenteredIcon(wide).get(), wide.get());
    // On a background of its own way it takes the background's size, else the white card's.
    EXPECT_EQ(sizeOf(mController->_compositeCenteredIcon(image(60, 40), image(100, 70))), "100x70");
    EXPECT_EQ(sizeOf(mController->_compositeCenteredIcon(image(60, 40), image(70, 100))), "84x62");
    EXPECT_EQ(sizeOf(mController->_compositeCenteredIcon(image(60, 40), nullptr)), "84x62");
    // Over a background: the icon's size.
    EXPECT_EQ(sizeOf(mController->_compositeBackground(image(100, 70), image(60, 40))), "60x40");
    EXPECT_EQ(sizeOf(mController->_mirrorFlapIcon(image(120, 62))), "120x62");
}

TEST_F(EditorMenusTest, TheIconSearchFindsTheFirstImageViewDepthFirst) {
    auto root = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
    auto plain = makeRef<NSView>(NSMakeRect(0, 0, 50, 50));
    auto deep = makeRef<NSImageView>(NSMakeRect(0, 0, 10, 10));
    auto shallow = makeRef<NSImageView>(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(mController->_findIcon(root.get()), nullptr);
    plain->addSubview(deep);
    root->addSubview(plain);
    root->addSubview(shallow);
    EXPECT_EQ(mController->_findIcon(root.get()), deep.get());
    auto other = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
    other->addSubview(shallow);
    other->addSubview(plain);
    EXPECT_EQ(mController->_findIcon(other.get()), shallow.get());
}

TEST_F(EditorMenusTest, AChangedTextStyleReachesItsBoxesCaptionsKeepingTheirAlignment) {
    KRTextElementStyle *changed = KRTextElementStyle::defaultTitleStyle();
    KRTextElementStyle *other = KRTextElementStyle::defaultSubtitleStyle();
    auto box = [](const char *kind, KRTextElementStyle *style) {
        auto e = makeRef<KRTextElement>();
        e->setSizeAndLocation(NSMakeRect(10, 10, 200, 40));
        e->setRawTextType(ns(kind));
        e->setTextStyle(style);
        return e;
    };
    auto caption = box("Caption Below", changed), plain = box("Text", changed), untouched = box("Text", other);
    mProject = KRBook::init();
    mProject->addPage(KRPage::initWithBook(mProject.get(), {caption, plain, untouched}));
    mController->setBook(mProject.get());
    const uint32_t alignment = caption->textAlignment(), vertical = caption->verticalTextAlignment();
    auto note = NSNotification::notificationWithName(KRTextStyleChangedNotification, changed);
    mController->_textStyleChanged(note.get());
    // The caption takes a copy of the style with its own alignment; the others keep theirs.
    ASSERT_NE(caption->textStyle(), changed);
    EXPECT_EQ(str(caption->textStyle()->name()), str(changed->name()));
    EXPECT_EQ(caption->textStyle()->alignment(), alignment);
    EXPECT_EQ(caption->textStyle()->verticalAlignment(), vertical);
    EXPECT_EQ(plain->textStyle(), changed);
    EXPECT_EQ(untouched->textStyle(), other);
}

TEST_F(EditorMenusTest, TheEffectPreviewIsMadeOncePerSelection) {
    auto photo = makeRef<KRImageElement>();
    photo->setSizeAndLocation(NSMakeRect(10, 10, 100, 80));
    mProject = KRBook::init();
    mProject->addPage(KRPage::initWithBook(mProject.get(), {photo}));
    mController->setBook(mProject.get());
    KRPage *page = mProject->pageAtIndex(0);
    mController->setCurrentPage(page, true, false);
    EXPECT_EQ(mController->imageForEffectsIconsWithEffects(true, true), nullptr);  // nothing selected
    page->addToSelection(photo);
    Ref<CIImage> first = mController->imageForEffectsIconsWithEffects(true, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->extent().size.width, 100);
    EXPECT_EQ(first->extent().size.height, 80);
    EXPECT_EQ(mController->imageForEffectsIconsWithEffects(false, true).get(), first.get());
    mController->selectionChanged(false);
    Ref<CIImage> again = mController->imageForEffectsIconsWithEffects(true, true);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again.get(), first.get());
}

// A photo fitted into its 100 x 80 frame at zoom 0.5 is drawn 50 x 40: the preview is that size.
TEST_F(EditorMenusTest, TheEffectPreviewIsAsLargeAsThePhotoIsDrawn) {
    auto photo = makeRef<KRImageElement>();
    photo->setSizeAndLocation(NSMakeRect(10, 10, 100, 80));
    photo->setFitToSize(true);
    photo->setZoom(0.5);
    mProject = KRBook::init();
    mProject->addPage(KRPage::initWithBook(mProject.get(), {photo}));
    mController->setBook(mProject.get());
    KRPage *page = mProject->pageAtIndex(0);
    mController->setCurrentPage(page, true, false);
    page->addToSelection(photo);
    Ref<CIImage> preview = mController->imageForEffectsIconsWithEffects(false, false);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->extent().size.width, 50);
    EXPECT_EQ(preview->extent().size.height, 40);
}

TEST_F(EditorCardMenusTest, WhileTheViewIsInstalledAChangeOfTheCurrentPageShowsItsTypeAgain) {
    KRPage *page = mProject->pageAtIndex(0);
    mController->setCurrentPage(page, true, false);
    mController->viewWasInstalled();
    NSMenu *types = mController->pageTypeMenu();
    ASSERT_EQ(types->numberOfItems(), 2);
    types->removeAllItems();
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(BookPageContentsChanged, mProject->pageAtIndex(1));  // not the current page
    EXPECT_EQ(types->numberOfItems(), 0);
    center->postNotificationName(BookPageContentsChanged, page);
    EXPECT_EQ(types->numberOfItems(), 2);
    mController->viewWasRemoved();
    types->removeAllItems();
    center->postNotificationName(BookPageContentsChanged, page);
    EXPECT_EQ(types->numberOfItems(), 0);
}

TEST_F(EditorMenusTest, ABackFlapIconIsShiftedLeftWithItsLeftStripAtTheRight) {
    // Red left of x = 40, blue from there on; 100 x 10.
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 100, 10, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 40, 10));
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(40, 0, 60, 10));
    CGImageRef picture = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    Ref<NSImage> icon = NSImage::imageWithCGImage(picture, NSMakeSize(100, 10));
    CGImageRelease(picture);
    Ref<NSImage> mirrored = mController->_mirrorFlapIcon(icon);
    ASSERT_EQ(sizeOf(mirrored), "100x10");
    auto rep = mirrored->bestRepresentation();
    ASSERT_NE(rep, nullptr);
    auto at = [&](long x) {
        Ref<NSColor> color = rep->colorAtX(x, 5);
        if (color->alphaComponent() < 0.5) return std::string("clear");
        return std::string(color->redComponent() > 0.5 ? "red" : "blue");
    };
    // x < 63 shows the icon from x + 37; 63 to 93 its strip from x = 5; beyond, nothing.
    EXPECT_EQ(at(1), "red");
    EXPECT_EQ(at(4), "blue");
    EXPECT_EQ(at(62), "blue");
    EXPECT_EQ(at(64), "red");
    EXPECT_EQ(at(92), "red");
    EXPECT_EQ(at(96), "clear");
}

}  // namespace

// ---- Orientation: two postcard themes, each the other's sibling.
class EditorCardOrientationTest : public EditorMenusTest {
protected:
    void SetUp() override {
        EditorMenusTest::SetUp();
        for (const auto &[name, sibling] : {std::pair{"CardAcross", "CardUpright"}, {"CardUpright", "CardAcross"}})
            theme(name,
                  std::string(R"({"ProductType": "Postcard", "ProductWidth": 700, "ProductHeight": 500,
                      "PageTypes": ["PageTypeFront-A", "PageTypeInside-A"], "SiblingTheme": ")") + sibling +
                      R"(", "VisiblePageDesigns": ["FrontA1", "InsideA1"]})",
                  design("FrontA1", "PageTypeFront-A") + ", " + design("InsideA1", "PageTypeInside-A"), "", {});
        show(open("CardAcross"), {"FrontA1", "InsideA1"}, KRBookController::kCardProduct);
        mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    }
    std::string themeName() { return str(mProject->bookTemplate()->bundleName()); }
};

TEST_F(EditorCardOrientationTest, ACardTakesItsSiblingOnlyWhenItLiesTheOtherWay)
{
    struct Case {
        NSSize size;
        bool upright;
        bool switches;
    };
    // A postcard lies across when wider than tall; a square one lies neither way, so both commands turn it.
    for (Case c : {Case{{700, 500}, false, false}, Case{{700, 500}, true, true}, Case{{500, 700}, true, false},
                   Case{{500, 700}, false, true}, Case{{600, 600}, true, true}, Case{{600, 600}, false, true}}) {
        mProject->setBookSize(c.size);
        const std::string before = themeName();
        if (c.upright) mController->makeCardVertical(nullptr);
        else mController->makeCardHorizontal(nullptr);
        EXPECT_EQ(themeName() != before, c.switches) << c.size.width << "x" << c.size.height << " " << c.upright;
    }
}

// The question a card's photo of the other orientation asks has its texts.
TEST_F(EditorCardOrientationTest, TheOrientationQuestionHasItsTexts)
{
    EXPECT_EQ(str(KRBookLocalized("CARDCardOrientationTitle")), "Turn the card to suit the photo?");
    EXPECT_EQ(str(KRBookLocalized("CARDChangeToVerticalPrompt")),
              "This photo stands upright, but the card lies across. Change to the upright version of this theme?");
    EXPECT_EQ(str(KRBookLocalized("CARDChangeToHorizontalPrompt")),
              "This photo lies across, but the card stands upright. Change to the across version of this theme?");
    EXPECT_EQ(str(KRBookLocalized("Yes")), "Yes");
    EXPECT_EQ(str(KRBookLocalized("No")), "No");
}

TEST_F(EditorCardOrientationTest, TheSiblingSwitchLetsEarlierUndoStepsGo)
{
    mController->registerUndoForBookWithActionName(ns("Earlier"));
    ASSERT_TRUE(mWindow->undoManager()->canUndo());
    mProject->setBookSize(NSMakeSize(700, 500));
    mController->makeCardVertical(nullptr);
    EXPECT_EQ(themeName(), "CardUpright");
    EXPECT_FALSE(mWindow->undoManager()->canUndo());
}

TEST_F(EditorCardOrientationTest, TheOrientationControlShowsHowTheCardLies)
{
    Ref<NSMenu> menu = makeRef<NSMenu>();
    menu->addItemWithTitle(ns("Across"), SEL(), ns(""));
    menu->addItemWithTitle(ns("Upright"), SEL(), ns(""));
    Ref<KRToolbarItem> control = KRToolbarItem::menuItem(menu, ns("Orientation"), nullptr, ns(""));
    ASSERT_TRUE(control->menuView());
    mController->setCardOrientationToolbarItem(control);
    struct Case {
        int code;
        NSSize size;
        NSInteger entry;
    };
    // 10 postcard: across when wider; 4 folded card: across when taller (its size is the open sheet's).
    for (Case c : {Case{10, {700, 500}, 0}, Case{10, {500, 700}, 1}, Case{4, {500, 700}, 0}, Case{4, {700, 500}, 1}}) {
        mProject->setProductTypeCode(c.code);
        mProject->setBookSize(c.size);
        mController->updatePageOrientationSelection();
        EXPECT_EQ(control->menuView()->indexOfSelectedItem(), c.entry) << c.code << " " << c.size.width;
    }
}

// A cut-sheet page turns by exchanging its sides; pages already that way, and square ones, stay.
TEST_F(EditorMenusTest, ACutSheetPageTurnsItsSidesAndOtherProjectsStay)
{
    mProject = KRBook::init();
    mProject->setProductTypeCode(1);
    mProject->addPage(KRPage::initWithBook(mProject.get(), {}));
    mController->setBook(mProject.get());
    mController->setCurrentPage(mProject->pageAtIndex(0), true, false);
    KRPage *page = mProject->pageAtIndex(0);
    struct Case {
        NSSize size;
        bool upright;
        NSSize after;
    };
    for (Case c : {Case{{700, 500}, true, {500, 700}}, Case{{700, 500}, false, {700, 500}},
                   Case{{500, 700}, false, {700, 500}}, Case{{600, 600}, true, {600, 600}}}) {
        page->setPageSize(c.size);
        if (c.upright) mController->makeCardVertical(nullptr);
        else mController->makeCardHorizontal(nullptr);
        EXPECT_EQ(page->pageSize(), c.after) << c.size.width << "x" << c.size.height << " " << c.upright;
    }
    EXPECT_FALSE(mWindow->undoManager()->canUndo());
    // A book does not turn.
    mProject->setProductTypeCode(7);
    page->setPageSize(NSMakeSize(700, 500));
    mController->makeCardVertical(nullptr);
    EXPECT_EQ(page->pageSize(), NSMakeSize(700, 500));
}
