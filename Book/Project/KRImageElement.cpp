#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"

#include "Book/Elements/KRElementValues.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"

#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(KRImageElement, KRPageElement)

using namespace kr::elements;

namespace {
constexpr int kFullSize = 6;  // image kind of the full-size image

using Transaction = KRLibraryTransaction;

int alignmentFor(const Ref<NSString> &name, const char *first, int firstCode, const char *second, int secondCode,
                 int otherwise) {
    if (name && name->isEqualToString(NSString::stringWithUTF8String(first))) return firstCode;
    if (name && name->isEqualToString(NSString::stringWithUTF8String(second))) return secondCode;
    return otherwise;
}
}  // namespace

id KRPhotoInfoObject(KRPhotoInfo *photo) { return photo ? id(NSValue::valueWithPointer(photo)) : nullptr; }

KRPhotoInfo *KRPhotoInfoFromObject(const id &object) {
    auto box = kr_cast<NSValue>(object);
    return box ? static_cast<KRPhotoInfo *>(box->pointerValue()) : nullptr;
}

KRImageElement::KRImageElement() { takeDefaultVersions(); }

Ref<KRImageElement> KRImageElement::initWithPhoto(KRPhotoInfo *photo) {
    auto e = makeRef<KRImageElement>();
    e->mPhotoInfo = photo;
    bool portrait = false;
    if (photo) {
        CGSize s = photo->imageSize(kFullSize, true);
        portrait = s.height > s.width;
    }
    e->setSizeAndLocation({{20, 20}, portrait ? NSSize{360, 504} : NSSize{504, 360}});
    e->setRotation(0);
    return e;
}

KRLibraryStore *KRImageElement::library() const {
    auto *page = dynamic_cast<KRPage *>(mParent);
    return page && page->parent() ? page->parent()->db() : nullptr;
}

NSSize KRImageElement::displaySizeOf(KRPhotoInfo *photo) const {
    if (!photo) return {0, 0};
    Transaction t(library());
    CGSize s = photo->displaySize(kFullSize, true);
    return {static_cast<CGFloat>(s.width), static_cast<CGFloat>(s.height)};
}

id KRImageElement::photoInfo() const { return KRPhotoInfoObject(mPhotoInfo); }

void KRImageElement::fillPasteboard(NSPasteboard *pasteboard) const {
    if (!pasteboard) return;
    if (!mPhotoInfo) {  // an empty frame goes as its dictionary, as any element
        KRPageElement::fillPasteboard(pasteboard);
        return;
    }
    // Written as the photo browser writes its drags, so every photo drop reads it.
    auto keys = KeyMgr::keyMgrWithKey<DBKeyMgr>(mPhotoInfo->key());
    keys->setDB(dynamic_cast<ImageDB *>(mPhotoInfo->database()));
    pasteboard->declareTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns), nullptr);
    pasteboard->setData(NSArchiver::archivedDataWithRootObject(keys), "KeyMgrPboardType"_ns);
}

void KRImageElement::setImageSize(NSSize size) {
    mImageSize = size;
    mSizedImageSourceSize = {0, 0};
}

void KRImageElement::setPhotoInfo(KRPhotoInfo *photo) {
    NSSize old = displaySizeOf(mPhotoInfo);
    mPhotoInfo = photo;
    NSSize now = displaySizeOf(photo);
    setImageSize(now);
    if (old.width != now.width || old.height != now.height) {
        setZoom(1);
        setPan({0, 0});
    }
    _checkImageQuality();
}

void KRImageElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    // The base reads the dictionary merged under its master; the photo reads
    // that same dictionary once more, so the master's values stand wherever
    // the element gives none. Read again, values change only where the first
    // reading started from the new element's state: the frame, whose size
    // moved the pan that the read pan now replaces. Without a master the frame
    // alone is read again.
    if (Ref<NSDictionary> merged = initReadingDictionary(dict, page))
        takeValuesFromDictionary(merged, page);
    else
        takeFrameFromDictionary(dict, page);
    mVisibleRect = {};
    updatePath();
}

void KRImageElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    mParent = page ? page : mParent;
    mPhotoInfo = nullptr;
    auto key = intValue(dict, "Image"_key);
    KRLibraryStore *db = library();
    if (key && *key > 0 && db) {
        Transaction t(db);
        mPhotoInfo = db->photoForKey(static_cast<uint32_t>(*key));
    }
    mIsLowQuality = mPhotoInfo && boolValue(dict, "IsLowQuality"_key).value_or(false);
    mHImageAlignment = alignmentFor(stringValue(dict, "Align"_key), "Left", kAlignLeft, "Right", kAlignRight, kAlignCenter);
    mVImageAlignment =
        alignmentFor(stringValue(dict, "AlignVertical"_key), "Top", kAlignTop, "Bottom", kAlignBottom, kAlignMiddle);
    mImageSize = mPhotoInfo ? NSSize{floatValue(dict, "HSize"_key).value_or(0), floatValue(dict, "VSize"_key).value_or(0)}
                            : NSSize{0, 0};
    takeImageAdjustmentsFromDictionary(dict);
    takeBaseValuesFromDictionary(dict, page);
}

void KRImageElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    if (mPhotoInfo) {
        Transaction t(library());
        dict->setObject(NSNumber::numberWithLongLong(mPhotoInfo->key()), "Image"_ns);
    }
    if (mIsLowQuality) setBool(dict, "IsLowQuality"_key, true);
    if (mHImageAlignment == kAlignLeft || mHImageAlignment == kAlignRight)
        setString(dict, "Align"_key, mHImageAlignment == kAlignLeft ? "Left"_ns : "Right"_ns);
    if (mVImageAlignment == kAlignTop || mVImageAlignment == kAlignBottom)
        setString(dict, "AlignVertical"_key, mVImageAlignment == kAlignTop ? "Top"_ns : "Bottom"_ns);
    setFloat(dict, "HSize"_key, mImageSize.width);
    setFloat(dict, "VSize"_key, mImageSize.height);
    encodeImageAdjustmentsInDictionary(dict);
    KRPageElement::encodeWithDictionary(dict);
}

void KRImageElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto photo = dynamic_cast<const KRImageElement *>(&other);
    if (!photo) return;
    mPhotoInfo = photo->mPhotoInfo;
    mIsLowQuality = photo->mIsLowQuality;
    mHImageAlignment = photo->mHImageAlignment;
    mVImageAlignment = photo->mVImageAlignment;
    auto adjustments = NSMutableDictionary::dictionary();
    photo->encodeImageAdjustmentsInDictionary(adjustments);
    takeImageAdjustmentsFromDictionary(adjustments);
    mImageSize = mSizedImageSourceSize = {0, 0};
    mSizedImageCropRect = {};
}

id KRImageElement::copyWithZone(void *) const {
    auto copy = makeRef<KRImageElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRImageElement::createHole() {
    setPhotoInfo(nullptr);
    mSizedImageKey = 0;
    mSizedImageSourceSize = {0, 0};
    mSizedImageCropRect = {};
    mSizedImageScale = mSizedImageZoom = 1;
    if (mEnclosingElement) mEnclosingElement->clearElementCache(true);
}

void KRImageElement::fillHole(const id &photo) {
    KRPhotoInfo *p = KRPhotoInfoFromObject(photo);
    if (!p) return;
    if (!mPhotoInfo) setPhotoInfo(p);
    centrePlacedPhoto();
    isLowQuality(true);
    setDidApplyVariant(false);
    clearElementCache(false);
}

void KRImageElement::clearElementCache(bool) {
    if (mEnclosingElement) mEnclosingElement->clearElementCache(false);
}

bool KRImageElement::validate(const id &report) {
    Ref<NSString> orientation = this->orientation();
    const NSSize s = size();
    auto is = [&](const char *name) { return orientation && orientation->isEqualToString(NSString::stringWithUTF8String(name)); };
    const bool landscape = is("Landscape") || is("VariableLandscape");
    const bool portrait = is("Portrait") || is("VariablePortrait");
    const bool wrong = (landscape && s.height / s.width > 1.1) || (portrait && s.width / s.height > 1.1);
    if (!wrong) return true;
    if (auto text = kr_cast<NSMutableString>(report)) {
        const KRPageElement *placed = enclosingElement() ? enclosingElement() : this;
        text->appendFormat("Page %@, Element %i: element orientation = %@ but size = %@\n",
                           mParent ? mParent->pageDesign() : nullptr, mParent ? mParent->indexOfElement(placed) : -1,
                           orientation, NSStringFromSize(s));
    }
    return false;
}
