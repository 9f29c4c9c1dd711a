// The print editor as its tests drive it on the virtual screen: a 600 x 400
// borderless window, the book view in its content and the controller drawing
// there. A fixture takes these members and makes them once its screen session
// has begun; `closeEditorWindow` lets them go in the order they were made
// backwards (controller, view, window).
#pragma once

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace booktest {

struct Pixel {
    int r, g, b;
};

// The window's pixel at a window point (y up), drawn anew on the virtual screen.
inline Pixel windowPixel(NSWindow *window, int x, int y) {
    window->display();
    CGImageRef image = KRVirtualScreen::current()->copyWindowImage(window);
    std::vector<uint8_t> p = KRImageARGBPixels(image);
    const size_t width = CGImageGetWidth(image), row = CGImageGetHeight(image) - 1 - size_t(y);
    CGImageRelease(image);
    const size_t i = (row * width + size_t(x)) * 4;
    const uint32_t word = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
    return {int(word >> 16 & 255), int(word >> 8 & 255), int(word & 255)};
}

struct EditorWindow {
    void makeEditorWindow() {
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
        mWindow->contentView()->addSubview(mView);
        mController = makeRef<KRBookController>();
        mController->setInstalledBookView(mView.get());
    }
    // The book in the editor, the page at the index its current page.
    void showBook(KRBook *book, NSInteger index) {
        mController->setBook(book);
        mController->setCurrentPage(book->pageAtIndex(index), true, false);
    }
    void closeEditorWindow() {
        mController = nullptr;
        mView = nullptr;
        mWindow = nullptr;
    }

    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> mController;
};

// A book of 400 x 300 pages in the editor's window, with one page shown in a
// page view inside the book view, one view point a page point. The fixture
// opens it once the pages' elements are made, closes it (views, editor,
// window) and ends the screen session after letting go what it holds itself.
struct PageViewStage {
    void openPageView(const char *session, pvtest::FakeArchiveHost &main, const std::vector<KRPage::Elements> &pages,
                      size_t shown, NSPoint origin, bool bookViewKnowsEditor = true) {
        ASSERT_TRUE(mSession.begin(session, NSMakeSize(1024, 768)));
        mBook = KRBook::init();
        mBook->setBookSize(NSMakeSize(400, 300));
        for (const KRPage::Elements &elements : pages)
            mBook->addPage(KRPage::initWithBook(mBook.get(), elements));
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mBookView = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
        mWindow->contentView()->addSubview(mBookView);
        mEditor = makeRef<KRBookController>();
        mEditor->setController(&main);
        mEditor->setInstalledBookView(mBookView.get());
        if (bookViewKnowsEditor)
            mBookView->setController(mEditor.get());
        mEditor->setBook(mBook.get());
        mEditor->setCurrentPage(mBook->pageAtIndex(shown), true, false);
        mView = makeRef<KRPageView>(NSMakeRect(origin.x, origin.y, 400, 300));
        mView->setLocalDrawingScale(1);
        mBookView->addSubview(mView);
        mView->setController(mEditor.get());
        mView->setPage(mBook->pageAtIndex(shown));
        mWindow->makeKeyAndOrderFront(nullptr);
        mWindow->display();
        NSApplication::sharedApplication()->discardEventsMatchingMask(~0ULL, nullptr);
    }
    void closePageView() {
        NSApplication::sharedApplication()->discardEventsMatchingMask(~0ULL, nullptr);
        mView = nullptr;
        mEditor = nullptr;
        mBookView = nullptr;
        mWindow = nullptr;
    }
    void endSession() {
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mBook;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mBookView;
    Ref<KRBookController> mEditor;
    Ref<KRPageView> mView;
};

// A product view of 1000 x 700 in a window of its own, over a project of
// pages of 400 x 300. The view is made and laid out before it is given its
// editor, as the editor makes its own.
struct ProductViewStage {
    void openStage(const char *session) {
        ASSERT_TRUE(mSession.begin(session, NSMakeSize(1024, 768)));
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 1000, 700), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mEditor = makeRef<KRBookController>();
    }
    // `pages` pages of a project of the product code in a view of the class,
    // with the view's overlay when asked.
    template <class View>
    View *stage(int code, int pages, bool overlay) {
        return stageBook<View>(KRBook::init(), code, pages, overlay);
    }
    // The same for a project made by the caller (one read from its stored form).
    template <class View>
    View *stageBook(const Ref<KRBook> &book, int code, int pages, bool overlay) {
        mBook = book;
        mBook->setProductTypeCode(code);
        mBook->setBookSize(NSMakeSize(400, 300));
        for (int i = 0; i < pages; ++i) mBook->addPage(KRPage::initWithBook(mBook.get(), {}));
        auto view = makeRef<View>(NSMakeRect(0, 0, 1000, 700));
        view->resizePageViews(false);
        mWindow->contentView()->addSubview(view);
        if (overlay) view->installOverlayView();
        view->setController(mEditor.get());
        mEditor->setInstalledBookView(view.get());
        mEditor->setBook(mBook.get());
        mWindow->makeKeyAndOrderFront(nullptr);
        mView = view;
        return view.get();
    }
    // Makes the page current, tells the view and lays its pages out again.
    void select(NSInteger index) {
        mEditor->setCurrentPage(mBook->pageAtIndex(index), true, false);
        mView->pageSelectionDidChange();
        mView->resizePageViews(false);
    }
    void closeStage() {
        mEditor = nullptr;
        if (mView) mView->removeFromSuperview();
        mView = nullptr;
        mWindow = nullptr;
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }

    fixtures::VirtualScreenSession mSession;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> mEditor;
    Ref<KRBook> mBook;
};

}  // namespace booktest
