// Folders count, per photo, the leaf albums below them that hold it; their
// photos are the union of their children's.
#include "AlbumSampleLibrary.h"
#include "AlbumTestSupport.h"
#include "tests/fixtures/MainThreadFence.h"

#include "Album/Album.h"

#include <functional>
#include <memory>
#include <random>
#include <set>

namespace {

Ref<Album> leaf(Key key) {
    auto a = makeRef<Album>();
    a->setKey(key);
    return a;
}

std::set<Key> asSet(const std::vector<Key> &keys) { return {keys.begin(), keys.end()}; }

}  // namespace

TEST(FolderAlbumTest, CountMapOperations) {
    PhotosCountMap map;
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 0, 3), 0);
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 5, 0), 0);
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 5, 2), 2);
    EXPECT_EQ(PhotosCountMapAddPhoto(map, 5, -2), 0);
    EXPECT_TRUE(map.empty());
    PhotosCountMapAddPhotoList(map, {7, 7, 8}, 1);
    EXPECT_EQ(PhotosCountMapCountForPhoto(map, 7), 2);
    EXPECT_EQ(PhotosCountMapCountForPhoto(map, 9), 0);
}

TEST(FolderAlbumTest, NestedCountsFollowRandomChanges) {
    AlbumTestPinEnvironment();
    auto outer = makeRef<FolderAlbum>(), inner = makeRef<FolderAlbum>();
    std::vector<Ref<Album>> leaves = {leaf(1), leaf(2), leaf(3), leaf(4)};
    outer->addChild(leaves[0]);
    outer->addChild(leaves[1]);
    outer->addChild(inner);
    inner->addChild(leaves[2]);
    inner->addChild(leaves[3]);
    std::mt19937 random(18);
    for (int step = 0; step < 500; ++step) {
        Album *a = leaves[random() % leaves.size()].get();
        Key photo = 100 + random() % 20;
        if (random() % 3 == 0) a->removePhotoKeys({photo});
        else a->addPhotoKeys({photo});
    }
    // Recomputed from the leaves: the outer folder counts each leaf's photo occurrences.
    PhotosCountMap expectOuter, expectInner;
    for (size_t i = 0; i < leaves.size(); ++i) {
        PhotosCountMapAddPhotoList(expectOuter, leaves[i]->photoKeys(), 1);
        if (i >= 2) PhotosCountMapAddPhotoList(expectInner, leaves[i]->photoKeys(), 1);
    }
    EXPECT_EQ(*outer->photosCountMap(), expectOuter);
    EXPECT_EQ(*inner->photosCountMap(), expectInner);
    std::set<Key> union_;
    for (const auto &l : leaves)
        for (Key k : l->photoKeys()) union_.insert(k);
    EXPECT_EQ(asSet(outer->photoKeys()), union_);
    EXPECT_EQ(outer->photoKeys().size(), union_.size());  // each photo once

    // Taking the inner folder away takes its counts with it.
    outer->removeChild(inner.get());
    PhotosCountMap rest;
    PhotosCountMapAddPhotoList(rest, leaves[0]->photoKeys(), 1);
    PhotosCountMapAddPhotoList(rest, leaves[1]->photoKeys(), 1);
    EXPECT_EQ(*outer->photosCountMap(), rest);
}

namespace {

using Keys = std::vector<Key>;

// A child whose photos are computed when first asked for, as a smart album
// waiting to be filtered: it then reports them to its parent.
class LateAlbum : public Album {
public:
    Keys pending;
    mutable bool computed = false;
    bool photosAreComputed() const override { return computed; }
    // Computed once asked inside a folder (saving it to the library asks too).
    std::vector<Key> photoKeys() const override {
        if (!computed && parent()) {
            computed = true;
            PhotosCountMap change;
            PhotosCountMapAddPhotoList(change, pending, 1);
            parent()->childChangedPhotos(const_cast<LateAlbum *>(this), &change);
        }
        return computed ? pending : Keys{};
    }
};

// Counts the 'alch' of a sender that announce a refiltering (0x4000).
struct RefilterCounter {
    explicit RefilterCounter(MessageSender *sender) {
        MessageReceiverInit(&receiver, handle, this);
        MessageSenderAddReceiver(sender, &receiver);
    }
    ~RefilterCounter() { MessageReceiverDispose(&receiver); }
    static void handle(uint32_t code, SupportWord, SupportWord fields, SupportWord, void *self) {
        if (code == kMsgAlbumChanged && (*reinterpret_cast<const uint64_t *>(fields) & 0x4000))
            ++static_cast<RefilterCounter *>(self)->count;
    }
    MessageReceiver receiver{};
    int count = 0;
};

class FolderSynchTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(4);
        ASSERT_GE(photos.size(), 3u);
        folder = attach(makeRef<FolderAlbum>());
        refiltered = std::make_unique<RefilterCounter>(folder->messageSender());
    }
    void TearDown() override {
        refiltered.reset();
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    template <class Kind>
    Ref<Kind> attach(Ref<Kind> a) {
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    void write(const std::function<void()> &step) {
        db->beginWriteTransaction();
        step();
        db->endTransaction();
    }
    // The announcements reach the main thread's run loop.
    int refilterings() {
        EXPECT_TRUE(DeliverMainThreadMessages());
        return refiltered->count;
    }

    Ref<FolderAlbum> folder;
    std::unique_ptr<RefilterCounter> refiltered;
    std::vector<Ref<Album>> made;
};

}  // namespace

TEST_F(FolderSynchTest, AChildWaitingToComputeIsBroughtUpToDateWhenThePhotosAreAsked) {
    auto late = attach(makeRef<LateAlbum>());
    late->pending = {photos[0], photos[1]};
    auto plain = attach(makeRef<Album>());
    write([&] {
        folder->addChild(late);
        plain->addPhotoKeys({photos[1]});
        folder->addChild(plain);
    });
    EXPECT_EQ(refilterings(), 0);  // a child still waits
    EXPECT_FALSE(folder->photosAreComputed());
    EXPECT_FALSE(late->computed);  // asking makes no child compute
    db->beginTransaction();
    EXPECT_TRUE(folder->hasPhoto(photos[0]));  // brings the waiting child up to date
    db->endTransaction();
    EXPECT_TRUE(late->computed);
    EXPECT_TRUE(folder->photosAreComputed());
    EXPECT_EQ(asSet(folder->photoKeys()), (std::set<Key>{photos[0], photos[1]}));
    EXPECT_EQ(folder->photoKeys().size(), 2u);
    EXPECT_EQ(PhotosCountMapCountForPhoto(*folder->photosCountMap(), photos[1]), 2);
    EXPECT_EQ(refilterings(), 1);
    folder->photosAreComputed();
    EXPECT_EQ(refilterings(), 1);  // announced once
}

TEST_F(FolderSynchTest, RemovingAnEmptyChildStillChecksTheSynchronisation) {
    auto waiting = attach(makeRef<LateAlbum>());
    auto plain = attach(makeRef<Album>());
    write([&] {
        folder->addChild(plain);
        folder->addChild(waiting);
    });
    int before = refilterings();
    write([&] { plain->addPhotoKeys({photos[2]}); });
    EXPECT_EQ(refilterings(), before);  // the empty child still waits
    write([&] { folder->removeChild(waiting.get()); });
    EXPECT_EQ(refilterings(), before + 1);
    EXPECT_TRUE(folder->photosAreComputed());
    EXPECT_FALSE(waiting->computed);
}

TEST_F(FolderSynchTest, AFoldersPhotosChangeOnlyThroughItsChildren) {
    auto plain = attach(makeRef<Album>());
    write([&] {
        plain->addPhotoKeys({photos[0], photos[1]});
        folder->addChild(plain);
        EXPECT_FALSE(folder->removePhoto(photos[0]));
        folder->removeAll();
    });
    EXPECT_EQ(asSet(folder->photoKeys()), (std::set<Key>{photos[0], photos[1]}));
    db->beginTransaction();
    EXPECT_TRUE(folder->hasPhoto(photos[1]));
    EXPECT_FALSE(folder->hasPhoto(photos[2]));
    db->endTransaction();
}

TEST(FolderAlbumTest, EveryFolderTakesAlbumsMovedAndPhotosCopied) {
    AlbumTestPinEnvironment();
    auto made = makeRef<FolderAlbum>();
    auto stored = NSMutableDictionary::dictionary();
    made->encodeWithDictionary(stored);
    auto decoded = makeRef<FolderAlbum>();
    decoded->setDropOperations(0, 0, 0);
    decoded->initWithDictionary(stored);
    for (FolderAlbum *f : {made.get(), decoded.get()}) {
        EXPECT_EQ(f->acceptsAlbumDrop(), 16u);
        EXPECT_EQ(f->acceptsInternalDrop(), 1u);
        EXPECT_EQ(f->acceptsExternalDrop(), 1u);
        EXPECT_TRUE(f->showsChildren());
        EXPECT_EQ(f->aeAlbumType(), FourCC("fldr"));
    }
}

TEST(FolderAlbumTest, ACopyOfAFolderHoldsCopiesOfItsChildren) {
    AlbumTestPinEnvironment();
    auto folder = makeRef<FolderAlbum>(), inner = makeRef<FolderAlbum>();
    folder->setName("Trips"_ns);
    auto paris = leaf(1), rome = leaf(2);
    paris->setName("Paris"_ns);
    rome->setName("Rome"_ns);
    folder->addChild(paris);
    folder->addChild(inner);
    inner->addChild(rome);
    paris->addPhotoKeys({10, 11});
    rome->addPhotoKeys({11, 12});
    Ref<Album> copy = folder->makeCopyWithDB(false, true);
    auto *copied = dynamic_cast<FolderAlbum *>(copy.get());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->children().size(), 2u);
    EXPECT_NE(copied->children()[0].get(), paris.get());
    EXPECT_EQ(copied->children()[0]->name()->UTF8String(), std::string("Paris"));
    EXPECT_EQ(copied->children()[0]->parent(), copied);
    auto *innerCopy = dynamic_cast<FolderAlbum *>(copied->children()[1].get());
    ASSERT_TRUE(innerCopy);
    ASSERT_EQ(innerCopy->children().size(), 1u);
    EXPECT_EQ(innerCopy->children()[0]->name()->UTF8String(), std::string("Rome"));
    // The copy counts the copied photos as the folder does.
    EXPECT_EQ(*copied->photosCountMap(), *folder->photosCountMap());
    EXPECT_EQ(PhotosCountMapCountForPhoto(*copied->photosCountMap(), 11), 2);
}

namespace {

// Lets go of the album it holds when it hears its first change (and of the
// child that spoke): the album ends while it is still passing the message on.
struct LetGoOnChange {
    explicit LetGoOnChange(Ref<Album> album) : held(std::move(album)) {
        MessageReceiverInit(&receiver, handle, this);
        MessageSenderAddReceiver(held->messageSender(), &receiver);
    }
    ~LetGoOnChange() { MessageReceiverDispose(&receiver); }
    static void handle(uint32_t code, SupportWord speaker, SupportWord, SupportWord, void *self) {
        auto *me = static_cast<LetGoOnChange *>(self);
        if (code != kMsgAlbumChanged || !me->held) return;
        me->held->removeChild(reinterpret_cast<Album *>(speaker));
        me->held = nullptr;
    }
    MessageReceiver receiver{};
    Ref<Album> held;
};

}  // namespace

TEST(FolderAlbumTest, AChildsChangesGoOnThroughItsParentOnlyWhileItIsThere) {
    AlbumTestPinEnvironment();
    auto folder = makeRef<FolderAlbum>(), other = makeRef<FolderAlbum>();
    AlbumChangeCounter heard(folder->messageSender()), heardOther(other->messageSender());
    Ref<Album> child = leaf(21);
    child->setName(ns("Shore"));  // a rename is announced once the album has a name
    child->setParent(folder.get());
    const int joined = heard.count;
    child->setName(ns("Beach"));
    EXPECT_EQ(heard.count, joined + 1);
    EXPECT_EQ(heard.fields, uint64_t(kAlbumChangedName));
    // Moved: the new parent hears it, the old one no more.
    child->setParent(other.get());
    const int before = heard.count, beforeOther = heardOther.count;
    child->setName(ns("Dunes"));
    EXPECT_EQ(heard.count, before);
    EXPECT_EQ(heardOther.count, beforeOther + 1);
    child->setParent(nullptr);
    child->setName(ns("Cliffs"));
    EXPECT_EQ(heardOther.count, beforeOther + 1);
    EXPECT_FALSE(other->hasChild(child.get()));

    // No folder becomes its own descendant.
    auto inner = makeRef<FolderAlbum>();
    inner->setParent(folder.get());
    folder->setParent(inner.get());
    inner->addChild(folder);
    folder->addChild(folder);
    EXPECT_EQ(folder->parent(), nullptr);
    EXPECT_EQ(inner->parent(), folder.get());
    EXPECT_FALSE(inner->hasChild(folder.get()));
    EXPECT_FALSE(folder->hasChild(folder.get()));

    // A parent that ends first leaves its child without a parent and unheard;
    // a child that ends inside its parent's list leaves nothing behind.
    Ref<Album> survivor = leaf(23);
    {
        auto doomed = makeRef<FolderAlbum>();
        survivor->setParent(doomed.get());
        doomed->addChild(leaf(24));
    }
    EXPECT_EQ(survivor->parent(), nullptr);
    survivor->setName(ns("Alone"));
    inner->addChild(leaf(25));
    inner->_setChildren({});
    inner->addChild(survivor);
    survivor->setName(ns("Found"));
    EXPECT_TRUE(inner->hasChild(survivor.get()));

    // A listener that lets go of the parent while it passes the change on.
    Ref<Album> speaker = leaf(26);
    speaker->setName(ns("Speaker"));
    {
        auto parent = makeRef<Album>();
        speaker->setParent(parent.get());
        LetGoOnChange listener(parent);
        parent = nullptr;
        speaker->setName(ns("Gone"));
        EXPECT_FALSE(listener.held);
    }
    EXPECT_EQ(speaker->parent(), nullptr);
    speaker->setName(ns("Still here"));
}
