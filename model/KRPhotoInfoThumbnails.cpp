// Building a photo's thumbnail and refreshing it from its image file.
//
// A loaded current image is scaled down here (with the import image when
// asked); otherwise the image services' thumbnail engine renders the current
// file. RAW files and movies first get a JPEG rendition of their source.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"

#include "Utils/FilePath.h"

#include "platform/Graphics/KRGeometry.h"

#include <cfloat>
#include <cmath>

namespace {
bool isRotation(float degrees) { return std::fabs(degrees) > FLT_EPSILON; }
}  // namespace

bool KRPhotoInfo::buildRendition(bool conversionOption) {
    KRFileImage *base = fileImage(kKRImageSource);
    if (!base) base = fileImage(kKRImageCurrent);
    if (!base) return false;
    auto *source = new KRFileImage(KRFileInfo(base->fileInfo()));
    auto sourcePath = source->fileInfo().path(kKRPathResolveWithUI);
    source->setFileSize(sourcePath ? FilePath::sizeAtPath(sourcePath, false) : 0);
    setImage(kKRImageSource, source, true, true);
    auto *copy = new KRFileImage(*source);
    copy->retain();
    setRawMethodVersion(nullptr);
    Ref<KRImageMetadata> metadata;
    float rotation = 0, duration = 0;
    int32_t status = copy->convertToFormat(kKRFormatJPEG, &metadata, &rotation, &duration, conversionOption, mDatabase);
    if (status != 0) {
        copy->release();
        return false;
    }
    source->setSize(copy->size(false));
    setImageRotation(kKRImageCurrent, rotation, true);
    setImage(kKRImageCurrent, copy, false, true);
    copy->release();
    for (KRImage *i : {static_cast<KRImage *>(source), static_cast<KRImage *>(copy)}) {
        i->setRasterToDisplayRotation(rotation);
        i->setCurrentToOriginalRotation(rotation);
    }
    if (duration > 0) setDurationSeconds(duration);
    return true;
}

bool KRPhotoInfo::thumbnailFromWorkingImage(KRFileImage *working, const Ref<NSString> &thumbPath, bool makeImport,
                                            bool purgeAfter, bool regenerateCaches) {
    auto root = mDatabase->root();
    working->lockPixels();
    if (makeImport && !hasImage(kKRImageImport)) {
        auto *import = new KRFileImage(*working, CGSize{480, 480}, false, true);
        if (import->isAvailable()) setImage(kKRImageImport, import, true, false);
        else delete import;
    }
    auto *thumb = new KRFileImage(*working, CGSize{360, 360}, false, true);
    thumb->retain();
    thumb->setFileInfo(KRFileInfo(root, FilePath::uniqueSubPath(root, thumbPath), kKRFormatJPEG));
    if (!hasImage(kKRImageCurrent)) setImage(kKRImageCurrent, new KRFileImage(working->fileInfo()), true, false);
    if (KRFileImage *current = fileImage(kKRImageCurrent)) {
        auto path = current->fileInfo().path(kKRPathResolveWithUI);
        if (path) current->setFileSize(FilePath::sizeAtPath(path, false));
    }
    bool written = thumb->writeImageFile(kKRFormatJPEG, nullptr, mDatabase) == 0;
    if (written) setImage(kKRImageThumbnail, thumb, true, regenerateCaches);
    thumb->release();
    working->unlockPixels(purgeAfter);
    return written;
}

bool KRPhotoInfo::buildThumbnail(bool autoRotate, bool purgeAfter, bool conversionOption, bool makeImport,
                                 bool regenerateCaches) {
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
    if (!thumbPath || !root) return false;
    mDatabase->fileOperations().createDir(thumbPath->stringByDeletingLastPathComponent());
    bool movie = services.isMovieImageFormat(sourceFormat);
    if ((services.isRawImageFormat(sourceFormat, currentPath) || movie) && (!hasImage(kKRImageSource) || movie)) {
        // RAW files and movies show through a JPEG rendition of their source.
        if (!buildRendition(conversionOption)) return false;
        thumbPath = thumbnailPath(kKRPathResolveWithUI, true);
        currentPath = imagePath(kKRPathResolveWithUI);
    }
    KRFileImage *current = fileImage(kKRImageCurrent);
    if (current && current->isAvailable())
        return thumbnailFromWorkingImage(current, thumbPath, makeImport, purgeAfter, regenerateCaches);
    if (!currentPath || !FilePath::doesFileExist(currentPath)) return false;
    return thumbnailFromFile(currentPath, thumbPath, FilePath::uniqueSubPath(root, thumbPath), autoRotate,
                             regenerateCaches);
}

bool KRPhotoInfo::buildThumbnailInFolder(const Ref<NSString> &source, const Ref<NSString> &folder) {
    if (!isValid(this) || !mDatabase || !source || !folder) return false;
    Ref<NSString> relative;
    {
        KRReadTransaction t(mDatabase);
        relative = KRSafeRelativePath(thumbnailRelativePath(true, true));
    }
    if (!relative) return false;
    auto thumbPath = folder->stringByAppendingPathComponent(relative);
    if (!FilePath::createDir(thumbPath->stringByDeletingLastPathComponent())) return false;
    return thumbnailFromFile(source, thumbPath, relative, true, false);
}

// The image services render `source` into thumbPath; the photo takes the
// sizes, rotation and metadata they report, and its thumbnail is the file
// `relative` below the library root.
bool KRPhotoInfo::thumbnailFromFile(const Ref<NSString> &source, const Ref<NSString> &thumbPath,
                                    const Ref<NSString> &relative, bool autoRotate, bool regenerateCaches) {
    auto &services = KRImageServices::shared();
    KRThumbnailRequest request;
    request.rotation = -imageRotation(kKRImageCurrent);
    request.userData = services.newImageMetadata(nullptr);
    request.autoRotate = autoRotate;
    request.maxSize = 360;
    KRThumbnailResult result;
    if (!services.createThumbnail(request, source, thumbPath, result)) {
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
    auto *thumb = new KRFileImage(KRFileInfo(mDatabase->root(), relative, kKRFormatJPEG));
    thumb->setSize(result.thumbSize);
    setImage(kKRImageThumbnail, thumb, true, regenerateCaches);
    return true;
}

void KRPhotoInfo::regenerateThumbnail(bool reloadCurrent) {
    bool wasLoaded = false;
    if (reloadCurrent) {
        KRReadTransaction t(mDatabase);
        wasLoaded = isImageAvailable(kKRImageCurrent);
    }
    buildThumbnail(true, true, false, true, true);
    refreshImages(true);
    if (wasLoaded) loadImage(kKRImageCurrent, false, false, false);
}

bool KRPhotoInfo::refreshFromImageFile(const Ref<NSString> &fromPath) {
    if (!isValid(this) || !mDatabase) return false;
    auto path = fromPath ? fromPath : imagePath(kKRPathResolveWithUI);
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

void KRPhotoInfo::setThumbnailFromRender(const Ref<CIContext> &context, const Ref<CIImage> &image, float width,
                                         float height) {
    if (!isValid(this) || !mDatabase) return;
    Ref<NSString> thumbPath;
    {
        KRReadTransaction t(mDatabase);
        thumbPath = thumbnailPath(kKRPathResolveWithUI, true);
    }
    auto root = mDatabase->root();
    if (!thumbPath || !root) return;
    mDatabase->fileOperations().createDir(thumbPath->stringByDeletingLastPathComponent());
    auto *thumb = new KRFileImage(context, image, CGSize{width, height}, CGSize{360, 360});
    thumb->retain();
    thumb->setFileInfo(KRFileInfo(root, FilePath::uniqueSubPath(root, thumbPath), kKRFormatJPEG));
    if (thumb->isAvailable() && thumb->writeImageFile(kKRFormatJPEG, nullptr, mDatabase) == 0)
        setImage(kKRImageThumbnail, thumb, true, true);
    thumb->release();
}

int32_t KRPhotoInfo::setThumbnailFromImage(const Ref<CIContext> &context, const Ref<CIImage> &image, float width,
                                           float height) {
    setThumbnailFromRender(context, image, width, height);
    return 1;
}
