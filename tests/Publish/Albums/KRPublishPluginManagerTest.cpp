// The program's publisher plug-in manager: its photo sizes and recorded
// actions, its plug-in folders under the desktop's data folders, the
// reconciliation of the library with the gallery's album list and an
// album's contents, the texts of an album gone from the gallery, and the
// buttons of a gallery error.
#include "Publish/Albums/KRPublishPluginManager.h"

#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/FakePublishHost.h"
#include "tests/Publish/plugin/ScriptedPublisherBase.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/PublishServiceCollection.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

class GalleryPlugin : public ScriptedPublisherBase {
    KR_DECLARE_CLASS(GalleryPlugin, NSObject)
public:
    static Ref<NSString> classServiceKey() { return KRHPublishServiceCumulo.str(); }
    Ref<NSString> serviceKey() override { return classServiceKey(); }
};
KR_DEFINE_CLASS(GalleryPlugin, NSObject)
KRH_PUBLISH_SERVICE_CLASS(GalleryPlugin)

// The answers a listing message gets (on the main thread).
class Replies : public NSObject {
    KR_DECLARE_CLASS(Replies, NSObject)
public:
    void answered(const Ref<DVMessage> &) { ++count; }
    int count = 0;
};
KR_DEFINE_CLASS(Replies, NSObject)
KR_METHODS(Replies) { cls.addMethod("answered:", &Replies::answered); }

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// The manager with the program around it replaced: the library is the
// test's, the notices and alerts are recorded.
class TestManager : public KRPublishPluginManager {
public:
    DBDocument *document = nullptr;
    std::vector<std::vector<std::string>> removedNotices;
    struct Alert {
        std::string title, message, second;
    };
    std::vector<Alert> alerts;
    NSInteger answer = NSAlertDefaultReturn;
    bool diagnostics = true, disconnected = false;
    int prefPanes = 0, diagnosticsShown = 0;

    void _notifyRemovedAlbums(const Ref<NSArray> &albums) override {
        std::vector<std::string> names;
        for (const id &o : *albums) names.push_back(text(kr_cast<Album>(o)->name()));
        removedNotices.push_back(names);
    }
    bool canDoNetDiagnostics() override { return diagnostics; }
    bool isNetworkDisconnected() override { return disconnected; }
    void showNetDiagnostics() override { ++diagnosticsShown; }

protected:
    DBDocument *archiveDocument() override { return document; }
    NSInteger runErrorAlert(const Ref<NSString> &title, const Ref<NSString> &message,
                            const Ref<NSString> &second) override {
        alerts.push_back({text(title), text(message), text(second)});
        return answer;
    }
    void openNimboPrefPane() override { ++prefPanes; }
};

Ref<NSDictionary> entry(std::optional<const char *> location, std::optional<const char *> uid,
                        std::optional<const char *> name, const char *owner) {
    auto d = NSMutableDictionary::dictionary();
    if (location) d->setObject(ns(*location), "KRHPublishSetLocationKey"_ns);
    if (uid) d->setObject(ns(*uid), "KRHPublishSetUIDKey"_ns);
    if (name) d->setObject(ns(*name), "KRHPublishSetNameKey"_ns);
    if (owner) d->setObject(ns(owner), "KRHPublishSetOwnerKey"_ns);
    return d;
}

class KRPublishPluginManagerTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        manager = makeRef<TestManager>();
        manager->init();
    }
    void TearDown() override {
        for (const Ref<PublishedAlbum> &album : made) album->prepareForRelease();
        manager = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    void open() {
        openLibrary(2);
        manager->document = doc.get();
    }
    // A published album of the gallery with its UID and account.
    PublishedAlbum *local(const char *name, const char *uid, const char *owner, bool placed = true) {
        db->beginWriteTransaction();
        Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName(ns(name));
        album->setGroup(kPublishedGroup);
        album->setPublishServiceKey(KRHPublishServiceCumulo.str());
        if (uid) album->setUID(ns(uid));
        if (owner) album->setServiceUsername(ns(owner));
        if (!placed) mgr->addAlbum(Ref<Album>(album), nullptr);
        db->endTransaction();
        if (placed) {
            EXPECT_TRUE(PublishServiceCollection::addPublishedAlbum(*album, db, false));
        }
        made.push_back(album);
        return album.get();
    }
    // A listing message whose answer the test hears.
    Ref<DVMessage> listMessage() {
        auto message = DVMessage::messageWithCategory(KRHPluginManager::messageCategory(), KRHPluginTaskAlbumListReady);
        message->setReplyRoute(DVThread::mainThread(), id(replies), SEL("answered:"));
        return message;
    }
    bool answeredOnce() {
        NSRunLoop::runUntil([&] { return replies->count > 0; }, 10);
        NSRunLoop::runUntil([] { return false; }, 0.05);
        return replies->count == 1;
    }
    std::vector<Album *> gallery(const char *owner) {
        return PublishServiceCollection::albumsForService(KRHPublishServiceCumulo.str(), ns(owner), db);
    }

    Ref<TestManager> manager;
    Ref<GalleryPlugin> plugin = makeRef<GalleryPlugin>();
    Ref<Replies> replies = makeRef<Replies>();
    std::vector<Ref<PublishedAlbum>> made;
};

TEST_F(KRPublishPluginManagerTest, ThreePhotoSizesWithTheirTitles) {
    struct Size {
        unsigned size;
        const char *title, *shortTitle;
    } expected[] = {
        {4, "Standard (for the web)", "Standard"},
        {16, "Optimized (for downloading)", "Optimized"},
        {32, "Actual size (the original)", "Actual Size"},
    };
    Ref<NSArray> sizes = manager->supportedPhotoSizes();
    ASSERT_EQ(sizes->count(), 3u);
    for (NSUInteger i = 0; i < 3; ++i) {
        auto d = kr_cast<NSDictionary>(sizes->objectAtIndex(i));
        ASSERT_TRUE(d);
        auto size = kr_cast<NSNumber>(d->objectForKey("KRHPublishPhotoSizeKey"_ns));
        ASSERT_TRUE(size);
        EXPECT_EQ(size->unsignedIntValue(), expected[i].size);
        EXPECT_EQ(text(kr_cast<NSString>(d->objectForKey("KRHPublishPhotoSizeTitleKey"_ns))), expected[i].title);
        EXPECT_EQ(text(kr_cast<NSString>(d->objectForKey("KRHPublishPhotoSizeShortTitleKey"_ns))),
                  expected[i].shortTitle);
    }
    EXPECT_EQ(text(manager->applicationID()), "Kestro");
    EXPECT_TRUE(manager->uidsAreCaseInsensitive());
    const std::string client = text(manager->defaultAuthoringClient());
    ASSERT_GE(client.size(), 7u);
    EXPECT_EQ(client.substr(client.size() - 8), "-Build 1") << client;
}

TEST_F(KRPublishPluginManagerTest, RecordedActionsByServiceKey) {
    struct Case {
        const char *key;
        NSInteger action;
    } cases[] = {
        {"KRHPublishServiceCumulo", 18},   {"KRHPublishServiceFacebook", 16}, {"KRHPublishServiceFlickr", 17},
        {"KRHPublishServiceSmugMug", 26},  {"krhpublishserviceflickr", 0},    {"KRHPublishServiceFlickr2", 0},
        {"", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(KRPublishPluginManager::recordedActionForServiceKey(ns(c.key)), c.action) << c.key;
    EXPECT_EQ(KRPublishPluginManager::recordedActionForServiceKey(nullptr), 0);
}

// The user's data folder, then each system data folder (relative ones are
// not folders of the desktop), then the built-in plug-ins.
TEST_F(KRPublishPluginManagerTest, PluginFoldersFollowTheDesktopsDataFolders) {
    const std::string home = root.path + "/home-data", a = root.path + "/sys a", b = root.path + "/sys-b";
    const char *savedHome = std::getenv("XDG_DATA_HOME");
    const char *savedDirs = std::getenv("XDG_DATA_DIRS");
    const std::string oldHome = savedHome ? savedHome : "", oldDirs = savedDirs ? savedDirs : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", (a + ":relative/share::" + b + "/").c_str(), 1);
    Ref<NSArray> folders = manager->directoriesToScan();
    if (savedHome) setenv("XDG_DATA_HOME", oldHome.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (savedDirs) setenv("XDG_DATA_DIRS", oldDirs.c_str(), 1); else unsetenv("XDG_DATA_DIRS");

    std::vector<std::string> expected = {home + "/Kestro/Plugins", a + "/Kestro/Plugins", b + "/Kestro/Plugins"};
    if (Ref<NSString> builtIn = NSBundle::mainBundle()->builtInPlugInsPath()) expected.push_back(text(builtIn));
    std::vector<std::string> got;
    for (const id &o : *folders) got.push_back(text(kr_cast<NSString>(o)));
    EXPECT_EQ(got, expected);
}

// A gallery album the library lacks becomes a published album of the
// gallery, its UID in upper case, its owner the account; its contents are
// asked for, so the listing is not answered yet.
TEST_F(KRPublishPluginManagerTest, ANewGalleryAlbumIsAddedAndItsContentsAsked) {
    open();
    auto list = NSArray::arrayWithObject(id(entry("ann/k4x9", "ab12-cd9f", "Harbour", "ann")));
    Ref<DVMessage> message = listMessage();
    manager->_setNetAlbumList(list, doc.get(), id(plugin), message);

    std::vector<Album *> albums = gallery("ann");
    ASSERT_EQ(albums.size(), 1u);
    auto *album = dynamic_cast<PublishedAlbum *>(albums[0]);
    ASSERT_TRUE(album);
    made.emplace_back(album);
    db->beginTransaction();
    EXPECT_EQ(text(album->name()), "Harbour");
    EXPECT_EQ(text(album->uid()), "AB12-CD9F");
    EXPECT_EQ(text(album->serviceUsername()), "ann");
    EXPECT_EQ(text(album->publishServiceKey()), "KRHPublishServiceCumulo");
    EXPECT_TRUE(album->isInGroup(kPublishedGroup, KRHPublishServiceCumulo.str()));
    db->endTransaction();
    ASSERT_TRUE(manager->inProgressContentListings());
    EXPECT_EQ(manager->inProgressContentListings()->count(), 1u);
    EXPECT_TRUE(manager->removedNotices.empty());

    // Its contents arrive: two items name a location and a UID.
    auto contents = NSMutableArray::array();
    auto item = [](const char *location, const char *uid) {
        auto d = NSMutableDictionary::dictionary();
        if (location) d->setObject(ns(location), "KRHPublishSetLocationKey"_ns);
        if (uid) d->setObject(ns(uid), "KRHPublicationUIDKey"_ns);
        return d;
    };
    contents->addObject(item("p1.jpg", "U1"));
    contents->addObject(item("p2.jpg", nullptr));
    contents->addObject(item(nullptr, "U3"));
    contents->addObject(item("p4.jpg", "U4"));
    contents->addObject(ns("not a dictionary"));
    auto arrived = DVMessage::messageWithCategory(KRHPluginManager::messageCategory(), KRHPluginTaskAlbumContentsReady);
    arrived->setValue(id(album), KRHPayloadContextInfo.str());
    arrived->setValue(id(message), KRHListPayloadMessage.str());
    arrived->setValue(id(contents), KRHPayloadResults.str());
    arrived->setValue(id(plugin), KRHPayloadPlugin.str());
    manager->listAlbumContentsMessageHandler(arrived);
    EXPECT_FALSE(manager->inProgressContentListings()) << "released once empty";
    EXPECT_TRUE(answeredOnce()) << "the last contents end the listing";
    db->beginTransaction();
    EXPECT_EQ(album->expectedSyncCount(), 2);
    db->endTransaction();
    EXPECT_TRUE(manager->alerts.empty());
}

// Found albums (UIDs compared ignoring case) keep an owner they have and
// gain one they lack; entries without location, UID or name are passed
// over; a library album with a UID the list lacks is reported, one without
// UID never.
TEST_F(KRPublishPluginManagerTest, FoundAlbumsGainAnOwnerOnlyWhenTheyHaveNone) {
    open();
    PublishedAlbum *pier = local("Pier", "aaaa-1111", "ann");
    PublishedAlbum *quay = local("Quay", "cccc-3333", "ann");
    PublishedAlbum *noUID = local("Dunes", nullptr, "ann");
    PublishedAlbum *cove = local("Cove", "eeee-5555", "ann");
    PublishedAlbum *ownerless = local("Reef", "bbbb-2222", nullptr, false);
    ASSERT_EQ(gallery("ann").size(), 5u);

    auto list = NSMutableArray::array();
    list->addObject(entry("ann/a", "AAAA-1111", "Pier", "ann"));
    list->addObject(entry("bob/b", "BBBB-2222", "Reef", "bob"));
    list->addObject(entry("zed/e", "EEEE-5555", "Cove", "zed"));
    list->addObject(entry(std::nullopt, "dddd-4444", "No location", "ann"));
    list->addObject(entry("ann/f", std::nullopt, "No UID", "ann"));
    list->addObject(entry("ann/g", "ffff-6666", std::nullopt, "ann"));
    list->addObject(ns("not a dictionary"));
    manager->_setNetAlbumList(list, doc.get(), id(plugin), listMessage());

    db->beginTransaction();
    EXPECT_EQ(text(pier->serviceUsername()), "ann");
    EXPECT_EQ(text(ownerless->serviceUsername()), "bob") << "had none";
    EXPECT_EQ(text(cove->serviceUsername()), "ann") << "kept";
    EXPECT_EQ(text(quay->serviceUsername()), "ann");
    EXPECT_EQ(text(noUID->serviceUsername()), "ann");
    db->endTransaction();
    EXPECT_EQ(gallery("ann").size(), 5u) << "nothing added for the incomplete entries";
    ASSERT_TRUE(manager->inProgressContentListings());
    EXPECT_EQ(manager->inProgressContentListings()->count(), 3u);
    EXPECT_EQ(manager->removedNotices, (std::vector<std::vector<std::string>>{{"Quay"}}));
    EXPECT_EQ(replies->count, 0) << "contents are awaited";
}

// A failed listing: the message is answered, nothing changes; the error is
// shown only when the poll asked for errors.
TEST_F(KRPublishPluginManagerTest, AFailedListChangesNothingAndAnswersTheMessage) {
    open();
    local("Pier", "aaaa-1111", "ann");
    manager->_setNetAlbumList(nullptr, doc.get(), id(plugin), listMessage());
    EXPECT_TRUE(answeredOnce());
    EXPECT_TRUE(manager->removedNotices.empty());
    EXPECT_FALSE(manager->inProgressContentListings());
    EXPECT_EQ(gallery("ann").size(), 1u);

    auto failed = [&](bool showErrors) {
        auto message = listMessage();
        auto context = NSMutableDictionary::dictionary();
        context->setObject(NSNumber::numberWithBool(showErrors), "showErrors"_ns);
        context->setObject(id(doc), "archiveDocument"_ns);
        message->setValue(id(context), KRHPayloadContextInfo.str());
        message->setValue(id(NSArray::arrayWithObject(id(entry("x", "NEW-UID", "New", "ann")))),
                          KRHPayloadResults.str());
        message->setValue(id(plugin), KRHPayloadPlugin.str());
        message->setValue(id(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1001,
                                                      NSDictionary::dictionaryWithObjectsAndKeys(
                                                          "Timed out at 100% %@"_ns, NSLocalizedDescriptionKey.str()))),
                          KRHPayloadError.str());
        manager->listAlbumsMessageHandler(message);
    };
    replies->count = 0;
    failed(false);
    EXPECT_TRUE(answeredOnce());
    EXPECT_TRUE(manager->alerts.empty());
    failed(true);
    ASSERT_EQ(manager->alerts.size(), 1u);
    EXPECT_EQ(manager->alerts[0].title, "There was a problem connecting to .Nimbo");
    EXPECT_EQ(manager->alerts[0].message, "Timed out at 100% %@") << "shown as it is";
    EXPECT_EQ(gallery("ann").size(), 1u) << "results of a failed listing are not used";
}

// The four texts of an album gone from the gallery: with the service's
// labels or without, with photos only the album has or without.
TEST_F(KRPublishPluginManagerTest, TheRemovedAlbumTextsByCase) {
    KRPublishPluginManager::ServiceLabels labels{"web album"_ns, "Gallery Online"_ns, "Gallery"_ns};
    KRPublishPluginManager::ServiceLabels partial{"web album"_ns, nullptr, "Gallery"_ns};
    struct Case {
        bool unsaved;
        const KRPublishPluginManager::ServiceLabels *labels;
        const char *title, *message, *ok, *cancel;
    } cases[] = {
        {true, &labels, "The web album “Harbour %@” was removed from Gallery Online.",
         "It holds photos that are only on Gallery. Save them in your library before the album is removed?",
         "Save Photos", "Don’t Save"},
        {true, &partial, "The album “Harbour %@” was removed from the web.",
         "It holds photos that are only on the web. Save them in your library before the album is removed?",
         "Save Photos", "Don’t Save"},
        {false, &labels, "The web album “Harbour %@” was removed from Gallery Online.",
         "It is no longer on Gallery, so it is removed from your library.", "OK", "(nil)"},
        {false, &partial, "The album “Harbour %@” was removed from the web.",
         "It is no longer on the web, so it is removed from your library.", "OK", "(nil)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        auto texts = KRPublishPluginManager::removedAlbumTexts("Harbour %@"_ns, c.unsaved, *c.labels);
        EXPECT_EQ(text(texts.title), c.title);
        EXPECT_EQ(text(texts.message), c.message);
        EXPECT_EQ(text(texts.ok), c.ok);
        EXPECT_EQ(text(texts.cancel), c.cancel);
    }
}

// Authentication codes offer the account settings, an offline machine the
// network diagnostics; the chosen second button does what it says.
TEST_F(KRPublishPluginManagerTest, GalleryErrorButtonsByCode) {
    struct Case {
        NSInteger code;
        bool diagnostics, disconnected;
        const char *second;
        int prefPanes, diagnosticsShown;
    } cases[] = {
        {-1013, false, false, "Account Settings…", 1, 0},
        {110, true, true, "Account Settings…", 1, 0},
        {-1009, true, true, "Network Diagnostics…", 0, 1},
        {-1009, false, true, "(nil)", 0, 0},
        {-1009, true, false, "(nil)", 0, 0},
        {500, false, false, "(nil)", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        auto m = makeRef<TestManager>();
        m->diagnostics = c.diagnostics;
        m->disconnected = c.disconnected;
        m->answer = NSAlertAlternateReturn;
        auto info = NSMutableDictionary::dictionary();
        info->setObject("Title %@"_ns, NSLocalizedDescriptionKey.str());
        info->setObject("Reason %d %@"_ns, NSLocalizedFailureReasonErrorKey.str());
        m->_showNetAlbumError(NSError::errorWithDomain("KRHErrorDomain"_ns, c.code, info));
        ASSERT_EQ(m->alerts.size(), 1u);
        EXPECT_EQ(m->alerts[0].title, "Title %@");
        EXPECT_EQ(m->alerts[0].message, "Reason %d %@");
        EXPECT_EQ(m->alerts[0].second, c.second);
        EXPECT_EQ(m->prefPanes, c.prefPanes);
        EXPECT_EQ(m->diagnosticsShown, c.diagnosticsShown);
    }
    // The default button does nothing more.
    auto m = makeRef<TestManager>();
    m->_showNetAlbumError(NSError::errorWithDomain("KRHErrorDomain"_ns, -1013, nullptr));
    EXPECT_EQ(m->prefPanes, 0);
}

// Without the tests' replacement the manager polls the library document the
// publishing host names as the application's, and changes the source list of
// the window the host names for the album's library.
class HostedManager : public KRPublishPluginManager {
public:
    using KRPublishPluginManager::archiveDocument;
    using KRPublishPluginManager::rebuildSourceList;
    using KRPublishPluginManager::removeFromSourceList;
};

TEST_F(KRPublishPluginManagerTest, APollsLibraryIsThePublishingHostsArchiveDocument) {
    open();
    auto hosted = makeRef<HostedManager>();
    EXPECT_EQ(hosted->archiveDocument(), nullptr) << "no host";
    FakePublishHost host;
    EXPECT_EQ(hosted->archiveDocument(), nullptr) << "the host has no library open";
    host.current = doc.get();
    EXPECT_EQ(hosted->archiveDocument(), nullptr) << "the document shown is not asked";
    host.archive = doc.get();
    EXPECT_EQ(hosted->archiveDocument(), doc.get());
}

TEST_F(KRPublishPluginManagerTest, TheSourceListIsThatOfTheWindowTheHostNamesForTheLibrary) {
    open();
    PublishedAlbum *gone = local("Gone", "UID-G", "ann");
    auto hosted = makeRef<HostedManager>();
    FakePublishHost host;
    hosted->rebuildSourceList(doc.get());
    hosted->removeFromSourceList(doc.get(), gone);
    hosted->rebuildSourceList(nullptr);
    hosted->removeFromSourceList(nullptr, gone);
    EXPECT_EQ(host.asked, (std::vector<DBDocument *>{doc.get(), doc.get()})) << "a library without a document is not asked about";
    EXPECT_EQ(gallery("ann").size(), 1u) << "the library has no window: the album stays";
}

}  // namespace
