// The photo's scripting object: its properties.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"

#include "platform/Foundation/NSValue.h"

namespace {
// One write transaction of the photo's store around a change.
template <class F>
void changePhoto(KRPhotoInfo *p, F &&change) {
    if (!p) return;
    KRLibraryStore *db = p->database();
    if (db) db->beginWriteTransaction();
    change(p);
    if (db) db->endTransaction();
}
}  // namespace

Ref<NSString> KRPhotoObjCProxy::name() const {
    KRPhotoInfo *p = photoInfo();
    return p ? p->caption(true) : ""_ns;
}

void KRPhotoObjCProxy::setName(const Ref<NSString> &name) {
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) { p->setCaption(name, true, false); });
}

Ref<NSString> KRPhotoObjCProxy::annotation() const {
    KRPhotoInfo *p = photoInfo();
    return p ? p->comments(true) : ""_ns;
}

void KRPhotoObjCProxy::setAnnotation(const Ref<NSString> &annotation) {
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) { p->setComments(annotation, true, false); });
}

Ref<NSNumber> KRPhotoObjCProxy::rating() const {
    KRPhotoInfo *p = photoInfo();
    return NSNumber::numberWithInt(p ? p->rating() : 0);
}

void KRPhotoObjCProxy::setRating(const Ref<NSNumber> &rating) {
    int v = rating ? rating->intValue() : 0;
    // Ratings run from 0 to 5; other values leave the photo as it is.
    if (v < 0 || v > 5) return;
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) { p->setRating(uint16_t(v), true, false); });
}

Ref<NSNumber> KRPhotoObjCProxy::gpsLatitude() const {
    KRPhotoInfo *p = photoInfo();
    return NSNumber::numberWithDouble(p ? p->gpsLatitudeOrEvent() : double(FLT_MAX));
}

void KRPhotoObjCProxy::setGpsLatitude(const Ref<NSNumber> &value) {
    if (!value) return;
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) { p->setGpsLatitude(value->doubleValue(), true); });
}

Ref<NSNumber> KRPhotoObjCProxy::gpsLongitude() const {
    KRPhotoInfo *p = photoInfo();
    return NSNumber::numberWithDouble(p ? p->gpsLongitudeOrEvent() : double(FLT_MAX));
}

void KRPhotoObjCProxy::setGpsLongitude(const Ref<NSNumber> &value) {
    if (!value) return;
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) { p->setGpsLongitude(value->doubleValue(), true); });
}

Ref<NSNumber> KRPhotoObjCProxy::width() const {
    KRPhotoInfo *p = photoInfo();
    return NSNumber::numberWithFloat(p ? p->imageSize(kKRImageCurrent, true).width : 0);
}

Ref<NSNumber> KRPhotoObjCProxy::height() const {
    KRPhotoInfo *p = photoInfo();
    return NSNumber::numberWithFloat(p ? p->imageSize(kKRImageCurrent, true).height : 0);
}

Ref<NSString> KRPhotoObjCProxy::imagePath() const {
    KRPhotoInfo *p = photoInfo();
    if (!p) return nullptr;
    if (KRFileImage *f = p->fileImage(kKRImageCurrent)) f->requestData();
    return p->imagePath(kKRPathResolveOrAlias);
}

void KRPhotoObjCProxy::removeKeyword(uint32_t keywordKey) {
    KRPhotoInfo *p = photoInfo();
    if (!p) return;
    changePhoto(p, [&](KRPhotoInfo *photo) {
        auto keys = photo->keywords();
        if (!keys || !keys->hasKey(keywordKey)) return;
        keys->remove(keywordKey);
        photo->setKeywords(keys, true, false);
    });
}
