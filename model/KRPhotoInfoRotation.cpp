// Rotation of a photo's images and the original kept before a change.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"

#include "Utils/FilePath.h"

#include "platform/Graphics/KRGeometry.h"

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
    auto install = [this, original, markAsEdited, edited] {
        if (KRFileImage *other = fileImage(kKRImageOther)) other->setFileInfo(edited);
        setImage(kKRImageOriginal, original, true, false);
        setAbsoluteOriginalDate(modificationDate());
        if (markAsEdited == 1) setEditState(2, false);
    };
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
