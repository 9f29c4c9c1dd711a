// Published and subscribed web albums as they are stored: their own rows
// beside the album row, their dictionary form in album data archives, the
// subscription's address cleaned of what must not be kept.
#include "Publish/Albums/PublishedAlbum.h"

#include "Album/AlbumKindRows.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSValue.h"

#include <cstring>
#include <strings.h>

using namespace album_kind_rows;

namespace {

const KindTable<SqPublishedAlbum> kPublishedTable{SqPublishedAlbumSetPrimaryKey, &SqDB::addPublishedAlbum,
                                                  &SqDB::publishedAlbumForKey, &SqDB::removePublishedAlbum,
                                                  SqPublishedAlbumFree};
const KindTable<SqSubscribedAlbum> kSubscribedTable{SqSubscribedAlbumSetPrimaryKey, &SqDB::addSubscribedAlbum,
                                                    &SqDB::subscribedAlbumForKey, &SqDB::removeSubscribedAlbum,
                                                    SqSubscribedAlbumFree};
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every "%XY" escape replaced by its byte (a malformed escape stays as it is).
Ref<NSString> withoutPercentEscapes(const Ref<NSString> &text) {
    if (!text) return nullptr;
    std::string in = text->UTF8String(), out;
    for (size_t i = 0; i < in.size(); ++i) {
        int hi = i + 2 < in.size() && in[i] == '%' ? hexDigit(in[i + 1]) : -1;
        int lo = hi >= 0 ? hexDigit(in[i + 2]) : -1;
        if (lo >= 0) {
            out.push_back(char(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    auto decoded = NSString::stringWithUTF8String(out);
    return decoded ? decoded : text;
}

}  // namespace

// ---- Published albums -------------------------------------------------------------------------------------

KR_DEFINE_CLASS(PublishedAlbum, Album)
KR_CODING_CLASS(PublishedAlbum, 9)

namespace {

constexpr NSStringConstant kGalleryService{"KRHPublishServiceCumulo"};

// Old album keys copied into the gallery service's settings.
const char *const kGallerySettings[][2] = {
    {"PublishShowCaptions", "CumuloSettingShowCaptionsKey"},
    {"PublishShowDownloadLink", "CumuloSettingShowDownloadLinkKey"},
    {"PublishAllowContributions", "CumuloSettingAllowContributionsKey"},
    {"PublishAllowMobile", "CumuloSettingAllowMobileKey"},
    {"PublishShowEmailToVisitors", "CumuloSettingShowEmailKey"},
    {"PublishShowAlbum", "CumuloSettingShowAlbumKey"},
    {"PublishShowSettings", "CumuloSettingShowSettingsKey"},
    {"AlbumPublishUsername", "CumuloSettingProtectionUsernameKey"},
};

// The requested-sizes bits of an old photo size.
uint32_t requestedSizes(const Ref<NSNumber> &size) {
    switch (size ? size->intValue() : 0) {
    case 4: return 20;
    case 5: return 0x40000014;
    case 1: return 36;
    default: return 4;
    }
}

}  // namespace

PublishedAlbum::PublishedAlbum() : mSqPublishedAlbum(SqPublishedAlbumCreate()) {
    SqPublishedAlbumSetPersistentAlbumData(mSqPublishedAlbum, NSMutableDictionary::dictionary());
    SqPublishedAlbumSetPendingPublish(mSqPublishedAlbum, NSMutableSet::set());
    SqPublishedAlbumSetPendingUnpublish(mSqPublishedAlbum, NSMutableSet::set());
    setEjectAction(3);           // sync, or the album's alert
    setAltEjectAction(5);  // the album's web page
}

// The address of a live album only.
Ref<NSString> PublishedAlbum::publishedURL() const {
    return mSqPublishedAlbum && mSqPublishedAlbum->isLive ? mSqPublishedAlbum->publishedURL : nullptr;
}
Ref<NSString> PublishedAlbum::publishedName() const { return mSqPublishedAlbum ? mSqPublishedAlbum->publishedName : nullptr; }
Ref<NSString> PublishedAlbum::serviceUsername() const { return mSqPublishedAlbum ? mSqPublishedAlbum->serviceUsername : nullptr; }
Ref<NSString> PublishedAlbum::publishServiceKey() const {
    return mSqPublishedAlbum ? mSqPublishedAlbum->publishServiceKey : nullptr;
}
Ref<NSDictionary> PublishedAlbum::publishedSettings() const {
    return mSqPublishedAlbum ? kr_cast<NSDictionary>(mSqPublishedAlbum->publishedSettings) : nullptr;
}

// Old published albums belong to the maker's gallery service: their keys
// become that service's settings.
void PublishedAlbum::readGallerySettings(const Ref<NSDictionary> &d) {
    auto settings = NSMutableDictionary::dictionary(), service = NSMutableDictionary::dictionary();
    if (auto name = publishedName()) settings->setObject(name, "KRHPublishSetNameKey"_ns);
    auto size = entry<NSNumber>(d, "AlbumPublishPhotoSize");
    settings->setObject(NSNumber::numberWithUnsignedInt(requestedSizes(size)), "KRHPublishSetRequestedSizesKey"_ns);
    service->setObject(size ? Ref<NSNumber>(size) : NSNumber::numberWithInt(3), "CumuloSettingPhotoSizeKey"_ns);
    for (const auto &[old, key] : kGallerySettings)
        if (id value = d->objectForKey(NSString::stringWithUTF8String(old)))
            service->setObject(value, NSString::stringWithUTF8String(key));
    settings->setObject(service, kGalleryService);
    settings->setObject(kGalleryService, "KRHPublicationServiceKey"_ns);
    SqPublishedAlbumSetPublishedSettings(mSqPublishedAlbum, settings);
    SqPublishedAlbumSetPublishServiceKey(mSqPublishedAlbum, kGalleryService);
}

void PublishedAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Album::initWithDictionary(d);
    if (!d) return;
    auto persistent = entry<NSDictionary>(d, "AlbumPersistentAlbumData");
    SqPublishedAlbumSetPersistentAlbumData(mSqPublishedAlbum, persistent ? persistent : NSDictionary::dictionary());
    auto shared = persistent ? entry<NSDictionary>(persistent, "TB_PRIVATE_PhotoDBDictKey") : nullptr;
    auto properties = shared ? entry<NSDictionary>(shared, "properties") : nullptr;
    if (auto user = properties ? entry<NSString>(properties, "KRHPublishServerUsernameKey") : nullptr)
        SqPublishedAlbumSetServiceUsername(mSqPublishedAlbum, user);
    SqPublishedAlbumSetPublishedName(mSqPublishedAlbum, entry<NSString>(d, "AlbumPublishedName"));
    readGallerySettings(d);
    moveProtectionPassword(entry<NSString>(d, "AlbumPublishPassword"));
    auto url = entry<NSString>(d, "AlbumWebGalleryURL");
    if (!url) url = entry<NSString>(d, "AlbumPublishedURL3");
    if (url) setGroup(kPublishedGroup);
    if (auto pending = entry<NSSet>(d, "PendingPublish")) SqPublishedAlbumSetPendingPublish(mSqPublishedAlbum, pending);
    if (auto pending = entry<NSSet>(d, "PendingUnpublish")) SqPublishedAlbumSetPendingUnpublish(mSqPublishedAlbum, pending);
    if (auto roll = AlbumKeyInDictionary(d, "SubscribedAlbumRollKey")) SqPublishedAlbumSetRollKey(mSqPublishedAlbum, *roll);
    SqPublishedAlbumSetKeyPhotoUID(mSqPublishedAlbum, entry<NSString>(d, "SubscribedAlbumKeyPhotoUID"));
    SqPublishedAlbumSetLastSyncDate(mSqPublishedAlbum, entry<NSDate>(d, "PublishLastSyncDate"));
    SqPublishedAlbumSetPublishedURL(mSqPublishedAlbum, url);
    if (publishedName()) {
        mPublishedAlbum = nullptr;
        createPublishedAlbumAtLocation(nullptr);
    }
    // Without the archive's word the album is live when it has a web album,
    // which its published name makes.
    auto live = entry<NSNumber>(d, "PublishIsLive");
    SqPublishedAlbumSetIsLive(mSqPublishedAlbum, live ? live->boolValue() : publishedName() != nullptr);
}

void PublishedAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    Album::encodeWithDictionary(d);
    if ((mDB && mDB->cancelWriteIfRequested()) || !mSqPublishedAlbum) return;
    const SqPublishedAlbum &r = *mSqPublishedAlbum;
    auto put = [&](const id &value, const char *key) {
        if (value) d->setObject(value, NSString::stringWithUTF8String(key));
    };
    put(r.persistentAlbumData, "AlbumPersistentAlbumData");
    put(r.publishServiceKey, "AlbumPublishServiceKey");
    put(r.publishedURL, "AlbumWebGalleryURL");
    put(r.publishedName, "AlbumPublishedName");
    put(NSNumber::numberWithUnsignedLong(r.rollKey), "SubscribedAlbumRollKey");
    put(r.keyPhotoUID, "SubscribedAlbumKeyPhotoUID");
    put(r.lastSyncDate, "PublishLastSyncDate");
    put(r.pendingPublish, "PendingPublish");
    put(r.pendingUnpublish, "PendingUnpublish");
    put(NSNumber::numberWithInt(r.publishShowCaptions), "PublishShowCaptions");
    put(NSNumber::numberWithBool(r.publishShowDownloadLink), "PublishShowDownloadLink");
    put(NSNumber::numberWithBool(r.publishAllowContributions), "PublishAllowContributions");
    put(NSNumber::numberWithBool(r.publishAllowMobile), "PublishAllowMobile");
    put(NSNumber::numberWithBool(r.publishShowEmailToVisitors), "PublishShowEmailToVisitors");
    put(NSNumber::numberWithBool(r.publishShowAlbum), "PublishShowAlbum");
    put(NSNumber::numberWithBool(r.publishShowSettings), "PublishShowSettings");
    put(NSNumber::numberWithInt(r.publishSize), "AlbumPublishPhotoSize");
    put(NSNumber::numberWithBool(r.isLive), "PublishIsLive");
}

bool PublishedAlbum::addToSqDB(SqDB *db) {
    if (mSqPublishedAlbum && !mSqPublishedAlbum->owner) SqPublishedAlbumSetAutoPublish(mSqPublishedAlbum, false);
    return addKindRow(kPublishedTable, mSqPublishedAlbum, *this, db) && Album::addToSqDB(db);
}

void PublishedAlbum::loadFromSqDB(SqAlbum *record) {
    if (!record || !record->owner) return;
    Album::loadFromSqDB(record);
    adoptKindRow(kPublishedTable, mSqPublishedAlbum, record, mKey);
    if (!mSqPublishedAlbum) return;  // a library without its row: an unpublished album
    migrateServiceKey();
    Ref<NSString> username = serviceUsername();
    migrateSettings();
    if (mSqPublishedAlbum->publishedURL) loadWebAlbum(username);
}

// A published album also turns off syncing of a row it adds, and migrates a
// row it loads; its timer and observers end with it.
PublishedAlbum::~PublishedAlbum() {
    // The web album goes first, while the album is whole: a sync it still
    // runs no longer reaches the album.
    mPublishedAlbum = nullptr;
    endSyncState();
    freeKindRow(kPublishedTable, mSqPublishedAlbum);
}
void PublishedAlbum::removeFromSqDB() {
    removeKindRow(kPublishedTable, mSqPublishedAlbum);
    Album::removeFromSqDB();
}
void PublishedAlbum::prepareForRelease() {
    endSyncState();
    forgetKindRow(mSqPublishedAlbum);
    Album::prepareForRelease();
}

// ---- Subscribed albums ---------------------------------------------------------------------------------

KR_DEFINE_CLASS(SubscribedAlbum, PublishedAlbum)
KR_CODING_CLASS(SubscribedAlbum, 9)

namespace {

void subscriptionLook(SubscribedAlbum &album) {
    album.setGroup(kSubscriptionGroup);
    album.setIconImageName("sl-icon-small_subscribedAlbum"_ns);
    album.setLargeIconImageName("sl-icon_subscribedAlbum"_ns);
}

}  // namespace

SubscribedAlbum::SubscribedAlbum() : mSqSubscribedAlbum(SqSubscribedAlbumCreate()) {
    initialize();
    mPublishedAlbumType = 1;
    subscriptionLook(*this);
    setEjectAction(4);  // refreshes the subscription
    setAltEjectAction(0);
    setDropOperations(0, 0, 0);
    setSortOrder(0);
    setTrashPhotosOnRemove(false);
    observeUpdateRequests();
}

Ref<NSString> SubscribedAlbum::cleanSubscriptionURL(const Ref<NSString> &url) {
    if (!url) return nullptr;
    std::string text;
    for (char c : std::string(url->UTF8String()))
        if (static_cast<unsigned char>(c) > 32) text.push_back(c);
    auto cutPrefix = [&](const char *prefix) {
        size_t n = std::strlen(prefix);
        if (text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0) text.erase(0, n);
    };
    cutPrefix("photo://");
    cutPrefix("feed://");
    if (text.find("://") == std::string::npos) text = "http://" + text;
    return NSString::stringWithUTF8String(text);
}

Ref<NSString> SubscribedAlbum::subscriptionURL() const { return mSqSubscribedAlbum ? mSqSubscribedAlbum->subscriptionURL : nullptr; }
void SubscribedAlbum::setSubscriptionURL(const Ref<NSString> &url) {
    SqSubscribedAlbumSetSubscriptionURL(mSqSubscribedAlbum, url);
    makeSubscriptionWebAlbum(url);
}
bool SubscribedAlbum::urlIsValid() const { return mSqSubscribedAlbum && mSqSubscribedAlbum->urlValid; }

namespace {

// The web album's stored state, without the difference bag (rebuilt) and
// with the photo addresses unescaped.
Ref<NSDictionary> cleanedPersistentData(const Ref<NSDictionary> &data) {
    Ref<NSMutableDictionary> copy = data->mutableCopy();
    auto shared = entry<NSDictionary>(copy, "TB_PRIVATE_PhotoDBDictKey");
    if (!shared) return copy;
    Ref<NSMutableDictionary> sharedCopy = shared->mutableCopy();
    sharedCopy->removeObjectForKey("diffBagPersistencePropertyList"_ns);
    if (auto photos = entry<NSArray>(sharedCopy, "photos")) {
        auto cleaned = NSMutableArray::array();
        for (const id &o : *photos) {
            auto photo = kr_cast<NSDictionary>(o);
            if (!photo) continue;
            Ref<NSMutableDictionary> p = photo->mutableCopy();
            if (auto url = entry<NSString>(p, "KRHPublishPhotoURLKey"))
                p->setObject(withoutPercentEscapes(url), "KRHPublishPhotoURLKey"_ns);
            cleaned->addObject(p);
        }
        sharedCopy->setObject(cleaned, "photos"_ns);
    }
    copy->setObject(sharedCopy, "TB_PRIVATE_PhotoDBDictKey"_ns);
    return copy;
}

}  // namespace

void SubscribedAlbum::initWithDictionary(const Ref<NSDictionary> &d) {
    Ref<NSDictionary> read = d;
    if (auto data = entry<NSDictionary>(d, "AlbumPersistentAlbumData")) {
        Ref<NSMutableDictionary> copy = d->mutableCopy();
        copy->setObject(cleanedPersistentData(data), "AlbumPersistentAlbumData"_ns);
        read = copy;
    }
    PublishedAlbum::initWithDictionary(read);
    if (!d) return;
    subscriptionLook(*this);
    auto valid = entry<NSNumber>(d, "SubscribedAlbumURLValid");
    SqSubscribedAlbumSetUrlValid(mSqSubscribedAlbum, valid ? valid->boolValue() : true);
    if (auto url = entry<NSString>(d, "SubscribedAlbumURL")) setSubscriptionURL(cleanSubscriptionURL(url));
    keepCredentialsApart();
}

void SubscribedAlbum::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    PublishedAlbum::encodeWithDictionary(d);
    if (auto url = subscriptionURL()) d->setObject(url, "SubscribedAlbumURL"_ns);
    d->setObject(NSNumber::numberWithBool(urlIsValid()), "SubscribedAlbumURLValid"_ns);
}

KR_KIND_ROW_LIFETIME(SubscribedAlbum, PublishedAlbum, mSqSubscribedAlbum, kSubscribedTable)
bool SubscribedAlbum::addToSqDB(SqDB *db) {
    return addKindRow(kSubscribedTable, mSqSubscribedAlbum, *this, db) && PublishedAlbum::addToSqDB(db);
}

// The loaded address gets its web album back (the stored address stays as it is).
void SubscribedAlbum::loadFromSqDB(SqAlbum *record) {
    if (!record || !record->owner) return;
    PublishedAlbum::loadFromSqDB(record);
    adoptKindRow(kSubscribedTable, mSqSubscribedAlbum, record, mKey);
    if (Ref<NSString> url = subscriptionURL()) makeSubscriptionWebAlbum(url);
}
