// The editor's undo: snapshots of the whole project or of one page, taken
// before a change and restored by the window's undo manager, redo included;
// entries of another project or of pages made anew are dropped; the project
// is only referred to, and its removal makes the editor let go of it.
#include "Book/Editor/KRBookController.h"
#include "tests/Book/EditorTestSupport.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<NSDictionary> encoded(KRBook *book);

// A project of pages named "P0", "P1", ..., read from its stored form as the library reads it.
Ref<KRBook> makeBook(int pages)
{
    Ref<KRBook> made = KRBook::init();
    made->setProductTypeCode(7);
    for (int i = 0; i < pages; ++i) {
        auto page = KRPage::initWithBook(made.get(), {});
        page->setPageDesign(NSString::stringWithFormat("P%d"_ns, i));
        made->addPage(page);
    }
    Ref<KRBook> book = KRBook::initWithDictionary(encoded(made.get()), false);
    book->setProductTypeCode(7);
    return book;
}

std::vector<std::string> designs(KRBook *book)
{
    std::vector<std::string> out;
    for (const auto &page : book->pages()) out.push_back(text(page->pageDesign()));
    return out;
}

Ref<NSDictionary> encoded(KRBook *book)
{
    auto dict = NSMutableDictionary::dictionary();
    book->encodeWithDictionary(dict, false);
    return dict;
}

class EditorUndoTest : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookundo", NSMakeSize(1024, 768)));
        makeEditorWindow();
        mBook = makeBook(3);
        mController->setBook(mBook.get());
        mController->setCurrentPage(mBook->pageAtIndex(1), true, false);
    }
    void TearDown() override {
        KRBookController::setUndoRegistrationEnabled(true);
        closeEditorWindow();
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    NSUndoManager *undo() { return mController->bookUndoManager(); }
    // An edit of one page, its entry first.
    void renamePage(KRPage *page, const char *design, const char *action = "Change Page Type") {
        mController->registerUndoForPage(page, str(action));
        page->setPageDesign(str(design));
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mBook;
};

TEST_F(EditorUndoTest, TheUndoManagerIsTheOneOfTheBookViewsWindow)
{
    EXPECT_EQ(mController->bookUndoManager(), mWindow->undoManager());
    Ref<KRBookController> bare = makeRef<KRBookController>();
    bare->setBook(mBook.get());
    EXPECT_EQ(bare->bookUndoManager(), nullptr);
    bare->registerUndoForBookWithActionName(str("Add Page"));  // no window: nothing to do, nothing breaks
}

TEST_F(EditorUndoTest, AProjectCommandUndoneAndRedoneTwiceEndsAsAfterItsFirstRun)
{
    mController->registerUndoForBookWithActionName(str("Add Page"));
    mBook->addPage(KRPage::initWithBook(mBook.get(), {}), 0);
    mBook->pageAtIndex(0)->setPageDesign(str("New"));
    // The page last looked at follows the current page as undo shows it, so it is left out.
    Ref<NSMutableDictionary> afterCommand = encoded(mBook.get())->mutableCopy();
    afterCommand->removeObjectForKey("LastViewedPage"_ns);
    EXPECT_EQ(text(undo()->undoActionName()), "Add Page");

    for (int round = 0; round < 2; ++round) {
        undo()->undo();
        EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"P0", "P1", "P2"})) << round;
        EXPECT_EQ(text(undo()->redoActionName()), "Add Page") << round;
        undo()->redo();
        EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"New", "P0", "P1", "P2"})) << round;
        EXPECT_EQ(text(undo()->undoActionName()), "Add Page") << round;
    }
    Ref<NSMutableDictionary> now = encoded(mBook.get())->mutableCopy();
    now->removeObjectForKey("LastViewedPage"_ns);
    EXPECT_TRUE(now->isEqual(afterCommand.get())) << now->description()->UTF8String() << "\nvs\n"
                                                  << afterCommand->description()->UTF8String();
}

TEST_F(EditorUndoTest, AProjectUndoReturnsToTheRecordedCurrentPageAndTellsTheViews)
{
    int contents = 0, order = 0;
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    id a = center->addObserverForName(str("BookPageContentsChanged"), nullptr, [&](NSNotification *) { ++contents; });
    id b = center->addObserverForName(str("BookPageOrderChanged"), mBook.get(), [&](NSNotification *) { ++order; });
    mController->registerUndoForBookWithActionName(str("Remove Page"));
    mBook->removePageAtIndex(1);
    mController->setCurrentPage(mBook->pageAtIndex(0), false, false);
    contents = order = 0;
    undo()->undo();
    EXPECT_EQ(text(mController->currentPage()->pageDesign()), "P1");
    EXPECT_TRUE(mBook->notificationIsActive());
    EXPECT_GE(contents, 1);
    EXPECT_EQ(order, 1);
    center->removeObserver(a.get());
    center->removeObserver(b.get());
}

TEST_F(EditorUndoTest, ANameOfOneCharacterOrNoneIsNotShown)
{
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {{"X", ""}, {"", ""}, {"Zoom", "Zoom"}};
    for (const auto &c : cases) {
        undo()->removeAllActions();
        renamePage(mBook->pageAtIndex(0), "Changed", c.name);
        EXPECT_EQ(text(undo()->undoActionName()), c.shown) << c.name;
    }
}

TEST_F(EditorUndoTest, APageEntryRestoresOnlyItsPageAndRedoes)
{
    renamePage(mBook->pageAtIndex(2), "Changed");
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"P0", "P1", "Changed"}));
    undo()->undo();
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"P0", "P1", "P2"}));
    EXPECT_EQ(mController->currentPage(), mBook->pageAtIndex(2));
    undo()->redo();
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"P0", "P1", "Changed"}));
}

TEST_F(EditorUndoTest, ThePageOfAnEnclosedPageIsTheEnclosingOne)
{
    KRPage *outer = mBook->pageAtIndex(0);
    Ref<KRPage> inner = KRPage::initWithBook(nullptr, {});
    inner->setPageDesign(str("Inner"));
    inner->setEnclosingPage(outer);
    mController->registerUndoForPage(inner.get(), str("Zoom"));
    outer->setPageDesign(str("Changed"));
    inner->setPageDesign(str("Inner changed"));
    undo()->undo();
    EXPECT_EQ(text(outer->pageDesign()), "P0");
    EXPECT_EQ(text(inner->pageDesign()), "Inner changed");
}

TEST_F(EditorUndoTest, TheScrapPageIsRestoredWithoutChangingTheCurrentPage)
{
    KRPage *scrap = mBook->scrapAreaPage();
    scrap->setPageDesign(str("Scrap"));
    renamePage(scrap, "Scrap changed", "Delete Photo");
    undo()->undo();
    EXPECT_EQ(text(scrap->pageDesign()), "Scrap");
    EXPECT_EQ(text(mController->currentPage()->pageDesign()), "P1");
}

TEST_F(EditorUndoTest, APageOutsideTheProjectRecordsNothing)
{
    Ref<KRPage> loose = KRPage::initWithBook(nullptr, {});
    mController->registerUndoForPage(loose.get(), str("Zoom"));
    EXPECT_FALSE(undo()->canUndo());
    mController->registerUndoForPage(static_cast<KRPage *>(nullptr), str("Zoom"));
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EditorUndoTest, WhileRegistrationIsOffNothingIsRecorded)
{
    KRBookController::setUndoRegistrationEnabled(false);
    mController->registerUndoForBookWithActionName(str("Autoflow"));
    renamePage(mBook->pageAtIndex(0), "Changed");
    EXPECT_FALSE(undo()->canUndo());
    KRBookController::setUndoRegistrationEnabled(true);
    renamePage(mBook->pageAtIndex(0), "Again");
    EXPECT_TRUE(undo()->canUndo());
}

// A photo dropped into a full frame changes two pages: both entries are one step.
TEST_F(EditorUndoTest, TheEntriesOfOneEventAreOneStep)
{
    NSUndoManager::eventBegan();
    renamePage(mBook->pageAtIndex(0), "Swapped 0", "Swap Photo");
    renamePage(mBook->pageAtIndex(2), "Swapped 2", "Swap Photo");
    NSUndoManager::eventEnded();
    undo()->undo();
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"P0", "P1", "P2"}));
    EXPECT_FALSE(undo()->canUndo());
    undo()->redo();
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"Swapped 0", "P1", "Swapped 2"}));
}

TEST_F(EditorUndoTest, AnEntryOfAnotherProjectIsDropped)
{
    renamePage(mBook->pageAtIndex(0), "Changed");
    Ref<KRBook> other = makeBook(2);
    mController->setBook(other.get());
    undo()->undo();
    EXPECT_EQ(designs(other.get()), (std::vector<std::string>{"P0", "P1"}));
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"Changed", "P1", "P2"}));
    EXPECT_FALSE(undo()->canRedo());
}

TEST_F(EditorUndoTest, PagesMadeAnewEmptyTheStackAndOlderEntriesNeverLand)
{
    renamePage(mBook->pageAtIndex(0), "Changed");
    mController->bookPagesWereRebuilt();
    EXPECT_FALSE(undo()->canUndo());

    // An entry kept by another window's undo manager while the pages were made anew.
    renamePage(mBook->pageAtIndex(1), "Changed 1");
    Ref<NSWindow> second =
        makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    second->setReleasedWhenClosed(false);
    NSUndoManager *first = undo();
    second->contentView()->addSubview(mView);
    mController->bookPagesWereRebuilt();
    mWindow->contentView()->addSubview(mView);
    ASSERT_EQ(undo(), first);
    ASSERT_TRUE(first->canUndo());
    first->undo();
    EXPECT_EQ(designs(mBook.get()), (std::vector<std::string>{"Changed", "Changed 1", "P2"}));
    EXPECT_FALSE(first->canRedo());
}

TEST_F(EditorUndoTest, TheProjectIsOnlyReferredTo)
{
    Ref<KRBook> held = makeBook(1);
    mController->setBook(held.get());
    mController->setCurrentPage(nullptr, true, false);
    held = nullptr;  // the album lets go of its project
    EXPECT_EQ(mController->book(), nullptr);
    mController->registerUndoForBookWithActionName(str("Add Page"));
    EXPECT_FALSE(undo()->canUndo());
    // A later project is not taken for the one that went, nor is its removal the held one's.
    Ref<KRBook> next = makeBook(1);
    EXPECT_EQ(mController->book(), nullptr);
    mController->setCurrentPage(mBook->pageAtIndex(0), true, false);
    NSNotificationCenter::defaultCenter()->postNotificationName("BookWillBeRemoved"_ns, id(next.get()));
    EXPECT_EQ(mController->currentPage(), mBook->pageAtIndex(0));
}

TEST_F(EditorUndoTest, TheProjectsRemovalMakesTheEditorLetGo)
{
    Ref<KRBook> other = makeBook(1);
    NSNotificationCenter::defaultCenter()->postNotificationName(str("BookWillBeRemoved"), id(other.get()));
    EXPECT_EQ(mController->book(), mBook.get());
    NSNotificationCenter::defaultCenter()->postNotificationName(str("BookWillBeRemoved"), id(mBook.get()));
    EXPECT_EQ(mController->book(), nullptr);
    EXPECT_EQ(mController->currentPage(), nullptr);
}

// The shelf that showed when a project entry was recorded shows again after
// undo, and the one of the replaced state after redo.
TEST_F(EditorUndoTest, AProjectEntryBringsBackTheShelfThatShowed)
{
    mBook->setThumbViewShowing(true);
    mController->registerUndoForBookWithActionName(str("Autoflow"));
    mBook->setThumbViewShowing(false);  // as when the scrap page changes
    undo()->undo();
    EXPECT_TRUE(mBook->thumbViewShowing());
    undo()->redo();
    EXPECT_FALSE(mBook->thumbViewShowing());
}

// The main window as the editor sees it: it counts the selection news.
struct CountingWindow : pvtest::FakeArchiveHost {
    void selectionChanged() override { ++selections; }
    int selections = 0;
};

TEST_F(EditorUndoTest, UndoingAPageChangeTellsTheMainWindowButTheScrapPageDoesNot)
{
    CountingWindow window;
    mController->setController(&window);
    renamePage(mBook->pageAtIndex(2), "Changed");
    renamePage(mBook->scrapAreaPage(), "Scrap changed", "Delete Photo");
    undo()->undo();
    EXPECT_EQ(window.selections, 0);
    EXPECT_EQ(text(mController->currentPage()->pageDesign()), "P1");
    undo()->undo();
    EXPECT_EQ(window.selections, 1);
    EXPECT_EQ(mController->currentPage(), mBook->pageAtIndex(2));
    mController->setController(nullptr);
}

}  // namespace
