// Committing the edits of the current photo: the full-size chain is rendered
// and written as the photo's modified image (a 16-bit TIFF file for a RAW
// photo when SaveRAWAs16Bit is on, else a JPEG file); the edit list and edit
// state are recorded only after the new file is complete (the writer renames
// a finished temporary file over the old one), so a failed render keeps the
// old file, state and list; then the photo gets a new thumbnail.
#include "Edit/Edit.h"

#include "Edit/EditBackgroundRender.h"
#include "model/AlbumInterface.h"
#include "model/KRImage.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "images/KRColorProfiles.h"
#include "images/KRJPEGCodec.h"

#include "Utils/StringUtil.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <mutex>

namespace {
float wrapped360(float r) {
    if (r >= 360) r -= 360;
    if (r < 0) r += 360;
    return r;
}

// The list of a photo with every edit taken back: its rotation only.
Ref<MutableEditList> defaultListFor(KRPhotoInfo *photo, bool raw) {
    auto list = makeRef<MutableEditList>();
    KRImage *base = photo->image(raw ? kKRImageSource : kKRImageOriginal);
    float r = base ? wrapped360(base->currentToOriginalRotation()) : 0;
    if (r != 0) list->setEdit(r, "rotation"_ns);
    return list;
}
}  // namespace

// Whether the filters in use can be rebuilt from the edit list alone.
bool Edit::canRebuild(KRPhotoInfo *photo) const {
    if (photo->editState() == 2) return false;
    for (NSUInteger i = 0; i < mFilterArray->count(); ++i) {
        auto f = kr_cast<EditFilter>(mFilterArray->objectAtIndex(i));
        if (f && !f->canRebuildAfterUsing()) return false;
    }
    return true;
}

// Loads the full-size image into its record when it is missing.
void Edit::ensureFullImage(KRPhotoInfo *photo, bool raw) {
    if (mCurrentFullImage.krPhotoInfo != photo) {
        giveBackImage(mCurrentFullImage);
        mCurrentFullImage.rotation = 0;
        mCurrentFullImage.frameSize = NSSize{0, 0};
        mCurrentFullImage.cropRect = NSZeroRect;
        mCurrentFullImage.krPhotoInfo = photo;
    }
    if (mCurrentFullImage.krImage && mCurrentFullImage.krImage->isAvailable()) return;
    int32_t state = photo->editState();
    int32_t kind = state == 2 ? kKRImageCurrent : raw ? kKRImageSource : kKRImageOriginal;
    KRFileImage *file = photo->fileImage(kind);
    // A photo only turned keeps its turn in the modified image's record; the
    // RAW source is decoded turned the same way.
    KRImage *current = photo->image(kKRImageCurrent);
    if (file && kind == kKRImageSource && (state == 4 || state == 5) && current)
        file->setRotation(current->currentToOriginalRotation());
    if (!file) file = photo->fileImage(kKRImageCurrent);
    if (!file) return;
    Ref<NSString> version;
    if (KRLibraryStore *store = photo->database()) {
        store->beginTransaction();
        version = photo->rawMethodVersion();
        store->endTransaction();
    }
    file->loadImage(CGSize{0, 0}, false, raw, false, false, version);
    installImage(mCurrentFullImage, file);
}

// The space of the modified image: with a profile that can serve as a
// destination, a copy of it and the space of the full-size image; else
// Generic RGB and a copy of its profile. (The Adobe RGB space that RAW photos
// took on the oldest system release is not needed here.) The caller releases
// the space.
CGColorSpaceRef Edit::commitColorSpace(Ref<NSData> &profile) const {
    KRImage *full = mCurrentFullImage.krImage;
    Ref<NSData> own = full ? full->colorProfile() : nullptr;
    CGImageRef cg = full ? full->cgImage() : nullptr;
    if (own && cg && KRColorProfiles::canUseProfileAsDestination(own))
        if (CGColorSpaceRef space = CGColorSpaceRetain(CGImageGetColorSpace(cg))) {
            profile = KRColorProfiles::copyColorProfile(own);
            return space;
        }
    CGColorSpaceRef space = genericRGBProfile();
    profile = KRColorProfiles::copyColorProfile(KRColorProfiles::colorProfileFromCGColorSpace(space));
    return space;
}

CGColorSpaceRef Edit::genericRGBProfile() const { return CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB); }

// The chain written as a JPEG file.
bool Edit::writeEightBit(KRFileImage *target, const Ref<CIImage> &image, CGSize size, CGColorSpaceRef space,
                         const Ref<KRImageMetadata> &metadata, const Ref<NSData> &profile, KRLibraryStore *store) {
    CGImageRef rendered = mCIContextForBitmaps->createCGImage(image, CGRect{{0, 0}, size}, kCIFormatARGB8, space);
    if (!rendered) return false;
    target->setCGImage(rendered);
    CGImageRelease(rendered);
    target->setColorProfile(profile);
    return target->writeImageFile(kKRFormatJPEG, metadata, store, CGRectZero, false) == 0;
}

// What the modified image is written with: the colour space (the caller
// releases it), its profile, and the metadata marked upright. Null for a chain
// or size that cannot be rendered.
CGColorSpaceRef Edit::commitOutput(KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size, Ref<NSData> &profile,
                                   Ref<KRImageMetadata> &metadata) const {
    if (!photo->fileImage(kKRImageCurrent) || !image || !mCIContextForBitmaps) return nullptr;
    // A size from a damaged list that no raster could hold writes nothing.
    if (!(size.width >= 1 && size.height >= 1) || double(size.width) * double(size.height) > double(kKRMaxDecodePixels))
        return nullptr;
    KRImage *full = mCurrentFullImage.krImage;
    metadata = full ? full->userData() : nullptr;
    if (!metadata) metadata = photo->userData();
    if (metadata) metadata->setOrientation(1, true);
    return commitColorSpace(profile);
}

// Renders the chain into the photo's modified image and writes it: a 16-bit
// TIFF file when saving16Bit, else a JPEG file. True when the new file is
// complete and in place.
bool Edit::renderAndWrite(KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size, bool saving16Bit) {
    Ref<NSData> profile;
    Ref<KRImageMetadata> metadata;
    CGColorSpaceRef space = commitOutput(photo, image, size, profile, metadata);
    if (!space) return false;
    KRFileImage *target = photo->fileImage(kKRImageCurrent);
    bool ok;
    if (saving16Bit) {
        target->setUserData(metadata);
        ok = photo->writeSixteenBitImageFile(mCIContextForBitmaps, image, space, uint32_t(size.width),
                                             uint32_t(size.height)) == 0;
        if (ok) target->setColorProfile(profile);
    } else {
        ok = writeEightBit(target, image, size, space, metadata, profile, photo->database());
        if (ok) photo->setModificationDate(KRClock::current().now(), true);
    }
    CGColorSpaceRelease(space);
    return ok;
}

bool Edit::renderFullImageInForeground(KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size, bool saving16Bit) {
    if (mEditMgr) mEditMgr->beginProgress(StringUtil::localizedString("SavingChanges"_ns));
    bool ok = renderAndWrite(photo, image, size, saving16Bit);
    if (mEditMgr) mEditMgr->endProgress();
    return ok;
}

// Hands the chain to the background render, then records the pending state
// (3, or 5 for a turn only), the list and the size to come.
bool Edit::queueRender(EditBackgroundRender *background, KRPhotoInfo *photo, const Ref<CIImage> &image, CGSize size,
                       bool saving16Bit, bool raw) {
    Ref<NSData> profile;
    Ref<KRImageMetadata> metadata;
    CGColorSpaceRef space = commitOutput(photo, image, size, profile, metadata);
    if (!space) return false;
    KRFileImage *target = photo->fileImage(kKRImageCurrent);
    background->startBackgroundRenderWith(image, size, saving16Bit, raw, target->fileInfo(), photo, metadata, space,
                                          profile);
    CGColorSpaceRelease(space);
    removeFromRotationAlbum(photo);
    photo->setEditState(mEditList->isRotateOnly() ? 5 : 3, true);
    photo->setEditList(mEditList->copy());
    photo->setEditedSize(size.width, size.height, true);
    return true;
}

// The background render unless the preference, an edit that cannot be
// rebuilt or three renders under way ask for the foreground.
EditBackgroundRender *Edit::backgroundFor(bool rebuild) const {
    EditBackgroundRender *background = mEditMgr ? mEditMgr->backgroundRenderMgr() : nullptr;
    if (!background || !rebuild || NSUserDefaults::standardUserDefaults()->integerForKey("EditRenderFGPref"_ns) != 0)
        return nullptr;
    return background->count() > 2 ? nullptr : background;
}

// A turned photo leaves the album of rotations still to be written into files.
void Edit::removeFromRotationAlbum(KRPhotoInfo *photo) {
    KRAlbumManagerInterface *albums = photo->database() ? photo->database()->albumManager() : nullptr;
    if (AlbumInterface *rotations = albums && photo->isRotated(true, 0) ? albums->rotationAlbum() : nullptr)
        rotations->remove(photo);
}

// Records the new state and list once the file is written.
void Edit::recordCommit(KRPhotoInfo *photo, bool rebuild) {
    removeFromRotationAlbum(photo);
    if (rebuild) {
        photo->setEditState(mEditList->isRotateOnly() ? 4 : 1, true);
        photo->setEditList(mEditList->copy());
    } else {
        photo->setEditState(2, true);
    }
}

// The new thumbnail: from the screen-size filtered image, or from the
// full-size chain while the crop view shows the photo uncropped.
void Edit::makeCommittedThumbnail(KRPhotoInfo *photo, const Ref<CIImage> &full, CGSize size) {
    if (!(mEditLayer && mEditLayer->inCropViewMode()) && mCurrentFilterImage) {
        CGSize screen = editSizeForFull(false, true, true, true);
        photo->setThumbnailFromImage(mCIContextForBitmaps, mCurrentFilterImage, screen.width, screen.height);
    } else {
        photo->setThumbnailFromImage(mCIContextForBitmaps, full, size.width, size.height);
    }
}

// Inside the commit's write transaction: the full-size chain rendered now or
// queued for the background, the records, then the new thumbnail.
bool Edit::writeCommit(KRPhotoInfo *photo, bool rebuild, bool raw) {
    if (mEditMgr) mEditMgr->committingEditForPhoto(photo, this);
    CGSize size = editSizeForFull(true, true, true, true);
    bool saving16Bit = raw && NSUserDefaults::standardUserDefaults()->boolForKey("SaveRAWAs16Bit"_ns);
    Ref<CIImage> full = fullChain();
    bool ok;
    if (EditBackgroundRender *background = backgroundFor(rebuild)) {
        ok = queueRender(background, photo, full, size, saving16Bit, raw);
    } else {
        ok = renderFullImageInForeground(photo, full, size, saving16Bit);
        // An older render still queued must not replace this one.
        EditBackgroundRender *queued = mEditMgr ? mEditMgr->backgroundRenderMgr() : nullptr;
        if (ok && queued) queued->abandonRendersOf(photo);
        if (ok) recordCommit(photo, rebuild);
    }
    if (ok) makeCommittedThumbnail(photo, full, size);
    return ok;
}

void Edit::commitImageEdits() {
    if (mFinishing) return;
    // A crop still being drawn in the crop view is kept.
    if (mEditLayer && mEditLayer->inCropViewMode()) applyCurrentCropAndConstrain(true);
    if (mBypassAdjustmentFilters || mBypassCropFilter || mBypassEffectFilters || mBypassRotationFilter) {
        setImageRenderModeWithRotate(true, true, true, true);
        chainFilters();
    }
    if (!currentUndoManager()->canUndo() || !mPendingEdit) {
        mFinishing = true;
        return;
    }
    bool raw = currentImageIsRAW();
    KRPhotoInfo *photo = mCurrentImage.krPhotoInfo;
    if (!photo || !photo->originalFileExists(2)) return;
    std::unique_lock<std::recursive_mutex> fullLock(*mCurrentFullImage.lock);
    std::unique_lock<std::recursive_mutex> screenLock(*mCurrentImage.lock);
    ensureFullImage(photo, raw);
    setUpRetouchRasters(true);  // the full-size chain shows the retouched full-size raster
    bool rebuild = canRebuild(photo);
    if (rebuild) {
        auto stored = photo->editListCopy();
        if (stored ? mEditList->isEqualToEditList(stored) : mEditList->isEqualToEditList(makeRef<EditList>())) return;
        if (mEditList->isEqualToEditList(defaultListFor(photo, raw))) {
            screenLock.unlock(), fullLock.unlock();
            if (auto *main = mEditMgr ? mEditMgr->controller() : nullptr) main->performRevert();
            return;
        }
    } else if (mEditList->isEqualToEditList(makeRef<EditList>())) {
        return;
    }
    KRLibraryStore *store = photo->database();
    if (store) store->beginWriteTransaction();
    if (photo->ensureOriginal(1) != 0) {  // no original to keep: nothing is changed
        if (store) store->endTransaction(), store->doneWithChanges();
        return;
    }
    if (!mCurrentFullImage.krImage || !mCurrentFullImage.krImage->cgImage()) {
        if (store) store->endTransaction();
        return;
    }
    bool ok = writeCommit(photo, rebuild, raw);
    mCurrentImage.toBeLoaded = nullptr;
    mCurrentImage.cropRect = NSZeroRect;
    mCurrentImage.rotation = 0;
    giveBackImage(mCurrentFullImage);
    screenLock.unlock(), fullLock.unlock();
    if (ok) giveBackImage(mCurrentImage);
    if (store) store->endTransaction(), store->doneWithChanges();
    if (!ok) return;
    if (mEditMgr && mEditMgr->inFullScreen()) mEditMgr->makeWindowKeyAndOrderFront();
    if (mEditMgr) mEditMgr->notifyCommittedEdits();
    mFinishing = true;
}
