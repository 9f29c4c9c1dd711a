// A photo's publication dictionaries for the web-publishing services.
#include "model/KRPhotoInfo.h"

#include "model/KRModelPrivate.h"
#include "model/KRModelServices.h"
#include "model/KRRoll.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

namespace {

void setIfNotNil(NSMutableDictionary &d, const id &value, const char *key) {
    if (value) d.setObject(value, NSSTR(key));
}

Ref<NSDictionary> dimensions(CGSize s) {
    if (s.width == 0 && s.height == 0) return nullptr;
    return NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(int(s.width)), id("TBPhotoWidth"_ns),
                                                      NSNumber::numberWithInt(int(s.height)), id("TBPhotoHeight"_ns));
}

Ref<NSCalendarDate> calendarDateOf(double seconds) {
    return NSCalendarDate::dateWithDate(NSDate::dateWithTimeIntervalSinceReferenceDate(seconds), nullptr, nullptr);
}

}  // namespace

Ref<NSArray> KRPhotoInfo::publicationPeople(const id &service, uint32_t albumKey) {
    auto people = isValid(this) ? KRFaceServices::shared().publicationPeople(mDatabase, mKey, service, albumKey) : nullptr;
    return people ? people : NSArray::array();
}

Ref<NSMutableDictionary> KRPhotoInfo::publicationDictionary(const id &service, uint32_t albumKey) {
    auto d = NSMutableDictionary::dictionary();
    if (!isValid(this)) return d;
    setIfNotNil(*d, uid(), "TBPhotoUID");
    auto local = imagePath(kKRPathResolve);
    setIfNotNil(*d, local, "TBPhotoLocalPath");
    if (local) setIfNotNil(*d, dimensions(imageSize(kKRImageCurrent, false)), "TBPhotoLocalDimensions");
    d->setObject(NSNumber::numberWithBool(local != nullptr), "TBPhotoLocalFileIsAvailable"_ns);
    Ref<NSString> original;
    CGSize originalSize{0, 0};
    if (isMovie() || hasRevertableOriginal()) {
        original = originalPath(true, kKRPathResolveWithUI);
        originalSize = imageSize(kKRImageSource, false);
    } else if (hasOriginalImage()) {
        original = originalImagePath(kKRPathResolveWithUI, true);
        originalSize = imageSize(kKRImageOriginal, false);
    }
    setIfNotNil(*d, original, "TBPhotoOriginalLocalPath");
    if (original) setIfNotNil(*d, dimensions(originalSize), "TBPhotoLocalOriginalDimensions");
    d->setObject(NSNumber::numberWithBool(original != nullptr), "TBPhotoLocalOriginalIsAvailable"_ns);
    auto thumb = thumbnailPath(kKRPathResolveWithUI, true);
    setIfNotNil(*d, thumb, "TBPhotoThumbnailLocalPath");
    if (thumb) setIfNotNil(*d, dimensions(imageSize(kKRImageThumbnail, false)), "TBPhotoLocalThumbnaiDimensions");
    d->setObject(NSNumber::numberWithBool(thumb != nullptr), "TBPhotoLocalPreviewIsAvailable"_ns);
    setIfNotNil(*d, mDatabase ? mDatabase->uid() : nullptr, "TBPhotoSourceUID");
    setIfNotNil(*d, KRCalendarDateOf(photoDate(), PhotoDateCachedTimeZone()), "TBPhotoDate");
    if (KRRoll *r = roll()) setIfNotNil(*d, r->uid(), "TBPhotoRollID");
    d->setObject(caption(true), "TBPhotoComments"_ns);
    d->setObject(comments(true), "TBPhotoDescription"_ns);
    setIfNotNil(*d, keywordStrings(), "TBPhotoKeywords");
    d->setObject(NSNumber::numberWithBool(isUserHidden()), "KRHPublishPhotoUserHidden"_ns);
    d->setObject(NSNumber::numberWithUnsignedLong(rating()), "TBPhotoRanking"_ns);
    d->setObject(calendarDateOf(metaModDate()), "KRHPublishPhotoMetaModDate"_ns);
    d->setObject(calendarDateOf(modificationDate()), "KRHPublishPhotoModificationDate"_ns);
    d->setObject(calendarDateOf(archiveDate()), "KRHPublishPhotoArchiveDate"_ns);
    setIfNotNil(*d, KRCalendarDateOf(originalPhotoDate(), PhotoDateCachedTimeZone()), "KRHPublishPhotoOriginalPhotoDate");
    setIfNotNil(*d, originalFilename(), "KRHPublishPhotoOriginalFilename");
    double lat = gpsLatitudeOrEvent(), lon = gpsLongitudeOrEvent();
    if (NSUserDefaults::standardUserDefaults()->boolForKey("PublishPlaceInfo"_ns) && std::fabs(lat) < 90 &&
        std::fabs(lon) < 180) {
        d->setObject(NSNumber::numberWithDouble(lat), "TBPhotoGeoLatitude"_ns);
        d->setObject(NSNumber::numberWithDouble(lon), "TBPhotoGeoLongitude"_ns);
        d->setObject(NSNumber::numberWithDouble(locationRadiusOrEvent()), "TBPhotoGeoRadius"_ns);
    }
    bool movie = isMovie();
    d->setObject(NSNumber::numberWithBool(movie), "TBPhotoIsMovie"_ns);
    if (movie) d->setObject(NSNumber::numberWithFloat(durationSeconds()), "TBPhotoMovieDuration"_ns);
    d->setObject(publicationPeople(service, albumKey), "TBPhotoPeople"_ns);
    return d;
}

void KRPhotoInfo::applyPublicationDictionary(const Ref<NSDictionary> &d, const id &service, uint32_t albumKey) {
    if (!hasValidRecord() || !d) return;
    requireWriteTransaction();
    auto text = [&](const char *key) { return kr_cast<NSString>(d->objectForKey(NSSTR(key))); };
    auto number = [&](const char *key) { return kr_cast<NSNumber>(d->objectForKey(NSSTR(key))); };
    auto date = [&](const char *key) { return kr_cast<NSDate>(d->objectForKey(NSSTR(key))); };
    if (auto link = text("TBPhotoDistantLinkURLKey"))
        if (KRSubscribedImage *current = subscribedImage(kKRImageCurrent)) current->setDistantLinkURL(link);
    if (auto source = text("KRHPublicationSourceUIDKey")) {
        auto own = mDatabase ? mDatabase->uid() : nullptr;
        bool same = own && source->caseInsensitiveCompare(own) == NSOrderedSame;
        setReadOnly(!same);
        setShowInLibrary(same, true);
    }
    if (auto t = text("TBPhotoComments")) setCaption(t, true, false);
    if (auto t = text("TBPhotoDescription")) setComments(t, true, false);
    if (auto t = date("TBPhotoDate")) setPhotoDate(PhotoDateFromDate(t), true);
    if (auto rollUid = text("TBPhotoRollID"))
        if (KRRoll *target = mDatabase ? mDatabase->rollForUID(rollUid) : nullptr)
            if (target != roll()) {
                if (KRRoll *old = roll()) old->remove(this);
                target->addPhoto(this, true);
            }
    if (auto words = kr_cast<NSArray>(d->objectForKey("TBPhotoKeywords"_ns))) setKeywordStrings(words, true, true, false);
    if (auto n = number("KRHPublishPhotoUserHidden")) setUserHidden(n->boolValue(), true);
    if (auto n = number("TBPhotoRanking")) setRating(uint16_t(std::clamp(n->intValue(), 0, 5)), true, false);
    if (auto n = number("TBPhotoGeoLatitude")) {
        double current = gpsLatitudeOrEvent();
        if (std::fabs(current) > 90 || std::fabs(current - n->doubleValue()) > 5e-7) setGpsLatitude(n->doubleValue(), true);
    }
    if (auto n = number("TBPhotoGeoLongitude")) {
        double current = gpsLongitudeOrEvent();
        if (std::fabs(current) > 180 || std::fabs(current - n->doubleValue()) > 5e-7) setGpsLongitude(n->doubleValue(), true);
    }
    if (auto t = date("KRHPublishPhotoMetaModDate")) setMetaModDate(t->timeIntervalSinceReferenceDate(), true);
    if (auto t = date("KRHPublishPhotoModificationDate")) setModificationDate(t->timeIntervalSinceReferenceDate(), true);
    if (auto t = date("KRHPublishPhotoArchiveDate")) setArchiveDate(t->timeIntervalSinceReferenceDate(), true);
    if (auto t = date("KRHPublishPhotoOriginalPhotoDate")) setOriginalPhotoDate(PhotoDateFromDate(t), true);
    if (auto t = text("KRHPublishPhotoOriginalFilename")) setOriginalFilename(t, true);
    if (auto people = kr_cast<NSArray>(d->objectForKey("TBPhotoPeople"_ns)))
        if (KRFaceServices::shared().applyPublishedPeople(mDatabase, mKey, people, service, albumKey)) {
            addPendingChanges(kKRChangePublicationFaces);
            sendPendingChanges();
        }
    if (auto n = number("TBPhotoIsMovie")) mIsMovie = n->boolValue() ? 1 : 0;
    if (auto n = number("TBPhotoMovieDuration")) setDurationSeconds(n->floatValue());
}
