// A published album's side of its record: made for a library, its service,
// account, key photo and display name (also told the web album), the photo
// limit of its service and the start of publishing; and the library's
// subscription to an address.
#include "Publish/Albums/PublishedAlbum.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"

namespace {

constexpr NSStringConstant kUsernameKey{"KRHPublishServerUsernameKey"};
constexpr NSStringConstant kDisplayNameKey{"KRHPublishServerDisplayNameKey"};

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

}  // namespace

Ref<PublishedAlbum> PublishedAlbum::initWithDB(ImageDB *db, Key key, bool persistent) {
    auto album = makeRef<PublishedAlbum>();
    album->attachNew(db, key, persistent);
    return album;
}

void PublishedAlbum::resetLastSyncDate() { SqPublishedAlbumSetLastSyncDate(mSqPublishedAlbum, nullptr); }
void PublishedAlbum::setPublishServiceKey(const Ref<NSString> &key) {
    // The service key is the album's subgroup: its section of the source list.
    if (SqPublishedAlbumSetPublishServiceKey(mSqPublishedAlbum, key) != 0) AlbumMgr::albumListChanged();
}
// The web album hears of a new account name.
void PublishedAlbum::setServiceUsername(const Ref<NSString> &name) {
    SqPublishedAlbumSetServiceUsername(mSqPublishedAlbum, name);
    if (!mPublishedAlbum || !name) return;
    auto known = kr_cast<NSString>(mPublishedAlbum->property(kUsernameKey));
    if (!known || !known->isEqualToString(name))
        mPublishedAlbum->updatePropertiesForPhotoDB(NSDictionary::dictionaryWithObjectsAndKeys(name, Ref<NSString>(kUsernameKey)));
}
void PublishedAlbum::setKeyPhotoUID(const Ref<NSString> &uid) {
    if (!mSqPublishedAlbum) return;
    SqPublishedAlbumSetKeyPhotoUID(mSqPublishedAlbum, uid);
    if (mPublishedAlbum && uid)
        mPublishedAlbum->updatePropertiesForPhotoDB(
            NSDictionary::dictionaryWithObjectsAndKeys(uid, "TBPhotoAlbumKeyPhotoUID"_ns));
    notifyChangedFields(kAlbumChangedName);  // field 4: the key photo
}
Ref<NSString> PublishedAlbum::keyPhotoUID() const { return mSqPublishedAlbum ? mSqPublishedAlbum->keyPhotoUID : nullptr; }
// The web album keeps the account's display name; the album caches the last one set.
void PublishedAlbum::setDisplayName(const Ref<NSString> &name) {
    if (!name) return;
    if (mPublishedAlbum)
        mPublishedAlbum->updatePropertiesForPhotoDB(NSDictionary::dictionaryWithObjectsAndKeys(name, Ref<NSString>(kDisplayNameKey)));
    mDisplayName = name;
}

Ref<NSString> PublishedAlbum::displayName() const {
    if (auto shown = mPublishedAlbum ? kr_cast<NSString>(mPublishedAlbum->property(kDisplayNameKey)) : nullptr) return shown;
    return mDisplayName;
}

int32_t PublishedAlbum::maxPhotos() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    return plugin ? int32_t(std::min<uint32_t>(plugin->maxPhotos(), INT32_MAX)) : 0;
}

// A sheet on the library window; the texts name videos too when the service takes them.
void PublishedAlbum::alertMaxPhotos() {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    const bool videos = plugin && plugin->supportsVideoClips();
    const int32_t limit = maxPhotos();
    Ref<NSString> title = NSString::stringWithFormat(
        localized(videos ? "PublishMaxPhotosOrVideosTitle" : "PublishMaxPhotosTitle"), limit);
    Ref<NSString> message = NSString::stringWithFormat(
        localized(videos ? "PublishMaxPhotosOrVideosMessage" : "PublishMaxPhotosMessage"), limit);
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(title, localized("OK"), nullptr, nullptr, message);
    alert->beginSheetModalForWindow(AlbumApp().documentWindow(mDB ? mDB->document() : nullptr), [](NSInteger) {});
}

// The plug-in hears of the new publication, then the album's web album publishes it.
void PublishedAlbum::publish() {
    if (AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey())) plugin->publish(*this);
    {
        AlbumWriteTransaction write(mDB);
        mPublishRequested = true;
        SqPublishedAlbumSetPublishedName(mSqPublishedAlbum, name());
        createPublishedAlbumAtLocation(nullptr);
    }
    if (mPublishedAlbum) publishNow();
}

SubscribedAlbum *AlbumSubscribeToURL(AlbumMgr *manager, const Ref<NSString> &address) {
    ImageDB *db = manager ? manager->db() : nullptr;
    Ref<NSString> clean = SubscribedAlbum::cleanSubscriptionURL(address);
    if (!db || !clean || clean->length() == 0) return nullptr;
    db->beginWriteTransaction();
    SubscribedAlbum *result = nullptr;
    for (Album *album : manager->allAlbumsInGroup(kSubscriptionGroup))
        if (auto *subscribed = dynamic_cast<SubscribedAlbum *>(album); subscribed && subscribed->isVisible()) {
            Ref<NSString> url = subscribed->subscriptionURL();
            if (url && url->isEqualToString(clean)) {
                result = subscribed;
                break;
            }
        }
    if (!result) {
        auto subscription = makeRef<SubscribedAlbum>();
        subscription->setName(clean);
        subscription->setDB(db);
        subscription->setPublishServiceKey("KRHRSSServiceKey"_ns);
        if (Album *library = manager->archiveAlbum()) {
            if (Ref<NSString> song = library->slideshowSongPath(); song && song->length() > 1)
                subscription->setSlideShowSongPath(song);
            subscription->setEnableBackgroundMusic(library->backgroundMusicEnabled());
        }
        subscription->setSortOrder(0);
        subscription->setSortDirection(1);
        subscription->setVisible(true);
        manager->addAlbumWithName(subscription, subscription->name(), nullptr);
        subscription->setSubscriptionURL(clean);
        subscription->updateNow(nullptr);  // the first update starts without waiting
        result = subscription.get();       // the album manager keeps it
    }
    db->endTransaction();
    return result;
}
