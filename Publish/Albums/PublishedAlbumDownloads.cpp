// What a sync brings from the service into the library: new photos made from
// downloaded items, their properties and arriving files, the album's own
// properties; and the album properties a sync sends first.
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumWriteTransaction.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/KRImageIO.h"
#include "images/ThumbnailManager.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSXMLNode.h"

#include <algorithm>
#include <map>

namespace {

constexpr NSStringConstant kPhotoUIDKey{"TBPhotoUID"};
constexpr NSStringConstant kServiceKeyKey{"KRHPublicationServiceKey"};
constexpr NSStringConstant kRequestedSizesKey{"KRHPublishSetRequestedSizesKey"};
// The thumbnail's rotation and aspect (a new file's look).
constexpr uint64_t kImageLookChange = 0xA00000;

AlbumMgr *libraryAlbumMgr(ImageDB *db) {
    DBDocument *doc = db ? db->document() : nullptr;
    return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
}

Ref<NSString> stringValue(const Ref<NSDictionary> &dictionary, const NSStringConstant &key) {
    return dictionary ? kr_cast<NSString>(dictionary->objectForKey(key.str())) : nullptr;
}

bool boolValue(const Ref<NSDictionary> &dictionary, const char *key) {
    auto value = dictionary ? kr_cast<NSNumber>(dictionary->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return value && value->boolValue();
}

Ref<NSNumber> numberValue(const Ref<NSDictionary> &dictionary, const char *key) {
    return dictionary ? kr_cast<NSNumber>(dictionary->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

}  // namespace

// ---- Photos made from downloaded items

Ref<NSString> PublishedAlbum::createNewPhotoWithInitialProperties(const Ref<NSDictionary> &properties) {
    auto copy = properties ? properties->mutableCopy() : NSMutableDictionary::dictionary();
    _createNewPhotoOnMainThread(copy);
    return stringValue(copy, kPhotoUIDKey);
}

// The event a new photo joins: the one the service names, else the album's
// own, else a new one named after the album (which becomes the album's).
KRRoll *PublishedAlbum::downloadEvent(const Ref<NSString> &rollUID) {
    KRRoll *roll = rollUID ? mDB->rollForUID(rollUID) : nullptr;
    if (!roll && mSqPublishedAlbum && mSqPublishedAlbum->rollKey) roll = mDB->rollForKey(mSqPublishedAlbum->rollKey);
    if (roll) {
        mDB->setUpdateRoll(roll);
    } else {
        mDB->startRoll();
        roll = mDB->updateRoll();
        if (roll) roll->setName(name());
    }
    if (roll && mSqPublishedAlbum) SqPublishedAlbumSetRollKey(mSqPublishedAlbum, roll->key());
    return roll;
}

// A free path for a file the sync is about to write: unique on disk and
// among the paths this operation handed out, reserved, its folder made.
// Answers the path relative to the library's root (nil without one).
Ref<NSString> PublishedAlbum::reserveDownloadPath(const Ref<NSString> &wanted) {
    Ref<NSString> root = mDB ? mDB->root() : nullptr;
    if (!wanted || !root) return nullptr;
    auto reserved = NSMutableArray::array();
    if (mReservedPaths)
        for (const std::string &path : *mReservedPaths) reserved->addObject(NSString::stringWithUTF8String(path.c_str()));
    Ref<NSString> path = FilePath::makeUniquePath(wanted, reserved);
    if (!path) return nullptr;
    reservePath(path->UTF8String());
    FilePath::createDir(path->stringByDeletingLastPathComponent());
    return FilePath::uniqueSubPath(root, path);
}

// The photo's image of the kind becomes a subscribed image over the file.
void PublishedAlbum::setDownloadImage(KRPhotoInfo *photo, int32_t kind, const Ref<NSString> &relative, uint32_t format) {
    if (!relative) return;
    auto *image = new KRSubscribedImage(KRFileInfo(mDB->root(), relative, format), photo, id(this), false);
    photo->setImage(kind, image, true, false);
}

void PublishedAlbum::addDownloadFiles(KRPhotoInfo *photo, const Ref<NSDictionary> &properties) {
    auto jpeg = "jpg"_ns;
    auto upload = stringValue(properties, NSStringConstant("KRHPublishPhotoUploadPath"));
    Ref<NSString> full = photo->defaultPathForKind(kKRImageCurrent, false, false);
    if (full && upload) {
        auto wanted = full->stringByDeletingLastPathComponent()
                          ->stringByAppendingPathComponent(upload)
                          ->stringByAppendingPathExtension(jpeg);
        setDownloadImage(photo, kKRImageCurrent, reserveDownloadPath(wanted), kKRFormatJPEG);
    }
    if (Ref<NSString> thumb = photo->thumbnailPath(2, true))
        setDownloadImage(photo, kKRImageThumbnail,
                         reserveDownloadPath(thumb->stringByDeletingPathExtension()->stringByAppendingPathExtension(jpeg)),
                         kKRFormatJPEG);
    auto original = stringValue(properties, NSStringConstant("KRHPublishPhotoOriginalFilename"));
    Ref<NSString> source = photo->defaultPathForKind(kKRImageSource, false, false);
    if (boolValue(properties, "KRHPublishPhotoIsMovie") && original && source) {
        auto wanted = source->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(original);
        uint32_t format = KRImageIO::sharedImageIO()->formatForExtension(original->pathExtension());
        setDownloadImage(photo, kKRImageSource, reserveDownloadPath(wanted), format);
        photo->resetMovieFlag();
    }
}

// An existing photo of the UID comes back (out of the trash when hidden);
// nullptr when the library has none.
KRPhotoInfo *PublishedAlbum::reusedDownloadPhoto(const Ref<NSString> &uid) {
    KRPhotoInfo *photo = uid ? mDB->photoForUID(uid) : nullptr;
    if (!photo || photo->isVisible()) return photo;
    AlbumWriteTransaction write(mDB);
    AlbumMgr *mgr = libraryAlbumMgr(mDB);
    if (Album *trash = mgr ? mgr->trashAlbum() : nullptr) trash->removeWithArray({photo->key()});
    photo->setVisible(true, true);
    return photo;
}

void PublishedAlbum::_createNewPhotoOnMainThread(const Ref<NSMutableDictionary> &properties) {
    if (!mDB || !properties) return;
    PublishWriteTransaction write(mDB);
    // A subscription always makes a photo of its own: the service's ids are not the library's.
    const bool subscription = isInGroup(kSubscriptionGroup);
    Ref<NSString> uid = subscription ? nullptr : stringValue(properties, kPhotoUIDKey);
    KRPhotoInfo *photo = reusedDownloadPhoto(uid);
    if (!photo) photo = newDownloadPhoto(properties, subscription ? nullptr : stringValue(properties, NSStringConstant("TBPhotoRollID")));
    if (!photo) return;
    if (uid) photo->setUid(uid);
    else properties->setObject(photo->uid(), kPhotoUIDKey.str());
    addPhoto(photo->key(), true);
    if (Ref<NSSet> before = pendingPublish(); before && photo->uid() && mSqPublishedAlbum) {
        auto pending = NSMutableSet::setWithSet(before);
        pending->removeObject(photo->uid());
        SqPublishedAlbumSetPendingPublish(mSqPublishedAlbum, pending);
    }
}

KRPhotoInfo *PublishedAlbum::newDownloadPhoto(const Ref<NSDictionary> &properties, const Ref<NSString> &rollUID) {
    KRRoll *roll = downloadEvent(rollUID);
    const uint32_t rollKey = roll ? roll->key() : 0;
    const double now = NSDate::timeIntervalSinceReferenceDateNow();
    KRPhotoInfo *photo = mDB->addKey(mDB->nextKeyAndIncrement(), nullptr, nullptr, nullptr, rollKey, now, now, true, false);
    if (!photo) return nullptr;
    // It belongs to the web album only.
    photo->setVisible(true, true);
    photo->setShowInLibrary(false, true);
    if (roll) roll->addPhoto(photo, true);
    addDownloadFiles(photo, properties);
    mDB->addToPendingAdd(photo);
    mDB->notifyPendingAdds();
    return photo;
}

// ---- Properties and files of photos the service changed

void PublishedAlbum::updatePropertiesForPhoto(const Ref<NSDictionary> &properties, KRPhotoInfo *photo) {
    if (photo && properties && properties->count() > 0) _updatePhotoPropertiesMainThread(properties, photo);
}

void PublishedAlbum::_updatePhotoPropertiesMainThread(const Ref<NSDictionary> &properties, KRPhotoInfo *photo) {
    if (!mDB || !photo) return;
    bool notify = false, previewOnly = false;
    {
        PublishWriteTransaction write(mDB);
        if (!properties) return;
        photo->applyPublicationDictionary(properties, publishServiceKey(), key());
        const bool full = boolValue(properties, "TBPhotoLocalOriginalIsUpdated") ||
                          boolValue(properties, "TBPhotoLocalFileIsUpdated");
        previewOnly = boolValue(properties, "TBPhotoLocalPreviewIsUpdated");
        if (!full && !previewOnly) return;
        if (previewOnly) previewArrived(photo, properties);
        else fullImageArrived(photo);
        notify = true;
    }
    if (notify) _notifyImageChanged(photo, previewOnly);
}

void PublishedAlbum::previewArrived(KRPhotoInfo *photo, const Ref<NSDictionary> &properties) {
    auto width = numberValue(properties, "KRHPublishPhotoPreviewWidthKey");
    auto height = numberValue(properties, "KRHPublishPhotoPreviewHeightKey");
    if (!width || !height) return;
    if (KRSubscribedImage *thumb = photo->subscribedImage(kKRImageThumbnail)) thumb->setStateLoaded();
    photo->setImageSize(kKRImageThumbnail, width->floatValue(), height->floatValue(), true);
    DBDocument *doc = mDB->document();
    if ((doc && doc->isMounted()) || mDB->isTemporary()) return;
    if (ThumbnailManager *thumbnails = mDB->thumbnailManager()) thumbnails->generateThumbnailsForPhoto2(photo, false);
}

void PublishedAlbum::fullImageArrived(KRPhotoInfo *photo) {
    if (KRSubscribedImage *current = photo->subscribedImage(kKRImageCurrent)) current->setStateLoaded();
    addSyncedPhoto(photo);
}

void PublishedAlbum::_notifyImageChanged(KRPhotoInfo *photo, bool previewOnly) {
    if (previewOnly) _markChangedMainThread(photo);
    else _threadedRebuildThumbnail(photo);
}

void PublishedAlbum::_threadedRebuildThumbnail(KRPhotoInfo *photo) {
    if (!mDB || !photo) return;
    PublishWriteTransaction write(mDB);
    photo->regenerateThumbnail(true);
    _markChangedMainThread(photo);
}

// The change bits are the sync's own: written in its write transaction, sent when it ends.
void PublishedAlbum::_markChangedMainThread(KRPhotoInfo *photo) {
    if (!mDB || !photo) return;
    {
        PublishWriteTransaction write(mDB);
        photo->addPendingChanges(kImageLookChange);
        photo->sendPendingChanges();
    }
    Ref<NSDictionary> known = mPublishedAlbum && photo->uid() ? mPublishedAlbum->propertiesForPhotoWithUID(photo->uid()) : nullptr;
    if (!known || known->objectForKey("TBPhotoDate"_ns)) return;
    PhotoDate date = settledDownloadDate(photo);
    AlbumWriteTransaction write(mDB);
    photo->setPhotoDate(date, true);
    photo->setOriginalPhotoDate(date, true);
}

// The image's own date first, the file's modification date next, now last.
double PublishedAlbum::settledDownloadDate(KRPhotoInfo *photo) {
    PhotoDate date = kPhotoDateMissing;
    if (auto meta = photo->userData()) {
        auto d = meta->dateOriginal() ? meta->dateOriginal() : meta->creationDate();
        if (d) date = PhotoDateFromDate(d);
    }
    if (date == kPhotoDateMissing)
        if (Ref<NSString> path = photo->imagePath(1)) {
            auto attributes = NSFileManager::defaultManager()->attributesOfItemAtPath(path, nullptr);
            if (auto modified = attributes ? kr_cast<NSDate>(attributes->objectForKey(NSFileModificationDate.str())) : nullptr)
                date = PhotoDateFromDate(modified);
        }
    if (date == kPhotoDateMissing) date = PhotoDateNow();
    return date;
}

// ---- The album's properties the service sends

void PublishedAlbum::_updatePropertiesMainThread(const Ref<NSDictionary> &properties) {
    if (!mDB || !properties) return;
    PublishWriteTransaction write(mDB);
    Ref<NSDictionary> stored = publishedSettings();
    auto settings = stored ? stored->mutableCopy() : NSMutableDictionary::dictionary();
    Ref<NSString> service = stringValue(properties, kServiceKeyKey);
    if (!service) service = publishServiceKey();
    if (id own = service ? properties->objectForKey(service) : nullptr) settings->setObject(own, service);
    takeReceivedTexts(properties, settings);
    takeReceivedKeyPhoto(properties);
    takeReceivedEvents(stringValue(properties, NSStringConstant("KRHPublishSetRollInfoKey")));
    auto slideshow = stringValue(properties, NSStringConstant("KRHPublishSetSlideshowSettingsKey"));
    if (slideshow && slideshow->length() > 0) {
        Ref<NSXMLElement> current = slideshowSettingsXML();
        if (!current || !StringUtil::sameText(current->XMLString(), slideshow)) setSlideshowSettings(slideshow);
    }
    if (id sizes = properties->objectForKey(kRequestedSizesKey.str())) settings->setObject(sizes, kRequestedSizesKey.str());
    storePublishSettings(settings);
}

void PublishedAlbum::takeReceivedTexts(const Ref<NSDictionary> &properties, const Ref<NSMutableDictionary> &settings) {
    auto name = stringValue(properties, NSStringConstant("KRHPublishSetNameKey"));
    if (name && !StringUtil::sameText(name, this->name())) {
        settings->setObject(name, "KRHPublishSetNameKey"_ns);
        setName(name);
    }
    auto comments = stringValue(properties, NSStringConstant("KRHPublishSetCommentsKey"));
    if (comments && !StringUtil::sameText(comments, this->comments())) {
        settings->setObject(comments, "KRHPublishSetCommentsKey"_ns);
        setComments(comments);
    }
    if (auto order = numberValue(properties, "KRHPublishSetSortOrderKey"); order && order->intValue() != sortOrder()) {
        settings->setObject(order, "KRHPublishSetSortOrderKey"_ns);
        setSortOrder(order->intValue());
    }
    if (auto direction = numberValue(properties, "KRHPublishSetSortDirectionKey");
        direction && direction->intValue() != sortDirection()) {
        settings->setObject(direction, "KRHPublishSetSortDirectionKey"_ns);
        setSortDirection(direction->intValue());
    }
}

void PublishedAlbum::takeReceivedKeyPhoto(const Ref<NSDictionary> &properties) {
    auto uid = stringValue(properties, NSStringConstant("KRHPublishSetKeyPhotoUIDKey"));
    Ref<NSString> current = keyPhotoUID();
    if (!current) setKeyPhotoUID(uid);
    else if (uid && !StringUtil::sameText(uid, current)) setKeyPhotoUID(uid);
}

// Each event of the service's list that the library does not know joins it under a new key.
void PublishedAlbum::takeReceivedEvents(const Ref<NSString> &xml) {
    if (!xml || xml->length() == 0) return;
    Ref<NSXMLElement> list = NSXMLElement::elementWithXMLString(xml, nullptr);
    Ref<NSArray> children = list ? list->children() : nullptr;
    if (!children) return;
    for (NSUInteger i = 0; i < children->count(); ++i) {
        auto element = kr_cast<NSXMLElement>(children->objectAtIndex(i));
        if (!element) continue;
        auto *roll = new KRRoll(element);
        if (roll->uid() && mDB->rollForUID(roll->uid())) {
            roll->release();
            continue;
        }
        roll->setKey(mDB->nextKeyAndIncrement());
        roll->setDatabase(mDB);
        mDB->addRollToDB(roll);
        roll->release();  // the library keeps it
    }
}

// ---- What a sync sends first

void PublishedAlbum::prepareToSyncWithProperties(const Ref<NSMutableDictionary> &properties) {
    if (!mDB || !properties) return;
    mDB->beginTransaction();
    Ref<NSString> service = publishServiceKey();
    Ref<NSDictionary> settings = publishedSettings();
    if (service) properties->setObject(service, kServiceKeyKey.str());
    if (id own = settings && service ? settings->objectForKey(service) : nullptr)
        properties->setObject(kr_deepCopy(own, true, false), service);
    if (id sizes = settings ? settings->objectForKey(kRequestedSizesKey.str()) : nullptr)
        properties->setObject(sizes, kRequestedSizesKey.str());
    putAlbumTexts(properties);
    if (Ref<NSString> events = publishedEventsXML()) properties->setObject(events, "TBPhotoAlbumRollInfo"_ns);
    if (Ref<NSXMLElement> slideshow = slideshowSettingsXML())
        properties->setObject(slideshow->XMLString(), "TBPhotoAlbumSlideshowSettings"_ns);
    properties->setObject(siblingOrder(service), "TBPhotoShareAlbumOrder"_ns);
    mDB->endTransaction();
}

void PublishedAlbum::putAlbumTexts(const Ref<NSMutableDictionary> &properties) {
    if (Ref<NSString> n = name()) properties->setObject(n, "TBPhotoAlbumName"_ns);
    if (Ref<NSString> c = comments()) properties->setObject(c, "TBPhotoAlbumComments"_ns);
    properties->setObject(NSNumber::numberWithInt(sortOrder()), "TBPhotoAlbumSortOrder"_ns);
    properties->setObject(NSNumber::numberWithInt(sortDirection()), "TBPhotoAlbumSortDirection"_ns);
    if (Ref<NSString> keyPhoto = keyPhotoUID()) properties->setObject(keyPhoto, "TBPhotoAlbumKeyPhotoUID"_ns);
    if (Ref<NSString> own = uid()) properties->setObject(own, "TBPhotoAlbumUID"_ns);
    if (!properties->objectForKey("TBPhotoDBUID"_ns))
        if (Ref<NSString> library = mDB->uid()) properties->setObject(library, "TBPhotoDBUID"_ns);
}

// The distinct events of the visible photos, by key, as a "rolls" element (nil without any).
Ref<NSString> PublishedAlbum::publishedEventsXML() {
    std::map<uint32_t, KRRoll *> events;
    for (Key k : visiblePhotoKeys())
        if (KRPhotoInfo *photo = mDB->photoForKey(k))
            if (KRRoll *roll = photo->roll()) events.emplace(roll->key(), roll);
    auto list = NSXMLElement::elementWithName("rolls"_ns);
    bool any = false;
    for (auto &[eventKey, roll] : events)
        if (Ref<NSXMLElement> element = roll->xmlElement()) {
            list->addChild(element);
            any = true;
        }
    return any ? list->XMLString() : nullptr;
}

// The album's siblings by UID, joined by ","; the maker's gallery lists them last to first.
Ref<NSString> PublishedAlbum::siblingOrder(const Ref<NSString> &service) {
    std::vector<Ref<Album>> siblings;
    if (Album *up = parent()) siblings = up->children();
    else if (AlbumMgr *mgr = libraryAlbumMgr(mDB))
        for (Album *album : mgr->allAlbums())
            if (album->isInGroup(kPublishedGroup)) siblings.emplace_back(album);
    if (service && service->isEqualToString("KRHPublishServiceCumulo"_ns)) std::reverse(siblings.begin(), siblings.end());
    std::string joined;
    for (const Ref<Album> &album : siblings)
        if (Ref<NSString> id = album->uid()) joined += (joined.empty() ? "" : ",") + std::string(id->UTF8String());
    return NSString::stringWithUTF8String(joined.c_str());
}
