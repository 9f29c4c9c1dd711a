// What the album manager's list tells around it: the receiver connected to
// every album of the list, and the library's photo share, which sends the
// published albums' properties again when a published album comes, moves or
// goes once the program has finished launching.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "DB/ImageDB.h"
#include "SqDB/SqRecordOps.h"
#include "support/MessageChannel.h"

namespace {

// A photo share that counts its version bumps (one per library).
struct CountingShare : TBPhotoShare {
    explicit CountingShare(int *bumps) : mBumps(bumps) {}
    void bumpPropertiesVersion() override { ++*mBumps; }
    int *mBumps;
};

class AlbumListListenersTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        DBSetPhotoShareFactory([this](ImageDB *) {
            ++sharesMade;
            return std::make_unique<CountingShare>(&bumps);
        });
        openLibrary(4);
    }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
        DBSetPhotoShareFactory(nullptr);
    }
    template <class Kind>
    Ref<Kind> album(const char *name, const char *service = nullptr) {
        auto a = makeRef<Kind>();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns(name));
        if constexpr (std::is_base_of_v<PublishedAlbum, Kind>)
            if (service) SqPublishedAlbumSetPublishServiceKey(a->sqPublishedAlbum(), ns(service));
        made.push_back(a);
        return a;
    }
    bool listened(Album *a) { return MessageSenderHasReceiver(a->messageSender(), mgr->albumListReceiver()); }

    AlbumLaunchedHost host;
    int bumps = 0, sharesMade = 0;
    std::vector<Ref<Album>> made;
};

// Per change of the list: whether the share is asked to bump its version.
TEST_F(AlbumListListenersTest, PublishedAlbumsBumpThePhotoShareAfterLaunch) {
    enum Change { Add, Move, RemoveRecord, Remove };
    struct Case {
        const char *what;
        bool published;
        const char *service;
        Change change;
        bool launched;
        int expectedBumps;
    } cases[] = {
        {"published album added", true, nullptr, Add, true, 1},
        {"plain album added", false, nullptr, Add, true, 0},
        {"published album added before launch", true, nullptr, Add, false, 0},
        {"published album moved", true, nullptr, Move, true, 1},
        {"plain album moved", false, nullptr, Move, true, 0},
        {"published album taken out of the list", true, nullptr, RemoveRecord, true, 1},
        {"plain album taken out of the list", false, nullptr, RemoveRecord, true, 0},
        // Removal looks at the album's service, not its group.
        {"gallery album removed", true, "KRHPublishServiceCumulo", Remove, true, 1},
        {"album of another service removed", true, "KRHPublishServiceOther", Remove, true, 0},
        {"published album without service removed", true, nullptr, Remove, true, 0},
        {"gallery album removed before launch", true, "KRHPublishServiceCumulo", Remove, false, 0},
    };
    db->beginWriteTransaction();
    Ref<Album> anchor = album<Album>("Anchor");
    mgr->addAlbum(anchor, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Album> a = c.published ? Ref<Album>(album<PublishedAlbum>("Web", c.service)) : album<Album>("Plain");
        host.launched = false;  // in the list without a bump
        if (c.change != Add) mgr->addAlbum(a, nullptr);
        host.launched = c.launched;
        bumps = 0;
        switch (c.change) {
        case Add: mgr->addAlbum(a, nullptr); break;
        case Move: mgr->moveAlbum(a.get(), anchor.get()); break;
        case RemoveRecord: mgr->_removeAlbumRec(a.get()); break;
        case Remove: mgr->removeAlbum(a, false, true); break;
        }
        EXPECT_EQ(bumps, c.expectedBumps);
        EXPECT_EQ(mgr->hasAlbum(a.get()), c.change == Add || c.change == Move);
        host.launched = false;
        mgr->_removeAlbumRec(a.get());
    }
    db->endTransaction();
    EXPECT_EQ(sharesMade, 1);  // the library's one share, made when first asked
}

// Without a publishing subsystem the library has no share: nothing to bump.
TEST_F(AlbumListListenersTest, NoShareWithoutPublishing) {
    DBSetPhotoShareFactory(nullptr);
    db->beginWriteTransaction();
    auto web = album<PublishedAlbum>("Web");
    mgr->addAlbum(web, nullptr);
    mgr->removeAlbum(web, false, true);
    db->endTransaction();
    EXPECT_EQ(db->tbPhotoShare(), nullptr);
    EXPECT_EQ(bumps, 0);
}

// Every album of the list, and only those, is heard by the list receiver.
TEST_F(AlbumListListenersTest, ListReceiverFollowsTheList) {
    db->beginWriteTransaction();
    auto a = album<Album>("A"), b = album<Album>("B"), c = album<Album>("C");
    EXPECT_FALSE(listened(a.get()));
    mgr->addAlbum(a, nullptr);
    mgr->addAlbum(b, a.get());
    EXPECT_TRUE(listened(a.get()));
    EXPECT_TRUE(listened(b.get()));
    mgr->moveAlbum(b.get(), a.get());
    EXPECT_TRUE(listened(b.get()));
    mgr->removeAlbum(a, false, true);
    EXPECT_FALSE(listened(a.get()));
    mgr->_removeAlbumRec(b.get());
    EXPECT_FALSE(listened(b.get()));
    // The singleton of a group replaces the albums of that group.
    b->setGroup(kShelfGroup);
    c->setGroup(kShelfGroup);
    mgr->addAlbum(b, nullptr);
    mgr->setSingletonAlbum(c, kShelfGroup);
    EXPECT_FALSE(listened(b.get()));
    EXPECT_TRUE(listened(c.get()));
    // A new list: the old albums are let go of, the new ones heard.
    std::vector<Ref<Album>> list = mgr->albumRecs();
    std::erase(list, c);
    list.push_back(a);
    mgr->setAlbumRecs(list);
    EXPECT_FALSE(listened(c.get()));
    EXPECT_TRUE(listened(a.get()));
    // The receiver ignores the albums' messages: an album change reaches no manager message.
    int managerMessages = 0;
    MessageReceiver counter{};
    MessageReceiverInit(&counter, [](uint32_t, SupportWord, SupportWord, SupportWord, void *n) { ++*static_cast<int *>(n); },
                        &managerMessages);
    MessageSenderAddReceiver(mgr->messageSender(), &counter);
    a->setName(ns("A2"));
    db->endTransaction();
    EXPECT_EQ(managerMessages, 0);
    MessageReceiverDispose(&counter);
    mgr->prepareForRelease();
    EXPECT_FALSE(listened(a.get()));
}

}  // namespace
