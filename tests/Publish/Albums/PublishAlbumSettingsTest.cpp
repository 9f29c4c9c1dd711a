// The settings sheets of subscribing on the virtual screen: the password and
// retry prompts of a subscription (titles, typed values, the remember check
// box), the address sheet (the last address, its button following the
// field), and the confirmation (not asking again only when confirmed).
#include "Publish/Albums/PublishAlbumSettings.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "SqDB/SqDB.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The modal delegate of the sheets: the codes and contexts it heard.
class SheetEnds : public NSObject, public KRModalDelegate {
    KR_DECLARE_CLASS(SheetEnds, NSObject)
public:
    void modalDidEnd(SEL, NSObject *sheet, NSInteger returnCode, void *contextInfo) override {
        codes.push_back(returnCode);
        contexts.push_back(contextInfo);
        sheets.push_back(sheet);
    }
    std::vector<NSInteger> codes;
    std::vector<void *> contexts;
    std::vector<NSObject *> sheets;
};
KR_DEFINE_CLASS(SheetEnds, NSObject)

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

class PublishAlbumSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 800, 600), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->makeKeyAndOrderFront(nullptr);
        album = makeRef<SubscribedAlbum>();
        album->setName("Harbour"_ns);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("AskBeforeSubscribing"_ns);
        PublishAlbumSettings::setLastSubscribeURL(nullptr);
    }
    void TearDown() override {
        album->prepareForRelease();
        window->close();
        window = nullptr;
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("AskBeforeSubscribing"_ns);
    }
    void setValid(bool valid) { SqSubscribedAlbumSetUrlValid(album->sqSubscribedAlbum(), valid); }

    Ref<NSWindow> window;
    Ref<SubscribedAlbum> album;
    Ref<SheetEnds> ends = makeRef<SheetEnds>();
};

// A subscription that worked is named in the title; one that never did keeps
// the layout's own title. OK hands the typed values and the check box on.
TEST_F(PublishAlbumSettingsTest, ThePasswordPromptNamesAWorkingSubscriptionAndReturnsWhatWasTyped) {
    auto settings = makeRef<PublishAlbumSettings>();
    setValid(false);
    settings->beginPasswordPromptForAlbum(*album, window.get(), ends.get(), SEL("_ended:returnCode:contextInfo:"),
                                          id());
    ASSERT_TRUE(settings->mPasswordPanel);
    EXPECT_EQ(window->attachedSheet(), settings->mPasswordPanel);
    EXPECT_EQ(text(settings->mPasswordTitle->stringValue()),
              "This photo feed is protected. Enter your name and password.");
    EXPECT_FALSE(settings->showedRetry());
    settings->mPasswordUsernameText->setStringValue("ann"_ns);
    settings->mPasswordPasswordText->setStringValue("pw-9"_ns);
    EXPECT_FALSE(settings->passwordRememberInKeychain()) << "the box starts off";
    settings->mPasswordRememberButton->performClick(nullptr);
    settings->mPasswordOKButton->performClick(nullptr);
    ASSERT_EQ(ends->codes, std::vector<NSInteger>{1});
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_EQ(text(settings->passwordUsername()), "ann");
    EXPECT_EQ(text(settings->passwordPassword()), "pw-9");
    EXPECT_TRUE(settings->passwordRememberInKeychain());

    auto again = makeRef<PublishAlbumSettings>();
    setValid(true);
    again->beginPasswordPromptForAlbum(*album, window.get(), ends.get(), SEL("_ended:returnCode:contextInfo:"), id());
    EXPECT_EQ(text(again->mPasswordTitle->stringValue()),
              "The subscription \"Harbour\" is protected. Enter your name and password.");
    again->mPasswordCancelButton->performClick(nullptr);
    EXPECT_EQ(ends->codes, (std::vector<NSInteger>{1, 0}));
}

// The retry prompt says so and is recorded; the album's own prompt reaches its block.
TEST_F(PublishAlbumSettingsTest, TheRetryPromptIsRecordedAndEndsThroughTheAlbumsBlock) {
    setValid(true);
    std::shared_ptr<AlbumSubscriptionPrompt> prompt = PublishAlbumSettingsPrompt();
    auto *settings = dynamic_cast<PublishAlbumSettings *>(prompt.get());
    ASSERT_TRUE(settings);
    std::vector<NSInteger> heard;
    prompt->beginRetryPromptForAlbum(*album, window.get(), [&](NSInteger code) { heard.push_back(code); });
    EXPECT_TRUE(prompt->showedRetry());
    EXPECT_EQ(window->attachedSheet(), settings->mRetryPanel);
    EXPECT_EQ(text(settings->mRetryTitle->stringValue()),
              "The name or password for \"Harbour\" was not accepted. Try again.");
    settings->mRetryUsernameText->setStringValue("bo"_ns);
    settings->mRetryPasswordText->setStringValue("again"_ns);
    settings->mRetryOKButton->performClick(nullptr);
    EXPECT_EQ(heard, std::vector<NSInteger>{1});
    EXPECT_EQ(text(prompt->retryUsername()), "bo");
    EXPECT_EQ(text(prompt->retryPassword()), "again");
    EXPECT_FALSE(prompt->retryRememberInKeychain());
    prompt->orderOut();
    EXPECT_FALSE(settings->mRetryPanel->isVisible());
}

// Only a subscription is prompted: a plain album or a published one gets no
// sheet, and the block hears Cancel at once.
TEST_F(PublishAlbumSettingsTest, AnAlbumThatIsNoSubscriptionIsNotPromptedAndHearsCancel) {
    Ref<Album> plain = makeRef<Album>();
    Ref<PublishedAlbum> published = makeRef<PublishedAlbum>();
    for (Album *other : {plain.get(), static_cast<Album *>(published.get())}) {
        std::shared_ptr<AlbumSubscriptionPrompt> prompt = PublishAlbumSettingsPrompt();
        std::vector<NSInteger> heard;
        prompt->beginPasswordPromptForAlbum(*other, window.get(), [&](NSInteger code) { heard.push_back(code); });
        prompt->beginRetryPromptForAlbum(*other, window.get(), [&](NSInteger code) { heard.push_back(code); });
        EXPECT_EQ(heard, (std::vector<NSInteger>{0, 0})) << text(other->className());
        EXPECT_FALSE(window->attachedSheet());
        EXPECT_FALSE(prompt->showedRetry());
    }
    published->prepareForRelease();
    plain->prepareForRelease();
}

// The address sheet: Subscribe only with an address; the accepted address is
// offered, selected, the next time; a cancelled one is not kept.
TEST_F(PublishAlbumSettingsTest, TheAddressSheetOffersTheLastAcceptedAddress) {
    auto first = makeRef<PublishAlbumSettings>();
    first->beginSubscribeSettingsInWindow(window.get(), ends.get(), SEL("_ended:returnCode:contextInfo:"), id());
    EXPECT_EQ(text(first->mSubscribeURL->stringValue()), "");
    EXPECT_FALSE(first->mSubscribeOKButton->isEnabled());
    first->mSubscribeURL->setStringValue("http://photos.example.org/feed.xml"_ns);
    first->controlTextDidChange(
        NSNotification::notificationWithName(NSControlTextDidChangeNotification, id(first->mSubscribeURL)).get());
    EXPECT_TRUE(first->mSubscribeOKButton->isEnabled());
    first->mSubscribeURL->setStringValue(""_ns);
    first->controlTextDidChange(
        NSNotification::notificationWithName(NSControlTextDidChangeNotification, id(first->mSubscribeURL)).get());
    EXPECT_FALSE(first->mSubscribeOKButton->isEnabled());
    first->mSubscribeURL->setStringValue("http://photos.example.org/feed.xml"_ns);
    first->hitSubscribeOK(nullptr);
    EXPECT_EQ(ends->codes, std::vector<NSInteger>{1});
    EXPECT_EQ(text(first->subscribeURL()), "http://photos.example.org/feed.xml");

    auto second = makeRef<PublishAlbumSettings>();
    second->beginSubscribeSettingsInWindow(window.get(), ends.get(), SEL("_ended:returnCode:contextInfo:"), id());
    EXPECT_EQ(text(second->mSubscribeURL->stringValue()), "http://photos.example.org/feed.xml");
    EXPECT_TRUE(second->mSubscribeOKButton->isEnabled());
    EXPECT_EQ(second->mSubscribeURL->selectedRange().length, 34u) << "the whole address selected";
    second->mSubscribeURL->setStringValue("http://elsewhere.example/"_ns);
    second->hitSubscribeCancel(nullptr);
    EXPECT_EQ(text(PublishAlbumSettings::lastSubscribeURL()), "http://photos.example.org/feed.xml");
}

// Not asking again is stored only with a confirmation; the address is kept as given.
TEST_F(PublishAlbumSettingsTest, NotAskingAgainIsStoredOnlyWhenConfirmed) {
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults().get();
    struct Case {
        bool tick, confirm;
        bool stored;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tick ? "ticked, " : "not ticked, ") + (c.confirm ? "confirmed" : "cancelled"));
        defaults->removeObjectForKey("AskBeforeSubscribing"_ns);
        auto settings = makeRef<PublishAlbumSettings>();
        settings->beginSubscribeConfirmForURL("feed://photos.example.org/f"_ns, window.get(), ends.get(),
                                              SEL("_ended:returnCode:contextInfo:"), id());
        EXPECT_EQ(window->attachedSheet(), settings->mSubConfirmPanel);
        EXPECT_EQ(text(settings->subscribeConfirmURL()), "feed://photos.example.org/f");
        if (c.tick) settings->mSubConfirmDontAskCheckbox->performClick(nullptr);
        EXPECT_EQ(settings->subscribeConfirmDontAsk(), c.tick);
        if (c.confirm) settings->mSubConfirmSubscribeButton->performClick(nullptr);
        else settings->mSubConfirmCancelButton->performClick(nullptr);
        EXPECT_EQ(ends->codes.back(), c.confirm ? 1 : 0);
        id stored = defaults->objectForKey("AskBeforeSubscribing"_ns);
        if (c.stored) {
            ASSERT_TRUE(stored);
            EXPECT_FALSE(defaults->boolForKey("AskBeforeSubscribing"_ns));
        } else {
            EXPECT_FALSE(stored);
        }
    }
}

}  // namespace
