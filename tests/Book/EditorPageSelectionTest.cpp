// A page view selecting the elements of its page: the page's selection,
// each element's pan and zoom mode, what the editor and the main window
// hear, and the area marked for redrawing (the selection's drawn rectangle
// grown by 7 points, from the element frames given).
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSWindow.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The main window, counting what it hears of the selection.
struct CountingWindow : pvtest::FakeArchiveHost {
    int selectionChanges = 0;
    void selectionChanged() override { ++selectionChanges; }
};

class EditorPageSelectionTest : public ::testing::Test, protected booktest::PageViewStage {
protected:
    void SetUp() override {
        mFrame = makeRef<KRImageElement>();
        mFrame->setLocation(NSMakePoint(20, 30));
        mFrame->setSize(NSMakeSize(100, 50));
        mText = makeRef<KRTextElement>();
        mText->setLocation(NSMakePoint(200, 100));
        mText->setSize(NSMakeSize(60, 40));
        // The page at (0, 0) of a book view that does not know the editor.
        openPageView("krt-pageselection", mMain, {{mFrame, mText}}, 0, NSMakePoint(0, 0), false);
    }
    void TearDown() override {
        closePageView();
        endSession();
    }
    KRPage *page() { return mBook->pageAtIndex(0); }
    std::string selected() {
        std::string out;
        for (const auto &e : page()->selection()) out += e.get() == mFrame.get() ? "frame " : "text ";
        return out;
    }
    // The marked area contains the rectangle.
    bool marks(NSRect r) {
        return NSContainsRect(mView->invalidRect(), r);
    }

    CountingWindow mMain;
    Ref<KRImageElement> mFrame;
    Ref<KRTextElement> mText;
};

TEST_F(EditorPageSelectionTest, SelectingTellsTheEditorAndTheMainWindowWhenAsked)
{
    const struct {
        bool frame, notify;
        const char *selection;
        int heard;
    } steps[] = {{true, false, "frame ", 0}, {false, true, "frame text ", 1}, {true, true, "frame text ", 2}};
    for (const auto &s : steps) {
        mView->selectElement(s.frame ? static_cast<KRPageElement *>(mFrame.get()) : mText.get(), s.notify);
        EXPECT_EQ(selected(), s.selection);
        EXPECT_EQ(mMain.selectionChanges, s.heard);
    }
}

// The frame (20, 30, 100, 50) grown by 7 at least, the text (200, 100, 60, 40) too.
TEST_F(EditorPageSelectionTest, WhatTheSelectionCoversDrawsAgain)
{
    mView->selectElement(mFrame.get(), false);
    EXPECT_TRUE(marks(NSMakeRect(13, 23, 114, 64))) << NSStringFromRect(mView->invalidRect())->UTF8String();
    EXPECT_FALSE(marks(NSMakeRect(193, 93, 74, 54)));
    mWindow->display();
    mView->selectElement(mText.get(), false);
    EXPECT_TRUE(marks(NSMakeRect(13, 23, 254, 124)));
    mWindow->display();
    // Leaving: the area the selection covered before.
    mView->deselectElement(mText.get(), false);
    EXPECT_TRUE(marks(NSMakeRect(193, 93, 74, 54)));
    EXPECT_EQ(selected(), "frame ");
    mWindow->display();
    mView->deselectAllElementsAndNotify(false);
    EXPECT_TRUE(marks(NSMakeRect(13, 23, 114, 64)));
    EXPECT_EQ(selected(), "");
}

TEST_F(EditorPageSelectionTest, LeavingTheSelectionEndsPanAndZoom)
{
    const struct {
        bool all, notify;
        int heard;
    } rows[] = {{false, false, 0}, {false, true, 1}, {true, false, 0}, {true, true, 1}};
    for (const auto &r : rows) {
        mMain.selectionChanges = 0;
        mView->selectElement(mFrame.get(), false);
        mView->selectElement(mText.get(), false);
        mFrame->setPanZoomModeEnabled(true);
        mText->setPanZoomModeEnabled(true);
        if (r.all) mView->deselectAllElementsAndNotify(r.notify);
        else mView->deselectElement(mFrame.get(), r.notify);
        EXPECT_FALSE(mFrame->panZoomModeIsEnabled());
        EXPECT_EQ(mText->panZoomModeIsEnabled(), !r.all) << "only what leaves ends its pan and zoom";
        EXPECT_EQ(selected(), r.all ? "" : "text ");
        EXPECT_EQ(mMain.selectionChanges, r.heard);
        mView->deselectAllElementsAndNotify(false);
    }
}

// After a change in place: the same selection, one notice for the main window.
TEST_F(EditorPageSelectionTest, ReselectingKeepsTheSelectionAndNotifiesOnce)
{
    mView->selectElement(mText.get(), false);
    mView->selectElement(mFrame.get(), false);
    mWindow->display();
    mView->reselectAllElements();
    EXPECT_EQ(selected(), "text frame ");
    EXPECT_EQ(mMain.selectionChanges, 1);
    EXPECT_TRUE(marks(NSMakeRect(13, 23, 254, 124)));
    // Nothing selected: nothing to select, one notice still.
    mView->deselectAllElementsAndNotify(false);
    mView->reselectAllElements();
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(mMain.selectionChanges, 2);
}

// Without a page or an element nothing happens.
TEST_F(EditorPageSelectionTest, AViewWithoutAPageSelectsNothing)
{
    auto loose = makeRef<KRPageView>(NSMakeRect(0, 0, 10, 10));
    loose->selectElement(mFrame.get(), true);
    loose->deselectAllElementsAndNotify(true);
    loose->reselectAllElements();
    mView->selectElement(nullptr, true);
    mView->deselectElement(nullptr, true);
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(mMain.selectionChanges, 0);
}

}  // namespace

namespace {

// Fitting and blending select the selection again through the page view,
// which tells the editor and the main window.
TEST_F(EditorPageSelectionTest, FittingAndBlendingSelectTheSelectionAgain)
{
    mView->selectElement(mFrame.get(), false);
    ASSERT_EQ(mMain.selectionChanges, 0);
    mEditor->toggleFitToSize(nullptr);
    EXPECT_EQ(mMain.selectionChanges, 1);
    EXPECT_EQ(selected(), "frame ");
    auto multiply = makeRef<NSMenuItem>("Multiply"_ns, SEL("changeBlendMode:"), ""_ns);
    multiply->setTag(2);
    mEditor->changeBlendMode(id(multiply));
    EXPECT_EQ(mMain.selectionChanges, 2);
    EXPECT_EQ(selected(), "frame ");
}

}  // namespace
