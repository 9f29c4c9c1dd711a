#include "Publish/Albums/KRPublishPluginManager.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumWriteTransaction.h"
#include "Album/PublishServiceCollection.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/window/ArchiveController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Publish/Albums/PublishHost.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Utils/KRInvoker.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "ui/controls/Alerts.h"
#include "ui/controls/FirstMouseButton.h"

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

KR_DEFINE_CLASS(KRPublishPluginManager, KRHPluginManager)

namespace {

constexpr NSStringConstant kLocationKey{"KRHPublishSetLocationKey"};
constexpr NSStringConstant kUIDKey{"KRHPublishSetUIDKey"};
constexpr NSStringConstant kNameKey{"KRHPublishSetNameKey"};
constexpr NSStringConstant kOwnerKey{"KRHPublishSetOwnerKey"};
constexpr NSStringConstant kPublicationUIDKey{"KRHPublicationUIDKey"};
constexpr NSStringConstant kShowErrorsKey{"showErrors"};
constexpr NSStringConstant kDocumentKey{"archiveDocument"};
constexpr NSStringConstant kPollingIntervalKey{"PublishPollingInterval2"};
constexpr NSInteger kWrongPasswordCode = -1013, kAuthenticationCode = 110;

struct PhotoSize {
    unsigned size;
    const char *title, *shortTitle;
};
constexpr PhotoSize kPhotoSizes[] = {
    {4, "PublishPhotoSizeWeb", "PublishPhotoSizeWebShort"},
    {16, "PublishPhotoSizeOptimized", "PublishPhotoSizeOptimizedShort"},
    {32, "PublishPhotoSizeActual", "PublishPhotoSizeActualShort"},
};

struct RecordedAction {
    const char *serviceKey;
    NSInteger action;
};
constexpr RecordedAction kRecordedActions[] = {
    {"KRHPublishServiceCumulo", 18},
    {"KRHPublishServiceFacebook", 16},
    {"KRHPublishServiceFlickr", 17},
    {"KRHPublishServiceSmugMug", 26},
};

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

Ref<NSString> textFor(const Ref<NSDictionary> &d, NSStringConstant key) {
    return d ? kr_cast<NSString>(d->objectForKey(key.str())) : nullptr;
}

bool sameIgnoringCase(const Ref<NSString> &a, const Ref<NSString> &b) {
    return a && b && a->caseInsensitiveCompare(b) == NSOrderedSame;
}

// The data folders of the desktop: the user's, then the system's in order.
std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    const char *home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/') folders.push_back(home);
    else folders.push_back("~/.local/share");
    const char *dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(list, folder, ':');)
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
    return folders;
}

// The published albums of a list of albums.
std::vector<PublishedAlbum *> publishedOf(const std::vector<Album *> &albums) {
    std::vector<PublishedAlbum *> out;
    for (Album *album : albums)
        if (auto *published = dynamic_cast<PublishedAlbum *>(album)) out.push_back(published);
    return out;
}

PublishedAlbum *albumWithUID(const std::vector<PublishedAlbum *> &albums, const Ref<NSString> &uid) {
    for (PublishedAlbum *album : albums)
        if (sameIgnoringCase(album->uid(), uid)) return album;
    return nullptr;
}

// An entry of the gallery's list that names a location, a UID and a name.
Ref<NSDictionary> usableEntry(const id &object) {
    auto entry = kr_cast<NSDictionary>(object);
    if (!entry || !textFor(entry, kLocationKey) || !textFor(entry, kUIDKey) || !textFor(entry, kNameKey)) return nullptr;
    return entry;
}

bool listHasUID(const Ref<NSArray> &list, const Ref<NSString> &uid) {
    for (const id &object : *list)
        if (sameIgnoringCase(textFor(kr_cast<NSDictionary>(object), kUIDKey), uid)) return true;
    return false;
}

bool pollingUpdatesAlbums() {
    id value = NSUserDefaults::standardUserDefaults()->objectForKey(kPollingIntervalKey.str());
    auto number = kr_cast<NSNumber>(value);
    if (!number) return false;
    const NSInteger interval = number->integerValue();
    return interval != 0 && interval != -1;
}

// The controller of the document's library window, as the publishing host knows it.
ArchiveController *controllerOf(DBDocument *document) {
    return document ? PublishApp().libraryWindowController(document) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class set-up

void KRPublishPluginManager::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        setPluginManagerClass(classObject());
        Ref<DVThread> main = DVThread::mainThread();
        for (const KRRunLoopMode &mode : {KRRunLoopMode(NSEventTrackingRunLoopMode),
                                          KRRunLoopMode(NSModalPanelRunLoopMode), KRRunLoopMode(NSConnectionReplyMode),
                                          KRRunLoopMode("NSGraphicsRunLoopMode")})
            main->enableRunLoopMode(mode);
        main->setPriority(5);
    });
}

void KRPublishPluginManager::touch() { initialize(); }

NSInteger KRPublishPluginManager::recordedActionForServiceKey(const Ref<NSString> &key) {
    if (!key) return 0;
    for (const RecordedAction &entry : kRecordedActions)
        if (key->isEqualToString(NSString::stringWithUTF8String(entry.serviceKey))) return entry.action;
    return 0;
}

// ---------------------------------------------------------------------------
// Life

void KRPublishPluginManager::init() {
    KRHPluginManager::init();
    KRPublishPluginManager *self = this;
    mTimerObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        "SubscriptionTimerFired"_ns, nullptr, [self](NSNotification *n) { self->checkNetAlbums(n); });
    Ref<DVThread> main = DVThread::mainThread();
    main->addSubscriber(
        this, [self](const Ref<DVMessage> &m) { self->listAlbumsMessageHandler(m); }, messageCategory(),
        KRHPluginTaskAlbumListReady);
    main->addSubscriber(
        this, [self](const Ref<DVMessage> &m) { self->listAlbumContentsMessageHandler(m); }, messageCategory(),
        KRHPluginTaskAlbumContentsReady);
    mSubscribed = true;
}

KRPublishPluginManager::~KRPublishPluginManager() {
    if (mSubscribed) DVThread::mainThread()->removeSubscriber(this);
    if (mTimerObserver) NSNotificationCenter::defaultCenter()->removeObserver(mTimerObserver.get());
}

void KRPublishPluginManager::initUserAgents() {
    KRHPluginManager::initUserAgents();
    Ref<NSString> client = defaultAuthoringClient();
    Ref<NSString> build = NSString::stringWithFormat("Build %@"_ns, "1"_ns);
    setDefaultAuthoringClient(client ? client->stringByAppendingString(build) : build);
}

Ref<NSArray> KRPublishPluginManager::directoriesToScan() {
    auto folders = NSMutableArray::array();
    for (const std::string &data : dataFolders()) {
        Ref<NSString> folder = NSString::stringWithUTF8String(data + "/Kestro/Plugins/");
        folders->addObject(folder->stringByStandardizingPath());
    }
    if (Ref<NSString> builtIn = NSBundle::mainBundle()->builtInPlugInsPath()) folders->addObject(builtIn);
    return folders;
}

Ref<NSArray> KRPublishPluginManager::supportedPhotoSizes() {
    auto sizes = NSMutableArray::array();
    for (const PhotoSize &entry : kPhotoSizes) {
        auto size = NSMutableDictionary::dictionary();
        size->setObject(NSNumber::numberWithUnsignedInt(entry.size), KRHPublishPhotoSizeKey.str());
        size->setObject(localized(entry.title), KRHPublishPhotoSizeTitleKey.str());
        size->setObject(localized(entry.shortTitle), KRHPublishPhotoSizeShortTitleKey.str());
        sizes->addObject(size);
    }
    return sizes;
}

// ---------------------------------------------------------------------------
// Protection user names

Ref<NSArray> KRPublishPluginManager::albumsForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username) {
    auto albums = NSMutableArray::array();
    DBDocument *document = archiveDocument();
    ImageDB *db = document ? document->db() : nullptr;
    if (!db) return albums;
    for (Album *album : PublishServiceCollection::albumsForService(key, username, db)) albums->addObject(id(album));
    return albums;
}

void KRPublishPluginManager::updateProtectionUsername(const Ref<NSString> &newName, const Ref<NSString> &oldName,
                                                      const Ref<NSString> &serviceKey,
                                                      const Ref<NSString> &serviceUsername) {
    std::vector<Ref<PublishedAlbum>> matching;
    for (const id &object : *albumsForServiceKey(serviceKey, serviceUsername))
        if (auto album = kr_cast<PublishedAlbum>(object); album && album->publishUsername() &&
                                                           oldName && album->publishUsername()->isEqualToString(oldName))
            matching.push_back(album);
    for (const Ref<PublishedAlbum> &album : matching) album->imageDB()->beginWriteTransaction();
    for (const Ref<PublishedAlbum> &album : matching) album->setPublishUsername(newName);
    for (const Ref<PublishedAlbum> &album : matching) album->imageDB()->endTransaction();
}

Ref<NSArray> KRPublishPluginManager::albumNamesForProtectionUsername(const Ref<NSString> &name,
                                                                     const Ref<NSString> &serviceKey,
                                                                     const Ref<NSString> &serviceUsername) {
    auto names = NSMutableArray::array();
    for (const id &object : *albumsForServiceKey(serviceKey, serviceUsername)) {
        auto album = kr_cast<PublishedAlbum>(object);
        Ref<NSString> user = album ? album->publishUsername() : nullptr;
        if (user && name && user->isEqualToString(name) && album->name()) names->addObject(album->name());
    }
    return names;
}

void KRPublishPluginManager::tickleInsertionPoint(const id &window) {
    if (auto w = kr_cast<NSWindow>(window)) KRPrimeWindowFieldEditor(w.get());
}

bool KRPublishPluginManager::canDoNetDiagnostics() { return KRCanDoNetDiagnostics(); }
bool KRPublishPluginManager::isNetworkDisconnected() { return KRIsNetworkDisconnected(); }
void KRPublishPluginManager::showNetDiagnostics() { KRShowNetDiagnostics(); }

// ---------------------------------------------------------------------------
// The poll of the gallery

void KRPublishPluginManager::checkNetAlbums(NSNotification *notification) {
    Ref<NSDictionary> info = notification ? notification->userInfo() : nullptr;
    auto flag = info ? kr_cast<NSNumber>(info->objectForKey(kShowErrorsKey.str())) : nullptr;
    const bool showErrors = flag ? flag->boolValue() : true;
    auto context = NSMutableDictionary::dictionary();
    context->setObject(NSNumber::numberWithBool(showErrors), kShowErrorsKey.str());
    if (DBDocument *document = archiveDocument()) context->setObject(id(document), kDocumentKey.str());
    listAlbumsForServiceKey(KRHPublishServiceCumulo.str(), id(context));
}

Ref<NSError> KRPublishPluginManager::listingError(const Ref<NSError> &error) {
    auto info = NSMutableDictionary::dictionary();
    info->setObject(localized("There was a problem connecting to .Nimbo"), NSLocalizedDescriptionKey.str());
    if (Ref<NSString> reason = error->localizedDescription())
        info->setObject(reason, NSLocalizedFailureReasonErrorKey.str());
    return NSError::errorWithDomain(error->domain(), error->code(), info);
}

void KRPublishPluginManager::listAlbumsMessageHandler(const Ref<DVMessage> &message) {
    auto error = kr_cast<NSError>(message->valueForKey(KRHPayloadError.str()));
    auto results = kr_cast<NSArray>(message->valueForKey(KRHPayloadResults.str()));
    auto context = kr_cast<NSDictionary>(message->valueForKey(KRHPayloadContextInfo.str()));
    id plugin = message->valueForKey(KRHPayloadPlugin.str());
    auto document = context ? kr_cast<DBDocument>(context->objectForKey(kDocumentKey.str())) : nullptr;
    _setNetAlbumList(error ? nullptr : results, document.get(), plugin, message);
    auto flag = context ? kr_cast<NSNumber>(context->objectForKey(kShowErrorsKey.str())) : nullptr;
    if (error && (!flag || flag->boolValue())) _showNetAlbumError(listingError(error));
}

Ref<NSString> KRPublishPluginManager::pluginServiceKey(const id &plugin) {
    KRHPublishServiceProtocol *service = KRHPublishService(plugin);
    return service ? service->serviceKey() : nullptr;
}

PublishedAlbum *KRPublishPluginManager::addGalleryAlbum(const Ref<NSDictionary> &entry, ImageDB *db) {
    Ref<PublishedAlbum> album;
    {
        AlbumWriteTransaction write(db);
        album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setPublishServiceKey(KRHPublishServiceCumulo.str());
        album->setServiceUsername(textFor(entry, kOwnerKey));
        album->setName(textFor(entry, kNameKey));
        album->setGroup(kPublishedGroup);
        album->setUID(textFor(entry, kUIDKey)->uppercaseString());
        album->setSortOrder(1);
        album->setSortDirection(0);
        PublishServiceCollection::addPublishedAlbum(*album, db, false);
    }
    AlbumWriteTransaction write(db);
    album->republishAtLocation(textFor(entry, kLocationKey), textFor(entry, kNameKey));
    return album.get();  // the library's album manager holds it
}

void KRPublishPluginManager::startContentsListing(PublishedAlbum *album, const Ref<NSString> &location,
                                                  const id &plugin, const Ref<DVMessage> &replyToMessage) {
    if (!_inProgressContentListings) _inProgressContentListings = NSMutableArray::array();
    _inProgressContentListings->addObject(id(album));
    listContentsOfAlbum(location, pluginServiceKey(plugin), replyToMessage, id(album));
}

void KRPublishPluginManager::_setNetAlbumList(const Ref<NSArray> &list, DBDocument *document, const id &plugin,
                                              const Ref<DVMessage> &replyToMessage) {
    ImageDB *db = document ? document->db() : nullptr;
    if (!list || !db) {
        if (replyToMessage) replyToMessage->reply();
        return;
    }
    auto first = list->count() ? kr_cast<NSDictionary>(list->objectAtIndex(0)) : nullptr;
    Ref<NSString> owner = textFor(first, kOwnerKey);
    if (!owner) owner = ""_ns;
    std::vector<PublishedAlbum *> local =
        publishedOf(PublishServiceCollection::albumsForService(pluginServiceKey(plugin), owner, db));
    bool started = false;
    for (const id &object : *list) {
        Ref<NSDictionary> entry = usableEntry(object);
        if (!entry) continue;
        PublishedAlbum *album = albumWithUID(local, textFor(entry, kUIDKey));
        if (!album) {
            album = addGalleryAlbum(entry, db);
        } else if (!album->serviceUsername()) {
            AlbumWriteTransaction write(db);
            album->setServiceUsername(textFor(entry, kOwnerKey));
        }
        startContentsListing(album, textFor(entry, kLocationKey), plugin, replyToMessage);
        started = true;
    }
    auto removed = NSMutableArray::array();
    for (PublishedAlbum *album : local)
        if (album->uid() && !listHasUID(list, album->uid())) removed->addObject(id(album));
    if (removed->count()) _notifyRemovedAlbums(removed);
    if (!started && replyToMessage) replyToMessage->reply();
}

void KRPublishPluginManager::listAlbumContentsMessageHandler(const Ref<DVMessage> &message) {
    auto album = kr_cast<PublishedAlbum>(message->valueForKey(KRHPayloadContextInfo.str()));
    if (_inProgressContentListings && album) {
        _inProgressContentListings->removeObject(id(album));
        if (_inProgressContentListings->count() == 0) {
            _inProgressContentListings = nullptr;
            if (auto list = kr_cast<DVMessage>(message->valueForKey(KRHListPayloadMessage.str()))) list->reply();
        }
    }
    auto results = kr_cast<NSArray>(message->valueForKey(KRHPayloadResults.str()));
    if (auto error = kr_cast<NSError>(message->valueForKey(KRHPayloadError.str()))) {
        _showNetAlbumError(listingError(error));
        results = nullptr;
    }
    _setNetAlbumContents(results, album.get(), message->valueForKey(KRHPayloadPlugin.str()));
}

void KRPublishPluginManager::_setNetAlbumContents(const Ref<NSArray> &contents, PublishedAlbum *album, const id &) {
    if (!contents || !album || !album->imageDB()) return;
    int32_t count = 0;
    for (const id &object : *contents) {
        auto item = kr_cast<NSDictionary>(object);
        if (item && item->objectForKey(kLocationKey.str()) && item->objectForKey(kPublicationUIDKey.str())) ++count;
    }
    bool needed = false;
    {
        AlbumWriteTransaction write(album->imageDB());
        album->setExpectedSyncCount(count);
        needed = album->syncNeeded();
    }
    rebuildSourceList(album->imageDB()->document());
    if (needed || pollingUpdatesAlbums()) album->updateNow();
}

// ---------------------------------------------------------------------------
// Albums gone from the gallery

KRPublishPluginManager::RemovedAlbumTexts KRPublishPluginManager::removedAlbumTexts(const Ref<NSString> &albumName,
                                                                                    bool unsaved,
                                                                                    const ServiceLabels &labels) {
    Ref<NSString> name = albumName ? albumName : ""_ns;
    RemovedAlbumTexts texts;
    const char *prefix = unsaved ? "AlbumWithUnsavedPhotosRemovedFrom" : "AlbumRemovedFrom";
    auto key = [prefix](const char *rest) { return localized((std::string(prefix) + rest).c_str()); };
    if (labels.complete()) {
        texts.title = NSString::stringWithFormat(key("ServiceTitle"), labels.albumLabel, name, labels.serviceName);
        texts.message = NSString::stringWithFormat(key("ServiceMessage"), labels.shortServiceName);
    } else {
        texts.title = NSString::stringWithFormat(key("ServerTitle"), name);
        texts.message = key("ServerMessage");
    }
    texts.ok = localized(unsaved ? "AlbumWithUnsavedPhotosRemovedSaveButton" : "OK");
    if (unsaved) texts.cancel = localized("AlbumWithUnsavedPhotosRemovedDontSaveButton");
    return texts;
}

KRPublishPluginManager::ServiceLabels KRPublishPluginManager::labelsForServiceKey(const Ref<NSString> &key) const {
    NSClass *cls = key ? pluginClassForServiceKey(key) : nullptr;
    KRHPublishServiceClass *side = cls ? KRHPublishServiceClassOf(cls) : nullptr;
    if (!side) return {};
    return {side->albumLabel(), side->serviceName(), side->shortServiceName()};
}

void KRPublishPluginManager::_notifyRemovedAlbums(const Ref<NSArray> &albums) {
    auto album = albums && albums->count() ? kr_cast<PublishedAlbum>(albums->objectAtIndex(0)) : nullptr;
    if (!album) return;
    RemovedAlbumTexts texts =
        removedAlbumTexts(album->name(), album->hasNonLibraryPhotos(), labelsForServiceKey(album->publishServiceKey()));
    DBDocument *document = album->imageDB() ? album->imageDB()->document() : nullptr;
    OptionAlert::beginOptionAlertInWindow(documentWindow(document), texts.title, texts.message, nullptr, texts.ok,
                                          texts.cancel, this, SEL("_albumRemovedSheetEnded:returnCode:contextInfo:"),
                                          id(albums), nullptr);
}

void KRPublishPluginManager::modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) {
    _albumRemovedSheetEnded(static_cast<OptionAlert *>(contextInfo), returnCode);
}

void KRPublishPluginManager::_albumRemovedSheetEnded(OptionAlert *alert, NSInteger returnCode) {
    if (!alert) return;
    Ref<OptionAlert> keep(alert);
    auto albums = kr_cast<NSArray>(alert->contextInfo());
    alert->close();
    if (!albums || albums->count() == 0) return;
    auto rest = NSMutableArray::arrayWithArray(albums);
    auto album = kr_cast<PublishedAlbum>(rest->objectAtIndex(0));
    rest->removeObjectAtIndex(0);
    if (album) {
        album->setTrashPhotosOnRemove(returnCode != 1);
        album->_markAsUnpublished();
        removeFromSourceList(album->imageDB() ? album->imageDB()->document() : nullptr, album.get());
    }
    if (rest->count())
        KRInvoker::performAfterDelay(0.25, id(this), false)
            ->call(&KRPublishPluginManager::_notifyRemovedAlbums, Ref<NSArray>(rest));
}

// ---------------------------------------------------------------------------
// Gallery errors

Ref<NSString> KRPublishPluginManager::netAlbumErrorButton(NSInteger code, bool offline) {
    if (code == kWrongPasswordCode || code == kAuthenticationCode) return localized("AlbumPublishWrongPasswordButton");
    if (offline) return localized("AlbumPublishNoInternetErrorButton");
    return nullptr;
}

void KRPublishPluginManager::_showNetAlbumError(const Ref<NSError> &error) {
    if (!error) return;
    const bool offline = canDoNetDiagnostics() && isNetworkDisconnected();
    const NSInteger code = error->code();
    Ref<NSString> second = netAlbumErrorButton(code, offline);
    Ref<NSString> title = error->localizedDescription();
    Ref<NSString> reason = error->localizedFailureReason();
    const NSInteger chosen = runErrorAlert(title ? title : ""_ns, reason ? reason : ""_ns, second);
    if (!second || chosen != NSAlertAlternateReturn) return;
    if (code == kWrongPasswordCode || code == kAuthenticationCode) openNimboPrefPane();
    else if (offline) showNetDiagnostics();
}

// ---------------------------------------------------------------------------
// The program around the manager

DBDocument *KRPublishPluginManager::archiveDocument() {
    if (PublishHost *host = PublishInstalledHost()) return host->archiveDocument();
    return AlbumApp().archiveDocument();
}

NSWindow *KRPublishPluginManager::documentWindow(DBDocument *document) {
    return document ? AlbumApp().documentWindow(document) : nullptr;
}

void KRPublishPluginManager::rebuildSourceList(DBDocument *document) {
    ArchiveController *controller = controllerOf(document);
    if (AlbumView *list = controller ? controller->sourceList() : nullptr) list->rebuild();
}

void KRPublishPluginManager::removeFromSourceList(DBDocument *document, PublishedAlbum *album) {
    if (ArchiveController *controller = controllerOf(document)) controller->removeAlbum(album, false);
}

// The message is the error's failure reason as it is: never a format.
NSInteger KRPublishPluginManager::runErrorAlert(const Ref<NSString> &title, const Ref<NSString> &message,
                                                const Ref<NSString> &second) {
    return NSRunInformationalAlertPanel(title, message, nullptr, second, nullptr);
}

void KRPublishPluginManager::openNimboPrefPane() {
    if (KRHNimboUtilsProtocol *utilities = KRHNimboUtils(nimboUtils())) utilities->openNimboPrefPane();
}
