// The album's side of web publishing, with a publisher plug-in and services
// of the test's own: the settings sheet for a selection, its answer handed
// to the services for a new published album, the error alerts and their second buttons, and the
// removal of a photo feed.
#include "tests/Publish/Albums/AlbumPublishingFixture.h"

#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Services that keep each new published album they are asked for.
class RecordingServices : public FakeServicesOn<AlbumPublishServices> {
public:
    void publishNewAlbum(Album &source, const Ref<NSDictionary> &settings) override {
        handed.emplace_back(&source, settings);
    }
    std::vector<std::pair<Album *, Ref<NSDictionary>>> handed;
};

using AlbumPublishingTest = AlbumPublishingFixture<RecordingServices>;

// The titles of a window's shown buttons, sorted.
std::vector<std::string> buttonTitles(NSWindow *window) {
    std::vector<std::string> titles;
    std::function<void(NSView *)> walk = [&](NSView *v) {
        if (auto *b = kr_cast<NSButton>(v); b && !v->isHiddenOrHasHiddenAncestor() && b->title())
            titles.push_back(b->title()->UTF8String());
        for (auto &sub : v->subviewList()) walk(sub.get());
    };
    if (window) walk(window->frameView());
    std::sort(titles.begin(), titles.end());
    return titles;
}

}  // namespace


TEST_F(AlbumPublishingTest, ASelectionOpensTheServicesSheetWithTheAlbumsSettings) {
    EXPECT_EQ(album->publishSelection(nullptr, "vnd.test.None"_ns, nullptr, nullptr, false), nullptr) << "no plug-in";
    EXPECT_EQ(album->publishPluginForServiceKey("vnd.test.Gallery"_ns), &service);

    // The album's visible photos under its name.
    EXPECT_EQ(album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, true), &service);
    ASSERT_EQ(service.sheets, 1);
    EXPECT_EQ(service.sheetWindow, host.window.get()) << "on the library's window";
    EXPECT_EQ(service.modalDelegate, album.get());
    EXPECT_TRUE(service.login);
    EXPECT_EQ(text(service.sheetSettings, "KRHPublicationServiceKey"), "vnd.test.Gallery");
    EXPECT_EQ(text(service.sheetSettings, "KRHPublishSetNameKey"), "Holidays");
    EXPECT_EQ(text(service.sheetSettings, "KRHPublishSetCommentsKey"), "By the sea");
    db->beginTransaction();
    std::vector<Key> visible = album->visiblePhotoKeys();
    db->endTransaction();
    ASSERT_EQ(visible.size(), 4u);
    std::string order;
    for (Key k : visible) order += (order.empty() ? "" : ",") + std::string(db->photoForKey(k)->uid()->UTF8String());
    EXPECT_EQ(text(service.sheetSettings, "KRHPublishSetUserOrderKey"), order);

    // Given photos under a given title.
    KRPhotoList *two = KRPhotoListNew();
    KRPhotoListAddPhoto(two, db->photoForKey(photos[3]));
    KRPhotoListAddPhoto(two, db->photoForKey(photos[1]));
    EXPECT_EQ(album->publishSelection(two, "vnd.test.Gallery"_ns, "Trip"_ns, nullptr, false), &service);
    EXPECT_EQ(text(service.sheetSettings, "KRHPublishSetNameKey"), "Trip");
    EXPECT_EQ(text(service.sheetSettings, "KRHPublishSetUserOrderKey"), uid(3) + "," + uid(1));
    KRPhotoListDelete(two);

    // A subscribed album is not published again.
    auto subscribed = makeRef<SubscribedAlbum>();
    subscribed->setDB(db);
    EXPECT_EQ(subscribed->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(service.sheets, 2);
}

// The publish answer hands the album and the sheet's settings to the
// services; no settings, nothing; without services installed no album is made.
TEST_F(AlbumPublishingTest, ThePublishAnswerHandsTheSettingsToTheServices) {
    service.answer = 1;
    service.extra = {{"KRHPublishServerUsernameKey", "anna"}};
    ASSERT_EQ(album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false), &service);
    ASSERT_EQ(services.handed.size(), 1u);
    EXPECT_EQ(services.handed[0].first, album.get());
    EXPECT_EQ(services.handed[0].second.get(), service.endSettings.get());
    EXPECT_EQ(text(services.handed[0].second, "KRHPublishServerUsernameKey"), "anna");
    EXPECT_EQ(text(services.handed[0].second, "KRHPublicationServiceKey"), "vnd.test.Gallery");

    album->setPublishSettings(nullptr);
    EXPECT_EQ(services.handed.size(), 1u);

    AlbumSetPublishServices(nullptr);
    auto counts = [&] {
        db->beginTransaction();
        std::pair<uint32_t, size_t> both{db->nextKey(), mgr->albumRecs().size()};
        db->endTransaction();
        return both;
    };
    const auto before = counts();
    album->setPublishSettings(service.endSettings);
    AlbumSetPublishServices(&services);
    EXPECT_EQ(counts(), before) << "no key taken, no album added";
    EXPECT_EQ(services.handed.size(), 1u);
}

// A sheet ended otherwise shows the plug-in's error (given the network's
// text when it has none) and clears it.
TEST_F(AlbumPublishingTest, AnEndedSheetShowsThePluginsErrorWithTheNetworksText) {
    service.answer = 0;
    service.lastError = NSError::errorWithDomain(
        "NSURLErrorDomain"_ns, -1001,
        NSDictionary::dictionaryWithObjectsAndKeys("Try again later."_ns, "NSLocalizedFailureReason"_ns));
    std::vector<std::string> texts;
    answerAlert(texts, "OK");
    album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false);
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
    EXPECT_EQ(texts, (std::vector<std::string>{"The server did not answer.", "Try again later."}));
    EXPECT_EQ(service.lastError, nullptr);
    EXPECT_TRUE(services.handed.empty());
    // No error: nothing shown.
    album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false);
    EXPECT_TRUE(services.handed.empty());
}

// The second button: the account settings for a refused password of the
// online service, the network diagnostics when offline (only where they can be offered).
TEST_F(AlbumPublishingTest, PublishErrorsOfferTheAccountSettingsOrTheNetworkDiagnostics) {
    auto online = makeRef<PublishedAlbum>();
    online->setPublishServiceKey("KRHPublishServiceCumulo"_ns);
    struct Case {
        const char *what;
        const char *domain;
        NSInteger code;
        bool onlineAlbum, diagnostics, disconnected;
        const char *second;  // nullptr: none
        const char *call;    // what choosing it does
    } cases[] = {
        {"password, online service", "KRHErrorDomain", -1013, true, false, false, "Account Settings…", "account"},
        {"password 110, online service", "KRHErrorDomain", 110, true, true, true, "Account Settings…", "account"},
        {"password, another service", "KRHErrorDomain", 110, false, true, true, nullptr, nullptr},
        {"not connected", "NSURLErrorDomain", -1009, false, true, false, "Network Diagnostics…", "diagnostics"},
        {"network down", "KRHErrorDomain", 5, false, true, true, "Network Diagnostics…", "diagnostics"},
        {"offline, no diagnostics here", "NSURLErrorDomain", -1009, false, false, true, nullptr, nullptr},
        {"online", "KRHErrorDomain", 5, false, true, false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.calls.clear();
        services.diagnostics = c.diagnostics;
        services.disconnected = c.disconnected;
        // A title with a format directive is shown as it stands.
        auto error = NSError::errorWithDomain(
            ns(c.domain), c.code, NSDictionary::dictionaryWithObjectsAndKeys("Failed %@ %d"_ns, "NSLocalizedDescription"_ns));
        std::vector<std::string> buttons, texts;
        screen->script([&] {
            if (!NSApp->modalWindow()) return false;
            buttons = buttonTitles(NSApp->modalWindow());
            texts = textsOf(NSApp->modalWindow());
            return true;
        }, "alert shown");
        const std::string click = c.second ? c.second : "OK";
        screen->scriptClick([click] { return buttonOf(NSApp->modalWindow(), click); }, click);
        EXPECT_TRUE((c.onlineAlbum ? Ref<Album>(online) : album)->showPublishError(error));
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        EXPECT_EQ(texts.empty() ? "" : texts[0], "Failed %@ %d");
        // OK, and the second button when there is one: no other.
        std::vector<std::string> offered{"OK"};
        if (c.second) offered.push_back(c.second);
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(buttons, offered);
        EXPECT_EQ(services.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// The feed goes in the background; once it has, the album forgets its address.
TEST_F(AlbumPublishingTest, RemovingThePhotoFeedClearsItsAddressOnlyWhenItWent) {
    auto setURL = [&](const char *url) {
        db->beginWriteTransaction();
        SqAlbumSetLumiflowURL(album->sqAlbum(), url ? ns(url) : nullptr);
        db->endTransaction();
    };
    auto url = [&] {
        db->beginTransaction();
        Ref<NSString> u = album->lumiflowURL();
        db->endTransaction();
        return u ? std::string(u->UTF8String()) : std::string("<none>");
    };
    auto waitForRemoval = [&](size_t count) {
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return cumulo.removed.size() >= count; }, 10));
    };
    setURL("https://feeds.example/u/anna/k4x9/feed.xml");
    AlbumChangeCounter changes(album->messageSender());

    // The service refuses: the alert names the album, the address stays.
    cumulo.removeError = NSError::errorWithDomain(
        "KRHErrorDomain"_ns, 3, NSDictionary::dictionaryWithObjectsAndKeys("The feed is busy."_ns, "NSLocalizedDescription"_ns));
    std::vector<std::string> texts;
    answerAlert(texts, "OK");
    album->unpublishLumiflow();
    waitForRemoval(1);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return screen->scriptFinished(); }, 10)) << screen->scriptFailure();
    EXPECT_EQ(cumulo.removed[0], "Holidays @ /feeds/k4x9");
    EXPECT_EQ(texts, (std::vector<std::string>{"The album \"Holidays\" could not be removed from the web.",
                                               "The feed is busy."}));
    EXPECT_EQ(url(), "https://feeds.example/u/anna/k4x9/feed.xml");

    // Removed: the address is cleared and announced.
    cumulo.removeError = nullptr;
    album->unpublishLumiflow();
    waitForRemoval(2);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return url() == "<none>"; }, 10));
    EXPECT_TRUE(changes.fields & 0x1000000);

    // Without the online service nothing can remove it: said, and kept.
    setURL("https://feeds.example/u/anna/k4x9/feed.xml");
    services.plugins = {&service};
    answerAlert(texts, "OK");
    album->unpublishLumiflow();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return screen->scriptFinished(); }, 10)) << screen->scriptFailure();
    EXPECT_EQ(texts, (std::vector<std::string>{"The album \"Holidays\" could not be removed from the web.",
                                               "No web service is set up for publishing."}));
    EXPECT_EQ(url(), "https://feeds.example/u/anna/k4x9/feed.xml");
}
