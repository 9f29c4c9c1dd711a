// The photo as the face detector sees it.
#include "model/KRPhotoInfo.h"

#include "model/AlbumInterface.h"
#include "model/KRModelPrivate.h"

#include "platform/Graphics/KRGeometry.h"

#include <cmath>

namespace {
CGAffineTransform flipped(CGAffineTransform t) {
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(0, -1));
    return CGAffineTransformConcat(t, CGAffineTransformMakeScale(1, -1));
}
}  // namespace

CGAffineTransform KRPhotoInfo::faceTransform(bool flipY) {
    CGAffineTransform t = CGAffineTransformIdentity;
    if (!isValid(this)) return t;
    KRReadTransaction read(mDatabase);
    const int32_t state = editState();
    // Edit states 0 and 2 leave the faces where the original has them: the
    // edit list is not read for them.
    if (state == 0 || state == 2) return flipY ? flipped(t) : t;
    auto list = editList();
    if ((state == 4 || state == 5) && list) {
        t = KRUnitSquareRotationTransform(list->rotation());
    } else if (list) {
        KRFileImage *basis = fileImage(kKRImageSource);
        if (!basis) basis = fileImage(kKRImageOriginal);
        CGSize s = basis ? basis->size(false) : CGSize{0, 0};
        if (basis && s.height > 0) t = list->transformForOriginalToCurrentWithAspectRatio(s.width / s.height);
    }
    return flipY ? flipped(t) : t;
}

CGAffineTransform KRPhotoInfo::inverseFaceTransform(bool flipY) { return CGAffineTransformInvert(faceTransform(flipY)); }

KRFileImage *KRPhotoInfo::faceThumbnailImage() {
    if (!isValid(this)) return nullptr;
    KRReadTransaction read(mDatabase);
    int32_t state = editState();
    if (state == 3 || state == 5 || isRotated(false, kKRImageCurrent)) return nullptr;
    return fileImage(kKRImageCurrent);
}

KRFileImage *KRPhotoInfo::faceDetectionImage() {
    if (!isValid(this)) return nullptr;
    KRReadTransaction read(mDatabase);
    bool rotated = isRotated(false, kKRImageCurrent);
    KRAlbumManagerInterface *albums = mDatabase ? mDatabase->albumManager() : nullptr;
    AlbumInterface *rotation = albums ? albums->rotationAlbum() : nullptr;
    bool busy = rotation && albums->photoBeingRotated() == this;
    int32_t state = editState();
    KRFileImage *image = nullptr;
    float angle = 0;
    bool fromCached = false;
    float currentRotation = imageRotation(kKRImageCurrent);
    if (state == 0) {
        image = fileImage(kKRImageCurrent);
    } else if (state == 4 && !(busy && rotated)) {
        image = fileImage(kKRImageCurrent);
        auto list = editList();
        angle = (list ? list->rotation() : 0) - (rotated ? currentRotation : 0);
    } else if (state == 2) {
        if (busy && rotated) return nullptr;
        image = fileImage(kKRImageCurrent);
        angle = rotated ? -currentRotation : 0;
        fromCached = true;
    } else {
        image = fileImage(kKRImageSource);
        if (!image) image = fileImage(kKRImageOriginal);
        if (!image) image = fileImage(kKRImageCurrent);
    }
    if (!image || !hasValidRecord()) return nullptr;
    SqPhotoInfoSetFaceDetectionFromCached(mRecord, fromCached);
    SqPhotoInfoSetFaceDetectionRotationFromOriginal(mRecord, angle);
    return image;
}
