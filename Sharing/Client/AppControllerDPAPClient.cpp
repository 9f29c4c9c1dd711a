#include "Sharing/Client/AppControllerDPAPClient.h"

#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"
#include "Sharing/Client/DPAPSharingServices.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include "Album/AlbumMgr.h"
#include "DB/ImageDB.h"
#include "Sharing/Client/DMAPValues.h"
#include "Sharing/Client/HTTPMessage.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSOutlineView.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/MessageChannel.h"

#include <algorithm>
#include <strings.h>

namespace {

inline constexpr NSStringConstant kAutoExpandKey{"AlbumView.shouldAutoExpandDPAPBrowser"};

// The localized text, or nil when the tables do not have the key.
Ref<NSString> TextOrNil(const char* key) {
    return StringUtil::stringFromTable(nullptr, NSString::stringWithUTF8String(key), nullptr);
}

std::string Text(const Ref<NSString>& text) { return text ? text->UTF8String() : std::string(); }

}  // namespace

AppControllerDPAPClient::AppControllerDPAPClient(DPAPClientAppHost* host) : mHost(host) {
    DPAPAlbumHost::setShared(this);
}

AppControllerDPAPClient::~AppControllerDPAPClient() {
    disableDPAPClient();
    if (DPAPAlbumHost::shared() == this) DPAPAlbumHost::setShared(nullptr);
}

// ---------------------------------------------------------------- the browser

void AppControllerDPAPClient::enableDPAPClient() {
    if (mDPAPClient) return;
    mDPAPClient = std::make_unique<DPAPClient>(this);
    _addDPAPClientObservers();
}

void AppControllerDPAPClient::disableDPAPClient() {
    if (!mDPAPClient) return;
    mDPAPClient->stop();
    _removeDPAPClientObservers();
    _removeDPAPAlbums();
    mDPAPClient = nullptr;
}

void AppControllerDPAPClient::_addDPAPClientObservers() {
    using Handler = void (AppControllerDPAPClient::*)(NSNotification*);
    const std::pair<const NSStringConstant*, Handler> table[] = {
        {&kDPAPClientDidAddService, &AppControllerDPAPClient::_dpapClientDidAddService},
        {&kDPAPClientWillRemoveService, &AppControllerDPAPClient::_dpapClientWillRemoveService},
        {&kDPAPClientWillUnloadService, &AppControllerDPAPClient::_dpapClientWillUnloadService},
        {&kDPAPClientDidUnloadService, &AppControllerDPAPClient::_dpapClientDidUnloadService},
        {&NSOutlineViewItemDidExpandNotification, &AppControllerDPAPClient::_updateDPAPBrowserAutoExpansionDefault},
        {&NSOutlineViewItemDidCollapseNotification, &AppControllerDPAPClient::_updateDPAPBrowserAutoExpansionDefault},
    };
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& [name, handler] : table)
        mObservers.push_back(center->addObserverForName(*name, nullptr, [this, handler = handler](NSNotification* note) {
            (this->*handler)(note);
        }));
}

void AppControllerDPAPClient::_removeDPAPClientObservers() {
    for (const id& observer : mObservers) NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    mObservers.clear();
}

// ---------------------------------------------------------------- delegate questions

bool AppControllerDPAPClient::_isLocalNetService(DMAPClientService& service) {
    std::string local = mHost->localHostName();
    if (local.empty()) return false;
    return strcasecmp(service.netService().hostName.c_str(), (local + ".local.").c_str()) == 0;
}

bool AppControllerDPAPClient::_shouldIncludeOwnDPAPService() {
    if (!mShouldIncludeSelf)
        mShouldIncludeSelf = NSUserDefaults::standardUserDefaults()->boolForKey("DPAPClient.shouldIncludeSelf"_ns);
    return *mShouldIncludeSelf;
}

std::optional<uint64_t> AppControllerDPAPClient::ownMachineID() {
    uint8_t address[6];
    if (!mHost->ethernetAddress(address)) return std::nullopt;
    uint64_t value = 0;
    for (uint8_t byte : address) value = value << 8 | byte;
    return value;
}

bool AppControllerDPAPClient::dpapClientShouldIncludeService(DPAPClient&, DMAPClientService& service) {
    bool local = _isLocalNetService(service);
    bool sameName = service.name() == mHost->normalizedSharedLibraryName();
    auto own = ownMachineID();
    if (own && *own == service.getMachineID() && sameName) return false;  // the own library, whatever the settings
    return !local || !sameName || _shouldIncludeOwnDPAPService();
}

std::optional<std::string> AppControllerDPAPClient::dpapClientPasswordForService(DPAPClient&,
                                                                                 DMAPClientService& service,
                                                                                 int attempt) {
    mShouldSelectDPAPAlbumDidGenerateMouseEvents = true;
    const DMAPServiceInfo* info = service.info();
    return mHost->runPasswordPanel(info ? info->name() : service.name(), attempt >= 1);
}

bool AppControllerDPAPClient::dpapClientDpapServiceError(DPAPClient&, DMAPClientService& service) {
    DMAPClientRequest* failed = service.errorRequest();
    return failed && failed->condition() == ConditionNoAuthentication;
}

void AppControllerDPAPClient::dpapClientDiskSpaceError(DPAPClient&, DMAPClientService&) {
    mHost->runAlertSheet(Text(StringUtil::localizedString("DBLibraryBackupNoSpaceTitle"_ns)),
                         Text(StringUtil::localizedString("ErrorDiskSpace"_ns)), Text(StringUtil::localizedString("OK"_ns)));
}

void AppControllerDPAPClient::willRequireDataForDPAPPhotos(KRPhotoList* photos, const std::string& metaField,
                                                           bool blocking) {
    if (!photos || photos->count() == 0) return;
    const int32_t kind = metaField == "dpap.thumb" ? kKRImageThumbnail : kKRImageCurrent;
    auto service = DPAPSharingServices::serviceOfImage(photos->at(photos->count() - 1)->networkImage(kind));
    if (!service) return;
    auto handler = service->itemDataRequestHandlerForType(metaField);
    if (handler->database() != service->dpapDatabase()) return;
    handler->openGroupWithCapacity(photos->count());
    try {
        for (KRPhotoInfo* photo : photos->photos()) {
            KRNetworkImage* image = photo->networkImage(kind);
            auto owner = DPAPSharingServices::serviceOfImage(image);
            if (!owner) continue;
            if (owner != service)
                ClientRaise("NSInvalidArgumentException", "AppController", "willRequireDataForDPAPPhotos:metaField:blocking:");
            image->request(blocking);
        }
    } catch (...) {
        handler->closeGroup();  // the batch never stays open
        throw;
    }
    handler->closeGroup();
}

// ---------------------------------------------------------------- the source list

Album* AppControllerDPAPClient::groupAlbum() {
    AlbumMgr* manager = mHost->albumManager();
    return manager ? manager->firstAlbumInGroup(kDPAPGroup) : nullptr;
}

bool AppControllerDPAPClient::belongsTo(Album* album, const std::shared_ptr<DMAPClientService>& service) {
    auto* shared = kr_cast<DPAPAlbum>(album);
    return shared && shared->dpapService() == service;
}

void AppControllerDPAPClient::_dpapClientDidAddService(NSNotification* note) {
    if (auto service = DMAPClientServiceObject::serviceOf(note->object())) _addAlbumsForDPAPService(service);
}

void AppControllerDPAPClient::_dpapClientWillRemoveService(NSNotification* note) {
    if (auto service = DMAPClientServiceObject::serviceOf(note->object())) _removeAlbumsForDPAPService(service);
}

void AppControllerDPAPClient::_dpapClientWillUnloadService(NSNotification*) { mHost->endCurrentSlideshow(); }

void AppControllerDPAPClient::_dpapClientDidUnloadService(NSNotification* note) {
    if (auto service = DMAPClientServiceObject::serviceOf(note->object())) _removeAlbumsForDPAPService(service);
}

void AppControllerDPAPClient::_addAlbumsForDPAPService(const std::shared_ptr<DMAPClientService>& service) {
    if (!mHost->albumManager()) return;
    std::vector<Ref<Album>> path = mHost->dpapSelectionPath();
    std::vector<Ref<Album>> added;
    for (size_t i = 0; i < service->dpapDatabases().size(); ++i) added.push_back(makeRef<DPAPDatabaseAlbum>(service));
    if (!groupAlbum() && added.size() == 1) {
        _addDPAPAlbum(added[0], nullptr);
    } else {
        Album* parent = _assuredDPAPBrowserAlbum();
        for (const auto& album : added) _addDPAPAlbum(album, parent);
    }
    if (!path.empty()) mHost->restoreDPAPSelectionPath(path);
}

void AppControllerDPAPClient::_addDPAPAlbum(const Ref<Album>& album, Album* parentAlbum) {
    AlbumMgr* manager = mHost->albumManager();
    if (!manager || !album) return;
    if (parentAlbum) {
        parentAlbum->setNameSort(true);
        album->setParent(parentAlbum);
        uint64_t change = kAlbumListAdded;
        MessageSenderSend(manager->messageSender(), kMsgAlbumListChanged, SupportWord(this), SupportWord(&change),
                          SupportWord(album.get()));
        MessageSenderSend(manager->messageSender(), kMsgDone, SupportWord(this), 0, 0);
        return;
    }
    ImageDB* db = manager->imageDB();
    if (db) db->beginWriteTransaction();
    manager->setSingletonAlbum(album, kDPAPGroup);
    if (db) db->endTransaction();
}

Album* AppControllerDPAPClient::_assuredDPAPBrowserAlbum() {
    Album* group = groupAlbum();
    if (!group || kr_cast<DPAPBrowserAlbum>(group)) return group;
    Ref<Album> single(group);
    _removeDPAPAlbum(single.get());
    auto browser = makeRef<DPAPBrowserAlbum>();
    _addDPAPAlbum(browser, nullptr);
    _addDPAPAlbum(single, browser.get());
    if (NSUserDefaults::standardUserDefaults()->boolForKey(kAutoExpandKey))
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [this, alive = std::weak_ptr<bool>(mAlive)](NSTimer*) {
            if (alive.lock()) _autoExpandDPAPBrowser();
        });
    return browser.get();
}

void AppControllerDPAPClient::_autoExpandDPAPBrowser() {
    Album* group = groupAlbum();
    if (kr_cast<DPAPBrowserAlbum>(group)) mHost->expandItem(group);
}

// The source list opened or closed an item (its outline view's notification).
void AppControllerDPAPClient::_updateDPAPBrowserAutoExpansionDefault(NSNotification* note) {
    Ref<NSDictionary> info = note->userInfo();
    auto* item = kr_cast<Album>(info ? info->objectForKey("NSObject"_ns).get() : nullptr);
    _updateDPAPBrowserAutoExpansionDefault(item, note->name()->isEqualToString(NSOutlineViewItemDidExpandNotification));
}

void AppControllerDPAPClient::_updateDPAPBrowserAutoExpansionDefault(Album* item, bool expanded) {
    if (!kr_cast<DPAPBrowserAlbum>(item)) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(expanded, kAutoExpandKey);
    defaults->synchronize();
}

void AppControllerDPAPClient::removeFromPath(Album* album, std::vector<Ref<Album>>& path, bool& forgotten) {
    if (std::any_of(path.begin(), path.end(), [album](const Ref<Album>& a) { return a.get() == album; })) {
        path.clear();
        forgotten = true;
    }
    _removeDPAPAlbum(album);
}

void AppControllerDPAPClient::_removeAlbumsForDPAPService(const std::shared_ptr<DMAPClientService>& service) {
    std::vector<Ref<Album>> path = mHost->dpapSelectionPath();
    bool forgotten = false;
    Album* shown = mHost->currentAlbum();
    if (belongsTo(shown, service) || (shown && belongsTo(shown->parent(), service))) _deselectDPAPService(service);
    Ref<Album> group(groupAlbum());
    if (kr_cast<DPAPBrowserAlbum>(group.get())) {
        std::vector<Ref<Album>> children = group->children();
        for (const auto& child : children)
            if (belongsTo(child.get(), service)) removeFromPath(child.get(), path, forgotten);
        std::vector<Album*> left = group->visibleChildren();
        if (left.empty()) {
            _removeDPAPAlbum(group.get());
        } else if (left.size() == 1) {
            Ref<Album> rest(left[0]);
            rest->setParent(nullptr);
            _removeDPAPAlbum(group.get());
            _addDPAPAlbum(rest, nullptr);
        }
    } else if (belongsTo(group.get(), service)) {
        removeFromPath(group.get(), path, forgotten);
    }
    if (!path.empty() || forgotten) mHost->restoreDPAPSelectionPath(path);
}

void AppControllerDPAPClient::_removeDPAPAlbum(Album* album) {
    if (album) mHost->removeAlbum(album, false);
}

void AppControllerDPAPClient::_removeDPAPAlbums() { _removeDPAPAlbum(groupAlbum()); }

void AppControllerDPAPClient::_deselectDPAPService(const std::shared_ptr<DMAPClientService>&) { selectArchiveAlbum(); }

void AppControllerDPAPClient::selectArchiveAlbum() {
    AlbumMgr* manager = mHost->albumManager();
    if (manager) mHost->selectAlbum(manager->archiveAlbum());
}

void AppControllerDPAPClient::unloadDPAPDatabaseAlbum(DPAPDatabaseAlbum* album) {
    Ref<Album> keep(album);
    auto service = album->dpapService();
    if (!service) return;
    service->unload();
    _removeDPAPAlbum(album);
    _addAlbumsForDPAPService(service);
}

// ---------------------------------------------------------------- selection, quitting, firewall

bool AppControllerDPAPClient::shouldSelectDPAPAlbum(DPAPAlbum* album) {
    mShouldSelectDPAPAlbumDidGenerateMouseEvents = false;
    auto service = album ? album->dpapService() : nullptr;
    return service && service->attemptToAuthenticate();
}

int AppControllerDPAPClient::_canSharingTerminate() {
    if (!mHost->sharingHasConnectedClients()) return 1;
    Ref<NSString> title = TextOrNil("DPAPServiceAppQuitAlertTitle"), message = TextOrNil("DPAPServiceAppQuitAlertMessage"),
                  cancel = TextOrNil("Cancel"), quit = TextOrNil("DPAPServiceAppQuitAlertButtonTitle");
    if (!title || !message || !cancel || !quit) return 1;
    return mHost->runAlertPanel(Text(title), Text(message), Text(cancel), Text(quit)) ? 0 : 1;
}

bool AppControllerDPAPClient::isDPAPBlockedBySharingFirewall() {
    if (!mIsBlockedByFirewall) mIsBlockedByFirewall = HTTP::isSharingFirewallBlockingPort(DPAP::portNumber());
    return *mIsBlockedByFirewall;
}

void AppControllerDPAPClient::runFirewallAlertOnWindow() {
    auto message = StringUtil::localizedStringWithFormatKey("DPAPServiceFirewallAlertMessage"_ns, DPAP::portNumber());
    mHost->runAlertSheet(Text(StringUtil::localizedString("DPAPServiceErrorAlertTitle"_ns)), Text(message),
                         Text(StringUtil::localizedString("OK"_ns)));
}

void AppControllerDPAPClient::didResolveLibraryLocation(bool resolved) {
    if (!resolved) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject("NO"_ns, "DPAPService.isEnabled"_ns);
    defaults->setObject("NO"_ns, "DPAPService.isContainerSpecific"_ns);
    defaults->removeObjectForKey("DPAPService.sharedContainerDMAPIds"_ns);
    defaults->synchronize();
}
