// Building a photo's thumbnail and refreshing it from its image file.
//
// The thumbnail is rendered from the current file by the image services'
// thumbnail engine. Renditions that need the image renderer (the JPEG
// rendition of RAW and movie sources, scaled copies of loaded pixels, the
// import image) wait for it: such a photo answers false here and keeps what
// it has.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"

#include "Utils/FilePath.h"

#include "platform/Graphics/KRGeometry.h"

#include <cfloat>
#include <cmath>

namespace {
bool isRotation(float degrees) { return std::fabs(degrees) > FLT_EPSILON; }
}  // namespace

bool KRPhotoInfo::buildThumbnail(bool autoRotate, bool, bool, bool, bool regenerateCaches) {
    if (!isValid(this) || !mDatabase) return false;
    Ref<NSString> thumbPath, currentPath;
    uint32_t sourceFormat;
    {
        KRReadTransaction t(mDatabase);
        thumbPath = thumbnailPath(kKRPathResolveWithUI, true);
        currentPath = imagePath(kKRPathResolveWithUI);
        sourceFormat = imageFormat(true);
    }
    auto root = mDatabase->root();
    auto &services = KRImageServices::shared();
    bool rendition = services.isRawImageFormat(sourceFormat, currentPath) || services.isMovieImageFormat(sourceFormat);
    if (!thumbPath || !root || (rendition && !hasImage(kKRImageSource))) return false;
    mDatabase->fileOperations().createDir(thumbPath->stringByDeletingLastPathComponent());
    if (!currentPath || !FilePath::doesFileExist(currentPath)) return false;
    KRThumbnailRequest request;
    request.rotation = -imageRotation(kKRImageCurrent);
    request.userData = services.newImageMetadata(nullptr);
    request.autoRotate = autoRotate;
    request.maxSize = 360;
    KRThumbnailResult result;
    if (!services.createThumbnail(request, currentPath, thumbPath, result)) {
        KR_MODEL_LOG("KRPhotoInfo::buildThumbnail failed");
        return false;
    }
    CGSize imageSize = result.imageSize;
    if (autoRotate && isRotation(result.appliedRotation)) {
        setImageRotation(kKRImageCurrent, -result.appliedRotation, true);
        if (KRAngleIsQuarterTurn(result.appliedRotation)) std::swap(imageSize.width, imageSize.height);
    }
    setThumbnailVersion(2, true);
    if (result.metadata && result.metadata->data()) {
        setUserData(result.metadata, true, true);
        auto original = result.metadata->dateOriginal();
        if (photoDate() == -DBL_MAX && original) {
            setModificationDate(original->timeIntervalSinceReferenceDate(), true);
            setPhotoDate(PhotoDateFromDate(original), true);
        }
    }
    purgeImage(kKRImageThumbnail, false);
    setImageSize(kKRImageCurrent, imageSize.width, imageSize.height, true);
    auto *thumb = new KRFileImage(KRFileInfo(root, FilePath::uniqueSubPath(root, thumbPath), kKRFormatJPEG));
    thumb->setSize(result.thumbSize);
    setImage(kKRImageThumbnail, thumb, true, regenerateCaches);
    return true;
}

bool KRPhotoInfo::refreshFromImageFile() {
    if (!isValid(this) || !mDatabase) return false;
    auto path = imagePath(kKRPathResolveWithUI);
    auto root = mDatabase->root();
    KRThumbnailResult result;
    result.metadata = KRImageServices::shared().newImageMetadata(nullptr);
    if (!path || !root || !KRImageServices::shared().retrieveMetadata(path, result)) return false;
    if (result.metadata) {
        setUserData(result.metadata, true, true);
        if (auto original = result.metadata->dateOriginal()) {
            setModificationDate(original->timeIntervalSinceReferenceDate(), true);
            setPhotoDate(PhotoDateFromDate(original), true);
        }
    }
    addPendingChanges(kKRChangeImageSize);
    purgeImage(kKRImageCurrent, false);
    purgeImage(kKRImageThumbnail, false);
    setImageSize(kKRImageCurrent, result.imageSize.width, result.imageSize.height, true);
    auto thumbRel = thumbnailRelativePath(true, true);
    if (thumbRel) {
        auto *thumb = new KRFileImage(KRFileInfo(root, thumbRel, kKRFormatJPEG));
        thumb->setSize(result.thumbSize);
        setImage(kKRImageThumbnail, thumb, true, true);
    }
    return true;
}

void KRPhotoInfo::setThumbnailFromFile(const Ref<NSString> &path, bool send) {
    auto thumbPath = thumbnailPath(kKRPathResolveWithUI, true);
    auto root = mDatabase ? mDatabase->root() : nullptr;
    if (!thumbPath || !root) return;
    KRFileOperations &ops = mDatabase->fileOperations();
    ops.createDir(thumbPath->stringByDeletingLastPathComponent());
    if (!path || !FilePath::doesFileExist(path) || !ops.copyFile(path, thumbPath)) return;
    auto *thumb = new KRFileImage(KRFileInfo(root, FilePath::uniqueSubPath(root, thumbPath), kKRFormatJPEG));
    setImage(kKRImageThumbnail, thumb, send, true);
    thumb->setFileSize(FilePath::sizeAtPath(thumbPath, false));
    thumb->setSize(KRImageServices::shared().bounds(thumbPath));
}
