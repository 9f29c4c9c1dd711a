// Rotation of a photo's images and the original kept before a change.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/AlbumInterface.h"
#include "model/KRModelServices.h"

#include "Utils/FilePath.h"

#include "platform/Graphics/KRGeometry.h"

#include <unistd.h>

#include <cmath>

namespace {
float inZeroTo360(float r) {
    if (std::isnan(r)) return 0;
    if (r >= 360) r -= 360;
    if (r < 0) r += 360;
    return r;
}
}  // namespace

void KRPhotoInfo::setImageRotation(int32_t kind, float degrees, bool send) {
    requireWriteTransaction();
    KRImage *i = image(kind);
    if (!i) return;
    i->setRotation(degrees);
    if (kind == kKRImageThumbnail) addPendingChanges(kKRChangeThumbnail);
    if (kind == kKRImageCurrent) {
        float r = inZeroTo360(i->currentToOriginalRotation());
        int32_t state = editState();
        if (state == 0) {
            if (r != 0) {
                auto list = makeRef<MutableEditList>();
                list->setEdit(r, "rotation"_ns);
                setEditList(list);
                setEditState(4, send);
            }
        } else if (state != 2) {
            auto list = newMutableEditList();
            if (r != 0) list->setEdit(r, "rotation"_ns);
            else list->mutableData()->removeObjectForKey("rotation"_ns);
            if (!list->hasEdits()) setEditState(0, send);
            setEditList(list);
        }
        addPendingChanges(kKRChangeCurrentImage);
        if (otherImage(true)) setImageRotation(kKRImageOther, degrees, send);
    }
    addPendingChanges(KRAngleIsQuarterTurn(degrees) ? kKRChangeRotation | kKRChangeAspectRatio : kKRChangeRotation);
    if (send) sendPendingChanges();
}

void KRPhotoInfo::setRotation(float degrees, bool send) {
    requireWriteTransaction();
    if (!std::isfinite(degrees)) return;
    degrees = std::fmod(degrees, 360.0f);
    float delta = degrees - imageRotation(kKRImageCurrent);
    setImageRotation(kKRImageCurrent, degrees, send);
    setImageRotation(kKRImageImport, imageRotation(kKRImageImport) + delta, send);
    setImageRotation(kKRImageThumbnail, imageRotation(kKRImageThumbnail) + delta, send);
}

void KRPhotoInfo::rotateBy(float degrees, bool send) {
    requireWriteTransaction();
    if (!std::isfinite(degrees)) return;
    setRotation(imageRotation(kKRImageCurrent) + degrees, send);
}

int32_t KRPhotoInfo::ensureOriginal(int32_t markAsEdited) {
    if (!isValid(this)) return -50;
    requireWriteTransaction();
    if (hasImage(kKRImageOriginal)) return 0;
    return makeOriginal(markAsEdited, 2);
}

int32_t KRPhotoInfo::makeOriginal(int32_t markAsEdited, int32_t mode) {
    if (!isValid(this)) return -50;
    if (eventKey() == 0 || hasImage(kKRImageSource)) return 0;
    KRFileImage *current = fileImage(kKRImageCurrent);
    if (!current || !mDatabase) return -50;
    current->retain();
    struct Release {
        KRImage *i;
        ~Release() { i->release(); }
    } hold{current};
    auto root = current->fileInfo().root();
    auto currentPath = imagePath(kKRPathResolveWithUI);
    auto newPath = defaultPathForKind(kKRImageCurrent, false, true);
    if (!root || !currentPath || !newPath) return -50;
    KRFileOperations &ops = mDatabase->fileOperations();
    if (mode != 1 && !ops.createDir(newPath->stringByDeletingLastPathComponent())) return -120;
    if (mode == 1) {
        if (!FilePath::doesFileExist(newPath)) return -43;
    } else {
        newPath = FilePath::makeUniquePath(newPath);
        if (mode == 2 && !ops.copyFile(currentPath, newPath)) return -43;
    }
    auto *original = new KRFileImage(*current);
    KRFileInfo edited(current->fileInfo());
    edited.setRelativePath(FilePath::uniqueSubPath(root, newPath), true);
    edited.setAliasPath(nullptr);
    current->setFileInfo(edited);
    auto install = [this, original, markAsEdited, current] { installOriginal(original, current, markAsEdited); };
    bool attached = hasValidRecord() && mRecord->owner;
    if (attached && !mDatabase->isInTransaction() && !mDatabase->isWriteTransactionThread()) {
        // Images are installed under the store's write transaction, on the main thread.
        KRLibraryStore *db = mDatabase;
        KRApplicationServices::shared().performOnMainThreadAndWait([db, install] {
            db->beginWriteTransaction();
            install();
            db->endTransaction();
        });
        return 0;
    }
    install();
    return 0;
}

void KRPhotoInfo::installOriginal(KRFileImage *original, KRFileImage *edited, int32_t markAsEdited) {
    if (KRFileImage *other = fileImage(kKRImageOther)) other->setFileInfo(edited->fileInfo());
    setImage(kKRImageOriginal, original, true, false);
    setAbsoluteOriginalDate(modificationDate());
    if (markAsEdited == 1) setEditState(2, false);
}

// ---- Revert and reprocess

void KRPhotoInfo::refreshImages(bool flag) {
    for (int32_t kind : {kKRImageCurrent, kKRImageOther})
        if (KRFileImage *f = fileImage(kind)) f->rerenderAtFullSize(flag);
}

namespace {
void removeWithEmptyFolders(KRFileOperations &ops, const Ref<NSString> &path, const Ref<NSString> &root) {
    if (!path || !FilePath::doesFileExist(path)) return;
    ops.removeFile(path);
    for (auto folder = path->stringByDeletingLastPathComponent();
         folder && folder->length() > root->length() && folder->hasPrefix(root);
         folder = folder->stringByDeletingLastPathComponent())
        if (rmdir(folder->UTF8String().c_str()) != 0) break;
}

float recordedRotation(float rotation) { return rotation >= 360 ? rotation - 360 : (rotation < 0 ? rotation + 360 : rotation); }
}  // namespace

// A photo edited in another program that comes back to its original has its
// faces found again, as after a failed detection.
void KRPhotoInfo::detectFacesAgain() {
    KRFaceServices::shared().queueDetectFaces(mDatabase, NSArray::arrayWithObject(NSNumber::numberWithUnsignedInt(mKey)),
                                              "FR_RETRY_CONTEXT"_ns);
}

void KRPhotoInfo::reprocessFromOriginal() {
    auto root = mDatabase ? mDatabase->root() : nullptr;
    KRFileImage *source = fileImage(kKRImageSource);
    auto sourcePath = source ? source->fileInfo().path(kKRPathResolveWithUI) : nullptr;
    if (!root || root->length() == 0 || mDatabase->isTemporary() || !sourcePath || !FilePath::doesFileExist(sourcePath))
        return;
    requireWriteTransaction();
    int32_t oldState = editState();
    KRAlbumManagerInterface *albums = mDatabase->albumManager();
    AlbumInterface *rotationAlbum = albums ? albums->rotationAlbum() : nullptr;
    // The new rendition comes first; the files it replaces go only once it stands.
    auto *copy = new KRFileImage(*source);
    copy->retain();
    setRawMethodVersion(nullptr);
    Ref<KRImageMetadata> metadata;
    float rotation = 0;
    int32_t status = copy->convertToFormat(kKRFormatJPEG, &metadata, &rotation, nullptr, false, mDatabase);
    copy->unlockPixels(true, true);
    if (status != 0) {
        copy->release();
        return;
    }
    setEditList(nullptr);
    if (rotationAlbum) rotationAlbum->remove(this);
    KRFileOperations &ops = mDatabase->fileOperations();
    if (hasOriginalImage()) {
        removeWithEmptyFolders(ops, originalImagePath(kKRPathRaw, true), root);
        setImage(kKRImageOriginal, nullptr, true, false);
    }
    setImage(kKRImageOther, nullptr, false, false);
    auto oldCurrent = imagePath(kKRPathRaw);
    source->setSize(copy->size(false));
    copy->setRotation(rotation);
    setImage(kKRImageCurrent, copy, false, false);
    copy->release();
    if (oldCurrent && !oldCurrent->isEqualToString(imagePath(kKRPathRaw))) removeWithEmptyFolders(ops, oldCurrent, root);
    moveFileToDefaultPlace(kKRImageCurrent);
    if (copy->rasterToDisplayRotation() == 0 && copy->rotation() != 0) copy->setRasterToDisplayRotation(copy->rotation());
    copy->setCurrentToOriginalRotation(copy->rasterToDisplayRotation());
    const double sourceDate = KRFileModificationDate(sourcePath, true);
    setModificationDate(sourceDate != 0 ? sourceDate : KRModelNow(), true);
    addPendingChanges(kKRChangeReverted);
    refreshImages(false);
    buildThumbnail(true, true, false, true, true);
    if (rotationAlbum) rotationAlbum->add(this);
    float r = recordedRotation(copy->rotation());
    if (r == 0) {
        setEditState(0, true);
    } else {
        auto list = makeRef<MutableEditList>();
        list->setEdit(r, "rotation"_ns);
        setEditList(list);
        setEditState(4, true);
    }
    if (oldState == 2) detectFacesAgain();
}

void KRPhotoInfo::revertToOriginal() {
    auto root = mDatabase ? mDatabase->root() : nullptr;
    if (!root || root->length() == 0 || mDatabase->isTemporary()) return;
    if (hasImage(kKRImageSource)) {
        reprocessFromOriginal();
        return;
    }
    requireWriteTransaction();
    KRFileImage *original = fileImage(kKRImageOriginal);
    auto originalPath = original ? original->fileInfo().path(kKRPathResolveWithUI) : nullptr;
    if (original && (!originalPath || !FilePath::doesFileExist(originalPath))) return;
    int32_t oldState = editState();
    KRAlbumManagerInterface *albums = mDatabase->albumManager();
    AlbumInterface *rotationAlbum = albums ? albums->rotationAlbum() : nullptr;
    float angle = 0;
    if (!original) {
        if (!isRotated(true, kKRImageCurrent)) return;
        setEditList(nullptr);
        if (rotationAlbum) rotationAlbum->remove(this);
        KRImage *current = image(kKRImageCurrent);
        angle = current ? current->rasterToDisplayRotation() : 0;
        setImageRotation(kKRImageCurrent, angle, true);
        setImageRotation(kKRImageThumbnail, 0, true);
        setEditState(0, true);
    } else {
        auto currentPath = imagePath(kKRPathResolveWithUI);
        if (currentPath && currentPath->isEqualToString(original->fileInfo().path(kKRPathRaw))) return;
        setEditList(nullptr);
        if (rotationAlbum) rotationAlbum->remove(this);
        if (KRFileImage *current = fileImage(kKRImageCurrent)) {
            // The edited file goes once the original stands in its place.
            current->setFileInfo(original->fileInfo());
            if (KRFileImage *other = fileImage(kKRImageOther)) other->setFileInfo(original->fileInfo());
            if (current->rasterToDisplayRotation() == 0 && current->rotation() != 0)
                current->setRasterToDisplayRotation(current->rotation());
            current->setCurrentToOriginalRotation(current->rasterToDisplayRotation());
            angle = current->rasterToDisplayRotation();
        }
        removeWithEmptyFolders(mDatabase->fileOperations(), currentPath, root);
        // Pixels still loaded are the edited file's: read again from the
        // original, they make the thumbnail below.
        refreshImages(true);
        addPendingChanges(kKRChangeReverted);
        setImage(kKRImageOriginal, nullptr, true, false);
        setModificationDate(absoluteOriginalDate(), true);
        buildThumbnail(true, true, false, true, true);
        if (angle != 0) {
            auto list = makeRef<MutableEditList>();
            list->setEdit(recordedRotation(angle), "rotation"_ns);
            setEditList(list);
            setEditState(4, true);
        } else {
            setEditState(0, true);
        }
    }
    if (rotationAlbum) rotationAlbum->add(this);
    if (oldState == 2) detectFacesAgain();
}
