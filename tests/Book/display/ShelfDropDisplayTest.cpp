// A photo of the shelf dragged by xdotool through the X server (SDL2 under
// xvfb-run) into an empty frame of the page on screen, then Ctrl+Z: the frame
// takes the photo and the undo step gives the empty frame back; what the X
// server shows of the window is the window's own picture.
#include "tests/Book/BookElementFakes.h"
#include "tests/fixtures/RealDisplayDesktop.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include "Album/Album.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Editor/Views/KRUnplacedPhotoView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSUndoManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>

namespace {

NSPoint xPointOf(NSWindow *window, NSPoint inWindow)
{
    const NSPoint p = window->convertBaseToScreen(inWindow);
    return NSMakePoint(p.x, NSMaxY(NSScreen::mainScreen()->frame()) - p.y);
}

std::string xy(NSPoint p) { return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)); }

class ShelfDropDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    ShelfDropDisplayTest() : RealDisplayDesktopTest("shelf-drop-display") {}
};

TEST_F(ShelfDropDisplayTest, AShelfPhotoDraggedIntoAnEmptyFrameAndControlZ)
{
    const std::string folder = book_test::scratchFolder() + "/shelf-drop";
    std::filesystem::create_directories(folder);
    auto store = makeRef<fixtures::FakeLibraryStore>(folder);
    auto *photo = new KRPhotoInfo(store.get(), nullptr);
    store->beginWriteTransaction();
    photo->setKey(1, false);
    SqPhotoInfoSetPrimaryKey(photo->record(), 1);
    photo->setImage(kKRImageCurrent, new KRFileImage(), false, false);
    photo->setImageSize(kKRImageCurrent, 1200, 900, false);
    photo->setImageSize(kKRImageThumbnail, 120, 90, false);
    KRPhotoInfo::flushPendingChanges(photo, false);
    store->endTransaction();
    store->adoptPhoto(photo);

    Ref<KRBook> book = KRBook::init();
    book->setDB(store.get());
    book->setBookSize(NSMakeSize(400, 300));
    auto frame = makeRef<KRImageElement>();
    frame->setSizeAndLocation(NSMakeRect(50, 50, 200, 150));
    book->addPage(KRPage::initWithBook(book.get(), {frame}));
    auto owner = makeRef<BookAlbum>();
    owner->setBook(book.get());
    book->setAlbum(owner.get());
    owner->addWithArray({1});
    book->setThumbViewShowing(false);

    auto window = makeRef<NSWindow>(NSMakeRect(100, 150, 600, 420), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setTitle("Shelf drop"_ns);
    auto bookView = makeRef<KRBookView>(NSMakeRect(0, 100, 600, 320));
    window->contentView()->addSubview(bookView);
    auto editor = makeRef<KRBookController>();
    editor->setInstalledBookView(bookView.get());
    bookView->setController(editor.get());
    editor->setBook(book.get());
    editor->setCurrentPage(book->pageAtIndex(0), true, false);
    auto pageView = makeRef<KRPageView>(NSMakeRect(100, 10, 400, 300));
    pageView->setLocalDrawingScale(1);
    bookView->addSubview(pageView);
    pageView->setController(editor.get());
    pageView->setPage(book->pageAtIndex(0));
    auto shelf = makeRef<KRUnplacedPhotoView>(NSMakeRect(0, 0, 600, 100));
    window->contentView()->addSubview(shelf);
    shelf->setBookController(editor.get());
    editor->setUnplacedPhotosView(shelf.get());
    shelf->setBookAlbum(owner.get());
    // Ctrl+Z: the program's Undo entry (Ctrl is the command key here).
    auto mainMenu = makeRef<NSMenu>("Main"_ns);
    auto edit = makeRef<NSMenuItem>("Edit"_ns, SEL(), ""_ns);
    auto editMenu = makeRef<NSMenu>("Edit"_ns);
    editMenu->addItem(makeRef<NSMenuItem>("Undo"_ns, SEL("undo:"), "z"_ns));
    edit->setSubmenu(editMenu);
    mainMenu->addItem(edit);
    NSApp->setMainMenu(mainMenu);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    fixtures::runEventsFor(0.5);  // the window is mapped
    ASSERT_EQ(shelf->count(), 1);

    const NSRect thumb = shelf->convertRectToView(shelf->_thumbAtIndex(0)->frame, nullptr);
    const NSPoint from = xPointOf(window.get(), NSMakePoint(NSMidX(thumb), NSMidY(thumb)));
    // The frame's middle: page point (150, 125) in the page view at (100, 110) of the window.
    const NSPoint to = xPointOf(window.get(), NSMakePoint(250, 235));
    auto framePhoto = [&] {
        KRPageElement *e = book->pageAtIndex(0)->elements().front().get();
        return e && e->holeElement() ? KRPhotoInfoFromObject(e->holeElement()->photoInfo()) : nullptr;
    };
    {
        fixtures::ShellCommands x("xdotool mousemove " + xy(from) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                                  xy(NSMakePoint(from.x + 20, from.y - 20)) + " sleep 0.2 mousemove " + xy(to) +
                                  " sleep 0.3 mousemove " + xy(NSMakePoint(to.x + 2, to.y)) + " sleep 0.3 mouseup 1");
        EXPECT_TRUE(fixtures::runEventsUntil([&] { return framePhoto() == photo; }, 15))
            << "the photo goes into the empty frame";
        EXPECT_EQ(x.finish(), 0);
    }
    ASSERT_NE(window->undoManager(), nullptr);
    EXPECT_TRUE(window->undoManager()->canUndo());
    {
        fixtures::ShellCommands x("sleep 0.2; xdotool key ctrl+z");
        EXPECT_TRUE(fixtures::runEventsUntil([&] { return framePhoto() == nullptr; }, 10)) << "Ctrl+Z empties it again";
        EXPECT_EQ(x.finish(), 0);
    }
    // What the X server shows of the window is the window's own picture, each
    // channel within 2.
    window->display();
    fixtures::runEventsFor(0.3);
    CGImageRef own = KRWindowServer::shared()->copyWindowImage(window.get());
    ASSERT_NE(own, nullptr);
    const size_t w = CGImageGetWidth(own), h = CGImageGetHeight(own);
    const std::vector<uint8_t> argb = KRImageARGBPixels(own);
    CGImageRelease(own);
    const std::string rgb = fixtures::shellOutput(
        "timeout 10 import -window \"$(xdotool search --name 'Shelf drop' | head -1)\" -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), w * h * 3) << "the X window is the window's " << w << " x " << h;
    size_t unlike = 0;
    for (size_t i = 0; i < w * h; ++i) {
        const uint32_t word = uint32_t(argb[i * 4]) | uint32_t(argb[i * 4 + 1]) << 8 | uint32_t(argb[i * 4 + 2]) << 16 |
                              uint32_t(argb[i * 4 + 3]) << 24;
        const int own3[3] = {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF)};
        for (int c = 0; c < 3; ++c)
            if (std::abs(own3[c] - int(uint8_t(rgb[i * 3 + size_t(c)]))) > 2) {
                ++unlike;
                break;
            }
    }
    EXPECT_EQ(unlike, 0u) << "pixels the X server shows otherwise";
    NSApp->setMainMenu(nullptr);
    window->orderOut(nullptr);
    shelf->setBookController(nullptr);
    pageView->setController(nullptr);
    bookView->setController(nullptr);
    owner->prepareForRelease();
}

}  // namespace
