// What the album manager does beside its list: it hears its library (the
// recent-event albums follow the newest events, the empty-event album the
// last empty event, both on the main thread after the transaction), takes
// albums in at an index and out with their stand-ins, watches devices only
// for the main window's library, answers the terminate queue, names the old
// album files and describes its tree.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/RotationAlbum.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <set>

namespace {

// The main window's side, recorded.
class RecordingHost : public AlbumAppHost {
public:
    RecordingHost() { AlbumSetAppHost(this); }
    ~RecordingHost() override { AlbumSetAppHost(nullptr); }
    DBDocument *archiveDocument() override { return mainDocument; }
    void setFauxAllEvents(bool on) override { standIns.push_back(on ? "events on" : "events off"); }
    void setFauxPeople(bool on) override { standIns.push_back(on ? "people on" : "people off"); }
    void setFauxPlaces(bool on) override { standIns.push_back(on ? "places on" : "places off"); }
    void rebuildSourceList(bool) override { ++rebuilds; }
    Ref<NSObject> cameraAlbumForDevice(const id &device) override { return makeRef<AlbumTestCameraAlbum>(device); }
    void addToTerminateQueue(const id &object, SEL selector) override { queue.emplace_back(object, selector); }
    void removeFromTerminateQueue(const id &object) override {
        std::erase_if(queue, [&](const auto &entry) { return entry.first == object; });
    }
    DBDocument *mainDocument = nullptr;
    std::vector<std::string> standIns;
    std::vector<std::pair<id, SEL>> queue;
    int rebuilds = 0;
};


class AlbumMgrUpdatesTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(24, true); }

    // The events holding photos, newest key first, as the database has them.
    std::vector<Key> eventsNewestFirst() {
        std::vector<Key> keys;
        for (const std::string &k :
             albumQuery(root.file("KestroMain.db"),
                        "SELECT primaryKey FROM SqEvent e WHERE EXISTS (SELECT 1 FROM SqPhotoInfo p WHERE p.event = "
                        "e.primaryKey) ORDER BY primaryKey DESC"))
            keys.push_back(Key(std::stoul(k)));
        return keys;
    }

    bool listed(Album *album) {
        db->beginTransaction();
        bool in = mgr->albumWithKey(album->key()) == album;
        db->endTransaction();
        return in;
    }

    // Runs the main run loop until the condition holds (false after 10 seconds).
    static bool settle(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }
};

}  // namespace

TEST_F(AlbumMgrUpdatesTest, RecentEventAlbumsStandForTheNewestEventsOfTheDatabase) {
    RecordingHost host;
    const std::vector<Key> events = eventsNewestFirst();
    ASSERT_EQ(events.size(), 4u);
    const auto &recent = mgr->recentRolls();
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(host.rebuilds, 1) << "the source list rebuilds once after the update";
    db->beginTransaction();
    for (size_t i = 0; i < recent.size(); ++i) {
        SCOPED_TRACE(i);
        auto *album = dynamic_cast<RecentAlbum *>(recent[i].get());
        ASSERT_TRUE(album);
        EXPECT_EQ(album->key(), Key(999025 + i));
        if (i < events.size()) {
            EXPECT_EQ(album->rollID(), events[i]);
            EXPECT_EQ(mgr->albumWithKey(album->key()), album) << "in the list while its event exists";
            KRRoll *event = db->rollForKey(events[i]);
            ASSERT_TRUE(event);
            EXPECT_TRUE(album->name()->isEqualToString(event->displayName(true, true)));
        } else {
            EXPECT_EQ(mgr->albumWithKey(album->key()), nullptr) << "no fifth event: out of the list";
        }
        EXPECT_FALSE(album->isRemovable());
        EXPECT_EQ(album->representedAlbum(), mgr->archiveAlbum());
    }
    db->endTransaction();
}

TEST_F(AlbumMgrUpdatesTest, AChangedEventBringsTheRecentAlbumsUpToDateOnTheMainThreadAfterTheTransaction) {
    RecordingHost host;
    const std::vector<Key> events = eventsNewestFirst();
    ASSERT_FALSE(events.empty());
    Ref<Album> first = mgr->recentRolls()[0];
    // Taken out of the list by hand: only an update puts it back.
    mgr->removeAlbum(first, false, false);
    ASSERT_FALSE(listed(first.get()));
    KRRoll *newest = db->rollForKey(events[0]);
    ASSERT_TRUE(newest);
    db->beginWriteTransaction();
    newest->setName("Harbour"_ns);
    EXPECT_FALSE(mgr->needsRecentUpdate()) << "events announce themselves when the transaction ends";
    db->endTransaction();
    EXPECT_FALSE(mgr->needsRecentUpdate()) << "'done' took the flag and queued the update";
    EXPECT_FALSE(listed(first.get())) << "the update waits for the main run loop";
    ASSERT_TRUE(settle([&] { return listed(first.get()); }));
    db->beginTransaction();
    EXPECT_EQ(first->name()->UTF8String(), std::string("Harbour"));
    EXPECT_EQ(newest->name(true, false)->UTF8String(), std::string("Harbour")) << "the event keeps its own name";
    db->endTransaction();
    // 'rlch' alone only raises the flag.
    MessageSenderSend(db->messageSender(), kMsgEventChanged, 0, 0, 0);
    EXPECT_TRUE(mgr->needsRecentUpdate());
    MessageSenderSend(db->messageSender(), kMsgDone, 0, 0, 0);
    EXPECT_FALSE(mgr->needsRecentUpdate());
}

TEST_F(AlbumMgrUpdatesTest, TheEmptyEventAlbumFollowsTheLastEmptyEventAndGoesWithIt) {
    const std::vector<Key> events = eventsNewestFirst();
    ASSERT_GE(events.size(), 2u);
    EXPECT_FALSE(mgr->emptyEventAlbumVisible());
    EXPECT_EQ(mgr->emptyEventAlbum(), nullptr) << "not made without a last empty event";
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(events[1]);
    db->endTransaction();
    FilterAlbum *album = mgr->emptyEventAlbum();
    ASSERT_TRUE(album);
    EXPECT_TRUE(dynamic_cast<LatestEventAlbum *>(album)) << "an album that follows the latest event";
    EXPECT_TRUE(listed(album));
    // Another event: the album's condition and name follow once the main thread has run.
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(events[0]);
    db->endTransaction();
    KRRoll *target = db->rollForKey(events[0]);
    ASSERT_TRUE(target);
    auto followed = [&] {
        db->beginTransaction();
        bool done = album->name() && album->name()->isEqualToString(target->displayName(true, true));
        db->endTransaction();
        return done;
    };
    ASSERT_TRUE(settle(followed));
    db->beginTransaction();
    std::vector<Key> held = album->photoKeys();
    std::set<Key> expected;
    for (int32_t i = 0; i < target->count(); ++i) expected.insert(target->photoAtIndex(i)->key());
    EXPECT_EQ(std::set<Key>(held.begin(), held.end()), expected);
    db->endTransaction();
    // No empty event any more: the album leaves the list and the store.
    Ref<Album> keep(album);
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(0);
    db->endTransaction();
    ASSERT_TRUE(settle([&] { return !listed(keep.get()); }));
    EXPECT_EQ(mgr->emptyEventAlbum(), nullptr);
    db->beginTransaction();
    EXPECT_EQ(db->albumForKey(kEmptyEventAlbumKey), nullptr);
    db->endTransaction();
}

TEST_F(AlbumMgrUpdatesTest, AnEmptyEventAlbumThatDoesNotFollowKeepsTheLastEmptyEvent) {
    const std::vector<Key> events = eventsNewestFirst();
    ASSERT_GE(events.size(), 2u);
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(events[1]);
    db->endTransaction();
    auto *album = dynamic_cast<LatestEventAlbum *>(mgr->emptyEventAlbum());
    ASSERT_TRUE(album);
    EXPECT_FALSE(mgr->hasEmptyEventAlbumNotUpdating());
    album->eject();  // the switch: stop following
    EXPECT_TRUE(mgr->hasEmptyEventAlbumNotUpdating());
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(events[0]);
    db->endTransaction();
    EXPECT_EQ(db->lastEmptyEventKey(), events[1]);
    album->eject();
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(events[0]);
    db->endTransaction();
    EXPECT_EQ(db->lastEmptyEventKey(), events[0]);
}

TEST_F(AlbumMgrUpdatesTest, AlbumsGoInAtAnIndexAndOutWithTheirStandInsAndRemovalMark) {
    RecordingHost host;
    auto make = [&](Key key) {
        auto a = makeRef<Album>();
        db->beginWriteTransaction();
        a->setKey(key ? key : db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns("Inserted"));
        db->endTransaction();
        return a;
    };
    auto atTop = make(0), pastEnd = make(0);
    db->beginWriteTransaction();
    mgr->_addAlbum(atTop, 0);
    mgr->_addAlbum(pastEnd, 100000);
    db->endTransaction();
    EXPECT_EQ(mgr->albumRecs().front(), atTop);
    EXPECT_EQ(mgr->albumRecs().back(), pastEnd);
    db->beginTransaction();
    EXPECT_EQ(db->albumForKey(atTop->key()), atTop.get()) << "the library learns the album";
    db->endTransaction();
    // Removal with notice: marked pending and announced; without: neither.
    AlbumChangeCounter changes(atTop->messageSender());
    mgr->removeAlbum(atTop, false, true);
    EXPECT_TRUE(atTop->isPendingRemoval());
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(changes.fields & kAlbumChangedRemoval, kAlbumChangedRemoval);
    atTop->willUndoRemove();
    EXPECT_FALSE(atTop->isPendingRemoval());
    mgr->removeAlbum(pastEnd, false, false);
    EXPECT_FALSE(pastEnd->isPendingRemoval());
    // Detail albums take the main window's stand-in entries with them.
    for (Key key : {kEventDetailAlbumKey, kPeopleDetailAlbumKey, kPlacesDetailAlbumKey, kShelfAlbumKey}) {
        auto detail = makeRef<Album>();
        detail->setKey(key);
        mgr->removeAlbum(detail, false, false);
    }
    EXPECT_EQ(host.standIns, (std::vector<std::string>{"events off", "people off", "places off"}));
}

TEST_F(AlbumMgrUpdatesTest, OnlyTheMainWindowsLibraryWatchesDevicesAndEveryOneMakesItsRotationAlbum) {
    RecordingHost host;
    auto plugIn = [&] {
        NSNotificationCenter::defaultCenter()->postNotificationName("ICNewDeviceNotification"_ns, "camera"_ns);
        return mgr->cameraAlbums().size();
    };
    mgr->delayedInitialization();
    EXPECT_TRUE(mgr->rotationAlbum());
    EXPECT_EQ(plugIn(), 0u) << "not the main window's library: no devices";
    host.mainDocument = doc.get();
    mgr->delayedInitialization();
    EXPECT_EQ(plugIn(), 1u);
    NSNotificationCenter::defaultCenter()->postNotificationName("ICRemovedDeviceNotification"_ns, "camera"_ns);
    EXPECT_EQ(mgr->cameraAlbums().size(), 0u);
}

TEST_F(AlbumMgrUpdatesTest, PendingWorkAnswersTheTerminateQueueLater) {
    RecordingHost host;
    // The rotation album while it turns a photo.
    auto rotation = makeRef<RotationAlbum>();
    id answer = rotation->performSelector(SEL("_canTerminate"));
    ASSERT_TRUE(kr_cast<NSNumber>(answer));
    EXPECT_EQ(kr_cast<NSNumber>(answer)->intValue(), 2);
    // The export writer from its timer until its task has run.
    mgr->setShouldWriteXMLFile(true);
    mgr->timerWriteXML();
    ASSERT_EQ(host.queue.size(), 1u);
    answer = host.queue[0].first->performSelector(host.queue[0].second);
    ASSERT_TRUE(kr_cast<NSNumber>(answer));
    EXPECT_EQ(kr_cast<NSNumber>(answer)->intValue(), 2);
    mgr->performTask();
    EXPECT_TRUE(host.queue.empty());
}

// The export timer writes only for the application's own library; clean
// files are announced on the main thread instead.
TEST_F(AlbumMgrUpdatesTest, TheExportTimerWritesOnlyTheApplicationsOwnLibrary) {
    RecordingHost host;
    int current = 0;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "AMXMLIsCurrent"_ns, nullptr, [&](NSNotification *) { ++current; });
    mgr->performTask();  // whatever opening left out of date
    ASSERT_FALSE(mgr->shouldWriteXMLFile());
    mgr->timerWriteXML();
    const double deadline = NSDate::date()->timeIntervalSinceReferenceDate() + 5;
    while (current == 0 && NSDate::date()->timeIntervalSinceReferenceDate() < deadline)
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.01).get());
    EXPECT_EQ(current, 1) << "clean files are announced";
    EXPECT_TRUE(host.queue.empty()) << "and nothing is written";

    // Another library's document (not the application's own) with files out of date.
    AlbumTempFolder otherRoot;
    Ref<DBDocument> other = AlbumOpenSampleLibrary(otherRoot, 4, false);
    ASSERT_TRUE(other);
    auto *otherMgr = dynamic_cast<AlbumMgr *>(other->albumMgr());
    ASSERT_TRUE(otherMgr);
    otherMgr->setShouldWriteXMLFile(true);
    otherMgr->timerWriteXML();
    EXPECT_TRUE(host.queue.empty()) << "no write is registered for it";
    EXPECT_TRUE(otherMgr->shouldWriteXMLFile());
    mgr->setShouldWriteXMLFile(true);
    mgr->timerWriteXML();
    EXPECT_EQ(host.queue.size(), 1u) << "the application's library is written";
    mgr->performTask();
    other->close();
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    EXPECT_EQ(current, 1);
}

TEST_F(AlbumMgrUpdatesTest, OldAlbumFilesLieInTheAlbumFolderOfTheRoot) {
    // The names of the application's string table "Album".
    EXPECT_EQ(AlbumMgr::rootRelativeAlbumFolder()->UTF8String(), std::string("Albums"));
    EXPECT_EQ(AlbumMgr::relativeArchiveAlbumPath()->UTF8String(), std::string("Albums/Library.data"));
    EXPECT_EQ(AlbumMgr::relativeRotationAlbumPath()->UTF8String(), std::string("Albums/Rotation.data"));
    EXPECT_EQ(AlbumMgr::relativeTrashAlbumPath()->UTF8String(), std::string("Albums/Trash.data"));
    const std::string rootPath = db->root()->UTF8String();
    EXPECT_EQ(mgr->archiveAlbumPath()->UTF8String(), rootPath + "/Albums/Library.data");
    EXPECT_EQ(mgr->rotationAlbumPath()->UTF8String(), rootPath + "/Albums/Rotation.data");
    EXPECT_EQ(mgr->trashAlbumPath()->UTF8String(), rootPath + "/Albums/Trash.data");
    AlbumMgr loose(nullptr, nullptr);
    try {
        loose.albumFolder();
        ADD_FAILURE() << "no library: no album folder";
    } catch (const NSExceptionError &e) {
        EXPECT_EQ(e.reason()->UTF8String(), std::string("ImageDB not set"));
    }
}

TEST_F(AlbumMgrUpdatesTest, DescriptionsShowTheTreeTwoLevelsDeepAndTheDumpAllOfIt) {
    AlbumMgr tree(nullptr, nullptr);
    auto folder = makeRef<FolderAlbum>();
    auto inner = makeRef<Album>(), deepest = makeRef<Album>();
    folder->setKey(7);
    folder->setName(ns("Trips"));
    folder->setGroup(kFolderGroup);
    inner->setKey(8);
    inner->setName(ns("Paris"));
    deepest->setKey(9);
    deepest->setName(ns("Louvre"));
    folder->addChild(inner);
    inner->addChild(deepest);
    tree.addAlbum(folder, nullptr);
    std::string text = tree.description()->UTF8String();
    EXPECT_NE(text.find("\n-- Album 'Trips' (Key = 7) (Group = 800)\n-- -- Album 'Paris' (Key = 8) (Group = 2000)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Louvre"), std::string::npos) << "two levels only";
    testing::internal::CaptureStderr();
    tree.dumpAlbumsToConsole();
    std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_NE(dump.find("album description: FolderAlbum: name = Trips"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n\t\tclass: Album parent key: 8\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t\talbum description: Album: name = Louvre"), std::string::npos) << dump;
}

TEST_F(AlbumMgrUpdatesTest, ANetworkLibrarysManagerHasNoSpecialAlbums) {
    auto network = AlbumMgr::initWithNetworkDocument(doc.get());
    EXPECT_EQ(network->imageDB(), db);
    EXPECT_TRUE(network->albumList().empty()) << "nothing is read";
    EXPECT_EQ(network->trashAlbum(), nullptr);
    EXPECT_EQ(network->rotationAlbum(), nullptr);
    EXPECT_TRUE(network->yearAlbums().empty());
}

// A network root's manager may be changed; a shared library's is read-only.
// Either shows its library album at once.
TEST_F(AlbumMgrUpdatesTest, NetworkDocumentsGetANetworkManagerWithTheLibraryAlbumCurrent) {
    struct Shared : DBNetworkDatabase {
        explicit Shared(std::string folder) : folder(std::move(folder)) {}
        uint32_t dmapId() const override { return 5; }
        std::string hostAddress() const override { return "127.0.0.1"; }
        std::string tempPath() override { return folder; }
        std::string thumbPath() override { return folder + "/Thumbs"; }
        std::string hiResPath() override { return folder; }
        std::string folder;
    } shared(root.file("shared"));
    auto network = makeRef<DBDocument>(), dpap = makeRef<DBDocument>();
    network->setNetworkRoot(NSString::stringWithUTF8String(root.file("network").c_str()));
    dpap->initWithDPAPDatabase(shared);
    for (auto [doc, readOnly] : {std::pair{network.get(), false}, std::pair{dpap.get(), true}}) {
        auto *manager = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->readOnly(), readOnly);
        EXPECT_EQ(manager->imageDB(), doc->db());
        EXPECT_EQ(manager->trashAlbum(), nullptr) << "no special albums";
        ASSERT_NE(doc->currentAlbum(), nullptr);
        EXPECT_EQ(doc->currentAlbum(), manager->archiveAlbum());
        doc->close();
    }
}

// Work that arrives for a shared library after it was let go (a full image
// landing after the eject) still holds the store: the store has let go of the
// document and of the albums that went with it, and a transaction on it ends
// without reaching either.
TEST_F(AlbumMgrUpdatesTest, AStoreOutlivingItsDocumentReachesNeitherItNorItsAlbums) {
    struct Shared : DBNetworkDatabase {
        explicit Shared(std::string folder) : folder(std::move(folder)) {}
        uint32_t dmapId() const override { return 6; }
        std::string hostAddress() const override { return "127.0.0.1"; }
        std::string tempPath() override { return folder; }
        std::string thumbPath() override { return folder + "/Thumbs"; }
        std::string hiResPath() override { return folder; }
        std::string folder;
    } shared(root.file("shared"));
    auto doc = makeRef<DBDocument>();
    doc->initWithDPAPDatabase(shared);
    Ref<ImageDB> store(doc->db());
    ASSERT_TRUE(store);
    ASSERT_FALSE(store->albumsNoCopy().empty()) << "the library album is the store's";
    doc = nullptr;
    EXPECT_EQ(store->document(), nullptr);
    EXPECT_TRUE(store->albumsNoCopy().empty());
    store->beginWriteTransaction();
    store->markAsModified();
    store->endTransaction();
}

TEST_F(AlbumMgrUpdatesTest, ThePhotosNeedingNewThumbnailsWaitInTheRotationAlbum) {
    KRPhotoList list;
    db->beginTransaction();
    for (size_t i = 0; i < 3; ++i) list.insertPhoto(db->photoForKey(photos[i]), false, list.count(), false, false);
    db->endTransaction();
    auto *rotation = dynamic_cast<RotationAlbum *>(mgr->rotationAlbum());
    ASSERT_TRUE(rotation);
    rotation->setRegisterTaskHook([] {});  // queued, never turned here
    mgr->addNeedThumbRegen(&list);
    db->beginTransaction();
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(rotation->hasPhoto(photos[i]) || rotation->currentPhoto()) << i;
    db->endTransaction();
}

// (Albums outside the database here: an album of the database stores no open
// state yet, its index-set columns have no archive form.)
TEST_F(AlbumMgrUpdatesTest, AStackOpensInEveryTopLevelAlbumHoldingItsKeyPhoto) {
    auto album = [&](std::vector<Key> held) {
        auto a = makeRef<Album>();
        a->setPersistent(false);
        for (Key k : held) a->addPhoto(k, false);
        db->beginWriteTransaction();
        mgr->addAlbum(a, nullptr);
        db->endTransaction();
        return a;
    };
    db->beginWriteTransaction();
    KRPhotoInfo *keyPhoto = db->photoForKey(photos[0]), *other = db->photoForKey(photos[1]);
    auto *stack = new KRStack();
    stack->setKey(db->nextKeyAndIncrement());
    stack->setDatabase(db);
    for (KRPhotoInfo *p : {keyPhoto, other}) {
        stack->insertPhoto(p, false, -1, false, false);
        p->setStackKey(stack->key(), false);
    }
    stack->setKeyPhotoAtIndex(0);
    stack->release();  // the store holds it
    db->endTransaction();
    const Key stackKey = keyPhoto->stackKey();
    ASSERT_NE(stackKey, 0u);
    auto holding = album({photos[0]}), memberOnly = album({photos[1]}), none = album({photos[5]});
    db->beginWriteTransaction();
    mgr->setStackOpenEverywhere(true, other);  // by a member: the stack's key photo decides
    db->endTransaction();
    EXPECT_TRUE(holding->isStackOpenForKey(stackKey));
    EXPECT_FALSE(memberOnly->isStackOpenForKey(stackKey)) << "only albums holding the key photo";
    EXPECT_FALSE(none->isStackOpenForKey(stackKey));
    // A photo outside a stack, or none: nothing happens.
    db->beginWriteTransaction();
    mgr->setStackOpenEverywhere(false, db->photoForKey(photos[5]));
    mgr->setStackOpenEverywhere(false, static_cast<KRPhotoInfo *>(nullptr));
    db->endTransaction();
    EXPECT_TRUE(holding->isStackOpenForKey(stackKey));
    db->beginWriteTransaction();
    mgr->setStackOpenEverywhere(false, keyPhoto);
    db->endTransaction();
    EXPECT_FALSE(holding->isStackOpenForKey(stackKey));
}

TEST_F(AlbumMgrUpdatesTest, EventAlbumsBelowTheLibraryAlbumGoAndEveryPhotoKeepsItsEvent) {
    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    auto roll = makeRef<RollAlbum>();
    db->beginWriteTransaction();
    roll->setKey(db->nextKeyAndIncrement());
    roll->setDB(db);
    roll->setParent(library);
    db->endTransaction();
    ASSERT_TRUE(library->hasChild(roll.get()));
    const std::vector<std::string> before = albumQuery(root.file("KestroMain.db"), "SELECT count(*) FROM SqEvent");
    mgr->reallyEnsureRollAlbums();
    EXPECT_FALSE(library->hasChild(roll.get()));
    db->beginTransaction();
    EXPECT_EQ(db->albumForKey(roll->key()), nullptr);
    for (Key p : photos) {
        KRPhotoInfo *photo = db->photoForKey(p);
        ASSERT_TRUE(photo);
        EXPECT_TRUE(db->rollForKey(photo->eventKey())) << p;
    }
    db->endTransaction();
    EXPECT_EQ(albumQuery(root.file("KestroMain.db"), "SELECT count(*) FROM SqEvent"), before) << "the events stay";
}
