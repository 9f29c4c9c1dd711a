// The sheets of subscribing on a real display (SDL2 under xvfb-run), typed
// into through the X server by xdotool: the address of a new subscription,
// and the name and password a protected subscription asks for.
#include "Publish/Albums/PublishAlbumSettings.h"
#include "tests/fixtures/RealDisplayDesktop.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "SqDB/SqDB.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool runUntil(const std::function<bool()> &done, double seconds) { return fixtures::runEventsUntil(done, seconds); }

// A view's centre as X screen coordinates ("x y", y down from the top).
std::string centre(NSView *view) {
    const NSPoint local = NSMakePoint(NSMidX(view->bounds()), NSMidY(view->bounds()));
    const NSPoint p = view->window()->convertBaseToScreen(view->convertPointToView(local, nullptr));
    const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    return std::to_string(int(p.x)) + " " + std::to_string(int(top - p.y));
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class SheetEnds : public NSObject, public KRModalDelegate {
    KR_DECLARE_CLASS(SheetEnds, NSObject)
public:
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *) override { codes.push_back(returnCode); }
    std::vector<NSInteger> codes;
};
KR_DEFINE_CLASS(SheetEnds, NSObject)

class SubscribeSheetsDisplayTest : public fixtures::RealDisplayDesktopTest {
protected:
    SubscribeSheetsDisplayTest() : RealDisplayDesktopTest("subscribe-display") {}
    void SetUp() override {
        RealDisplayDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("AskBeforeSubscribing"_ns);
        PublishAlbumSettings::setLastSubscribeURL(nullptr);
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 640, 420), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        window->display();
        runUntil([] { return false; }, 0.3);
    }
    void TearDown() override {
        if (window) window->close();
        window = nullptr;
        RealDisplayDesktopTest::TearDown();
    }
    Ref<NSWindow> window;
    Ref<SheetEnds> ends = makeRef<SheetEnds>();
};

TEST_F(SubscribeSheetsDisplayTest, AnAddressTypedIntoTheSubscribeSheetIsSubscribedTo) {
    auto settings = makeRef<PublishAlbumSettings>();
    settings->beginSubscribeSettingsInWindow(window.get(), ends.get(), SEL("_ended:returnCode:contextInfo:"), id());
    ASSERT_TRUE(settings->mSubscribePanel);
    ASSERT_TRUE(runUntil([&] { return settings->mSubscribePanel->isVisible(); }, 5));
    settings->mSubscribePanel->display();
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(settings->mSubscribeOKButton->isEnabled()) << "no address yet";
    const std::string address = "http://photos.example.org/feeds/quay.xml";
    fixtures::ShellCommands typing("sleep 0.3; xdotool mousemove " + centre(settings->mSubscribeURL) +
                                   " click 1 sleep 0.2 type --delay 20 '" + address + "'");
    auto typed = [&] {
        NSTextView *editor = settings->mSubscribeURL->currentEditor();
        return text(editor ? editor->string() : settings->mSubscribeURL->stringValue());
    };
    EXPECT_TRUE(runUntil([&] { return typed() == address; }, 15));
    EXPECT_EQ(typing.finish(), 0);
    EXPECT_TRUE(settings->mSubscribeOKButton->isEnabled()) << "the typed address offers Subscribe";
    fixtures::ShellCommands x("sleep 0.2; xdotool mousemove " + centre(settings->mSubscribeOKButton) + " click 1");
    EXPECT_TRUE(runUntil([&] { return !ends->codes.empty(); }, 15));
    EXPECT_EQ(x.finish(), 0);
    EXPECT_EQ(ends->codes, (std::vector<NSInteger>{1})) << "Subscribe";
    EXPECT_EQ(text(settings->subscribeURL()), "http://photos.example.org/feeds/quay.xml");
    settings->orderOut();  // as the album's end does
    EXPECT_TRUE(runUntil([&] { return !settings->mSubscribePanel->isVisible(); }, 5)) << "the sheet goes";
}

TEST_F(SubscribeSheetsDisplayTest, ANameAndPasswordTypedIntoThePromptAreHandedOn) {
    auto album = makeRef<SubscribedAlbum>();
    album->setName("Harbour"_ns);
    SqSubscribedAlbumSetUrlValid(album->sqSubscribedAlbum(), true);
    auto settings = makeRef<PublishAlbumSettings>();
    settings->beginPasswordPromptForAlbum(*album, window.get(), ends.get(), SEL("_ended:returnCode:contextInfo:"),
                                          id());
    ASSERT_TRUE(settings->mPasswordPanel);
    ASSERT_TRUE(runUntil([&] { return settings->mPasswordPanel->isVisible(); }, 5));
    settings->mPasswordPanel->display();
    runUntil([] { return false; }, 0.3);
    fixtures::ShellCommands x("sleep 0.3; xdotool mousemove " + centre(settings->mPasswordUsernameText) +
                              " click 1 sleep 0.2 type --delay 20 ann; sleep 0.2; xdotool mousemove " +
                              centre(settings->mPasswordPasswordText) +
                              " click 1 sleep 0.2 type --delay 20 'pw-9Zq'; sleep 0.2; xdotool mousemove " +
                              centre(settings->mPasswordRememberButton) + " click 1 sleep 0.3 key Return");
    EXPECT_TRUE(runUntil([&] { return !ends->codes.empty(); }, 15));
    EXPECT_EQ(x.finish(), 0);
    EXPECT_EQ(ends->codes, (std::vector<NSInteger>{1})) << "OK";
    EXPECT_EQ(text(settings->passwordUsername()), "ann");
    EXPECT_EQ(text(settings->passwordPassword()), "pw-9Zq");
    EXPECT_TRUE(settings->passwordRememberInKeychain()) << "the box was ticked";
    album->prepareForRelease();
}

}  // namespace
