// A photo's image variants, sizes, paths and folders.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRRoll.h"

#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"

#include <cfloat>
#include <cmath>
#include <mutex>

// ---- Slots

int32_t KRPhotoInfo::publicKindToSlot(int32_t kind) {
    switch (kind) {
    case kKRImageOriginal: return 0;
    case kKRImageThumbnail: return 1;
    case kKRImageOther: return 2;
    case kKRImageCurrent: return 3;
    case kKRImageSource: return 4;
    case kKRImageImport: return 5;
    default: return kKRImageNoSlot;
    }
}

int32_t KRPhotoInfo::slotToPublicKind(int32_t slot) {
    static const int32_t kinds[kKRImageSlotCount] = {kKRImageOriginal, kKRImageThumbnail, kKRImageOther,
                                                     kKRImageCurrent,  kKRImageSource,    kKRImageImport};
    return slot >= 0 && slot < kKRImageSlotCount ? kinds[slot] : 0;
}

KRImage *KRPhotoInfo::imageAtSlot(int32_t slot) const {
    return isValid(this) && slot >= 0 && slot < kKRImageSlotCount ? mImages[slot] : nullptr;
}

KRImage *KRPhotoInfo::image(int32_t kind) const { return imageAtSlot(publicKindToSlot(kind)); }

KRFileImage *KRPhotoInfo::fileImage(int32_t kind) const { return dynamic_cast<KRFileImage *>(image(kind)); }

KRFileImage *KRPhotoInfo::anyFileImage() const {
    for (int32_t kind : {kKRImageSource, kKRImageOriginal, kKRImageCurrent})
        if (KRFileImage *f = fileImage(kind)) return f;
    return nullptr;
}

void KRPhotoInfo::setImageAtSlot(int32_t slot, KRImage *image, bool send, bool regenerate) {
    if (!isValid(this) || slot < 0 || slot >= kKRImageSlotCount) return;
    requireWriteTransaction();
    if (image) {
        image->retain();
        if (slot != 3 && slot != 5) image->setAttachedObject(nullptr);
    }
    KRImage *old = mImages[slot];
    mImages[slot] = image;
    KRImageGeometryChanged();
    static const uint64_t bits[kKRImageSlotCount] = {kKRChangeOriginalImage, kKRChangeThumbnail, 0,
                                                     kKRChangeCurrentImage, 0, 0};
    if (bits[slot]) addPendingChanges(bits[slot]);
    if (slot == 1 && image && regenerate && mDatabase && !mDatabase->isMounted() && !mDatabase->isTemporary())
        mDatabase->generateThumbnailsForPhoto(this, old == nullptr);
    if (hasValidRecord() && mRecord->owner) {
        if (auto *f = dynamic_cast<KRFileImage *>(old)) f->removeFromDatabase();
        if (auto *f = dynamic_cast<KRFileImage *>(image)) f->insertIntoDatabase(mRecord->owner, mKey, slotToPublicKind(slot));
    }
    if (send) sendPendingChanges();
    if (old) old->release();
}

void KRPhotoInfo::setImage(int32_t kind, KRImage *image, bool send, bool regenerate) {
    int32_t slot = publicKindToSlot(kind);
    if (slot != kKRImageNoSlot) setImageAtSlot(slot, image, send, regenerate);
}

void KRPhotoInfo::storeImage(int32_t kind, KRImage *image) {
    int32_t slot = publicKindToSlot(kind);
    if (!isValid(this) || slot == kKRImageNoSlot) return;
    if (image) image->retain();
    if (mImages[slot]) mImages[slot]->release();
    mImages[slot] = image;
    KRImageGeometryChanged();
}

KRNetworkImage *KRPhotoInfo::networkImage(int32_t kind) const { return dynamic_cast<KRNetworkImage *>(image(kind)); }

KRSubscribedImage *KRPhotoInfo::subscribedImage(int32_t kind) const {
    return dynamic_cast<KRSubscribedImage *>(image(kind));
}

KRImage *KRPhotoInfo::otherImage(bool create) {
    if (KRImage *other = image(kKRImageOther)) return other;
    KRFileImage *current = fileImage(kKRImageCurrent);
    if (!create || !current) return nullptr;
    auto *other = new KRFileImage(current->fileInfo());
    setImage(kKRImageOther, other, false, false);
    return other;
}

void KRPhotoInfo::requestOtherImage(float width, float height) {
    KRImage *other = otherImage(true);
    auto *file = dynamic_cast<KRFileImage *>(other);
    if (!other || (file && file->loading())) return;
    other->setSize(CGSize{width, height});
    setImage(kKRImageOther, other, false, false);
    KRImageServices::shared().loadFullSizePhoto(this);
}

// ---- Database

void KRPhotoInfo::insertIntoDatabase(SqDB *engine, bool checkReferences) {
    if (!hasValidRecord() || !engine) return;
    if (!mRecord->owner) SqPhotoInfoSetPrimaryKey(mRecord, mKey);
    if (!mRecord->uid) SqPhotoInfoSetUid(mRecord, FilePath::generateUUID());
    if (mRecord->owner) return;
    if (!engine->addPhotoInfo(mRecord, checkReferences)) return;
    if (mKeywords) {
        std::vector<SqKeyword *> keywords;
        for (uint32_t k : mKeywords->keys())
            if (SqKeyword *kw = engine->keywordForKey(k)) keywords.push_back(kw);
        SqPhotoInfoAddKeywordsToNewPhoto(mRecord, keywords);
    }
    for (int32_t slot = 0; slot < kKRImageSlotCount; ++slot)
        if (auto *f = dynamic_cast<KRFileImage *>(mImages[slot]))
            f->insertIntoDatabase(engine, mKey, slotToPublicKind(slot));
}

void KRPhotoInfo::removeFromDatabase() {
    if (!hasValidRecord() || !mRecord->owner) return;
    SqPhotoInfoRemoveAllKeywords(mRecord);
    SqPhotoInfoRemoveFromAllAlbums(mRecord);
    for (KRImage *image : mImages)
        if (auto *f = dynamic_cast<KRFileImage *>(image)) f->removeFromDatabase();
    mRecord->owner->removePhotoInfo(mRecord);
}

void KRPhotoInfo::removeActions() {
    if (!isValid(this)) return;
    requireWriteTransaction();
    if (hasValidRecord() && mRecord->owner) {
        std::vector<SqPhotoAction *> actions;
        SqPhotoInfoPhotoActions(mRecord, actions);
        for (SqPhotoAction *action : actions)
            if (mRecord->owner->removePhotoAction(action)) SqPhotoActionFree(action);
    }
    addPendingChanges(kKRChangeActionsRemoved);
}

// ---- Formats

uint32_t KRPhotoInfo::formatOfKind(int32_t kind) const {
    KRFileImage *f = eventKey() != 0 ? fileImage(kind) : nullptr;
    return f ? f->fileInfo().format() : kKRFormatUnknown;
}

uint32_t KRPhotoInfo::imageFormat(bool fallbackToCurrent) const {
    if (!isValid(this) || eventKey() == 0) return kKRFormatUnknown;
    if (KRFileImage *source = fileImage(kKRImageSource)) return source->fileInfo().format();
    return fallbackToCurrent ? formatOfKind(kKRImageCurrent) : kKRFormatUnknown;
}

uint32_t KRPhotoInfo::currentImageFormat() const {
    if (!isValid(this) || eventKey() == 0) return kKRFormatUnknown;
    return formatOfKind(kKRImageCurrent);
}

void KRPhotoInfo::setCurrentImageFormat(uint32_t format) {
    KRFileImage *current = fileImage(kKRImageCurrent);
    if (!current || KRFormatIsUnknown(format) || format == currentImageFormat()) return;
    current->fileInfo().setFormat(format, true, mDatabase);
    if (KRFileImage *other = fileImage(kKRImageOther)) other->setFileInfo(current->fileInfo());
}

bool KRPhotoInfo::hasSourceImage() { return !isMovie() && hasImage(kKRImageSource); }

bool KRPhotoInfo::hasRevertableOriginal() { return hasSourceImage() && editState() != 2; }

bool KRPhotoInfo::currentImageIs16Bit() {
    if (isMovie()) return false;
    bool source = hasImage(kKRImageSource);
    if (editState() != 2) return source;
    return source && NSUserDefaults::standardUserDefaults()->boolForKey("SaveRAWAs16Bit"_ns) &&
           currentImageFormat() == kKRFormatTIFF;
}

int32_t KRPhotoInfo::writeImage(int32_t kind, CGRect rect, bool setOrientation) {
    KRFileImage *file = fileImage(kind);
    if (!file) return -50;
    Ref<KRImageMetadata> metadata = kind == kKRImageCurrent ? kr_cast<KRImageMetadata>(file->attachedObject()) : nullptr;
    if (!metadata) metadata = userData();
    int32_t status = file->writeImageFile(file->fileInfo().format(), metadata, mDatabase, rect, setOrientation);
    setModificationDate(KRModelNow(), true);
    return status;
}

int32_t KRPhotoInfo::writeSixteenBitImageFile(const Ref<CIContext> &context, const Ref<CIImage> &image,
                                              CGColorSpaceRef space, uint32_t width, uint32_t height) {
    KRFileImage *file = fileImage(kKRImageCurrent);
    if (!file) return -50;
    // The attached record holds the edits of the metadata; what the decoder
    // read from the old file comes only when there is none.
    Ref<KRImageMetadata> metadata = kr_cast<KRImageMetadata>(file->attachedObject());
    if (!metadata) metadata = file->userData();
    if (!metadata) metadata = userData();
    int32_t status = file->writeSixteenBitTIFF(context, image, space, width, height, metadata, mDatabase);
    if (status != 0) return status;
    if (KRFileImage *other = fileImage(kKRImageOther)) other->setFileInfo(file->fileInfo());
    setModificationDate(KRModelNow(), true);
    return 0;
}

// ---- Sizes and geometry

CGSize KRPhotoInfo::imageSize(int32_t kind, bool oriented) const {
    KRImage *i = image(kind);
    if (!i) return CGSize{0, 0};
    CGSize s = i->size(oriented);
    if (kind == kKRImageThumbnail && (s.width <= 0 || s.height <= 0)) return CGSize{360, 360};
    return s;
}

CGSize KRPhotoInfo::displaySize(int32_t kind, bool oriented) const {
    int32_t state = editState();
    if (kind == kKRImageCurrent && (state == 3 || state == 5)) return mEditedSize;
    return imageSize(kind, oriented);
}

namespace {
uint64_t sizeChangeBits(CGSize before, CGSize after) {
    uint64_t bits = 0;
    if (before.width != after.width || before.height != after.height) bits |= kKRChangeImageSize;
    float r0 = before.height != 0 ? before.width / before.height : 0;
    float r1 = after.height != 0 ? after.width / after.height : 0;
    if (std::fabs(r0 - r1) > FLT_EPSILON) bits |= kKRChangeAspectRatio;
    return bits;
}
}  // namespace

void KRPhotoInfo::setImageSize(int32_t kind, float width, float height, bool send) {
    KRImage *i = image(kind);
    if (!i) return;
    requireWriteTransaction();
    CGSize before = i->size(false);
    i->setSize(CGSize{width, height});
    uint64_t bits = sizeChangeBits(before, CGSize{width, height});
    noteChange(bits != 0, bits, send, false);
}

void KRPhotoInfo::setEditedSize(float width, float height, bool send) {
    if (!isValid(this)) return;
    requireWriteTransaction();
    mEditedSize = CGSize{width, height};
    uint64_t bits = sizeChangeBits(imageSize(kKRImageCurrent, false), mEditedSize);
    noteChange(bits != 0, bits, send, false);
}

float KRPhotoInfo::aspectRatio(int32_t kind, bool oriented) const {
    CGSize s = imageSize(kind, oriented);
    return s.width > 0 && s.height > 0 ? s.width / s.height : 1.333f;
}

float KRPhotoInfo::aspectRatioHW(int32_t kind, bool oriented) const {
    CGSize s = imageSize(kind, oriented);
    return s.width > 0 && s.height > 0 ? s.height / s.width : 1.333f;
}

CGRect KRPhotoInfo::imageRect(int32_t kind, bool oriented) const {
    CGSize s = imageSize(kind, oriented);
    return CGRect{{0, 0}, s};
}

float KRPhotoInfo::imageRotation(int32_t kind) const {
    KRImage *i = image(kind);
    return i ? i->rotation() : 0;
}

float KRPhotoInfo::imageCurrentToOriginalRotation(int32_t kind) const {
    KRImage *i = image(kind);
    return i ? i->currentToOriginalRotation() : 0;
}

bool KRPhotoInfo::isRotated(bool both, int32_t kind) const {
    if (both)
        return std::fabs(imageRotation(kKRImageCurrent)) > 1 || std::fabs(imageRotation(kKRImageThumbnail)) > 1;
    return std::fabs(imageRotation(kind)) > 1;
}

CGRect KRPhotoInfo::displayRectInBounds(int32_t kind, float aspect) const {
    KRImage *i = image(kind);
    if (!i) return CGRect{{0, 0}, {0, 0}};
    CGSize s = i->size(false);
    if (KRAngleIsQuarterTurn(i->rotation()) && aspect != 0) aspect = 1 / aspect;
    if (s.width <= 0 || s.height <= 0) return CGRect{{0, 0}, {0, 0}};  // size unknown: nothing to crop
    return KRFitAspectRatioInRect(CGRect{{0, 0}, s}, aspect);
}

// ---- Pixels

void KRPhotoInfo::lockImage(int32_t kind) {
    if (KRImage *i = image(kind)) i->lockPixels();
}

void KRPhotoInfo::unlockImage(int32_t kind) {
    if (KRImage *i = image(kind)) i->unlockPixels(true);
}

bool KRPhotoInfo::isImageLocked(int32_t kind) const {
    KRImage *i = image(kind);
    return i && i->lockCount() > 0;
}

bool KRPhotoInfo::isImageAvailable(int32_t kind) const {
    KRImage *i = image(kind);
    return i && i->isAvailable();
}

void KRPhotoInfo::purgeImage(int32_t kind, bool unlockFirst) {
    KRImage *i = image(kind);
    if (!i) return;
    if (unlockFirst) i->unlockPixels(true);
    i->purgeIfUnlocked();
}

int16_t KRPhotoInfo::requestImageData(int32_t kind) {
    if (!isValid(this)) return -50;
    KRFileImage *f = fileImage(kind);
    return f ? f->requestData() : 0;
}

void KRPhotoInfo::loadImage(int32_t kind, bool lock, bool option1, bool option2) {
    if (!isValid(this)) return;
    KRFileImage *f = nullptr;
    {
        KRReadTransaction t(mDatabase);
        if (kind == kKRImageOther) {
            if (!image(kKRImageOther)) requestImageData(kKRImageCurrent);
            f = dynamic_cast<KRFileImage *>(otherImage(true));
        } else if (kind == kKRImageThumbnail || kind == kKRImageCurrent) {
            f = fileImage(kind);
            if (f) f->requestData();
        }
        if (f && lock) f->lockPixels();
    }
    if (!f) return;
    if (kind == kKRImageOther) {
        f->loadImage(CGSize{0, 0}, false, false, option1, false);
        KRReadTransaction t(mDatabase);
        f->setRotation(imageRotation(kKRImageCurrent));
    } else {
        f->loadAndApply(option1, option2, true);
    }
}

// ---- File sizes

uint64_t KRPhotoInfo::imageFileSize(int32_t kind, bool fallback) const {
    if (fallback) {
        if (kind == kKRImageSource && editState() == 2) kind = kKRImageCurrent;
        if ((kind == kKRImageOriginal || kind == kKRImageSource) && !fileImage(kind)) kind = kKRImageCurrent;
    }
    KRFileImage *f = fileImage(kind);
    return f ? f->fileSize() : 0;
}

uint64_t KRPhotoInfo::importFileSize() {
    bool current = isMovie() || !hasRevertableOriginal() || isEdited();
    return imageFileSize(current ? kKRImageCurrent : kKRImageSource, true);
}

uint64_t KRPhotoInfo::totalFileSize() const {
    uint64_t total = 0;
    for (int32_t kind : {kKRImageOriginal, kKRImageCurrent, kKRImageThumbnail, kKRImageSource})
        total += imageFileSize(kind, false);
    return total;
}

void KRPhotoInfo::setImageFileSize(int32_t kind, uint64_t size) {
    if (KRFileImage *f = fileImage(kind)) f->setFileSize(size);
}

int32_t KRPhotoInfo::fileSize(bool fallback) const {
    if (!isValid(this)) return 0;
    requireTransaction();
    int32_t size = preImportFileSize();
    if (size != 0 || !fallback) return size;
    KRFileImage *f = anyFileImage();
    return f ? int32_t(uint32_t(f->fileSize())) : 0;
}

uint64_t KRPhotoInfo::diskUsage(uint64_t blockSize) {
    if (blockSize == 0) blockSize = 1;
    uint64_t o = imageFileSize(kKRImageOriginal, false), c = imageFileSize(kKRImageCurrent, false);
    uint64_t t = imageFileSize(kKRImageThumbnail, false), s = imageFileSize(kKRImageSource, false);
    if (t == c || s == t || o == t) t = 65536;
    if (c != 0 && (c == s || c == o)) {
        auto p = imagePath(kKRPathResolveWithUI);
        if (p && FilePath::doesFileExist(p)) c = FilePath::sizeAtPath(p, false);
    }
    uint64_t total = 0;
    for (uint64_t v : {o, c, s, t}) total += (v + blockSize - 1) / blockSize * blockSize;
    return total;
}

// ---- Paths

namespace {
Ref<NSString> pathOf(KRFileImage *f, int32_t mode) { return f ? f->fileInfo().path(mode) : nullptr; }
Ref<NSString> storedPath(KRFileImage *f, bool ignoreAlias) {
    if (!f) return nullptr;
    auto alias = f->fileInfo().aliasPath();
    return alias && !ignoreAlias ? alias : f->fileInfo().relativePath();
}
}  // namespace

Ref<NSString> KRPhotoInfo::imagePath(int32_t mode) { return pathOf(fileImage(kKRImageCurrent), mode); }

bool KRPhotoInfo::imageFileExists(int32_t mode) {
    auto p = imagePath(mode);
    return p && FilePath::doesFileExist(p);
}

double KRFileModificationDate(const Ref<NSString> &path, bool traverseLink) {
    auto attrs = path ? NSFileManager::defaultManager()->fileAttributesAtPath(path, traverseLink) : nullptr;
    auto date = attrs ? kr_cast<NSDate>(attrs->objectForKey(NSFileModificationDate)) : nullptr;
    return date ? date->timeIntervalSinceReferenceDate() : 0;
}

double KRPhotoInfo::imageFileModificationDate() { return KRFileModificationDate(imagePath(kKRPathResolveWithUI), false); }

void KRPhotoInfo::refreshImageSizes() {
    for (int32_t kind : {kKRImageCurrent, kKRImageOther}) {
        auto path = pathOf(fileImage(kind), kKRPathResolve);
        if (!path || !FilePath::doesFileExist(path)) continue;
        const CGSize size = KRImageServices::shared().bounds(path);
        if (size.width > 0 && size.height > 0)
            setImageSize(kind, float(size.width), float(size.height), true);
    }
}

Ref<NSString> KRPhotoInfo::originalPath(bool fallbackToCurrent, int32_t mode) {
    if (KRFileImage *source = fileImage(kKRImageSource)) return pathOf(source, mode);
    return fallbackToCurrent ? imagePath(mode) : nullptr;
}

bool KRPhotoInfo::originalFileExists(int32_t mode) {
    if (!fileImage(kKRImageSource)) return true;
    auto p = originalPath(false, mode);
    return p && FilePath::doesFileExist(p);
}

Ref<NSString> KRPhotoInfo::sourceRelativePath(bool fallbackToCurrent, bool ignoreAlias) const {
    KRFileImage *f = fileImage(kKRImageSource);
    if (!f && fallbackToCurrent) f = fileImage(kKRImageCurrent);
    return storedPath(f, ignoreAlias);
}

Ref<NSString> KRPhotoInfo::imageRelativePath(bool ignoreAlias) const {
    return storedPath(fileImage(kKRImageCurrent), ignoreAlias);
}

bool KRPhotoInfo::isImageRelinked(int32_t kind) const {
    KRFileImage *f = fileImage(kind);
    return f && f->fileInfo().hasAliasPath();
}

bool KRPhotoInfo::originalIsRelinked(bool orCurrent) const {
    KRFileImage *f = fileImage(kKRImageSource);
    if (!f && orCurrent) f = fileImage(kKRImageCurrent);
    return f && f->fileInfo().hasAliasPath();
}

Ref<NSString> KRPhotoInfo::originalImagePath(int32_t mode, bool orDefault) {
    if (KRFileImage *f = fileImage(kKRImageOriginal)) return pathOf(f, mode);
    return orDefault ? defaultPathForKind(kKRImageOriginal, false, false) : nullptr;
}

Ref<NSString> KRPhotoInfo::thumbnailPathOrDefault(int32_t mode, bool orDefault) {
    if (KRFileImage *f = fileImage(kKRImageThumbnail)) return pathOf(f, mode);
    return orDefault ? defaultPathForKind(kKRImageThumbnail, false, false) : nullptr;
}

Ref<NSString> KRPhotoInfo::thumbnailPath(int32_t mode, bool orDefault) {
    if (KRFileImage *f = fileImage(kKRImageThumbnail)) return pathOf(f, mode);
    auto p = orDefault ? defaultPathForKind(kKRImageThumbnail, false, false) : nullptr;
    return p ? FilePath::makeUniquePath(p) : nullptr;
}

Ref<NSString> KRPhotoInfo::thumbnailRelativePath(bool ignoreAlias, bool orDefault) {
    if (KRFileImage *f = fileImage(kKRImageThumbnail)) return storedPath(f, ignoreAlias);
    return orDefault ? defaultPathForKind(kKRImageThumbnail, true, false) : nullptr;
}

Ref<NSString> KRPhotoInfo::defaultPathForKind(int32_t kind, bool relative, bool forceModified) {
    if (!isValid(this)) return nullptr;
    Ref<NSString> base;
    if (kind == kKRImageOriginal || kind == kKRImageCurrent) base = imagePath(kKRPathRaw);
    else if (kind == kKRImageThumbnail) {
        auto source = originalPath(true, kKRPathRaw);
        base = source ? source->stringByDeletingPathExtension()->stringByAppendingPathExtension("jpg"_ns) : nullptr;
    } else if (kind == kKRImageSource) base = originalPath(false, kKRPathRaw);
    auto name = KRSafeFileName(base ? base->lastPathComponent() : nullptr);
    if (!name) name = KRSafeFileName(uid());
    if (!name) return nullptr;
    auto folder = folderForImageKind(kind, forceModified);
    if (!folder) return nullptr;
    auto rel = folder->stringByAppendingPathComponent(name);
    if (relative) return rel;
    auto root = mDatabase ? mDatabase->root() : nullptr;
    return root ? root->stringByAppendingPathComponent(rel) : nullptr;
}

Ref<NSString> KRPhotoInfo::faceImagePath(int32_t faceIndex, int32_t mode, bool orDefault) {
    auto p = thumbnailPathOrDefault(mode, orDefault);
    if (!p) return nullptr;
    auto name = NSString::stringWithFormat("%@_face%i"_ns, p->stringByDeletingPathExtension(), faceIndex);
    auto ext = p->pathExtension();
    return ext->length() ? name->stringByAppendingPathExtension(ext) : name;
}

bool KRPhotoInfo::faceImageExists(int32_t faceIndex) {
    auto p = faceImagePath(faceIndex, kKRPathResolveWithUI, true);
    return p && FilePath::doesFileExist(p);
}

KRFileImage *KRPhotoInfo::newFaceFileInfo(int32_t faceIndex) {
    auto p = faceImagePath(faceIndex, kKRPathResolveWithUI, true);
    if (!p) return nullptr;
    return new KRFileImage(KRFileInfo(nullptr, p, KRImageServices::shared().getImageFormatForExtension("jpg"_ns)));
}

// ---- Folders

Ref<NSString> KRPhotoInfo::folderName(int32_t folderKind) {
    static const char *keys[] = {"IDBOriginalDirectory", "IDBDataFolderName", "IDBModifiedFolderName"};
    static Ref<NSString> names[3];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) names[i] = StringUtil::stringFromTable("ImageDB"_ns, NSSTR(keys[i]));
    });
    return folderKind >= 0 && folderKind < 6 ? names[folderKind % 3] : nullptr;
}

Ref<NSString> KRPhotoInfo::folderForImageKind(int32_t imageKind, bool forceModified) {
    switch (imageKind) {
    case kKRImageThumbnail: return folderPathForKind(1, nullptr);
    case kKRImageOriginal:
    case kKRImageSource: return folderPathForKind(0, nullptr);
    case kKRImageCurrent:
        return folderPathForKind(forceModified || hasImage(kKRImageOriginal) || hasImage(kKRImageSource) ? 2 : 0,
                                 nullptr);
    default: return nullptr;
    }
}

Ref<NSString> KRPhotoInfo::folderPathForKind(int32_t folderKind, KRLibraryStore *importDatabase) {
    if (!isValid(this) || !mDatabase) return nullptr;
    if (uint32_t event = eventKey()) {
        KRLibraryStore *store = mImportDatabase ? mImportDatabase : mDatabase;
        KRReadTransaction t(store);
        if (KRRoll *r = store->rollForKey(event)) return r->folderPath(folderKind, mImportDatabase ? mDatabase : nullptr);
        KRPhotoInfo *other = store->photoForKey(event);
        if (other && other != this && other->eventKey() == 0)
            return other->folderPathForKind(folderKind, mImportDatabase ? mDatabase : nullptr);
        return nullptr;
    }
    bool importing = mImportDatabase || importDatabase;
    if (importing && folderKind < 3) folderKind += 3;
    if (mFolderPaths && NSUInteger(folderKind) < mFolderPaths->count()) {
        auto cached = kr_cast<NSString>(mFolderPaths->objectAtIndex(NSUInteger(folderKind)));
        if (cached && cached->length() > 0) return cached;
    }
    int32_t year = 0, month = 0, day = 0;
    PhotoDateGetYearMonthDay(KRPhotoDateOrNow(photoDate()), &year, &month, &day);
    // An outside caption becomes one path component; "", "." and ".." fall back to the month.
    auto name = KRSafeFileName(FilePath::validFilename(caption(true)));
    if (!name) name = NSString::stringWithFormat("%d"_ns, month);
    auto sub = NSString::stringWithFormat("%d"_ns, year)->stringByAppendingPathComponent(name);
    auto folder = folderName(folderKind);
    if (!folder) return nullptr;
    if (importing)
        if (auto import = StringUtil::stringFromTable("ImageDB"_ns, "IDBImportDirectory"_ns))
            folder = import->stringByAppendingPathComponent(folder);
    KRLibraryStore *rootStore = importDatabase ? importDatabase : mDatabase;
    auto root = rootStore->root();
    if (!root) return nullptr;
    auto unique = FilePath::makeUniquePath(root->stringByAppendingPathComponent(folder)->stringByAppendingPathComponent(sub));
    auto answer = FilePath::uniqueSubPath(root, unique);
    setFolderPath(folderKind, answer);
    return answer;
}

void KRPhotoInfo::setFolderPath(int32_t folderKind, const Ref<NSString> &path) {
    if (!isValid(this) || folderKind < 0 || !path) return;
    requireWriteTransaction();
    if (!mFolderPaths) mFolderPaths = NSMutableArray::array();
    while (mFolderPaths->count() < NSUInteger(folderKind)) mFolderPaths->addObject(""_ns);
    if (mFolderPaths->count() == NSUInteger(folderKind)) mFolderPaths->addObject(path);
    else mFolderPaths->replaceObjectAtIndex(NSUInteger(folderKind), path);
}

void KRPhotoInfo::setFolderPaths(const Ref<NSArray> &paths) {
    if (!isValid(this)) return;
    mFolderPaths = paths ? NSMutableArray::arrayWithArray(paths) : nullptr;
}
