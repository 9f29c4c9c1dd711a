// Thumbnail jobs and writing a pending rotation into a photo's files.
//
// A job renders into a temporary file; the photo's file is replaced only once
// the new one is complete (a copy beside it, flushed, renamed over it), so an
// interrupted job never leaves a photo without its file.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"

#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Replaces target with the bytes of rendered; false leaves target as it was.
bool replaceFile(KRFileOperations &ops, const Ref<NSString> &target, const Ref<NSString> &rendered) {
    if (!target || !rendered) return false;
    auto temp = FilePath::makeUniquePath(target->stringByAppendingString(".tmp"_ns));
    bool ok = ops.copyFile(rendered, temp) && KRSyncFile(temp);
    KRFaultStep("replace photo file with its new rendition");
    ok = ok && std::rename(temp->UTF8String().c_str(), target->UTF8String().c_str()) == 0;
    if (!ok) ops.removeFile(temp);
    ops.removeFile(rendered);
    return ok;
}

float numberIn(const Ref<NSDictionary> &info, const char *key) {
    auto n = info ? kr_cast<NSNumber>(info->objectForKey(NSSTR(key))) : nullptr;
    return n ? n->floatValue() : 0;
}

Ref<NSString> textIn(const Ref<NSDictionary> &info, const char *key) {
    return info ? kr_cast<NSString>(info->objectForKey(NSSTR(key))) : nullptr;
}

}  // namespace

int32_t KRPhotoInfo::pendingRotationJob(int32_t kind, float &rotation) {
    if (dynamic_cast<KRNetworkImage *>(image(kKRImageCurrent)) || eventKey() == 0) return 0;
    if (kind == kKRImageCurrent && isRotated(false, kKRImageCurrent)) {
        rotation = imageRotation(kKRImageCurrent);
        return 2;
    }
    if (kind != kKRImageThumbnail) return 0;
    auto thumb = thumbnailPath(kKRPathResolveWithUI, true);
    if (!isRotated(false, kKRImageThumbnail) && thumb && FilePath::doesFileExist(thumb)) return 0;
    rotation = imageRotation(kKRImageThumbnail);
    return 1;
}

bool KRPhotoInfo::commitRotation(bool asynchronous) {
    if (!isValid(this)) return false;
    int32_t kind = 0;
    float rotation = 0;
    {
        KRReadTransaction t(mDatabase);
        kind = pendingRotationJob(kKRImageCurrent, rotation);
        if (kind == 0) kind = pendingRotationJob(kKRImageThumbnail, rotation);
    }
    if (kind == 0) return false;
    startThumbnailer(kind, rotation, asynchronous);
    return kind == 2 || !asynchronous;
}

void KRPhotoInfo::applyRotation(int32_t kind) {
    if (!isValid(this) || (kind != kKRImageThumbnail && kind != kKRImageCurrent)) return;
    if (mDatabase) mDatabase->beginWriteTransaction();
    float rotation = 0;
    // A current-image job ends by writing the thumbnail's rotation as well.
    if (int32_t job = pendingRotationJob(kind, rotation)) startThumbnailer(job, rotation, false);
    if (!isImageAvailable(kind)) loadImage(kind, false, false, false);
    if (mDatabase) mDatabase->endTransaction();
}

void KRPhotoInfo::startThumbnailer(int32_t kind, float rotation, bool asynchronous) {
    if (!isValid(this)) return;
    {
        KRReadTransaction t(mDatabase);
        if (mThumbnailer != 0) return;
        mThumbnailer = kind;
        if (objcProxy()) KRApplicationServices::shared().addToTerminateQueue(mProxy, SEL("canTerminate"));
    }
    if (mDatabase) mDatabase->beginWriteTransaction();
    ensureOriginal(0);
    if (mDatabase) mDatabase->endTransaction();
    auto &services = KRImageServices::shared();
    KRThumbnailRequest request;
    Ref<NSString> source, destination;
    {
        KRReadTransaction t(mDatabase);
        bool thumbnailMissing = false;
        if (kind == 1) {
            source = thumbnailPath(kKRPathResolveWithUI, true);
            thumbnailMissing = source && !FilePath::doesFileExist(source);
            request.outputFormat = source ? services.getImageFormatForExtension(source->pathExtension()) : kKRFormatJPEG;
        } else {
            source = imagePath(kKRPathResolveWithUI);
            if (source && !FilePath::doesFileExist(source)) source = nullptr;
            request.outputFormat = currentImageFormat();
        }
        if (!source) {
            endThumbnailer();
            return;
        }
        destination = FilePath::makeUniqueFilePath(FilePath::temporaryDirectory(), source->pathExtension());
        CGSize size = imageSize(kind == 1 ? kKRImageThumbnail : kKRImageCurrent, false);
        if (thumbnailMissing) {
            destination = source;
            source = imagePath(kKRPathResolveWithUI);
            rotation = imageRotation(kKRImageCurrent);
            request.maxSize = 20480;
            request.width = request.height = 360;
            request.userData = userData() ? userData() : services.newImageMetadata(nullptr);
        } else {
            request.width = uint32_t(std::max<CGFloat>(size.width, 0));
            request.height = uint32_t(std::max<CGFloat>(size.height, 0));
        }
        request.quality = 4;
        request.originalRotation = rotation;
        request.rotation = -rotation;
        mJobFormat = request.outputFormat;
    }
    KRThumbnailResult result;
    if (asynchronous && services.startThumbnailJob(request, source, destination, false, &mThumbnailReceiver)) return;
    bool ok = services.createThumbnail(request, source, destination, result);
    if (!ok && kind != 1 && request.outputFormat != kKRFormatJPEG) {
        // Retried once as a JPEG file.
        mThumbnailer = 3;
        request.outputFormat = mJobFormat = kKRFormatJPEG;
        ok = services.createThumbnail(request, source, destination, result);
        if (ok) setCurrentImageFormat(kKRFormatJPEG);
    }
    if (!ok) {
        if (kind == 1) failThumbnailer();
        else endThumbnailer();
        return;
    }
    if (kind == 1) applyNewThumbnail(destination, request.originalRotation, result.metadata ? result.metadata : request.userData, result);
    else {
        applyNewCurrentImage(destination, -rotation, result);
        commitRotation(false);
    }
}

void KRPhotoInfo::applyNewThumbnail(const Ref<NSString> &destination, float originalRotation,
                                    const Ref<KRImageMetadata> &metadata, const KRThumbnailResult &result) {
    // With metadata the job rendered a missing thumbnail straight into its place.
    auto thumbPath = metadata ? destination : thumbnailPath(kKRPathResolveWithUI, true);
    auto root = mDatabase ? mDatabase->root() : nullptr;
    if (!isDetached() && mDatabase) mDatabase->beginWriteTransaction();
    KRFileOperations &ops = mDatabase ? mDatabase->fileOperations() : KRFileOperations::direct();
    if (!metadata && thumbPath && !destination->isEqualToString(thumbPath)) replaceFile(ops, thumbPath, destination);
    float newRotation = 0;
    if (std::fabs(originalRotation) > FLT_EPSILON) {
        addPendingChanges(kKRChangeThumbnailRebuilt);
        newRotation = imageRotation(kKRImageThumbnail) - originalRotation;
    }
    setImageRotation(kKRImageThumbnail, newRotation, true);
    if (metadata && metadata->data()) {
        setUserData(metadata, true, true);
        auto original = metadata->dateOriginal();
        if (photoDate() == -DBL_MAX && original) {
            setModificationDate(original->timeIntervalSinceReferenceDate(), true);
            setPhotoDate(PhotoDateFromDate(original), true);
        }
        setImageSize(kKRImageCurrent, result.imageSize.width, result.imageSize.height, true);
    }
    addPendingChanges(kKRChangeThumbnail);
    purgeImage(kKRImageThumbnail, false);
    if (root && thumbPath) {
        auto *thumb = new KRFileImage(KRFileInfo(root, FilePath::uniqueSubPath(root, thumbPath), kKRFormatJPEG));
        thumb->setSize(result.thumbSize);
        setImage(kKRImageThumbnail, thumb, true, true);
    }
    mThumbnailer = 0;
    if (!isDetached() && mDatabase) mDatabase->endTransaction();
    if (mProxy) KRApplicationServices::shared().removeFromTerminateQueue(mProxy);
}

void KRPhotoInfo::applyNewCurrentImage(const Ref<NSString> &destination, float appliedRotation,
                                       const KRThumbnailResult &result) {
    if (!isDetached() && mDatabase) mDatabase->beginWriteTransaction();
    ensureOriginal(0);
    KRFileOperations &ops = mDatabase ? mDatabase->fileOperations() : KRFileOperations::direct();
    if (replaceFile(ops, imagePath(kKRPathResolveWithUI), destination)) addPendingChanges(kKRChangeThumbnailRebuilt);
    if (KRImage *current = image(kKRImageCurrent)) {
        float fromOriginal = current->currentToOriginalRotation();
        float rotation = std::fabs(appliedRotation) > FLT_EPSILON ? appliedRotation + imageRotation(kKRImageCurrent)
                                                                  : appliedRotation;
        setImageRotation(kKRImageCurrent, rotation, true);
        current->setCurrentToOriginalRotation(fromOriginal);
        // The rotation from the original stays recorded in the edit settings.
        float r = fromOriginal >= 360 ? fromOriginal - 360 : (fromOriginal < 0 ? fromOriginal + 360 : fromOriginal);
        if (editState() != 2) {
            auto list = newMutableEditList();
            if (r != 0) list->setEdit(r, "rotation"_ns);
            else list->mutableData()->removeObjectForKey("rotation"_ns);
            setEditList(list);
            if (editState() == 0 && r != 0) setEditState(4, true);
        }
    }
    setModificationDate(KRModelNow(), true);
    setImageSize(kKRImageCurrent, result.imageSize.width, result.imageSize.height, true);
    mThumbnailer = 0;
    if (mProxy) KRApplicationServices::shared().removeFromTerminateQueue(mProxy);
    sendPendingChanges();
    if (!isDetached() && mDatabase) mDatabase->endTransaction();
    NSNotificationCenter::defaultCenter()->postNotificationName("KRPhotoRotated"_ns, mProxy, nullptr);
}

void KRPhotoInfo::handleThumbnailerMessage(uint32_t message, SupportWord, SupportWord data2, SupportWord,
                                           KRPhotoInfo *photo) {
    if (!isValid(photo)) return;
    Ref<NSDictionary> info(reinterpret_cast<NSDictionary *>(data2));
    auto destination = textIn(info, "TMDestinationPath");
    KRThumbnailResult result;
    if (destination) result.imageSize = result.thumbSize = KRImageServices::shared().bounds(destination);
    int32_t kind = photo->mThumbnailer;
    if (message == kMsgThumbnailCompleted && destination) {
        if (kind == 1) {
            auto metadata = info ? kr_cast<KRImageMetadata>(info->objectForKey("TMUserData"_ns)) : nullptr;
            photo->applyNewThumbnail(destination, numberIn(info, "TMOriginalRotation"), metadata, result);
        } else {
            if (kind == 3) photo->setCurrentImageFormat(kKRFormatJPEG);
            photo->applyNewCurrentImage(destination, numberIn(info, "TMRotation"), result);
            photo->commitRotation(false);
        }
    } else if (message == kMsgThumbnailFailed || message == kMsgThumbnailCompleted) {
        KRLibraryStore *db = photo->mDatabase;
        if (db) db->beginWriteTransaction();
        if (kind == 1) photo->failThumbnailer();
        else photo->endThumbnailer();
        photo->sendPendingChanges();
        if (db) db->endTransaction();
    }
}
