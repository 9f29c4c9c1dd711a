// What a published album reads from its service's own settings through the
// service's plug-in (protection user, contributions, captions, the export
// file's service name), the service as the album's subgroup, and the album
// members that also speak for the web album: its script address, whether it
// may be changed, the count a sync expects and the slideshow settings.
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"

namespace {

constexpr NSStringConstant kServiceKeyKey{"KRHPublicationServiceKey"};
constexpr uint64_t kSlideshowSettingsChanged = 0x4000000;

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) { return a && b && a->isEqualToString(b); }

}  // namespace

// The service's own dictionary of the stored settings (nil without service key or one).
Ref<NSDictionary> PublishedAlbum::storedServiceSettings() const {
    Ref<NSString> key = publishServiceKey();
    Ref<NSDictionary> settings = publishedSettings();
    return key && settings ? kr_cast<NSDictionary>(settings->objectForKey(key)) : nullptr;
}

int32_t PublishedAlbum::showCaptionsSetting() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    const int32_t setting = plugin ? plugin->showCaptionsSetting(storedServiceSettings()) : 0;
    return setting >= 0 && setting <= 3 ? setting : 4;
}

Ref<NSString> PublishedAlbum::publishUsername() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    return plugin ? plugin->protectionUsername(storedServiceSettings()) : nullptr;
}

void PublishedAlbum::setPublishUsername(const Ref<NSString> &name) {
    if (!mSqPublishedAlbum) return;
    Ref<NSString> key = publishServiceKey();
    Ref<NSDictionary> now = publishedSettings();
    Ref<NSMutableDictionary> settings = now ? Ref<NSMutableDictionary>(now->mutableCopy()) : NSMutableDictionary::dictionary();
    if (!settings->objectForKey(kServiceKeyKey) && key) settings->setObject(key, kServiceKeyKey);
    Ref<NSMutableDictionary> service;
    if (key) {
        auto stored = kr_cast<NSDictionary>(settings->objectForKey(key));
        service = stored ? Ref<NSMutableDictionary>(stored->mutableCopy()) : NSMutableDictionary::dictionary();
        settings->setObject(service, key);
    }
    if (AlbumPublishPlugin *plugin = publishPluginForServiceKey(key); plugin && service)
        plugin->setProtectionUsername(name, service);
    storePublishSettings(settings);
}

bool PublishedAlbum::allowsContributions() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    return plugin && plugin->allowsContributions(storedServiceSettings());
}

Ref<NSString> PublishedAlbum::contributionEmailAddress() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    return plugin ? plugin->contributionEmailAddress(storedServiceSettings()) : nullptr;
}

Ref<NSString> PublishedAlbum::publishServiceXMLName() const {
    AlbumPublishPlugin *plugin = publishPluginForServiceKey(publishServiceKey());
    Ref<NSString> name = plugin ? plugin->tbMBServiceName() : nullptr;
    return name ? name : "Other"_ns;
}

void PublishedAlbum::setSubgroup(const id &subgroup) {
    AlbumWriteTransaction write(mDB);
    setPublishServiceKey(kr_cast<NSString>(subgroup));
}

bool PublishedAlbum::isInGroup(uint64_t group, const Ref<NSString> &subgroup) const {
    return isInGroup(group) && (!subgroup || sameText(publishServiceKey(), subgroup));
}

Ref<NSString> PublishedAlbum::aeAlbumURL() const {
    return mPublishedAlbumType == 0 ? publishedURL() : Album::aeAlbumURL();
}

bool PublishedAlbum::allowsModification() const {
    DBDocument *document = mDB ? mDB->document() : nullptr;
    if (document && document->isMounted()) return false;  // mounted libraries are read-only
    return allowsModificationFlag();
}

int32_t PublishedAlbum::previousVisibleCount() {
    const int32_t expected = expectedSyncCount();
    return expected != -1 ? expected : Album::previousVisibleCount();
}

// ---- Slideshow settings: the base setter, then the change is announced

void PublishedAlbum::announceSlideshowChange() { notifyChangedFields(kSlideshowSettingsChanged); }

void PublishedAlbum::setEnableBackgroundMusic(bool enable) {
    Album::setEnableBackgroundMusic(enable);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowPlaylistName(const Ref<NSString> &name) {
    Album::setSlideShowPlaylistName(name);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowSongPath(const Ref<NSString> &path) {
    Album::setSlideShowSongPath(path);
    announceSlideshowChange();
}
void PublishedAlbum::setSecondsPerSlide(int32_t seconds) {
    Album::setSecondsPerSlide(seconds);
    announceSlideshowChange();
}
void PublishedAlbum::setRepeatSlideShow(bool on) {
    Album::setRepeatSlideShow(on);
    announceSlideshowChange();
}
void PublishedAlbum::setRandomSlideShow(bool on) {
    Album::setRandomSlideShow(on);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowUseTitles(bool on) {
    Album::setSlideShowUseTitles(on);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowUseRankings(bool on) {
    Album::setSlideShowUseRankings(on);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowShowControls(bool on) {
    Album::setSlideShowShowControls(on);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowFillScreen(bool on) {
    Album::setSlideShowFillScreen(on);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowTransitionName(const Ref<NSString> &name) {
    Album::setSlideShowTransitionName(name);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideshowTransitionIdentifier(const Ref<NSString> &identifier) {
    Album::setSlideshowTransitionIdentifier(identifier);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowTransitionDirection(int32_t direction) {
    Album::setSlideShowTransitionDirection(direction);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowTransitionSpeed(float speed) {
    Album::setSlideShowTransitionSpeed(speed);
    announceSlideshowChange();
}
void PublishedAlbum::setSlideShowAutoPanAndZoom(bool on) {
    Album::setSlideShowAutoPanAndZoom(on);
    announceSlideshowChange();
}
