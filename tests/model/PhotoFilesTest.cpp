// Folders of photos, moving files to their default places and deleting them.
#include "tests/model/ModelTestSupport.h"

#include "model/KRModelServices.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

std::string contents(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

class PhotoFilesTest : public ModelTest {
protected:
    // The event "Trip" (key 8) holding the photo; the caller releases it.
    KRRoll *trip(KRPhotoInfo *p) {
        auto *roll = new KRRoll();
        roll->setKey(8);
        roll->setDatabase(mStore.get());
        roll->setName("Trip"_ns);
        roll->KRPhotoList::insertPhoto(p, false, -1, false, false);
        return roll;
    }

    KRFileImage *install(KRPhotoInfo *p, int32_t kind, const std::string &rel, uint32_t format) {
        auto *image = new KRFileImage(KRFileInfo(mStore->root(), NSSTR(rel), format));
        p->setImage(kind, image, false, false);
        return image;
    }

    // Opens a write transaction and puts the photo in "Trip" with its current
    // image "Originals/2008/Trip/a.jpg"; the caller ends with tripDone.
    KRRoll *tripWithCurrentJPEG(KRPhotoInfo *p) {
        mStore->beginWriteTransaction();
        KRRoll *roll = trip(p);
        install(p, kKRImageCurrent, "Originals/2008/Trip/a.jpg", kKRFormatJPEG);
        return roll;
    }

    // Flushes the photo's changes, lets go of its event and ends the open
    // write transaction.
    void tripDone(KRPhotoInfo *p, KRRoll *roll) {
        KRPhotoInfo::flushPendingChanges(p, false);
        roll->release();
        mStore->endTransaction();
    }
};

TEST_F(PhotoFilesTest, FolderOfAPhotoWithoutEventIsFixedByDateAndCaption) {
    PhotoDate july = PhotoDateFromYearMonthDay(2009, 7, 15);
    KRPhotoInfo *p = addPhoto(1, july);
    mStore->beginWriteTransaction();
    EXPECT_EQ(str(p->folderPathForKind(0, nullptr)), "Originals/2009/7");
    p->setCaption("Summer"_ns, false, true);
    EXPECT_EQ(str(p->folderPathForKind(0, nullptr)), "Originals/2009/7");
    EXPECT_EQ(str(p->folderPathForKind(1, nullptr)), "Data/2009/Summer");

    std::filesystem::create_directories(path("Originals/2009/7"));
    for (const char *caption : {"..", ".", ""}) {
        KRPhotoInfo *q = addPhoto(uint32_t(10 + std::strlen(caption)), july);
        q->setCaption(NSSTR(caption), false, true);
        auto folder = str(q->folderPathForKind(0, nullptr));
        EXPECT_EQ(folder.rfind("Originals/2009/7", 0), 0u) << caption;
        EXPECT_NE(folder, "Originals/2009/7") << caption;  // the existing folder is not shared
        EXPECT_EQ(folder.find(".."), std::string::npos);
        KRPhotoInfo::flushPendingChanges(q, false);
    }
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

TEST_F(PhotoFilesTest, RelocateMovesEveryKindToUniqueDefaultNamesThroughTheJournal) {
    PhotoDate day = PhotoDateFromYearMonthDay(2008, 5, 2);
    KRPhotoInfo *p = addPhoto(1, day);
    for (const char *f : {"old/IMG_1.jpg", "old/thumbs/IMG_1.jpg", "old/src.cr2", "old/orig/IMG_1.jpg"})
        fixtures::writeBytes(path(f), f);
    mStore->beginWriteTransaction();
    KRRoll *roll = trip(p);
    EXPECT_EQ(str(roll->folderPath(0, nullptr)), "Originals/2008/Trip");
    fixtures::writeBytes(path("Originals/2008/Trip/src.cr2"), "taken");
    install(p, kKRImageCurrent, "old/IMG_1.jpg", kKRFormatJPEG);
    install(p, kKRImageThumbnail, "old/thumbs/IMG_1.jpg", kKRFormatJPEG);
    install(p, kKRImageSource, "old/src.cr2", fixtures::kFormatRAW);
    install(p, kKRImageOriginal, "old/orig/IMG_1.jpg", kKRFormatJPEG);
    KRImage *other = p->otherImage(true);
    p->relocateFiles();
    auto &moves = mStore->files().moves;
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].first, path("old/IMG_1.jpg"));
    EXPECT_EQ(moves[0].second, path("Modified/2008/Trip/IMG_1.jpg"));
    EXPECT_EQ(moves[1].second, path("Data/2008/Trip/src.jpg"));
    EXPECT_EQ(moves[2].second, path("Originals/2008/Trip/src_2.cr2"));
    EXPECT_EQ(moves[3].second, path("Originals/2008/Trip/IMG_1.jpg"));
    EXPECT_EQ(str(p->imageRelativePath(true)), "Modified/2008/Trip/IMG_1.jpg");
    EXPECT_EQ(str(dynamic_cast<KRFileImage *>(other)->fileInfo().relativePath()), "Modified/2008/Trip/IMG_1.jpg");
    EXPECT_EQ(str(p->sourceRelativePath(false, true)), "Originals/2008/Trip/src_2.cr2");
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/src.cr2")));  // the file that was there stays
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/src_2.cr2")));
    EXPECT_FALSE(fileExists(path("old")));  // emptied folders go

    // A file already at its default place does not move again.
    moves.clear();
    p->moveFileToDefaultPlace(kKRImageCurrent);
    EXPECT_TRUE(moves.empty());
    tripDone(p, roll);
}

TEST_F(PhotoFilesTest, MissingAndOutsideFilesStayWhereTheyAre) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    std::string outside = fixtures::makeTempFolder("kroutside");
    fixtures::writeBytes(outside + "/out.jpg", "x");
    mStore->beginWriteTransaction();
    KRRoll *roll = trip(p);
    install(p, kKRImageCurrent, "gone/IMG_9.jpg", kKRFormatJPEG);
    install(p, kKRImageSource, outside + "/out.jpg", kKRFormatJPEG)->fileInfo().setPathIsAbsolute(true);
    p->relocateFiles();
    EXPECT_TRUE(mStore->files().moves.empty());
    EXPECT_EQ(str(p->imageRelativePath(true)), "gone/IMG_9.jpg");
    EXPECT_TRUE(fileExists(outside + "/out.jpg"));
    tripDone(p, roll);
    fixtures::removeTree(outside);
}

TEST_F(PhotoFilesTest, DeleteFilesRemovesASymbolicLinkNotItsTarget) {
    KRPhotoInfo *p = addPhoto(1, 100);
    std::string outside = fixtures::makeTempFolder("krtarget");
    fixtures::writeBytes(outside + "/target.jpg", "keep me");
    std::filesystem::create_directories(path("Modified/x"));
    ASSERT_EQ(symlink((outside + "/target.jpg").c_str(), path("Modified/x/link.jpg").c_str()), 0);
    mStore->beginWriteTransaction();
    install(p, kKRImageCurrent, "Modified/x/link.jpg", kKRFormatJPEG);
    p->deleteFiles(true);
    EXPECT_FALSE(fileExists(path("Modified/x/link.jpg")));
    EXPECT_TRUE(fileExists(outside + "/target.jpg"));
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    fixtures::removeTree(outside);
}

// A folder inside the library that is a link to elsewhere, and a file named
// by an absolute path outside the library: neither is moved or deleted.
TEST_F(PhotoFilesTest, FilesReachedThroughALinkedFolderOrOutsideTheLibraryAreNotMovedOrDeleted) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    std::string outside = fixtures::makeTempFolder("kroutside");
    for (const char *f : {"linked/IMG_1.jpg", "linked/thumbs/IMG_1.jpg", "linked/orig/IMG_1.jpg", "abs.cr2"})
        fixtures::writeBytes(outside + "/" + f, f);
    std::filesystem::create_directories(path("Originals"));
    ASSERT_EQ(symlink((outside + "/linked").c_str(), path("Originals/Linked").c_str()), 0);
    mStore->beginWriteTransaction();
    KRRoll *roll = trip(p);
    install(p, kKRImageCurrent, "Originals/Linked/IMG_1.jpg", kKRFormatJPEG);
    install(p, kKRImageThumbnail, "Originals/Linked/thumbs/IMG_1.jpg", kKRFormatJPEG);
    install(p, kKRImageOriginal, "Originals/Linked/orig/IMG_1.jpg", kKRFormatJPEG);
    install(p, kKRImageSource, outside + "/abs.cr2", fixtures::kFormatRAW)->fileInfo().setPathIsAbsolute(true);
    p->relocateFiles();
    EXPECT_TRUE(mStore->files().moves.empty());
    p->deleteFiles(true);
    EXPECT_TRUE(mStore->files().removed.empty());
    for (const char *f : {"linked/IMG_1.jpg", "linked/thumbs/IMG_1.jpg", "linked/orig/IMG_1.jpg", "abs.cr2"})
        EXPECT_EQ(contents(outside + "/" + f), f) << f;
    tripDone(p, roll);
    fixtures::removeTree(outside);
}

TEST_F(PhotoFilesTest, SetFormatRenamesOnlyFilesOfAnotherKnownFormat) {
    fixtures::writeBytes(path("a/pic.tif"), "tiff");
    fixtures::writeBytes(path("a/pic.jpg"), "taken");
    fixtures::writeBytes(path("a/raw.xyz"), "unknown");
    KRFileInfo tiff(mStore->root(), "a/pic.tif"_ns, kKRFormatTIFF);
    tiff.setFormat(kKRFormatJPEG, true, mStore.get());
    EXPECT_EQ(str(tiff.relativePath()), "a/pic_2.jpg");
    EXPECT_TRUE(fileExists(path("a/pic_2.jpg")));
    KRFileInfo unknown(mStore->root(), "a/raw.xyz"_ns, kKRFormatUnknown);
    unknown.setFormat(kKRFormatJPEG, true, mStore.get());
    EXPECT_EQ(str(unknown.relativePath()), "a/raw.xyz");
    EXPECT_EQ(unknown.format(), kKRFormatJPEG);
    // A failed move leaves the reference on the file that exists.
    KRFileInfo missing(mStore->root(), "a/none.tif"_ns, kKRFormatTIFF);
    missing.setFormat(kKRFormatJPEG, true, mStore.get());
    EXPECT_EQ(str(missing.relativePath()), "a/none.tif");
}

}  // namespace

namespace {

TEST_F(PhotoFilesTest, ThumbnailBuiltFromTheCurrentFileAndRefreshedFromIt) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Modified/a.jpg"), 12, 8));
    mStore->beginWriteTransaction();
    KRRoll *roll = trip(p);
    install(p, kKRImageCurrent, "Modified/a.jpg", kKRFormatJPEG);
    mStore->endTransaction();
    clearMessages();
    mStore->beginWriteTransaction();
    EXPECT_TRUE(p->buildThumbnail(false, true, false, false, false));
    EXPECT_EQ(str(p->thumbnailRelativePath(true, false)), "Data/2008/Trip/a.jpg");
    EXPECT_TRUE(fileExists(path("Data/2008/Trip/a.jpg")));
    EXPECT_EQ(p->imageSize(kKRImageCurrent, false).width, 12);
    EXPECT_EQ(p->thumbnailVersion(), 2);
    p->setImageSize(kKRImageCurrent, 1, 1, false);
    EXPECT_TRUE(p->refreshFromImageFile());
    EXPECT_EQ(p->imageSize(kKRImageCurrent, false).height, 8);
    EXPECT_EQ(str(p->cameraModel()), "Fake");
    mStore->endTransaction();
    EXPECT_FALSE(messages().empty());
    mStore->beginWriteTransaction();
    roll->release();
    mStore->endTransaction();
}

}  // namespace

namespace {

TEST_F(PhotoFilesTest, RotationIsRecordedInTheEditList) {
    KRPhotoInfo *p = addPhoto(1, 100);
    mStore->beginWriteTransaction();
    install(p, kKRImageCurrent, "a.jpg", kKRFormatJPEG);
    install(p, kKRImageThumbnail, "t.jpg", kKRFormatJPEG);
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setImageRotation(kKRImageCurrent, 90, false);
    EXPECT_EQ(p->editState(), 4);
    EXPECT_FLOAT_EQ(p->editList()->rotation(), 90);
    EXPECT_EQ(p->pendingChanges() & kKRChangeAspectRatio, uint64_t(kKRChangeAspectRatio));
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setImageRotation(kKRImageCurrent, 0, false);
    EXPECT_EQ(p->editState(), 0);
    EXPECT_FALSE(p->editList()->hasKey("rotation"_ns));
    KRPhotoInfo::flushPendingChanges(p, false);
    p->setImageRotation(kKRImageCurrent, 180, false);
    EXPECT_EQ(p->pendingChanges() & kKRChangeAspectRatio, 0u);
    p->setRotation(370, false);
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageCurrent), 10);
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageThumbnail), -170);
    p->setEditState(2, false);
    auto before = p->editList();
    p->setImageRotation(kKRImageCurrent, 90, false);
    EXPECT_TRUE(p->editList()->isEqualToEditList(before));
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

TEST_F(PhotoFilesTest, EnsureOriginalKeepsTheImportedFileAndCopiesTheCurrentOne) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    fixtures::writeBytes(path("Originals/2008/Trip/a.jpg"), "first");
    KRRoll *roll = tripWithCurrentJPEG(p);
    EXPECT_EQ(p->ensureOriginal(1), 0);
    EXPECT_EQ(str(p->fileImage(kKRImageOriginal)->fileInfo().relativePath()), "Originals/2008/Trip/a.jpg");
    EXPECT_EQ(str(p->imageRelativePath(true)), "Modified/2008/Trip/a.jpg");
    EXPECT_TRUE(fileExists(path("Modified/2008/Trip/a.jpg")));
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/a.jpg")));
    EXPECT_EQ(p->editState(), 2);
    EXPECT_EQ(p->ensureOriginal(1), 0);  // already kept: nothing copied
    EXPECT_FALSE(fileExists(path("Modified/2008/Trip/a_2.jpg")));
    tripDone(p, roll);
}

}  // namespace

namespace {

TEST_F(PhotoFilesTest, CommitRotationRendersTheCurrentImageAndTheMissingThumbnail) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/a.jpg"), 12, 8));
    KRRoll *roll = tripWithCurrentJPEG(p);
    p->setImageRotation(kKRImageCurrent, 90, false);
    mStore->endTransaction();
    EXPECT_TRUE(p->commitRotation(false));
    mStore->beginTransaction();
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageCurrent), 0);
    EXPECT_FLOAT_EQ(p->editList()->rotation(), 90);
    EXPECT_TRUE(p->hasOriginalImage());
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/a.jpg")));  // the imported file is kept
    EXPECT_TRUE(fileExists(path("Modified/2008/Trip/a.jpg")));
    EXPECT_TRUE(fileExists(path("Data/2008/Trip/a.jpg")));
    EXPECT_EQ(p->thumbnailer(), 0);
    EXPECT_FALSE(p->commitRotation(false));  // nothing left to write
    mStore->endTransaction();
    mStore->beginWriteTransaction();
    tripDone(p, roll);
}

}  // namespace

namespace {

TEST_F(PhotoFilesTest, RevertGivesTheKeptOriginalBackAndRemovesTheEditedFile) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/a.jpg"), 12, 8));
    KRRoll *roll = tripWithCurrentJPEG(p);
    ASSERT_EQ(p->ensureOriginal(1), 0);
    ASSERT_TRUE(fileExists(path("Modified/2008/Trip/a.jpg")));
    p->revertToOriginal();
    EXPECT_FALSE(p->hasOriginalImage());
    EXPECT_EQ(str(p->imageRelativePath(true)), "Originals/2008/Trip/a.jpg");
    EXPECT_FALSE(fileExists(path("Modified/2008/Trip/a.jpg")));
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/a.jpg")));
    EXPECT_EQ(p->editState(), 0);
    EXPECT_TRUE(fileExists(path("Data/2008/Trip/a.jpg")));  // the thumbnail was rebuilt
    // Nothing to revert: nothing changes.
    p->revertToOriginal();
    EXPECT_EQ(str(p->imageRelativePath(true)), "Originals/2008/Trip/a.jpg");
    tripDone(p, roll);
}

}  // namespace

namespace {

TEST_F(PhotoFilesTest, RAWPhotoGetsASourceAndAJPEGRenditionAndLoadedImagesAreScaledHere) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/IMG_3.cr2"), 40, 30));  // the fake decodes it
    mStore->beginWriteTransaction();
    KRRoll *roll = trip(p);
    install(p, kKRImageCurrent, "Originals/2008/Trip/IMG_3.cr2", fixtures::kFormatRAW);
    EXPECT_TRUE(p->buildThumbnail(true, true, false, true, true));
    ASSERT_TRUE(p->fileImage(kKRImageSource));
    EXPECT_EQ(str(p->sourceRelativePath(false, true)), "Originals/2008/Trip/IMG_3.cr2");
    EXPECT_EQ(p->currentImageFormat(), kKRFormatJPEG);
    EXPECT_EQ(str(p->imageRelativePath(true)), "Originals/2008/Trip/IMG_3.jpg");
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/IMG_3.jpg")));
    EXPECT_TRUE(fileExists(path("Originals/2008/Trip/IMG_3.cr2")));
    EXPECT_TRUE(p->image(kKRImageThumbnail));
    EXPECT_TRUE(p->image(kKRImageImport));
    CGSize thumb = p->imageSize(kKRImageThumbnail, false);
    EXPECT_EQ(thumb.width, 360);  // fitted into the 360-pixel box
    EXPECT_EQ(thumb.height, 270);
    tripDone(p, roll);
}

TEST_F(PhotoFilesTest, DuplicateCopyCarriesTheProfileItsMetadataNamesWhenAskedFor) {
    struct ProfileServices : fixtures::FakeImageServices {
        Ref<NSData> profileToEmbed(const Ref<NSString> &) override { return profile; }
        bool copyEmbeddingProfile(const Ref<NSString> &, const Ref<NSString> &destination,
                                  const Ref<NSData> &) override {
            return fixtures::writeBytes(destination->UTF8String(), "with profile");
        }
        Ref<NSData> profile;
    } services;
    fixtures::writeBytes(path("Originals/2008/Trip/a.jpg"), "jpeg bytes");  // 10 bytes
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    KRRoll *roll = tripWithCurrentJPEG(p);
    auto defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        const char *what;
        bool embed;
        const char *profile;
        const char *copy;
        int32_t preImportSize;
    } cases[] = {
        {"not asked for", false, "icc", "jpeg bytes", 0},
        {"the file has its own or its metadata names none", true, nullptr, "jpeg bytes", 0},
        {"asked for and named", true, "icc", "with profile", 10},
    };
    for (const Case &c : cases) {
        defaults->setBool(c.embed, "EmbedColorSyncProfile"_ns);
        services.profile = c.profile ? NSData::dataWithBytes(c.profile, 3) : nullptr;
        p->setPreImportFileSize(0);
        KRFileInfo source(p->fileImage(kKRImageCurrent)->fileInfo());
        ASSERT_EQ(p->copyFileForDuplicate(kKRImageCurrent, false), 0) << c.what;
        EXPECT_EQ(contents(mRoot + "/" + str(p->imageRelativePath(true))), c.copy) << c.what;
        EXPECT_EQ(p->preImportFileSize(), c.preImportSize) << c.what;
        p->fileImage(kKRImageCurrent)->setFileInfo(source);  // the next case copies from the same file
    }
    defaults->removeObjectForKey("EmbedColorSyncProfile"_ns);
    EXPECT_EQ(mStore->files().moves.size(), 1u);  // the profiled copy moved into place through the store
    tripDone(p, roll);
}

}  // namespace

namespace {

// Applying a thumbnail's pending rotation renders a missing thumbnail from the
// current image, writes a pending turn into the thumbnail's file, and without
// anything pending only loads the thumbnail.
TEST_F(PhotoFilesTest, ApplyRotationWritesTheThumbnailsPendingTurnAndLoadsIt) {
    struct Case {
        const char *name;
        bool thumbnailFile;
        float thumbnailRotation;
        bool rendered;
    } cases[] = {
        {"missing thumbnail", false, 0, true},
        {"pending quarter turn", true, 90, true},
        {"turn under a degree", true, 0.5f, false},
        {"nothing pending", true, 0, false},
    };
    uint32_t key = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KRPhotoInfo *p = addPhoto(key++, PhotoDateFromYearMonthDay(2008, 5, 2));
        fixtures::removeTree(path("Originals"));
        fixtures::removeTree(path("Modified"));
        fixtures::removeTree(path("Data"));
        ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/a.jpg"), 12, 8));
        KRRoll *roll = tripWithCurrentJPEG(p);
        install(p, kKRImageThumbnail, "Data/2008/Trip/a.jpg", kKRFormatJPEG);
        if (c.thumbnailFile) {
            ASSERT_TRUE(fixtures::writeTinyJPEG(path("Data/2008/Trip/a.jpg"), 6, 4));
        }
        p->setImageRotation(kKRImageThumbnail, c.thumbnailRotation, false);
        p->applyRotation(kKRImageThumbnail);
        EXPECT_TRUE(fileExists(path("Data/2008/Trip/a.jpg")));
        EXPECT_FLOAT_EQ(p->imageRotation(kKRImageThumbnail), c.rendered ? 0 : c.thumbnailRotation);
        // A rendering job keeps the imported file as the original first.
        EXPECT_EQ(p->hasOriginalImage(), c.rendered);
        EXPECT_EQ(p->thumbnailer(), 0);
        EXPECT_TRUE(p->isImageAvailable(kKRImageThumbnail));
        EXPECT_FLOAT_EQ(p->imageRotation(kKRImageCurrent), 0);
        p->purgeImage(kKRImageThumbnail, true);
        tripDone(p, roll);
    }
}

// Only the thumbnail's turn is written for kind 5; the current image's turn
// stays pending until its own kind is applied.
TEST_F(PhotoFilesTest, ApplyRotationWritesOnlyTheTurnOfTheKindAsked) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/a.jpg"), 12, 8));
    KRRoll *roll = tripWithCurrentJPEG(p);
    install(p, kKRImageThumbnail, "Data/2008/Trip/a.jpg", kKRFormatJPEG);
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Data/2008/Trip/a.jpg"), 6, 4));
    p->setRotation(90, false);
    p->applyRotation(kKRImageThumbnail);
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageThumbnail), 0);
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageCurrent), 90);
    p->applyRotation(kKRImageCurrent);
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageCurrent), 0);
    EXPECT_FLOAT_EQ(p->editList()->rotation(), 90);
    EXPECT_TRUE(fileExists(path("Modified/2008/Trip/a.jpg")));
    EXPECT_TRUE(p->isImageAvailable(kKRImageCurrent));
    p->purgeImage(kKRImageCurrent, true);
    p->purgeImage(kKRImageThumbnail, true);
    tripDone(p, roll);
}

// A photo outside any event has no files to render into: nothing is written.
TEST_F(PhotoFilesTest, ApplyRotationLeavesAPhotoWithoutEventAsItIs) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/a.jpg"), 12, 8));
    mStore->beginWriteTransaction();
    install(p, kKRImageCurrent, "Originals/2008/a.jpg", kKRFormatJPEG);
    install(p, kKRImageThumbnail, "Data/2008/a.jpg", kKRFormatJPEG);
    p->setImageRotation(kKRImageThumbnail, 90, false);
    p->applyRotation(kKRImageThumbnail);
    EXPECT_FLOAT_EQ(p->imageRotation(kKRImageThumbnail), 90);
    EXPECT_FALSE(fileExists(path("Data/2008/a.jpg")));
    EXPECT_FALSE(p->hasOriginalImage());
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
}

// Turning by a step adds it to the full-size rotation, kept inside (-360, 360);
// the import image and the thumbnail follow by the same step.
TEST_F(PhotoFilesTest, RotateByAddsTheStepToTheFullSizeRotation) {
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    KRRoll *roll = tripWithCurrentJPEG(p);
    install(p, kKRImageThumbnail, "Data/2008/Trip/a.jpg", kKRFormatJPEG);
    install(p, kKRImageImport, "Data/2008/Trip/a_face.jpg", kKRFormatJPEG);
    const struct {
        float step, current, thumbnail;
    } steps[] = {
        {90, 90, 90},      // 0 + 90
        {300, 30, 30},     // 390 wraps to 30
        {-450, -60, -60},  // -420 wraps to -60
        {-300, 0, 0},      // -360 wraps to 0
        {NAN, 0, 0},       // refused
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        p->rotateBy(s.step, false);
        EXPECT_FLOAT_EQ(p->imageRotation(kKRImageCurrent), s.current);
        EXPECT_FLOAT_EQ(p->imageRotation(kKRImageThumbnail), s.thumbnail);
        EXPECT_FLOAT_EQ(p->imageRotation(kKRImageImport), s.thumbnail);
    }
    tripDone(p, roll);
}

}  // namespace

namespace {

// The face engine as the model reaches it: what it is asked to find again.
struct RecordingFaces : KRFaceServices {
    RecordingFaces() { KRFaceServices::setShared(this); }
    ~RecordingFaces() override { KRFaceServices::setShared(nullptr); }
    void queueDetectFaces(KRLibraryStore *, const Ref<NSArray> &keys, const Ref<NSString> &context) override {
        for (NSUInteger i = 0; keys && i < keys->count(); ++i)
            asked.push_back(std::to_string(kr_cast<NSNumber>(keys->objectAtIndex(i))->unsignedIntValue()) + " " +
                            (context ? context->UTF8String() : std::string("(nil)")));
    }
    std::vector<std::string> asked;
};

// The file's modification time as an absolute time (seconds since 2001), by stat.
double statDate(const std::string &p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return double(st.st_mtim.tv_sec) - 978307200.0 + double(st.st_mtim.tv_nsec) / 1e9;
}

class ReprocessTest : public PhotoFilesTest {
protected:
    // A RAW photo of 40 x 30 with its JPEG rendition, edited (settings,
    // state) with a current file of another size; its source file dates
    // from 2007-03-04 05:06:07 UTC. Inside a write transaction.
    KRPhotoInfo *editedRAW(int32_t state) {
        photo = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
        EXPECT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/IMG_3.cr2"), 40, 30));
        const struct timespec times[2] = {{1172984767, 0}, {1172984767, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path("Originals/2008/Trip/IMG_3.cr2").c_str(), times, 0), 0);
        mStore->beginWriteTransaction();
        roll = trip(photo);
        install(photo, kKRImageCurrent, "Originals/2008/Trip/IMG_3.cr2", fixtures::kFormatRAW);
        EXPECT_TRUE(photo->buildThumbnail(true, true, false, true, true));
        EXPECT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/IMG_3.jpg"), 20, 10));
        auto list = makeRef<MutableEditList>();
        list->setEdit(0.5f, "exposure"_ns);
        photo->setEditList(list);
        photo->setEditState(state, false);
        photo->setModificationDate(1000, false);
        return photo;
    }
    void TearDown() override {
        if (roll) tripDone(photo, roll);
        PhotoFilesTest::TearDown();
    }
    KRPhotoInfo *photo = nullptr;
    KRRoll *roll = nullptr;
};

// Reprocess renders the source again, throws the settings away and dates
// the photo by its source file; a photo edited in another program (state 2)
// has its faces found again with the retry context, others do not.
TEST_F(ReprocessTest, TheSourceIsRenderedAgainAndThePhotoKeepsTheSourceFilesDate) {
    const struct {
        int32_t state;
        std::vector<std::string> faces;
    } cases[] = {{2, {"1 FR_RETRY_CONTEXT"}}, {3, {}}, {1, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        RecordingFaces faces;
        KRPhotoInfo *p = editedRAW(c.state);
        ASSERT_TRUE(p->fileImage(kKRImageSource));
        p->reprocessFromOriginal();
        EXPECT_EQ(faces.asked, c.faces);
        EXPECT_DOUBLE_EQ(p->modificationDate(), statDate(path("Originals/2008/Trip/IMG_3.cr2")));
        EXPECT_DOUBLE_EQ(p->modificationDate(), 1172984767.0 - 978307200.0);
        EXPECT_EQ(p->editState(), 0);
        EXPECT_FALSE(p->editList() && p->editList()->hasEdits());
        EXPECT_EQ(p->pendingChanges() & kKRChangeReverted, uint64_t(kKRChangeReverted));
        const std::string current = path(str(p->imageRelativePath(true)));
        EXPECT_TRUE(fileExists(current));
        const CGSize size = KRImageServices::shared().bounds(NSSTR(current));
        EXPECT_EQ(size.width, 40);  // rendered from the source, not the 20 x 10 edit
        EXPECT_EQ(size.height, 30);
        EXPECT_TRUE(fileExists(path("Originals/2008/Trip/IMG_3.cr2")));
        tripDone(photo, roll);
        roll = nullptr;
        for (const char *folder : {"Originals", "Modified", "Data"}) std::filesystem::remove_all(path(folder));
    }
}

// Without its source file nothing changes: the settings, state and date stay.
TEST_F(ReprocessTest, WithoutTheSourceFileNothingChanges) {
    RecordingFaces faces;
    KRPhotoInfo *p = editedRAW(2);
    ASSERT_EQ(unlink(path("Originals/2008/Trip/IMG_3.cr2").c_str()), 0);
    p->reprocessFromOriginal();
    EXPECT_EQ(p->editState(), 2);
    EXPECT_TRUE(p->editList()->hasEdits());
    EXPECT_DOUBLE_EQ(p->modificationDate(), 1000);
    EXPECT_TRUE(faces.asked.empty());
}

// Revert of a photo edited in another program finds its faces again too.
TEST_F(PhotoFilesTest, RevertOfAPhotoEditedInAnotherProgramFindsItsFacesAgain) {
    RecordingFaces faces;
    KRPhotoInfo *p = addPhoto(1, PhotoDateFromYearMonthDay(2008, 5, 2));
    ASSERT_TRUE(fixtures::writeTinyJPEG(path("Originals/2008/Trip/a.jpg"), 12, 8));
    KRRoll *roll = tripWithCurrentJPEG(p);
    ASSERT_EQ(p->ensureOriginal(1), 0);
    ASSERT_EQ(p->editState(), 2);
    p->revertToOriginal();
    EXPECT_EQ(faces.asked, std::vector<std::string>{"1 FR_RETRY_CONTEXT"});
    tripDone(p, roll);
}

}  // namespace
