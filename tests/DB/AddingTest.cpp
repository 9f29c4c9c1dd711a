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
