// The albums' web publishing under test: a publisher plug-in and services of
// the test's own (on the services the test names), a host with one library
// window, and a library whose album publishes.
#pragma once

#include "tests/Album/AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    void publish(Album &album) override { published.push_back(dynamic_cast<PublishedAlbum *>(&album)); }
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

// Services of the test (on the given services), installed while they stand.
template <class Base>
class FakeServicesOn : public Base {
public:
    FakeServicesOn() { AlbumSetPublishServices(this); }
    ~FakeServicesOn() override { AlbumSetPublishServices(nullptr); }
    FakeServicesOn(const FakeServicesOn &) = delete;
    FakeServicesOn &operator=(const FakeServicesOn &) = delete;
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
    bool addPublishedAlbum(Album &album, ImageDB *, bool select) override {
        auto *published = dynamic_cast<PublishedAlbum *>(&album);
        placedAlbums.push_back(published);
        kept.push_back(Ref<PublishedAlbum>(published));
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

// A library of six photos with an album of four, the services installed
// with a gallery plug-in and the online service's.
template <class Services>
class AlbumPublishingFixture : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        screen = fixtures::startVirtualScreen(NSMakeSize(1024, 768));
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
        fixtures::stopVirtualScreen();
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
    Services services;
    FakePlugin service{"vnd.test.Gallery"}, cumulo{"KRHPublishServiceCumulo"};
    Ref<Album> album;
};

}  // namespace
