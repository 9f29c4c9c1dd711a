// Which members of an event and of a stack the browser shows: visibility, the
// library view's show-in-library mark, user-hidden photos under the
// "ShowUserHidden" default and the event's own show-hidden switch.
#include "tests/model/ModelTestSupport.h"

#include "model/AlbumInterface.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <sys/stat.h>

namespace {

// An album of one source-list group (a bit of the group mask), shown through
// another album when it has one.
class GroupAlbum : public AlbumInterface {
public:
    explicit GroupAlbum(int bit, AlbumInterface *shown = nullptr) : mBit(bit), mShown(shown) {}
    bool isInGroup(uint64_t group) const override { return mBit >= 0 && (group >> mBit & 1) != 0; }
    AlbumInterface *representedAlbum() override { return mShown ? mShown : this; }

private:
    int mBit;
    AlbumInterface *mShown;
};

class Albums : public KRAlbumManagerInterface {
public:
    AlbumInterface *currentAlbum() override { return current; }
    AlbumInterface *current = nullptr;
};

class AlbumStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    KRAlbumManagerInterface *albumManager() override { return &albums; }
    Albums albums;
};

struct Member {
    uint32_t key;
    bool visible, inLibrary, userHidden;
};

// a: shown everywhere; b: not in the library; c: user-hidden; d: invisible;
// e: user-hidden and not in the library.
constexpr Member kMembers[] = {
    {1, true, true, false}, {2, true, false, false}, {3, true, true, true}, {4, false, true, false}, {5, true, false, true},
};

class VisibleMembersTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_EQ(mkdir(path("albums").c_str(), 0700), 0);
        store = makeRef<AlbumStore>(path("albums"));
        ASSERT_TRUE(store->opened());
        store->beginWriteTransaction();
        roll = new KRRoll();
        roll->setKey(8);
        roll->setDatabase(store.get());
        stack = new KRStack();
        stack->setKey(30);
        stack->setDatabase(store.get());
        for (const Member &m : kMembers) {
            auto *p = new KRPhotoInfo(store.get(), nullptr);
            p->setKey(m.key, false);
            SqPhotoInfoSetPrimaryKey(p->record(), m.key);
            p->setVisible(m.visible, false);
            p->setShowInLibrary(m.inLibrary, false);
            p->setUserHidden(m.userHidden, false);
            store->adoptPhoto(p);
            roll->addPhoto(p, false);
            stack->insertPhoto(p, false, -1, false, false);
            photos.push_back(p);
        }
        for (KRPhotoInfo *p : photos) KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        showUserHidden(false);
    }

    void TearDown() override {
        showUserHidden(false);
        store->beginWriteTransaction();
        stack->release();
        roll->release();
        store->endTransaction();
        EXPECT_EQ(store->violations(), 0) << store->lastViolation();
        store = nullptr;
        ModelTest::TearDown();
    }

    static void showUserHidden(bool on) { NSUserDefaults::standardUserDefaults()->setBool(on, "ShowUserHidden"_ns); }

    static std::vector<uint32_t> keys(KRPhotoList *list) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < list->count(); ++i) out.push_back(list->at(i)->key());
        delete list;
        return out;
    }

    Ref<AlbumStore> store;
    KRRoll *roll = nullptr;
    KRStack *stack = nullptr;
    std::vector<KRPhotoInfo *> photos;
};

TEST_F(VisibleMembersTest, EventAndStackShowTheMembersTheCurrentAlbumShows) {
    GroupAlbum library(0), other(2);
    struct Case {
        const char *what;
        AlbumInterface *current;
        bool showUserHidden, eventSwitch, honour;
        std::vector<uint32_t> event, stack;
    } cases[] = {
        {"no current album", nullptr, false, false, true, {1, 2}, {1, 2}},
        {"an album outside the library groups", &other, false, false, true, {1, 2}, {1, 2}},
        {"ShowUserHidden on", &other, true, false, true, {1, 2, 3, 5}, {1, 2, 3, 5}},
        {"library view", &library, false, false, true, {1}, {1}},
        {"library view, ShowUserHidden on", &library, true, false, true, {1, 3}, {1, 3}},
        {"the event's switch, honoured", &other, false, true, true, {1, 2, 3, 5}, {1, 2}},
        {"the event's switch, not honoured", &other, false, true, false, {1, 2}, {1, 2}},
        {"the event's switch in the library view", &library, false, true, true, {1, 3}, {1}},
    };
    for (const Case &c : cases) {
        store->albums.current = c.current;
        showUserHidden(c.showUserHidden);
        roll->setShowHiddenPhotos(c.eventSwitch);
        EXPECT_EQ(keys(roll->newVisiblePhotoList(c.honour)), c.event) << c.what;
        EXPECT_EQ(roll->countVisiblePhotos(c.honour), int32_t(c.event.size())) << c.what;
        EXPECT_EQ(keys(stack->newVisiblePhotoList(c.honour)), c.stack) << c.what;
        EXPECT_EQ(stack->countVisiblePhotos(c.honour), int32_t(c.stack.size())) << c.what;
    }
    roll->setShowHiddenPhotos(false);
}

// The library groups are the source-list bits 0, 1, 9, 10, 16, 21, 22 and 24
// to 26; the album asked is the one the current album shows.
TEST_F(VisibleMembersTest, LibraryViewIsTheRepresentedAlbumsGroup) {
    struct Case {
        int bit;
        bool library;
    } cases[] = {{0, true},  {1, true},  {2, false},  {8, false},  {9, true},  {10, true}, {11, false},
                 {16, true}, {17, false}, {21, true}, {22, true}, {23, false}, {24, true}, {25, true},
                 {26, true}, {27, false}, {31, false}, {-1, false}};
    for (const Case &c : cases) {
        GroupAlbum represented(c.bit);
        GroupAlbum shownThrough(2, &represented);
        store->albums.current = &shownThrough;
        EXPECT_EQ(roll->countVisiblePhotos(true), c.library ? 1 : 2) << "bit " << c.bit;
        EXPECT_EQ(stack->countVisiblePhotos(true), c.library ? 1 : 2) << "bit " << c.bit;
    }
    store->albums.current = nullptr;
}

// Turning the event's switch tells the grids which event it was and whether
// its hidden photos now show.
TEST_F(VisibleMembersTest, TheEventsSwitchIsAnnouncedWithTheEventAndTheFlag) {
    struct Heard {
        unsigned long object, key;
        bool visible;
    };
    std::vector<Heard> heard;
    auto center = NSNotificationCenter::defaultCenter();
    id token = center->addObserverForName("ShowHiddenForEventChangedNotification"_ns, nullptr, [&](NSNotification *n) {
        auto number = [](const id &o) { return kr_cast<NSNumber>(o); };
        auto info = n->userInfo();
        auto object = number(n->object());
        auto key = info ? number(info->objectForKey("ShowHiddenForEvent_EventKey"_ns)) : nullptr;
        auto visible = info ? number(info->objectForKey("ShowHiddenForEvent_VisibleKey"_ns)) : nullptr;
        heard.push_back({object ? object->unsignedLongValue() : 0, key ? key->unsignedLongValue() : 0,
                         visible && visible->boolValue()});
    });
    roll->setShowHiddenPhotos(true);
    EXPECT_TRUE(roll->showHiddenPhotos());
    roll->setShowHiddenPhotos(false);
    EXPECT_FALSE(roll->showHiddenPhotos());
    center->removeObserver(token.get());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].object, 8u);
    EXPECT_EQ(heard[0].key, 8u);
    EXPECT_TRUE(heard[0].visible);
    EXPECT_EQ(heard[1].key, 8u);
    EXPECT_FALSE(heard[1].visible);
}

}  // namespace
