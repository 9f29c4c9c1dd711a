// The published album's repairs on reopening: photos sharing a unique id,
// a service key only an older plug-in knew, settings of older rows.
#include "Publish/Albums/PublishedAlbum.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"

#include <set>
#include <string>

namespace {

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

}  // namespace

void PublishedAlbum::checkForUIDDuplicates() {
    mModifiedUIDs.clear();
    // Only an album published to the web (it has a published name) has a web album to keep in step.
    if (dynamic_cast<const SubscribedAlbum *>(this) || !mDB || !publishedName()) return;
    mDB->beginWriteTransaction();
    std::set<std::string> seen, remembered;
    for (Key k : photoKeys()) {
        KRPhotoInfo *photo = mDB->photoForKey(k);
        Ref<NSString> uid = photo ? photo->uid() : nullptr;
        if (!uid) continue;
        std::string text = uid->UTF8String();
        if (seen.insert(text).second) continue;
        photo->setUid(FilePath::generateUUID());
        seen.insert(photo->uid()->UTF8String());
        newPhotoWithUID(photo->uid());  // the web album hears of the new id
        if (remembered.insert(text).second) mModifiedUIDs.push_back(uid);
    }
    if (!mModifiedUIDs.empty()) notifyChangedFields(kAlbumChangedPhotoList);
    for (const Ref<NSString> &old : mModifiedUIDs) _noteModifiedUID(old, false);
    mDB->endTransaction();
}

// A key no registered plug-in answers to becomes that of the last plug-in
// that used it as its older key.
void PublishedAlbum::migrateServiceKey() {
    Ref<NSString> stored = publishServiceKey();
    auto plugins = KRPublishingServices::shared().publishPluginServiceKeys();
    for (const auto &[key, old] : plugins)
        if (sameText(key, stored)) return;
    Ref<NSString> replacement;
    for (const auto &[key, old] : plugins)
        if (sameText(old, stored)) replacement = key;
    if (replacement) SqPublishedAlbumSetPublishServiceKey(mSqPublishedAlbum, replacement);
}

namespace {

// The per-service settings of rows written before the settings dictionary: one entry per column.
Ref<NSMutableDictionary> galleryServiceSettings(const SqPublishedAlbum &r) {
    auto service = NSMutableDictionary::dictionary();
    auto flag = [&](bool on, const char *key) { service->setObject(NSNumber::numberWithBool(on), NSString::stringWithUTF8String(key)); };
    service->setObject(NSNumber::numberWithInt(r.publishSize), "CumuloSettingPhotoSizeKey"_ns);
    service->setObject(NSNumber::numberWithInt(r.publishShowCaptions), "CumuloSettingShowCaptionsKey"_ns);
    flag(r.publishShowDownloadLink, "CumuloSettingShowDownloadLinkKey");
    flag(r.publishAllowContributions, "CumuloSettingAllowContributionsKey");
    flag(r.publishAllowMobile, "CumuloSettingAllowMobileKey");
    flag(r.publishShowEmailToVisitors, "CumuloSettingShowEmailKey");
    flag(r.publishShowAlbum, "CumuloSettingShowAlbumKey");
    flag(r.publishShowSettings, "CumuloSettingShowSettingsKey");
    if (r.serviceUsername) service->setObject(r.serviceUsername, "CumuloSettingServiceUsernameKey"_ns);
    if (r.publishUsername) service->setObject(r.publishUsername, "CumuloSettingProtectionUsernameKey"_ns);
    return service;
}

}  // namespace

// Rows older than the settings dictionary get one for the maker's gallery
// service; an album without an account name asks its plug-in for one.
void PublishedAlbum::migrateSettings() {
    auto settings = publishedSettings();
    if (!settings || settings->count() == 0) {
        constexpr NSStringConstant kGallery{"KRHPublishServiceCumulo"};
        auto made = NSMutableDictionary::dictionary();
        made->setObject(Ref<NSString>(kGallery), "KRHPublicationServiceKey"_ns);
        made->setObject(galleryServiceSettings(*mSqPublishedAlbum), kGallery);
        SqPublishedAlbumSetPublishedSettings(mSqPublishedAlbum, made);
        settings = made;
    }
    storePublishSettings(settings);  // a password stored in them moves to the keychain
    // An old row's password: kept in the row only while the keychain refuses it.
    if (moveProtectionPassword(mSqPublishedAlbum->publishPassword))
        SqPublishedAlbumSetPublishPassword(mSqPublishedAlbum, nullptr);
    Ref<NSString> user = serviceUsername();
    if (user && user->length() > 0) return;
    Ref<NSString> key = publishServiceKey();
    auto service = key ? kr_cast<NSDictionary>(settings->objectForKey(key)) : nullptr;
    if (auto answer = KRPublishingServices::shared().serviceUsername(key, service))
        SqPublishedAlbumSetServiceUsername(mSqPublishedAlbum, answer);
}
