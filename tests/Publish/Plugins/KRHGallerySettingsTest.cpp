// The gallery plug-in's settings sheet of an album to publish, on a virtual
// screen: on a window it shows the album's name and the account of the
// preferences (never the keychain's password), and its buttons end it
// through the delegate's selector with 1 or 0; embedded it shows nothing of
// its own and the host ends it; without an account it says so and publishes
// nothing. The feed plug-in publishes nothing: its sheet ends at once with 0.
#include "Publish/Plugins/KRHFeedService.h"
#include "Publish/Plugins/KRHGalleryService.h"

#include "Publish/KRHKeychain.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Security/Keychain.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const SEL kDidEnd("_publishServiceSettingsDidEnd:returnCode:contextInfo:");
constexpr const char *kNoAccount =
    "No web gallery account is set up. Set one up in the publishing preferences, then publish the album again.";

std::string str(const id &s) {
    auto t = kr_cast<NSString>(s);
    return t ? t->UTF8String() : "<nil>";
}

// The delegate's ends, as the plug-in sends them.
class EndCatcher : public NSObject, public KRModalDelegate {
public:
    struct End {
        SEL selector;
        NSObject *sheet;
        NSInteger code;
        void *context;
    };
    void modalDidEnd(SEL selector, NSObject *sheet, NSInteger code, void *context) override {
        ends.push_back({selector, sheet, code, context});
    }
    std::vector<End> ends;
};

bool contains(const std::vector<std::string> &texts, const std::string &text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool anyContains(const std::vector<std::string> &texts, const std::string &part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string &t) { return t.find(part) != std::string::npos; });
}

class KRHGallerySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("gallery-settings", NSMakeSize(1024, 768)));
        mScreen = mSession.screen;
        KRHGalleryUtilities::setKeychain(&mKeychain);
        defaults()->setObject("http://gallery.example.test/"_ns, "PublishGalleryAddress"_ns);
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 700, 500), NSTitledWindowMask, NSBackingStoreBuffered, false);
        mWindow->setReleasedWhenClosed(false);
        mWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        mWindow = nullptr;
        KRHGalleryUtilities::setKeychain(nullptr);
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
    // The account "u" of the preferences, its password in the keychain.
    void setUpAccount() {
        defaults()->setObject("u"_ns, "PublishGalleryAccount"_ns);
        mKeychain.saveKeychainInformationsForURL(NSURL::URLWithString("http://u@gallery.example.test/"_ns),
                                                 "secret"_ns);
    }
    // What the album hands over: its name, the service and the photos' order.
    static Ref<NSDictionary> albumSettings(const char *name) {
        return NSDictionary::dictionaryWithObjectsAndKeys(NSString::stringWithUTF8String(name),
                                                          "KRHPublishSetNameKey"_ns, "KRHPublishServiceCumulo"_ns,
                                                          "KRHPublicationServiceKey"_ns, "p1,p2"_ns,
                                                          "KRHPublishSetUserOrderKey"_ns);
    }
    KRHGallerySettings *begin(bool embedded, const char *name = "Harbour") {
        mPlugin->beginSettingsInWindow(id(mWindow.get()), albumSettings(name), mCatcher, kDidEnd, &mContext, embedded,
                                       false);
        KRVirtualScreen::drain();
        return kr_cast<KRHGallerySettings>(mPlugin->settingsController().get());
    }
    void typeInto(NSView *field, const std::string &text) {
        mScreen->clickView(field);
        mScreen->key("a", 0, NSCommandKeyMask);
        if (text.empty()) mScreen->key("\x7f");
        else mScreen->type(text);
        KRVirtualScreen::drain();
    }
    void click(NSView *view) {
        mScreen->clickView(view);
        KRVirtualScreen::drain();
    }

    fixtures::VirtualScreenSession mSession;
    KRVirtualScreen *mScreen = nullptr;
    MemoryPasswordItemKeychain mPasswords;
    KRHKeychain mKeychain{mPasswords};
    Ref<NSWindow> mWindow;
    Ref<KRHGalleryService> mPlugin = makeRef<KRHGalleryService>();
    Ref<EndCatcher> mCatcher = makeRef<EndCatcher>();
    int mContext = 0;
};

TEST_F(KRHGallerySettingsTest, OnAWindowTheSheetShowsNameAndAccountAndOKPublishesTheTypedName) {
    setUpAccount();
    EXPECT_EQ(mPlugin->settingsController(), nullptr) << "no sheet yet";
    KRHGallerySettings *settings = begin(false);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(mWindow->attachedSheet(), settings->settingsPanel());
    const std::vector<std::string> texts = fixtures::textsOf(settings->settingsPanel());
    EXPECT_TRUE(contains(texts, "Harbour"));
    EXPECT_TRUE(contains(texts, "u"));
    EXPECT_FALSE(anyContains(texts, "secret")) << "the password is never shown";
    NSButton *ok = fixtures::buttonOf(settings->settingsPanel(), "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isEnabled());

    // An emptied name holds OK back; a typed one goes with the album.
    typeInto(settings->mNameText, "");
    EXPECT_FALSE(ok->isEnabled());
    typeInto(settings->mNameText, "Harbour at night");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(mCatcher->ends.empty());
    click(ok);
    EXPECT_EQ(mWindow->attachedSheet(), nullptr);
    ASSERT_EQ(mCatcher->ends.size(), 1u);
    const EndCatcher::End &end = mCatcher->ends[0];
    EXPECT_EQ(end.selector, kDidEnd);
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.context, &mContext);
    EXPECT_EQ(end.sheet, settings->settingsPanel());
    Ref<NSDictionary> ended = mPlugin->settings();
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(str(ended->objectForKey("KRHPublishSetNameKey"_ns)), "Harbour at night");
    EXPECT_EQ(str(ended->objectForKey("KRHPublishSetUserOrderKey"_ns)), "p1,p2") << "the album's own keys stay";
    EXPECT_EQ(str(ended->objectForKey("KRHPublicationServiceKey"_ns)), "KRHPublishServiceCumulo");
    EXPECT_EQ(ended->count(), 3u) << "no key of its own";
    settings->endSettings(1);
    EXPECT_EQ(mCatcher->ends.size(), 1u) << "one end only";
}

TEST_F(KRHGallerySettingsTest, CancelAndEscapeEndWithZeroAndPublishNothing) {
    setUpAccount();
    const struct {
        const char *how;
        NSInteger code;
    } cases[] = {{"Cancel", 0}, {"Escape", 0}, {"Return", 1}};
    for (const auto &c : cases) {
        mCatcher->ends.clear();
        KRHGallerySettings *settings = begin(false);
        ASSERT_EQ(mWindow->attachedSheet(), settings->settingsPanel()) << c.how;
        if (std::string(c.how) == "Cancel") click(fixtures::buttonOf(settings->settingsPanel(), "Cancel"));
        else mScreen->key(std::string(c.how) == "Escape" ? "\x1b" : "\r");
        KRVirtualScreen::drain();
        EXPECT_EQ(mWindow->attachedSheet(), nullptr) << c.how;
        ASSERT_EQ(mCatcher->ends.size(), 1u) << c.how;
        EXPECT_EQ(mCatcher->ends[0].code, c.code) << c.how;
        EXPECT_EQ(str(mPlugin->settings()->objectForKey("KRHPublishSetNameKey"_ns)), "Harbour") << c.how;
    }
}

TEST_F(KRHGallerySettingsTest, WithoutAnAccountThePanelSaysSoAndNothingIsPublished) {
    // The keychain's password alone is no account.
    mKeychain.saveKeychainInformationsForURL(NSURL::URLWithString("http://u@gallery.example.test/"_ns), "secret"_ns);
    KRHGallerySettings *settings = begin(false);
    ASSERT_EQ(mWindow->attachedSheet(), settings->settingsPanel());
    EXPECT_TRUE(contains(fixtures::textsOf(settings->settingsPanel()), kNoAccount));
    NSButton *ok = fixtures::buttonOf(settings->settingsPanel(), "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    mScreen->key("\r");
    KRVirtualScreen::drain();
    settings->endSettings(1);  // as a forced OK would
    EXPECT_EQ(mWindow->attachedSheet(), nullptr);
    ASSERT_EQ(mCatcher->ends.size(), 1u);
    EXPECT_EQ(mCatcher->ends[0].code, 0);

    // Embedded: the host's OK publishes nothing either.
    mCatcher->ends.clear();
    settings = begin(true);
    EXPECT_TRUE(contains(fixtures::textsOf(settings->settingsPanel()), kNoAccount));
    settings->endSettings(1);
    ASSERT_EQ(mCatcher->ends.size(), 1u);
    EXPECT_EQ(mCatcher->ends[0].code, 0);
}

TEST_F(KRHGallerySettingsTest, EmbeddedThePanelOnlyWaitsForTheHostsNameAndEnd) {
    setUpAccount();
    KRHGallerySettings *settings = begin(true, "untitled album");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(mWindow->attachedSheet(), nullptr) << "nothing of its own on the window";
    EXPECT_FALSE(settings->settingsPanel()->isVisible());
    const std::vector<std::string> texts = fixtures::textsOf(settings->settingsPanel());
    EXPECT_EQ(texts, (std::vector<std::string>{"Account:", "u"})) << "the host shows the name";
    EXPECT_EQ(fixtures::buttonOf(settings->settingsPanel(), "OK"), nullptr) << "the host's buttons end it";

    settings->setSetting("Quay"_ns, "KRHPublishSetNameKey"_ns);
    EXPECT_EQ(str(mPlugin->settings()->objectForKey("KRHPublishSetNameKey"_ns)), "Quay");
    settings->endSettings(1);
    ASSERT_EQ(mCatcher->ends.size(), 1u);
    EXPECT_EQ(mCatcher->ends[0].code, 1);
    EXPECT_EQ(mCatcher->ends[0].context, &mContext);
    settings->setSetting("Later"_ns, "KRHPublishSetNameKey"_ns);
    EXPECT_EQ(str(mPlugin->settings()->objectForKey("KRHPublishSetNameKey"_ns)), "Quay") << "ended settings stay";

    // A new sheet cancels one still open.
    mCatcher->ends.clear();
    begin(true);
    begin(false);
    ASSERT_EQ(mCatcher->ends.size(), 1u);
    EXPECT_EQ(mCatcher->ends[0].code, 0);
    click(fixtures::buttonOf(mWindow->attachedSheet(), "Cancel"));
    EXPECT_EQ(mCatcher->ends.size(), 2u);
}

// A library without a window (a tool's): the panel comes up on its own.
TEST_F(KRHGallerySettingsTest, WithoutAWindowThePanelShowsOnItsOwn) {
    setUpAccount();
    mWindow->orderOut(nullptr);
    mWindow = nullptr;
    KRVirtualScreen::drain();
    ASSERT_EQ(NSApplication::sharedApplication()->mainWindow(), nullptr);
    mPlugin->beginSettingsInWindow(nullptr, albumSettings("Harbour"), mCatcher, kDidEnd, &mContext, false, false);
    KRVirtualScreen::drain();
    auto *settings = kr_cast<KRHGallerySettings>(mPlugin->settingsController().get());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->settingsPanel()->isVisible());
    EXPECT_TRUE(mCatcher->ends.empty());
    click(fixtures::buttonOf(settings->settingsPanel(), "OK"));
    EXPECT_FALSE(settings->settingsPanel()->isVisible());
    ASSERT_EQ(mCatcher->ends.size(), 1u);
    EXPECT_EQ(mCatcher->ends[0].code, 1);
    EXPECT_EQ(str(mPlugin->settings()->objectForKey("KRHPublishSetNameKey"_ns)), "Harbour");
}

TEST_F(KRHGallerySettingsTest, TheFeedPluginPublishesNothingAndEndsAtOnce) {
    auto feed = makeRef<KRHFeedService>();
    for (bool embedded : {false, true}) {
        mCatcher->ends.clear();
        feed->beginSettingsInWindow(id(mWindow.get()), albumSettings("Feed"), mCatcher, kDidEnd, &mContext, embedded,
                                    false);
        EXPECT_EQ(mWindow->attachedSheet(), nullptr);
        ASSERT_EQ(mCatcher->ends.size(), 1u);
        EXPECT_EQ(mCatcher->ends[0].code, 0);
        EXPECT_EQ(mCatcher->ends[0].context, &mContext);
        EXPECT_EQ(feed->settingsController(), nullptr);
    }
}

}  // namespace
