// The photo's scripting object: its properties.
#include "model/KRPhotoInfo.h"

#include "model/AlbumInterface.h"
#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"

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

Ref<NSCalendarDate> KRPhotoObjCProxy::aeDate() const {
    KRPhotoInfo *p = photoInfo();
    return p ? KRCalendarDateOf(p->photoDate(), PhotoDateCachedTimeZone()) : nullptr;
}

void KRPhotoObjCProxy::setAeDate(const Ref<NSDate> &date) {
    if (!date) return;
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) { p->setPhotoDate(PhotoDateFromDate(date), true); });
}

Ref<NSArray> KRPhotoObjCProxy::aeKeywords() const {
    KRPhotoInfo *p = photoInfo();
    return p ? p->keywordObjects() : NSArray::array();
}

Ref<NSArray> KRPhotoObjCProxy::aeDimensions() const { return NSArray::arrayWithObjects(width(), height()); }

Ref<NSString> KRPhotoObjCProxy::aeImageFileName() const {
    KRPhotoInfo *p = photoInfo();
    auto path = p ? p->imagePath(kKRPathResolveWithUI) : nullptr;
    return path ? path->lastPathComponent() : nullptr;
}

Ref<NSString> KRPhotoObjCProxy::originalPath() const {
    KRPhotoInfo *p = photoInfo();
    if (!p) return nullptr;
    if (KRFileImage *source = p->fileImage(kKRImageSource)) {
        source->requestData();
        return source->fileInfo().path(kKRPathRaw);
    }
    if (KRFileImage *original = p->fileImage(kKRImageOriginal)) {
        original->requestData();
        return original->fileInfo().path(kKRPathRaw);
    }
    return imagePath();
}

Ref<NSString> KRPhotoObjCProxy::thumbPath() const {
    KRPhotoInfo *p = photoInfo();
    if (!p) return nullptr;
    if (KRFileImage *thumb = p->fileImage(kKRImageThumbnail)) thumb->requestData();
    return p->thumbnailPath(kKRPathResolveWithUI, true);
}

Ref<NSString> KRPhotoObjCProxy::aeThumbFileName() const {
    auto path = thumbPath();
    return path ? path->lastPathComponent() : nullptr;
}

Ref<NSNumber> KRPhotoObjCProxy::gpsAltitude() const {
    KRPhotoInfo *p = photoInfo();
    auto metadata = p ? p->userData() : nullptr;
    return NSNumber::numberWithDouble(metadata ? metadata->gpsAltitude() : 0);
}

void KRPhotoObjCProxy::setGpsAltitude(const Ref<NSNumber> &value) {
    changePhoto(photoInfo(), [&](KRPhotoInfo *p) {
        auto metadata = p->userData();
        if (!metadata || !value) return;
        metadata->setGPSAltitude(value->doubleValue(), true);
        p->setUserData(metadata, true, false);
    });
}

void KRPhotoObjCProxy::handleAddScriptCommand(AlbumInterface *toContainer) {
    AlbumInterface *album = toContainer ? toContainer : KRApplicationServices::shared().currentAlbum();
    if (album && photoInfo()) album->add(photoInfo());
}

void KRPhotoObjCProxy::handleRemoveScriptCommand(AlbumInterface *fromContainer) {
    KRDocumentController *controller = KRApplicationServices::shared().currentDocumentController();
    KRPhotoInfo *p = photoInfo();
    if (!controller || !p) return;
    if (fromContainer) controller->selectAlbum(fromContainer);
    KRSelectionList *selection = KRSelectionListNew();
    selection->insertSelectable(p, false, -1);
    controller->setSelection(selection);
    KRSelectionListDelete(selection);
    controller->trashAction();
}

void KRPhotoObjCProxy::handleDuplicateScriptCommand(AlbumInterface *toContainer) {
    KRPhotoInfo *p = photoInfo();
    if (!p) return;
    AlbumInterface *album = toContainer ? toContainer : KRApplicationServices::shared().currentAlbum();
    KRPhotoList *list = KRPhotoListNew();
    list->insertPhoto(p, false, -1, false, false);
    KRImportServices::shared().duplicatePhotos(list, p->database(), album);
    KRPhotoListDelete(list);
}

void KRPhotoObjCProxy::handleGeocodeScriptCommand() {
    changePhoto(photoInfo(), [](KRPhotoInfo *p) { p->setNeedsLocationLookup(3); });
    KRApplicationServices::shared().searchForPhotosNeedingReverseGeoLookup();
}
