// The editor's commands over the current page's selected elements: turning
// frames (no undo step), cutting them in two (one undo step) and the
// alignment family, each making the page the user's own.
#include "Book/Editor/KRBookController.h"
#include "tests/Book/EditorTestSupport.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class EditorAlignment : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookalign", NSMakeSize(1024, 768)));
        makeEditorWindow();
        mBook = KRBook::init();
        mBook->setProductTypeCode(2);
        KRPage::Elements frames;
        for (NSRect r : {NSMakeRect(100, 100, 200, 100), NSMakeRect(10, 30, 50, 50)}) {
            auto e = makeRef<KRImageElement>();
            e->setSizeAndLocation(r);
            e->setRotation(0);
            frames.push_back(e);
        }
        mBook->addPage(KRPage::initWithBook(mBook.get(), frames));
        mController->setBook(mBook.get());
        mController->setCurrentPage(mBook->pageAtIndex(0), true, false);
        for (const auto &e : KRPage::Elements(page()->elements())) page()->addToSelection(e);
    }
    void TearDown() override {
        closeEditorWindow();
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPage *page() { return mBook->pageAtIndex(0); }
    NSRect frame(size_t i) { return page()->elements().at(i)->drawingRect(1.0); }
    NSUndoManager *undo() { return mWindow->undoManager(); }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mBook;
};

TEST_F(EditorAlignment, TurningTheFramesIsNoUndoStep) {
    mController->toggleSelectionFrameOrientation(nullptr);
    EXPECT_TRUE(page()->elements().at(0)->flipOrientation());
    EXPECT_TRUE(page()->elements().at(1)->flipOrientation());
    EXPECT_FALSE(undo()->canUndo());
}

// Each selected element in two, 4 points apart: 200 wide gives 98 at x 100 and 202.
TEST_F(EditorAlignment, CuttingInTwoIsOneUndoStep) {
    mController->divideSelectedElementsVertically(nullptr);
    ASSERT_EQ(page()->elements().size(), 4u);
    EXPECT_EQ(frame(0).size.width, 98);
    EXPECT_EQ(frame(2).origin.x, 202);
    EXPECT_TRUE(page()->hasBeenAltered());
    EXPECT_EQ(std::string(undo()->undoActionName()->UTF8String()), "Divide");
    undo()->undo();
    EXPECT_EQ(mBook->pageAtIndex(0)->elements().size(), 2u);
}

TEST_F(EditorAlignment, AligningMakesThePageTheUsersOwnWithoutAnUndoStep) {
    mController->rightAlignSelectedElements(nullptr);
    EXPECT_EQ(NSMaxX(frame(0)), 300);
    EXPECT_EQ(NSMaxX(frame(1)), 300);
    EXPECT_TRUE(page()->hasBeenAltered());
    EXPECT_FALSE(undo()->canUndo());
    mController->bottomAlignSelectedElements(nullptr);
    EXPECT_EQ(frame(0).origin.y, 30);
    EXPECT_EQ(frame(1).origin.y, 30);
}

}  // namespace
