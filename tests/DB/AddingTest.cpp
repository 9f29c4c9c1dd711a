// Adding photos: the central addition (names, file image, dates), the
// import and destination-file entries, and a copy into the update event.
#include "DBTestSupport.h"

#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSValue.h"

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }

// Photos announced as added ('piad').
struct AddedRecorder {
    explicit AddedRecorder(MessageSender *sender) : sender(sender) {
        MessageReceiverInit(&receiver, &AddedRecorder::proc, this);
        MessageSenderAddReceiver(sender, &receiver);
    }
    ~AddedRecorder() {
        MessageSenderRemoveReceiver(sender, &receiver);
        MessageReceiverDispose(&receiver);
    }
    static void proc(uint32_t message, SupportWord photo, SupportWord, SupportWord, void *self) {
        if (message == kMsgPhotosAdded) static_cast<AddedRecorder *>(self)->added.push_back(reinterpret_cast<KRPhotoInfo *>(photo));
    }
    MessageSender *sender;
    MessageReceiver receiver{};
    std::vector<KRPhotoInfo *> added;
};

}  // namespace

TEST(AddingTest, AnImportedFileWithoutMetadataIsDatedByItsModificationDate) {
    TestStore db;
    db->beginWriteTransaction();
    // Absolute time 0 is 2001-01-01 00:00 UTC: day 366 after 2000-01-01.
    KRPhotoInfo *photo = db->addKeyDuringImport(50, "/camera/DCIM/IMG_0001.JPG"_ns, "Beach"_ns, 7, 0.0, 100.0, true, false);
    db->endTransaction();
    ASSERT_TRUE(photo);
    EXPECT_EQ(db->photoForKey(50), photo);
    EXPECT_EQ(text(photo->originalFilename()), "IMG_0001.JPG");
    EXPECT_EQ(text(photo->archiveFilename()), "IMG_0001.JPG");
    EXPECT_EQ(text(photo->caption()), "Beach");
    EXPECT_EQ(photo->eventKey(), 7u);
    EXPECT_DOUBLE_EQ(photo->photoDate(), 366.0);
    EXPECT_DOUBLE_EQ(photo->originalPhotoDate(), 366.0);
    auto *image = dynamic_cast<KRFileImage *>(photo->image(kKRImageCurrent));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fileInfo().format(), kKRFormatUnknown);
    EXPECT_GE(db->nextKey(), 51u);
}

TEST(AddingTest, ADestinationFileGivesPathAndFormat) {
    DBTempDir d;
    TestStore db;
    db->_setRoot(d.ns());
    KRFileInfo dest(d.ns(), "Originals/2007/Roll 1/sunset.jpg"_ns, FourCC("JPEG"));
    db->beginWriteTransaction();
    KRPhotoInfo *photo = db->addKey(60, "Sunset"_ns, nullptr, &dest, 0, 0.0, 0.0, true, false);
    db->endTransaction();
    ASSERT_TRUE(photo);
    auto *image = dynamic_cast<KRFileImage *>(photo->image(kKRImageCurrent));
    ASSERT_TRUE(image);
    EXPECT_EQ(text(image->fileInfo().relativePath()), "Originals/2007/Roll 1/sunset.jpg");
    EXPECT_EQ(image->fileInfo().format(), uint32_t(FourCC("JPEG")));
    EXPECT_EQ(text(photo->archiveFilename()), "sunset.jpg");
}

TEST(AddingTest, ACopyJoinsTheUpdateEventUnderANewKey) {
    DBTempDir d;
    ScriptedAlerts alerts;
    TestStore db;
    db->_setRoot(d.ns());
    ASSERT_TRUE(oldlib::writeTinyJPEG(d.file("Originals/a.jpg"), 10, 20, 30));
    KRFileInfo dest(d.ns(), "Originals/a.jpg"_ns, FourCC("JPEG"));
    db->_setNextKey(100);
    db->beginUpdate(true);
    KRRoll *event = db->updateRoll();
    ASSERT_TRUE(event);
    db->beginWriteTransaction();
    KRPhotoInfo *photo = db->addKey(70, "Beach"_ns, nullptr, &dest, 0, 0.0, 0.0, true, false);
    KRPhotoInfo *missing = db->addKey(71, "Gone"_ns, nullptr, nullptr, 0, 0.0, 0.0, true, false);
    db->endTransaction();
    ASSERT_TRUE(photo && missing);
    const uint32_t expectedKey = db->nextKey();
    AddedRecorder added(db->messageSender());
    int error = -1;
    EXPECT_EQ(db->copyPhoto(photo, event, &error), photo);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(photo->key(), expectedKey);
    EXPECT_EQ(photo->eventKey(), event->key());
    EXPECT_TRUE(event->contains(photo));
    EXPECT_EQ(text(photo->caption()), "Beach copy");
    EXPECT_FALSE(db->copyAndAddPhoto(missing, &error));  // no image file
    EXPECT_EQ(error, 1);
    db->endUpdate();
    EXPECT_EQ(added.added, std::vector<KRPhotoInfo *>{photo});
}

TEST(AddingTest, ABatchNamesItsSourceAlbum) {
    TestStore db;
    auto center = NSNotificationCenter::defaultCenter();
    std::vector<id> sources;
    int ends = 0;
    id begin = center->addObserverForName("IDBBeginUpdate"_ns, db.get(), [&](NSNotification *n) {
        sources.push_back(n->userInfo() ? n->userInfo()->objectForKey("IDBAlbum"_ns) : id());
    });
    id end = center->addObserverForName("IDBEndUpdate"_ns, db.get(), [&](NSNotification *) { ++ends; });
    auto album = makeRef<DBAlbum>();
    db->beginUpdate(true, album.get());
    EXPECT_TRUE(db->updateRoll());
    db->endUpdate();
    EXPECT_FALSE(db->updateRoll());
    db->beginUpdate(false);
    db->endUpdate();
    center->removeObserver(begin.get());
    center->removeObserver(end.get());
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].get(), static_cast<NSObject *>(album.get()));
    EXPECT_FALSE(sources[1]);
    EXPECT_EQ(ends, 2);
}

namespace {

// Answers that an album export write waits until `written` is set; counts
// the questions (at most 2000, then it lets the batch go) and notes any
// asked while the store held a transaction.
class QueuedExportAlbums : public DBAlbumManager {
public:
    void readAlbums(bool) override {}
    std::vector<DBAlbum *> dbAlbums() override { return {}; }
    bool hasQueuedAlbumExportWrite() const override {
        ++asked;
        if (db && db->isInTransaction()) askedInTransaction = true;
        return !written && asked < 2000;
    }
    ImageDB *db = nullptr;
    bool written = false;
    mutable int asked = 0;
    mutable bool askedInTransaction = false;
};

// A store photo in the update event with its image file.
KRPhotoInfo *photoWithImage(const DBTempDir &d, ImageDB *db, uint32_t key, const char *name) {
    const std::string rel = std::string("Originals/") + name;
    EXPECT_TRUE(oldlib::writeTinyJPEG(d.file(rel), 10, 20, 30));
    KRFileInfo dest(d.ns(), NSString::stringWithUTF8String(rel), FourCC("JPEG"));
    db->beginWriteTransaction();
    KRPhotoInfo *photo = db->addKey(key, NSString::stringWithUTF8String(name), nullptr, &dest, db->updateRoll()->key(), 0.0,
                                    0.0, true, false);
    db->endTransaction();
    return photo;
}

}  // namespace

// A batch starts once the queued export write has run: the wait serves the
// main run loop (the timer that ends the write fires) and holds no
// transaction, so that the write can read the library.
TEST(AddingTest, ABatchWaitsForAQueuedAlbumExportWrite) {
    QueuedExportAlbums *albums = nullptr;
    DBSetAlbumManagerFactory([&](DBDocument *, bool, bool, bool) {
        auto m = std::make_unique<QueuedExportAlbums>();
        albums = m.get();
        return m;
    });
    auto doc = makeRef<DBDocument>();
    doc->_makeAlbumMgr();
    DBSetAlbumManagerFactory(nullptr);
    ASSERT_TRUE(albums);
    TestStore db;
    db->setDocument(doc.get());
    albums->db = db.get();
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.02, false, [&](NSTimer *) { albums->written = true; });
    db->beginUpdate(false);
    EXPECT_TRUE(albums->written);
    EXPECT_LT(albums->asked, 2000);
    EXPECT_FALSE(albums->askedInTransaction);
    db->endUpdate();
    db->setDocument(nullptr);
}

// The main-thread end of keeping an original: the edited image's file goes to
// the other image, the original is installed, dated and (asked) the photo
// marked edited; a request missing a part changes nothing.
TEST(AddingTest, KeptOriginalsAreInstalledOnlyFromACompleteRequest) {
    DBTempDir d;
    ScriptedAlerts alerts;
    TestStore db;
    db->_setRoot(d.ns());
    db->_setNextKey(100);
    db->beginUpdate(true);
    KRPhotoInfo *photo = photoWithImage(d, db.get(), 70, "a.jpg");
    ASSERT_TRUE(photo);
    KRFileImage *edited = photo->fileImage(kKRImageCurrent);
    ASSERT_TRUE(edited);
    auto *original = new KRFileImage(*edited);
    auto request = NSMutableDictionary::dictionary();
    request->setObject(NSNumber::numberWithUnsignedInt(70), "key"_ns);
    request->setObject(NSNumber::numberWithUnsignedLongLong(reinterpret_cast<uintptr_t>(original)), "originalImage"_ns);
    request->setObject(NSNumber::numberWithInt(1), "markAsEdited"_ns);
    db->performSetImageOnMainThread(request);  // no edited image
    db->performSetImageOnMainThread(nullptr);
    db->beginTransaction();
    EXPECT_FALSE(photo->hasImage(kKRImageOriginal));
    EXPECT_EQ(photo->editState(), 0);
    db->endTransaction();
    request->setObject(NSNumber::numberWithUnsignedLongLong(reinterpret_cast<uintptr_t>(edited)), "editedImage"_ns);
    db->performSetImageOnMainThread(request);
    db->beginTransaction();
    EXPECT_EQ(photo->fileImage(kKRImageOriginal), original);
    EXPECT_EQ(photo->editState(), 2);
    EXPECT_EQ(photo->absoluteOriginalDate(), photo->modificationDate());
    db->endTransaction();
    db->endUpdate();
}

// Keeping the original from the main thread: only for a photo of this store.
TEST(AddingTest, AnOriginalIsKeptOnlyForAPhotoOfThisStore) {
    DBTempDir d;
    ScriptedAlerts alerts;
    TestStore db, other;
    db->_setRoot(d.ns());
    db->_setNextKey(100);
    db->beginUpdate(true);
    KRPhotoInfo *photo = photoWithImage(d, db.get(), 70, "b.jpg");
    ASSERT_TRUE(photo);
    auto holder = KRPhotoObjCProxy::proxyWithPhotoInfo(photo);
    other->performEnsureOriginalOnMainThread(holder.get());
    db->performEnsureOriginalOnMainThread(nullptr);
    db->beginTransaction();
    EXPECT_FALSE(photo->hasImage(kKRImageOriginal));
    db->endTransaction();
    db->performEnsureOriginalOnMainThread(holder.get());
    db->beginTransaction();
    ASSERT_TRUE(photo->hasImage(kKRImageOriginal));
    auto kept = photo->imagePath(kKRPathResolveWithUI);
    db->endTransaction();
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->UTF8String(), d.file("Originals/b.jpg"));  // the current image is a copy now
    EXPECT_TRUE(std::filesystem::exists(kept->UTF8String()));
    EXPECT_TRUE(d.has("Originals/b.jpg"));
    db->endUpdate();
}


// A proxy's photo is registered in the store it belongs to, under its key,
// and the store's next key moves past it; a proxy without a photo, or a photo
// without a store, registers nothing.
TEST(AddingTest, AProxysPhotoJoinsItsOwnStore) {
    TestStore db, other;
    db->clearLoadingFlag();
    other->clearLoadingFlag();
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
    photo->setKey(41, false);
    auto proxy = KRPhotoObjCProxy::proxyWithPhotoInfo(photo);
    ImageDB::_addPhotoInfoFromProxy(proxy.get());
    EXPECT_EQ(db->photoForKey(41), photo);
    EXPECT_EQ(other->photoForKey(41), nullptr);
    EXPECT_GT(db->nextKey(), 41u);
    EXPECT_EQ(db->transactionDepth(), 0);
    KRPhotoInfo *homeless = KRPhotoInfo::KRPhotoInfo_new(0, nullptr, 0);
    homeless->setKey(42, false);
    ImageDB::_addPhotoInfoFromProxy(KRPhotoObjCProxy::proxyWithPhotoInfo(homeless).get());
    ImageDB::_addPhotoInfoFromProxy(makeRef<KRPhotoObjCProxy>().get());
    ImageDB::_addPhotoInfoFromProxy(nullptr);
    EXPECT_EQ(db->photoForKey(42), nullptr);
    homeless->release();
    photo->release();
}
