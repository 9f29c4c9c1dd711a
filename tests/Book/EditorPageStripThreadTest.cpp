// Page pictures finished on other threads reach the page strip's cells while
// the main thread rebuilds the strip and then lets it go: four threads keep
// handing fresh pictures to the cells of every rebuild (also to cells already
// gone), the main thread resets the cells five times and drops the strip,
// and nothing is delivered to a gone cell, nothing waits for the main thread
// and every wait ends within its deadline.
#include "BookProjectSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbCell.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using PictureCallback = std::function<void(NSImage *)>;

// Callbacks handed out by the main thread, called by the workers in turn.
class Deliveries {
public:
    void add(PictureCallback callback) {
        std::lock_guard<std::mutex> hold(mLock);
        mCallbacks.push_back(std::move(callback));
    }
    // The callback for the worker's n-th delivery; none before the first is added.
    PictureCallback pick(size_t n) {
        std::lock_guard<std::mutex> hold(mLock);
        if (mCallbacks.empty()) return nullptr;
        return mCallbacks[n % mCallbacks.size()];
    }

private:
    std::mutex mLock;
    std::vector<PictureCallback> mCallbacks;
};

class PageStripThreadTest : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookstripthreads", NSMakeSize(1024, 768)));
        openLibrary("editor-strip-threads");
        for (int i = 0; i < 12; ++i) {
            book->addPage(KRPage::initWithBook(book.get(), {}));
            book->pageAtIndex(i)->setPageSize(NSMakeSize(400, 300));
        }
        mWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 900, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 100, 900, 300));
        mWindow->contentView()->addSubview(mView);
        editor = makeRef<KRBookController>();
        editor->setInstalledBookView(mView.get());
        editor->setBook(book.get());
        editor->setCurrentPage(book->pageAtIndex(2), true, false);
    }
    void TearDown() override {
        editor = nullptr;
        mView = nullptr;
        mWindow = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // Runs the main loop (posted redisplays included) for the time given.
    static void pump(NSTimeInterval seconds) {
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(seconds).get());
    }

    fixtures::VirtualScreenSession mSession;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> editor;
};

// A picture finished on another thread marks its cell for display once the
// main loop runs, and the thread that finished it never waits for that.
TEST_F(PageStripThreadTest, APictureFromAnotherThreadRedisplaysItsCell)
{
    auto strip = makeRef<KRPageThumbView>(NSMakeRect(0, 0, 900, 100));
    strip->setController(editor.get());
    mWindow->contentView()->addSubview(strip);
    strip->resetCells();
    KRPageThumbCell *cell = strip->cellAtIndex(4);
    // Drawn once, with the redisplays its own picture requests posted run,
    // and drawn again from the cached pictures: nothing is left to draw.
    mWindow->displayIfNeeded();
    pump(0.05);
    mWindow->displayIfNeeded();
    ASSERT_FALSE(cell->needsDisplay());

    std::atomic<bool> delivered{false};
    PictureCallback callback = cell->pictureCallback();
    std::thread worker([&] {
        callback(nullptr);
        delivered = true;
    });
    // The main thread does not run its loop until the worker is done: a
    // delivery that waited for it would never finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!delivered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool deliveredWithoutTheMainLoop = delivered;
    const bool displayedEarly = cell->needsDisplay();
    // A delivery that waits is let go by the main loop, so that the worker ends.
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return delivered.load(); }, 10));
    worker.join();
    ASSERT_TRUE(deliveredWithoutTheMainLoop);
    EXPECT_FALSE(displayedEarly);
    pump(0.05);
    EXPECT_TRUE(cell->needsDisplay());
    strip->removeFromSuperview();
}

TEST_F(PageStripThreadTest, PicturesFromFourThreadsWhileTheStripResetsAndGoes)
{
    auto strip = makeRef<KRPageThumbView>(NSMakeRect(0, 0, 900, 100));
    strip->setController(editor.get());
    mWindow->contentView()->addSubview(strip);
    KRWeak<KRPageThumbView> weakStrip(strip.get());

    Deliveries deliveries;
    std::vector<KRWeak<KRPageThumbCell>> everyCell;
    auto publish = [&] {
        for (const PageThumb &t : strip->cells()) {
            deliveries.add(t.cell->pictureCallback());
            everyCell.emplace_back(t.cell.get());
        }
    };
    strip->resetCells();
    publish();

    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::atomic<long> delivered{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (size_t n = static_cast<size_t>(w); !stop; n += 4) {
                if (PictureCallback callback = deliveries.pick(n)) {
                    callback(nullptr);
                    ++delivered;
                }
                std::this_thread::yield();
            }
            ++finished;
        });

    for (int round = 0; round < 5; ++round) {
        pump(0.02);
        strip->resetCells();
        publish();
    }
    pump(0.02);
    strip->removeFromSuperview();
    strip = nullptr;
    EXPECT_EQ(weakStrip.get(), nullptr);
    // The workers go on delivering to the cells of every rebuild, all gone now.
    const long before = delivered;
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return delivered > before + 100; }, 10));
    stop = true;
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return finished == 4; }, 10));
    for (std::thread &worker : workers) worker.join();
    // What they posted runs now and finds no cell.
    pump(0.1);
    for (const KRWeak<KRPageThumbCell> &cell : everyCell) EXPECT_EQ(cell.get(), nullptr);
    EXPECT_EQ(everyCell.size(), 12u * 6);
    EXPECT_GT(delivered.load(), 100);
}

}  // namespace
