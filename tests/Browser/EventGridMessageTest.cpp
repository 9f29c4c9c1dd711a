// The events grid hears its library and its album: which change messages
// ask for a rebuild or a redraw, by the album's event order, and the work
// done once at the library's 'done'; a grid that is gone hears nothing.
#include "EventGridTestSupport.h"

#include "DB/DBServices.h"
#include "support/MessageChannel.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <thread>

using namespace evgrid;

namespace {

// An album of the library with an event order and its own sender.
class OrderedAlbum : public DBAlbum {
public:
    OrderedAlbum(KRLibraryStore *db, int32_t order) : mDB(db), mOrder(order) { MessageSenderInit(&mSender); }
    ~OrderedAlbum() override { MessageSenderDispose(&mSender); }
    KRLibraryStore *db() const override { return mDB; }
    uint32_t key() const override { return 999038; }  // an events album, which the grid takes
    KRPhotoList *visiblePhotos() override {
        auto *list = new KRPhotoList();
        for (KRPhotoInfo *p : *photos) list->insertPhoto(p, false, list->count(), false, false);
        return list;
    }
    int32_t sortHonorRolls() const override { return mOrder; }
    MessageSender *messageSender() override { return &mSender; }
    std::vector<KRPhotoInfo *> *photos = nullptr;
    KRLibraryStore *mDB;
    int32_t mOrder;
    MessageSender mSender{};
};

class EventGridMessageTest : public EventGridTest {
protected:
    void useOrder(int32_t order) {
        ordered = makeRef<OrderedAlbum>(mStore.get(), order);
        ordered->photos = &album->photos;
        services.album = ordered.get();
        layOut();
        clearFlags();
    }
    void clearFlags() {
        grid->setNeedsRelayout(false);
        grid->setNeedsRepaint(false);
    }
    void sendDb(uint32_t message, SupportWord d1 = 0, SupportWord d2 = 0) {
        MessageSenderSend(mStore->messageSender(), message, d1, d2, 0);
    }
    static SupportWord word(const void *p) { return reinterpret_cast<SupportWord>(p); }
    Ref<OrderedAlbum> ordered;
};

TEST_F(EventGridMessageTest, APhotoChangeRebuildsOnlyForVisibilityAndAlwaysRedraws) {
    events(2);
    KRPhotoInfo *p = album->photos.front();
    struct Case {
        uint64_t mask;
        bool relayout;
    } cases[] = {{0x20, true}, {0x800, false}, {0x400000, false}, {0x100000020ull, true}, {0x100000000ull, false}};
    for (const Case &c : cases) {
        clearFlags();
        sendDb(kMsgPhotosChanged, word(p), word(&c.mask));
        EXPECT_EQ(grid->needsRelayout(), c.relayout) << std::hex << c.mask;
        EXPECT_TRUE(grid->needsRepaint()) << std::hex << c.mask;
    }
    clearFlags();
    const uint64_t visibility = 0x20;
    sendDb(kMsgPhotosChanged, 0, word(&visibility));
    EXPECT_FALSE(grid->needsRelayout()) << "no photo: nothing";
    EXPECT_FALSE(grid->needsRepaint());
}

TEST_F(EventGridMessageTest, AddedRemovedAndStackMessagesAskForARebuild) {
    events(2);
    for (uint32_t m : {kMsgPhotosAdded, kMsgPhotosRemoved, kMsgEventRemoved, kMsgStackChanged}) {
        clearFlags();
        sendDb(m);
        EXPECT_TRUE(grid->needsRelayout()) << m;
    }
    clearFlags();
    sendDb(kMsgKeywordsChanged);
    EXPECT_FALSE(grid->needsRelayout());
}

TEST_F(EventGridMessageTest, AnEventsNameOrDateRebuildsOnlyWhereTheOrderUsesIt) {
    event(10, 100, 1);
    struct Case {
        int32_t order;
        uint64_t mask;
        bool relayout;
    } cases[] = {{3, 0x80, true},   {6, 0x80, true},   {1, 0x80, false}, {4, 0x80, false},
                 {1, 0x200, true},  {2, 0x200, true},  {5, 0x200, true}, {3, 0x200, false},
                 {1, 0x280, true},  {1, 0x1, true},    {4, 0x1000000000ull, true}};
    for (const Case &c : cases) {
        useOrder(c.order);
        sendDb(kMsgEventChanged, 0, word(&c.mask));
        EXPECT_EQ(grid->needsRelayout(), c.relayout) << "order " << c.order << " mask " << std::hex << c.mask;
    }
}

TEST_F(EventGridMessageTest, OnlyTheGridsOwnAlbumsListChangesCount) {
    event(10, 100, 1);
    useOrder(1);
    Ref<OrderedAlbum> other = makeRef<OrderedAlbum>(mStore.get(), 1);
    struct Case {
        AlbumInterface *album;
        uint64_t mask;
        bool relayout;
    } cases[] = {{ordered.get(), 0x8, true},     {ordered.get(), 0x1000, true}, {ordered.get(), 0x2000, true},
                 {ordered.get(), 0x4000, true},  {ordered.get(), 0x40000, true}, {ordered.get(), 0x1, false},
                 {ordered.get(), 0x800, false}, {other.get(), 0x1000, false}};
    for (const Case &c : cases) {
        clearFlags();
        MessageSenderSend(&ordered->mSender, kMsgAlbumChanged, word(c.album), word(&c.mask), 0);
        EXPECT_EQ(grid->needsRelayout(), c.relayout) << std::hex << c.mask;
    }
}

TEST_F(EventGridMessageTest, DoneRedrawsOnceAndRebuildsOnlyAnInstalledGrid) {
    events(2);
    grid->setNeedsRelayout(true);
    grid->setNeedsRepaint(true);
    sendDb(kMsgDone);
    EXPECT_FALSE(grid->needsRepaint());
    EXPECT_TRUE(grid->needsRelayout()) << "not installed: the rebuild waits";
    event(12, 120, 1);
    grid->relayout(true);
    EXPECT_EQ(grid->cellCount(), 3);
    EXPECT_FALSE(grid->needsRelayout());
}

TEST_F(EventGridMessageTest, AnInstalledGridRebuildsAtDoneAndARemovedOneAtItsReturn) {
    events(2);
    grid->viewWasInstalled();
    EXPECT_TRUE(grid->isActive());
    event(12, 120, 1);
    sendDb(kMsgPhotosAdded);
    sendDb(kMsgDone);
    EXPECT_EQ(grid->cellCount(), 3);
    grid->viewWasRemoved();
    EXPECT_FALSE(grid->isActive());
    event(13, 130, 1);
    sendDb(kMsgPhotosAdded);
    sendDb(kMsgDone);
    EXPECT_EQ(grid->cellCount(), 3) << "removed: the rebuild waits";
    grid->viewWasInstalled();
    EXPECT_EQ(grid->cellCount(), 4);
}

TEST_F(EventGridMessageTest, AHiddenStateChangeFromAnotherThreadAsksForARebuildOnTheMainThread) {
    events(2);
    clearFlags();
    std::thread poster([] {
        NSNotificationCenter::defaultCenter()->postNotificationName("UserHiddenVisibilityChanged"_ns, nullptr);
    });
    poster.join();
    EXPECT_FALSE(grid->needsRelayout()) << "posted to the main thread, not run on the poster's";
    const double deadline = KRClock::current().now() + 2;
    while (!grid->needsRelayout() && KRClock::current().now() < deadline)
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.02);
    EXPECT_TRUE(grid->needsRelayout()) << "not installed: the flag waits for the installation";
}

TEST_F(EventGridMessageTest, AnotherAlbumMovesTheReceiversAndAFreedGridHearsNothing) {
    event(10, 100, 1);
    useOrder(1);
    Ref<OrderedAlbum> first = ordered;
    useOrder(3);
    const uint64_t mask = 0x1000;
    MessageSenderSend(&first->mSender, kMsgAlbumChanged, word(first.get()), word(&mask), 0);
    EXPECT_FALSE(grid->needsRelayout()) << "the old album is no longer heard";
    MessageSenderSend(&ordered->mSender, kMsgAlbumChanged, word(ordered.get()), word(&mask), 0);
    EXPECT_TRUE(grid->needsRelayout());
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    sendDb(kMsgPhotosAdded);
    MessageSenderSend(&ordered->mSender, kMsgAlbumChanged, word(ordered.get()), word(&mask), 0);
}

}  // namespace
