// The album's side of web publishing, with a publisher plug-in and services
// of the test's own: the settings sheet for a selection, the published album
// its answer makes, the error alerts and their second buttons, and the
// removal of a photo feed.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "tests/fixtures/AlertWindow.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace {

using fixtures::buttonOf;
using fixtures::textsOf;

class FakePlugin : public AlbumPublishPlugin {
public:
    explicit FakePlugin(const char *key) : key(ns(key)) {}
    Ref<NSString> serviceKey() const override { return key; }
    Ref<NSString> sectionLabel() const override { return key; }
    void beginSettingsInWindow(NSWindow *window, const Ref<NSDictionary> &given, Album *delegate, const id &,
                               bool forceLogin) override {
        ++sheets;
        sheetWindow = window;
        sheetSettings = given;
        modalDelegate = delegate;
        login = forceLogin;
        if (!answer) return;
        Ref<NSMutableDictionary> ended = given->mutableCopy();
        for (const auto &[k, v] : extra) ended->setObject(ns(v.c_str()), ns(k.c_str()));
        endSettings = ended;
        delegate->_publishServiceSettingsDidEnd(sheet.get(), *answer, this);
    }
    Ref<NSDictionary> settings() const override { return endSettings; }
    Ref<NSError> error() const override { return lastError; }
    void setError(const Ref<NSError> &error) override { lastError = error; }
    uint32_t maxPhotos() const override { return limit; }
    bool supportsVideoClips() const override { return videos; }
    void publish(PublishedAlbum &album) override { published.push_back(&album); }
    Ref<NSError> removeFeed(const Ref<NSString> &name, const Ref<NSString> &location) override {
        removed.push_back(std::string(name->UTF8String()) + " @ " + location->UTF8String());
        return removeError;
    }

    Ref<NSString> key;
    std::optional<int> answer;  // the sheet ends at once with it
    std::vector<std::pair<std::string, std::string>> extra;  // what the user filled in
    Ref<NSWindow> sheet = makeRef<NSWindow>();
    int sheets = 0;
    NSWindow *sheetWindow = nullptr;
    Ref<NSDictionary> sheetSettings, endSettings;
    Album *modalDelegate = nullptr;
    bool login = false;
    Ref<NSError> lastError, removeError;
    uint32_t limit = 0;
    bool videos = false;
    std::vector<PublishedAlbum *> published;
    std::vector<std::string> removed;
};

class FakeServices : public AlbumPublishServices {
public:
    FakeServices() { AlbumSetPublishServices(this); }
    ~FakeServices() override { AlbumSetPublishServices(nullptr); }
    AlbumPublishPlugin *pluginForServiceKey(const Ref<NSString> &key) override {
        for (FakePlugin *p : plugins)
            if (p->key->isEqualToString(key)) return p;
        return nullptr;
    }
    Ref<NSString> lumiflowPath() override { return "/feeds"_ns; }
    void openNimboPrefPane() override { calls.push_back("account"); }
    bool canDoNetDiagnostics() override { return diagnostics; }
    bool isNetworkDisconnected() override { return disconnected; }
    void showNetDiagnostics() override { calls.push_back("diagnostics"); }
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &, const Ref<NSString> &) override {
        return "The server did not answer."_ns;
    }
    bool addPublishedAlbum(PublishedAlbum &album, ImageDB *, bool select) override {
        placedAlbums.push_back(&album);
        kept.push_back(Ref<PublishedAlbum>(&album));
        selected = select;
        return place;
    }
    std::vector<FakePlugin *> plugins;
    std::vector<std::string> calls;
    std::vector<PublishedAlbum *> placedAlbums;
    std::vector<Ref<PublishedAlbum>> kept;  // as the tree would keep them
    bool diagnostics = false, disconnected = false, place = true, selected = false;
};

class WindowHost : public AlbumAppHost {
public:
    WindowHost() { AlbumSetAppHost(this); }
    ~WindowHost() override { AlbumSetAppHost(nullptr); }
    NSWindow *documentWindow(DBDocument *document) override { return document ? window.get() : nullptr; }
    void selectPhotos(const std::vector<KRPhotoInfo *> &photos) override { selections.push_back(photos.size()); }
    Ref<NSWindow> window = makeRef<NSWindow>();
    std::vector<size_t> selections;
};

class AlbumPublishingTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        auto virtualScreen = std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1);
        screen = virtualScreen.get();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::move(virtualScreen));
        NSApplication::sharedApplication();
        openLibrary(6);
        db->beginWriteTransaction();
        album = Album::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName("Holidays"_ns);
        album->setComments("By the sea"_ns);
        album->addWithArray({photos[0], photos[1], photos[2], photos[3]});
        mgr->addAlbum(album, nullptr);
        db->endTransaction();
        services.plugins = {&service, &cumulo};
    }
    void TearDown() override {
        AlbumSampleLibraryTest::TearDown();
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
    }
    static std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "<none>"; }
    std::string uid(int i) { return db->photoForKey(photos[size_t(i)])->uid()->UTF8String(); }
    std::string text(const Ref<NSDictionary> &d, const char *key) {
        auto s = d ? kr_cast<NSString>(d->objectForKey(ns(key))) : nullptr;
        return s ? s->UTF8String() : "<none>";
    }
    // The next alert's texts are kept and the button clicked.
    void answerAlert(std::vector<std::string> &texts, const std::string &click) {
        screen->script([&texts] {
            if (!NSApp->modalWindow()) return false;
            texts = textsOf(NSApp->modalWindow());
            return true;
        }, "alert shown");
        screen->scriptClick([click] { return buttonOf(NSApp->modalWindow(), click); }, click);
    }
    bool runUntil(const std::function<bool()> &done) { return AlbumRunMainLoopUntil(done); }
    bool hasButton(const std::string &title) {
        return NSApp->modalWindow() && buttonOf(NSApp->modalWindow(), title) != nullptr;
    }

    KRVirtualScreen *screen = nullptr;
    WindowHost host;
    FakeServices services;
    FakePlugin service{"vnd.test.Gallery"}, cumulo{"KRHPublishServiceCumulo"};
    Ref<Album> album;
};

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

// The sheet's publish answer makes a persistent published album from the
// settings, places it and starts publishing; the photo limit keeps the first photos.
TEST_F(AlbumPublishingTest, ThePublishAnswerMakesAPlacedPublishedAlbum) {
    struct Case {
        const char *what;
        uint32_t limit;
        bool userOrder, placed;
        std::vector<int> photos;  // indexes into the sample photos
        bool alert;
        bool videos = false;  // the service takes videos
    } cases[] = {
        {"chosen photos in their order", 0, true, true, {2, 0, 3}, false},
        {"the limit keeps the first two", 2, true, true, {2, 0}, true},
        {"a service taking videos names them", 2, true, true, {2, 0}, true, true},
        {"no order: the album's photos", 0, false, true, {0, 1, 2, 3}, false},
        {"not placed: not published", 0, true, false, {2, 0, 3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service.answer = 1;
        service.limit = c.limit;
        service.videos = c.videos;
        services.place = c.placed;
        service.published.clear();
        services.placedAlbums.clear();
        service.extra = {{"KRHPublishServerUsernameKey", "anna"}, {"KRHPublishServerDisplayNameKey", "Anna's Gallery"}};
        if (c.userOrder)  // a UID that names no photo adds nothing
            service.extra.push_back({"KRHPublishSetUserOrderKey", uid(2) + ",no-such-photo," + uid(0) + "," + uid(3)});
        db->beginTransaction();
        const uint32_t nextKey = db->nextKey();
        db->endTransaction();
        ASSERT_EQ(album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false), &service);
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        ASSERT_EQ(services.placedAlbums.size(), 1u);
        PublishedAlbum *published = services.placedAlbums[0];
        EXPECT_TRUE(services.selected);
        EXPECT_EQ(service.published.size(), c.placed ? 1u : 0u);
        db->beginTransaction();
        EXPECT_EQ(published->key(), nextKey);
        EXPECT_TRUE(published->isPersistent());
        EXPECT_EQ(published->group(), kPublishedGroup);
        EXPECT_TRUE(published->uid() && published->uid()->length() > 0);
        EXPECT_EQ(str(published->publishServiceKey()), "vnd.test.Gallery");
        EXPECT_EQ(str(published->serviceUsername()), "anna");
        EXPECT_EQ(str(published->name()), "Holidays");
        EXPECT_EQ(str(published->comments()), "By the sea");
        EXPECT_EQ(str(published->displayName()), "Anna's Gallery");
        EXPECT_EQ(text(published->publishedSettings(), "KRHPublicationServiceKey"), "vnd.test.Gallery");
        std::vector<Key> expected;
        for (int i : c.photos) expected.push_back(photos[size_t(i)]);
        EXPECT_EQ(published->photoKeys(), expected);
        std::vector<Key> visible = published->visiblePhotoKeys();
        ASSERT_TRUE(published->keyPhotoUID());
        bool keyIsVisible = false;
        for (Key k : visible) keyIsVisible |= published->keyPhotoUID()->isEqualToString(db->photoForKey(k)->uid());
        EXPECT_TRUE(keyIsVisible) << "the key photo is one of its photos";
        db->endTransaction();
        EXPECT_EQ(service.sheet->isVisible(), false);
        // The limit's alert is a sheet on the library window.
        NSWindow *sheet = host.window->attachedSheet();
        EXPECT_EQ(sheet != nullptr, c.alert);
        if (c.alert && sheet) {
            if (c.videos)
                EXPECT_EQ(textsOf(sheet), (std::vector<std::string>{
                                              "Only the first 2 photos and videos are published",
                                              "An album of this service holds at most 2 photos and videos. The items "
                                              "beyond that were left out."}));
            else
                EXPECT_EQ(textsOf(sheet), (std::vector<std::string>{
                                              "Only the first 2 photos are published",
                                              "An album of this service holds at most 2 photos. The photos beyond "
                                              "that were left out."}));
            NSButton *ok = buttonOf(sheet, "OK");
            ASSERT_TRUE(ok);
            screen->clickView(ok);
            EXPECT_TRUE(runUntil([&] { return host.window->attachedSheet() == nullptr; }));
        }
    }
    EXPECT_EQ(host.selections, (std::vector<size_t>{0, 0, 0, 0, 0})) << "the selection is cleared each time";
}

// Without a service in the settings the online service's plug-in names it.
TEST_F(AlbumPublishingTest, SettingsWithoutAServiceGoToTheOnlineService) {
    auto settings = NSDictionary::dictionaryWithObjectsAndKeys("Plain"_ns, "KRHPublishSetNameKey"_ns);
    album->setPublishSettings(settings);
    ASSERT_EQ(services.placedAlbums.size(), 1u);
    db->beginTransaction();
    EXPECT_EQ(str(services.placedAlbums[0]->publishServiceKey()), "KRHPublishServiceCumulo");
    EXPECT_EQ(str(services.placedAlbums[0]->name()), "Plain");
    db->endTransaction();
    EXPECT_EQ(cumulo.published.size(), 1u) << "published by its service";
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
    EXPECT_TRUE(services.placedAlbums.empty());
    // No error: nothing shown.
    album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false);
    EXPECT_TRUE(services.placedAlbums.empty());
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
        bool second = false;
        std::vector<std::string> texts;
        screen->script([&] {
            if (!NSApp->modalWindow()) return false;
            second = c.second && hasButton(c.second);
            texts = textsOf(NSApp->modalWindow());
            return true;
        }, "alert shown");
        const std::string click = c.second ? c.second : "OK";
        screen->scriptClick([click] { return buttonOf(NSApp->modalWindow(), click); }, click);
        EXPECT_TRUE((c.onlineAlbum ? Ref<Album>(online) : album)->showPublishError(error));
        EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
        EXPECT_EQ(texts.empty() ? "" : texts[0], "Failed %@ %d");
        EXPECT_EQ(second, c.second != nullptr);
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
