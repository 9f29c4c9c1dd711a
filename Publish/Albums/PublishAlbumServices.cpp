// Web publishing as the albums get it: plug-ins by service key, the network
// state of the machine's interfaces, network error texts, and new published
// albums made from a service's settings and placed.
#include "Publish/Albums/PublishAlbumServices.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "Album/PublishServiceCollection.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/window/ArchiveController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Publish/Albums/KRHAnnounceEmail.h"
#include "Publish/Albums/PublishAlbumSettings.h"
#include "Publish/Albums/PublishHost.h"
#include "Publish/Albums/PublishRegistryPlugin.h"
#include "Publish/Albums/PublishWebAlbum.h"
#include "Publish/KRHKeychain.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishServiceProtocol.h"
#include "Publish/TBUpdateServices.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSAlert.h"
#include "ui/controls/Alerts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// A text of the program's string table.
Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The keys of the settings a service's sheet ends with.
constexpr NSStringConstant kCumulo{"KRHPublishServiceCumulo"};
constexpr NSStringConstant kServiceKey{"KRHPublicationServiceKey"};
constexpr NSStringConstant kNameKey{"KRHPublishSetNameKey"};
constexpr NSStringConstant kCommentsKey{"KRHPublishSetCommentsKey"};
constexpr NSStringConstant kSlideshowKey{"KRHPublishSetSlideshowSettingsKey"};
constexpr NSStringConstant kUserOrderKey{"KRHPublishSetUserOrderKey"};
constexpr NSStringConstant kUsernameKey{"KRHPublishServerUsernameKey"};
constexpr NSStringConstant kDisplayNameKey{"KRHPublishServerDisplayNameKey"};

Ref<NSString> textOf(const Ref<NSDictionary> &settings, const NSStringConstant &key)
{
    return kr_cast<NSString>(settings->objectForKey(key));
}

// The photos named by their UIDs, in that order; a UID that names no photo adds nothing.
std::vector<Key> photosOfUserOrder(ImageDB *db, const Ref<NSString> &order)
{
    std::vector<Key> keys;
    if (!order || order->length() == 0)
        return keys;
    Ref<NSArray> uids = order->componentsSeparatedByString(","_ns);
    for (const id &uid : *uids)
        if (KRPhotoInfo *photo = db->photoForUID(kr_cast<NSString>(uid)))
            keys.push_back(photo->key());
    return keys;
}

// The photos a new published album takes: those the settings order, else
// the source's visible ones; beyond the service's limit the rest are left
// out and the album tells the user.
std::vector<Key> photosToPublish(Album &source, PublishedAlbum &published, const Ref<NSDictionary> &settings)
{
    std::vector<Key> photos = photosOfUserOrder(source.imageDB(), textOf(settings, kUserOrderKey));
    if (photos.empty())
        photos = source.unsortedVisiblePhotoKeys();
    if (const int32_t limit = published.maxPhotos(); limit > 0) {
        const size_t room = size_t(std::max(0, limit - published.visibleCount()));
        if (photos.size() > room) {
            photos.resize(room);
            published.alertMaxPhotos();
        }
    }
    return photos;
}

// The event's current photo of the first visible photo when it is visible
// here, else the most representative visible photo, else the first photo.
KRPhotoInfo *keyPhotoOf(PublishedAlbum &album, ImageDB *db)
{
    std::vector<Key> visible = album.visiblePhotoKeys();
    if (visible.empty())
        return nullptr;
    KRPhotoInfo *first = db->photoForKey(visible.front());
    KRRoll *event = first ? first->roll() : nullptr;
    KRPhotoInfo *current = event ? event->currentPhoto() : nullptr;
    if (current && std::find(visible.begin(), visible.end(), current->key()) != visible.end())
        return current;
    KRPhotoList *photos = album.visiblePhotos();
    KRPhotoInfo *picked = photos ? photos->pickKeyPhoto(0) : nullptr;
    KRPhotoListDelete(photos);
    return picked ? picked : first;
}

// A new persistent published album with its service, account and texts
// from the settings; no service named: the online service's.
Ref<PublishedAlbum> newPublishedAlbum(Album &source, const Ref<NSDictionary> &settings)
{
    ImageDB *db = source.imageDB();
    Ref<PublishedAlbum> published = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
    published->setUID(FilePath::generateUUID());
    published->setGroup(kPublishedGroup);
    published->resetLastSyncDate();
    Ref<NSString> service = textOf(settings, kServiceKey);
    if (!service)
        if (AlbumPublishPlugin *cumulo = source.publishPluginForServiceKey(kCumulo))
            service = cumulo->serviceKey();
    published->setPublishServiceKey(service);
    if (auto user = textOf(settings, kUsernameKey))
        published->setServiceUsername(user);
    if (auto name = textOf(settings, kNameKey))
        published->setName(name);
    if (auto comments = textOf(settings, kCommentsKey))
        published->setComments(comments);
    return published;
}

// The first word of a small system file ("up", "down", ...), or empty.
std::string firstWordOf(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string word;
    char c;
    while (word.size() < 32 && in.get(c) && c != '\n' && c != ' ')
        word.push_back(c);
    return word;
}

// The option alert's delegate: hands the button and the check box on once,
// and stands until then.
class OptionAlertEnding : public NSObject, public KRModalDelegate {
public:
    explicit OptionAlertEnding(std::function<void(NSInteger, bool)> didEnd) : mDidEnd(std::move(didEnd)) {}
    void holdUntilEnded() { mSelf = Ref<NSObject>(this); }
    void modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) override
    {
        Ref<NSObject> keep = std::move(mSelf);
        auto *alert = static_cast<OptionAlert *>(contextInfo);
        const bool option = alert && alert->option();
        if (alert)
            alert->close();
        if (auto didEnd = std::move(mDidEnd))
            didEnd(returnCode, option);
    }

private:
    std::function<void(NSInteger, bool)> mDidEnd;
    Ref<NSObject> mSelf;
};

NewFaceDetector *faceStoreOf(ImageDB *db)
{
    auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
    return faces ? faces->detector() : nullptr;
}

DBDocument *libraryDocumentOf(const Album &album)
{
    ImageDB *db = album.imageDB();
    return db ? db->document() : nullptr;
}

}  // namespace

void PublishAlbumServices::registerPlugin(AlbumPublishPlugin *plugin)
{
    if (plugin)
        mPlugins.push_back(plugin);
}

void PublishAlbumServices::unregisterPlugin(AlbumPublishPlugin *plugin) { std::erase(mPlugins, plugin); }

AlbumPublishPlugin *PublishAlbumServices::pluginForServiceKey(const Ref<NSString> &key)
{
    for (auto at = mPlugins.rbegin(); key && at != mPlugins.rend(); ++at)
        if (Ref<NSString> own = (*at)->serviceKey(); own && own->isEqualToString(key))
            return *at;
    return PublishRegistryPlugin::pluginForServiceKey(key);
}

void PublishAlbumServices::openNimboPrefPane() { PublishApp().showPreferencePanel(); }

bool PublishAlbumServices::canTalkToNimbo(Ref<NSError> *error)
{
    KRHNimboUtilsProtocol *utilities = KRHNimboUtils(KRHPluginManager::classNimboUtils());
    return utilities ? utilities->canTalkToNimbo(error) : true;
}

void PublishAlbumServices::announceEmailForAlbum(Album &album)
{
    if (auto *published = dynamic_cast<PublishedAlbum *>(&album))
        KRHAnnounceEmail::announceEmailForAlbum(*published);
}

std::vector<PublishAlbumServices::Interface> PublishAlbumServices::interfaces() const
{
    std::vector<Interface> found;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(mNetworkFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "lo")
            found.push_back({name, firstWordOf(entry.path() / "operstate")});
    }
    std::sort(found.begin(), found.end(), [](const Interface &a, const Interface &b) { return a.name < b.name; });
    return found;
}

bool PublishAlbumServices::isNetworkDisconnected()
{
    const std::vector<Interface> all = interfaces();
    return std::none_of(all.begin(), all.end(), [](const Interface &i) { return i.state == "up"; });
}

void PublishAlbumServices::showNetDiagnostics()
{
    std::string lines;
    for (const Interface &i : interfaces())
        lines += (lines.empty() ? "" : "\n") + i.name + ": " + (i.state.empty() ? "unknown" : i.state);
    Ref<NSString> message = lines.empty() ? localized("NetDiagnosticsNoInterface") : NSString::stringWithUTF8String(lines);
    NSRunInformationalAlertPanel(localized("NetDiagnosticsTitle"), message, localized("OK"), nullptr, nullptr);
}

Ref<NSString> PublishAlbumServices::errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSString> &url)
{
    return KRHNetworkErrorFormater::errorDisplayStringForError(error, url ? NSURL::URLWithString(url) : nullptr);
}

std::shared_ptr<AlbumWebAlbum> PublishAlbumServices::makeWebAlbum(const Ref<NSString> &serviceKey, Album &album)
{
    // Without the update services no web album is made: the album keeps
    // what its row knows.
    auto *published = dynamic_cast<PublishedAlbum *>(&album);
    if (!published || !TBUpdateServicesInstalled())
        return nullptr;
    return std::make_shared<PublishWebAlbum>(serviceKey, *published);
}

void PublishAlbumServices::publishNewAlbum(Album &source, const Ref<NSDictionary> &settings)
{
    ImageDB *db = source.imageDB();
    if (!db || !settings)
        return;
    db->beginWriteTransaction();
    AlbumApp().selectPhotos({});
    Ref<PublishedAlbum> published = newPublishedAlbum(source, settings);
    published->addWithArray(photosToPublish(source, *published, settings));
    if (KRPhotoInfo *key = keyPhotoOf(*published, db))
        published->setKeyPhotoUID(key->uid());
    published->setPublishSettings(settings);
    if (auto slideshow = textOf(settings, kSlideshowKey); slideshow && slideshow->length() > 0)
        published->setSlideshowSettings(slideshow);
    Ref<NSString> displayName = textOf(settings, kDisplayNameKey);
    published->setDisplayName(displayName);
    const bool placed = addPublishedAlbum(*published, db, true);
    if (auto *collection = kr_cast<PublishServiceCollection>(published->parent()); placed && displayName && collection)
        collection->setDisplayName(displayName);
    db->endTransaction();
    if (placed)
        published->publish();
}

bool PublishAlbumServices::addPublishedAlbum(Album &album, ImageDB *db, bool select)
{
    return PublishServiceCollection::addPublishedAlbum(album, db, select);
}

Album *PublishAlbumServices::subscribeToURL(AlbumMgr *manager, const Ref<NSString> &address)
{
    return AlbumSubscribeToURL(manager, address);
}

bool PublishAlbumServices::isCurrentAlbum(const Album &album)
{
    DBDocument *document = PublishApp().currentDocument();
    return document && document->currentAlbum() == static_cast<const DBAlbum *>(&album);
}

void PublishAlbumServices::guessLoginPasswordForURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password)
{
    KRHKeychain::sharedKeychain()->guessLoginPasswordForURL(url, login, password);
}

std::shared_ptr<AlbumSubscriptionPrompt> PublishAlbumServices::makeSubscriptionPrompt() { return PublishAlbumSettingsPrompt(); }

bool PublishAlbumServices::isOnlineServiceURL(const Ref<NSURL> &url) { return KRHNetworkErrorFormater::isOnlineServiceURL(url); }

void PublishAlbumServices::beginOptionAlert(Album &album, const Ref<NSString> &title, const Ref<NSString> &message,
                                         const Ref<NSString> &option, bool optionState, const Ref<NSString> &ok,
                                         const Ref<NSString> &cancel, std::function<void(NSInteger, bool)> didEnd)
{
    DBDocument *document = libraryDocumentOf(album);
    NSWindow *window = document ? AlbumApp().documentWindow(document) : nullptr;
    if (!window)
        return;
    auto ending = makeRef<OptionAlertEnding>(std::move(didEnd));
    ending->holdUntilEnded();
    OptionAlert::beginOptionAlertInWindow(window, title, message, option, optionState, ok, cancel, ending.get(),
                                          SEL("_optionAlertEnded:returnCode:contextInfo:"), nullptr, nullptr);
}

void PublishAlbumServices::deleteAlbumWithoutUnpublishing(Album &album)
{
    DBDocument *document = libraryDocumentOf(album);
    ArchiveController *controller = document ? PublishApp().libraryWindowController(document) : nullptr;
    if (AlbumView *list = controller ? controller->sourceList() : nullptr)
        list->deleteAlbums({Ref<Album>(&album)}, false);
}

void PublishAlbumServices::suspendFaceDetection(ImageDB *db)
{
    if (NewFaceDetector *faces = faceStoreOf(db))
        faces->suspendFaceDetection();
}

void PublishAlbumServices::resumeFaceDetection(ImageDB *db)
{
    if (NewFaceDetector *faces = faceStoreOf(db))
        faces->resumeFaceDetection();
}

void PublishAlbumServices::detectFacesInPhotos(ImageDB *db, const std::vector<uint32_t> &photoKeys,
                                            const Ref<NSString> &context)
{
    NewFaceDetector *faces = faceStoreOf(db);
    if (!faces || photoKeys.empty())
        return;
    auto keys = NSMutableArray::array();
    for (uint32_t key : photoKeys)
        keys->addObject(NSNumber::numberWithUnsignedInt(key));
    faces->queueDetectFacesInPhotosWithKeys(keys, keys, false, context);
}

void PublishAlbumServices::removeExternalFacesForPhotoKey(ImageDB *db, uint32_t photoKey, uint32_t albumKey)
{
    if (NewFaceDetector *faces = faceStoreOf(db))
        faces->removeExternalFacesForPhotoKey(photoKey, albumKey);
}

void PublishAlbumServices::removeExternalFacesForAlbum(ImageDB *db, uint32_t albumKey)
{
    if (NewFaceDetector *faces = faceStoreOf(db))
        faces->removeExternalFacesForAlbum(albumKey);
}

PublishAlbumServices &PublishAlbumServices::shared()
{
    static PublishAlbumServices publishing;
    return publishing;
}
