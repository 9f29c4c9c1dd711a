// The photo browser's review mode names a face through the program's
// people views, on the virtual screen: the installed host opens the
// completion menu over the tile's rectangle with the placeholder; the name
// typed and Return reach the browser's rename queue and reject the face.
#include "AppTestSupport.h"

#include "Browser/PeopleViewHost.h"
#include "Browser/grid/PhotoViewer.h"
#include "People/completion/KRCompletionMenu.h"
#include "app/AppServices.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSValue.h"

namespace {

class ReviewFaceNamingInstallTest : public app_test::AppTest {
protected:
    void SetUp() override { setUpApp(true); }
};

std::string queued(PhotoViewer *grid, uint32_t photoKey)
{
    auto *name = kr_cast<NSString>(grid->personResetRenameQueue()->objectForKey(NSNumber::numberWithUnsignedInt(photoKey)).get());
    return name ? name->UTF8String() : "none";
}

TEST_F(ReviewFaceNamingInstallTest, TheProgramsPeopleViewsNameAFaceOfTheReview)
{
    KRInstallAppServices();
    PeopleViewHost *host = PeopleViewHost::shared();
    ASSERT_NE(host, nullptr);
    Ref<NSWindow> window = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    Ref<PhotoViewer> grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 600, 400));
    window->setContentView(grid);
    window->makeKeyAndOrderFront(nullptr);
    grid->setPersonResetRenameQueue(NSMutableDictionary::dictionary());

    KRVirtualScreen *screen = KRVirtualScreen::current();
    std::string startText = "(not open)";
    Ref<NSTimer> keys = NSTimer::timerWithTimeInterval(0.05, true, [&](NSTimer *timer) {
        NSWindow *key = NSApp->keyWindow();
        auto *content = key ? dynamic_cast<KRCompletionMenuContentView *>(key->contentView()) : nullptr;
        if (!content || !content->menu()) return;
        timer->invalidate();
        startText = content->menu()->stringValue()->UTF8String();
        screen->type("Bea");
        screen->key("\r", KRKeyCodeReturn);
    });
    Ref<NSTimer> deadline = NSTimer::timerWithTimeInterval(5, false, [](NSTimer *) {
        NSWindow *key = NSApp->keyWindow();
        if (auto *content = key ? dynamic_cast<KRCompletionMenuContentView *>(key->contentView()) : nullptr)
            content->menu()->cancel();
    });
    NSRunLoop::mainRunLoop()->addTimer(keys.get(), NSRunLoopCommonModes);
    NSRunLoop::mainRunLoop()->addTimer(deadline.get(), NSRunLoopCommonModes);
    host->nameReviewFace(grid.get(), 7, NSMakeRect(100, 100, 200, 19), nullptr);
    keys->invalidate();
    deadline->invalidate();
    EXPECT_EQ(startText, "click to name");
    EXPECT_EQ(queued(grid.get(), 7), "Bea");
    EXPECT_TRUE(grid->isPersonRejectedForPhotoKey(7));
    window->close();
}

}  // namespace
