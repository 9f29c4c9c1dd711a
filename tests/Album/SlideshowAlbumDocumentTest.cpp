// A slideshow album's themed show through a recording slideshow engine: when
// the show is made (and with which reconfigure flag), what reaches it of the
// album's photo changes and names, and what is written back.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumSlideshow.h"
#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "support/MessageChannel.h"

#include <string>
#include <vector>

namespace {

using Keys = std::vector<Key>;

class Show : public NSObject {
    KR_DECLARE_CLASS(Show, NSObject)
public:
    Show() = default;
    bool reconfigured = false;
    std::vector<std::string> calls;
    bool dirty = false;
};
KR_DEFINE_CLASS(Show, NSObject)

std::string KeysText(const std::vector<KRPhotoInfo *> &photos) {
    std::string text;
    for (KRPhotoInfo *p : photos) text += (text.empty() ? "" : ",") + std::to_string(p->key());
    return text;
}

class RecordingEngine : public AlbumSlideshowEngine {
public:
    RecordingEngine() { AlbumSetSlideshowEngine(this); }
    ~RecordingEngine() override { AlbumSetSlideshowEngine(nullptr); }
    id slideshowWithDictionary(const Ref<NSDictionary> &stored, ImageDB *, Album *, bool reconfigure) override {
        ++made;
        auto show = makeRef<Show>();
        show->reconfigured = reconfigure;
        return show;
    }
    id newSlideshowForAlbum(Album *) override { return makeRef<Show>(); }
    Ref<NSDictionary> encodeSlideshow(const id &show) override {
        return NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(int(of(show)->calls.size())), "Calls"_ns);
    }
    void updateTitle(const id &show) override { note(show, "title"); }
    void setDirty(const id &show, bool dirty) override { of(show)->dirty = dirty; }
    void addPhoto(const id &show, KRPhotoInfo *p) override { note(show, "add " + std::to_string(p->key())); }
    void addPhotos(const id &show, const std::vector<KRPhotoInfo *> &ps) override { note(show, "adds " + KeysText(ps)); }
    void removePhoto(const id &show, KRPhotoInfo *p) override { note(show, "remove " + std::to_string(p->key())); }
    void removePhotos(const id &show, const std::vector<KRPhotoInfo *> &ps) override {
        note(show, "removes " + KeysText(ps));
    }
    void photoImageChanged(const id &show, KRPhotoInfo *p) override { note(show, "image " + std::to_string(p->key())); }
    void photoChanged(const id &show, KRPhotoInfo *p) override { note(show, "changed " + std::to_string(p->key())); }
    void photoPropertiesChanged(const id &show, KRPhotoInfo *p) override {
        note(show, "faces " + std::to_string(p->key()));
    }
    std::vector<uint32_t> photoList(const id &) override { return order; }
    static Show *of(const id &show) { return kr_cast<Show>(show.get()); }
    static void note(const id &show, const std::string &call) { of(show)->calls.push_back(call); }
    int made = 0;
    std::vector<uint32_t> order;
};

class SlideshowAlbumDocumentTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(6);
        ASSERT_GE(photos.size(), 4u);
    }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    // A stored show holding the first two photos, with a stored dictionary of either form.
    Ref<SlideshowAlbum> show(bool olderForm) {
        auto a = makeRef<SlideshowAlbum>();
        db->beginWriteTransaction();
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName("Trip"_ns);
        a->setUID(FilePath::generateUUID());
        a->addPhoto(photos[0], false);
        a->addPhoto(photos[1], false);
        a->setSlideshowDict(NSDictionary::dictionaryWithObject(NSArray::array(), olderForm ? "Slides"_ns : "Document"_ns));
        mgr->addAlbum(a, nullptr);
        db->endTransaction();
        made.push_back(a);
        return a;
    }
    KRPhotoInfo *photo(size_t i) { return db->photoForKey(photos[i]); }
    void write(const std::function<void()> &work) {
        db->beginWriteTransaction();
        work();
        db->endTransaction();
    }
    std::string key(size_t i) { return std::to_string(photos[i]); }
    RecordingEngine engine;
    std::vector<Ref<Album>> made;
};

TEST_F(SlideshowAlbumDocumentTest, RemovingConvertsAnOlderShowButOnlyMarksAThemedOne) {
    auto themed = show(false);
    write([&] { themed->remove(photo(0)); });
    EXPECT_EQ(engine.made, 0);
    EXPECT_TRUE(themed->photosRemoved());
    id made = themed->slideshow();
    ASSERT_TRUE(made);
    EXPECT_TRUE(RecordingEngine::of(made)->reconfigured) << "members left meanwhile: the show is fitted again";

    auto older = show(true);
    write([&] { older->remove(photo(1)); });
    EXPECT_EQ(engine.made, 2);
    Show *converted = RecordingEngine::of(older->slideshow());
    ASSERT_TRUE(converted);
    EXPECT_FALSE(converted->reconfigured);
    EXPECT_EQ(converted->calls, std::vector<std::string>{"remove " + key(1)});
    EXPECT_TRUE(converted->dirty);
    EXPECT_FALSE(older->photosRemoved());
}

TEST_F(SlideshowAlbumDocumentTest, PhotoChangesReachTheShowAsTheirBitsSay) {
    auto themed = show(false);
    // A rotation with no show makes none.
    uint64_t rotated = 0x400000;
    write([&] { themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(0)), SupportWord(&rotated), 0); });
    EXPECT_EQ(engine.made, 0);
    // Hiding a member with no show, themed form: only marked.
    uint64_t visibility = 0x20;
    write([&] {
        photo(1)->setVisible(false, false);
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(1)), SupportWord(&visibility), 0);
    });
    EXPECT_EQ(engine.made, 0);
    EXPECT_TRUE(themed->photosRemoved());
    Show *s = RecordingEngine::of(themed->slideshow());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->reconfigured);
    uint64_t caption = 0x80, comments = 0x100, rebuilt = 0x80000000ull, high = 0x80ull << 32;
    write([&] {
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(0)), SupportWord(&rotated), 0);
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(0)), SupportWord(&caption), 0);
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(0)), SupportWord(&comments), 0);
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(0)), SupportWord(&rebuilt), 0);
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(0)), SupportWord(&high), 0);  // not tested
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(3)), SupportWord(&caption), 0);  // not a member
        photo(1)->setVisible(true, false);
        themed->_handleDBMessage(kMsgPhotosChanged, SupportWord(photo(1)), SupportWord(&visibility), 0);
    });
    EXPECT_EQ(s->calls, (std::vector<std::string>{"image " + key(0), "changed " + key(0), "changed " + key(0),
                                                  "image " + key(0), "add " + key(1)}));
}

TEST_F(SlideshowAlbumDocumentTest, AddsReachTheShowAndUniqueAddsAnswerOnlyWhenAsked) {
    auto themed = show(false);
    Show *s = RecordingEngine::of(themed->slideshow());
    ASSERT_TRUE(s);
    write([&] {
        themed->add(photo(2));
        EXPECT_FALSE(themed->addUnique(photo(2)));
        EXPECT_TRUE(themed->addUniqueWithArray({photos[2], photos[3]}, false).empty()) << "nil without the flag";
        EXPECT_EQ(themed->addUniqueWithArray({photos[3]}, true), Keys{}) << "held already";
        themed->removeWithArray({photos[2]});
    });
    EXPECT_EQ(s->calls, (std::vector<std::string>{"add " + key(2), "adds " + key(3), "removes " + key(2)}));
    EXPECT_TRUE(s->dirty);
}

TEST_F(SlideshowAlbumDocumentTest, RenamingRetitlesTheShowButTheFirstNameDoesNot) {
    auto a = makeRef<SlideshowAlbum>();
    made.push_back(a);
    write([&] {
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->addUniqueWithArray({photos[0], photos[1]}, false);  // no show yet: nothing forwarded
        a->setName("Untitled Slideshow"_ns);
        a->newSlideshow();
    });
    Show *s = RecordingEngine::of(a->slideshow());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->calls.empty());
    EXPECT_EQ(engine.made, 0) << "a new show, not one from a stored dictionary";
    auto stored = a->slideshowDict();
    EXPECT_EQ(kr_cast<NSNumber>(stored->objectForKey("Calls"_ns))->intValue(), 0) << "saved at once";
    write([&] { a->setName("Beach"_ns); });
    EXPECT_EQ(s->calls, std::vector<std::string>{"title"});
    write([] {});
    a->saveSlideshowToDatabase();
    EXPECT_EQ(kr_cast<NSNumber>(a->slideshowDict()->objectForKey("Calls"_ns))->intValue(), 1);
}

TEST_F(SlideshowAlbumDocumentTest, TheAlbumFollowsItsShowsContentsAndItsOrderCanBeForcedOnIt) {
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    auto themed = show(false);
    const size_t before = center->observerCount();
    id s = themed->slideshow();
    EXPECT_EQ(center->observerCount(), before + 1) << "the show's contents are observed";
    themed->setSlideshow(makeRef<Show>());
    EXPECT_EQ(center->observerCount(), before + 1) << "the old show's observation ended";
    themed->setSlideshow(s);
    center->postNotificationName("SlideContentsChanged"_ns, s);  // marks the album in a write transaction
    engine.order = {photos[1], photos[0]};
    themed->forceSlideshowOrderOnAlbum();
    db->beginTransaction();
    EXPECT_EQ(themed->sortedPhotoKeys(), (Keys{photos[1], photos[0]}));
    db->endTransaction();
}

TEST_F(SlideshowAlbumDocumentTest, FaceMessagesOfThisLibraryReachTheShowForMembers) {
    auto themed = show(false);
    Show *s = RecordingEngine::of(themed->slideshow());
    ASSERT_TRUE(s);
    auto message = DVMessage::messageWithCategory(0, 1);
    Ref<NSMutableIndexSet> keys = NSMutableIndexSet::indexSet();
    keys->addIndex(photos[0]);
    keys->addIndex(photos[3]);  // not a member
    message->setValue(keys, "kAffectedImageKeysIndexSetKey"_ns);
    themed->_faceDataChanged(message);
    EXPECT_TRUE(s->calls.empty()) << "no library named";
    message->setValue(id(db), "kImageDbKey"_ns);
    themed->_faceDataChanged(message);
    EXPECT_EQ(s->calls, std::vector<std::string>{"faces " + key(0)});
}

}  // namespace
