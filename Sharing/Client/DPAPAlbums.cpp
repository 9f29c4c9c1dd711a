#include "Sharing/Client/DPAPAlbums.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoList.h"
#include "Key/KeyMgr.h"
#include "Sharing/Client/ClientRaise.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

KR_DEFINE_CLASS(DPAPAlbum, Album)
KR_METHODS(DPAPAlbum) {}
KR_DEFINE_CLASS(DPAPBrowserAlbum, Album)
KR_METHODS(DPAPBrowserAlbum) {}
KR_DEFINE_CLASS(DPAPContainerAlbum, DPAPAlbum)
KR_METHODS(DPAPContainerAlbum) {}
KR_DEFINE_CLASS(DPAPDatabaseAlbum, DPAPAlbum)
KR_METHODS(DPAPDatabaseAlbum) {}

namespace {

std::atomic<DPAPAlbumHost*> gHost{nullptr};
// Counts down from the largest unsigned 32-bit value, one per album made.
std::atomic<uint32_t> gNextUpperKey{0xFFFFFFFFu};

void SetIcons(Album* album, const char* small, const char* large) {
    album->setIconImageName(NSString::stringWithUTF8String(small));
    album->setLargeIconImageName(NSString::stringWithUTF8String(large));
}

}  // namespace

DPAPAlbumHost* DPAPAlbumHost::shared() { return gHost.load(); }
void DPAPAlbumHost::setShared(DPAPAlbumHost* host) { gHost = host; }

// ---------------------------------------------------------------- DPAPAlbum

DPAPAlbum::DPAPAlbum() : mZentascriptUpperKey(gNextUpperKey.fetch_sub(1)) {
    configureDPAPAlbum(this);
    setIcons("sl-icon-small_sharedAlbum", "sl-icon_sharedAlbum");
}

void DPAPAlbum::configureDPAPAlbum(Album* album) {
    album->setDropOperations(0, 0, 0);
    album->setAllowsModification(false);
    album->setAllowsReorder(false);
    album->setEjectAction(0);
    album->setGroup(kDPAPGroup);
    album->setIsRemovable(false);
    album->setPersistent(false);
    album->setShowRolls(false);
    album->setShowDates(false);
    album->setShowsChildren(true);
}

void DPAPAlbum::setIcons(const char* small, const char* large) { SetIcons(this, small, large); }

std::shared_ptr<DMAPClientService> DPAPAlbum::dpapService() const {
    ClientRaise("ImplementationHoleException", "DPAPAlbum", "dpapService");
}

std::shared_ptr<DPAPContainer> DPAPAlbum::_dpapContainer() {
    ClientRaise("ImplementationHoleException", "DPAPAlbum", "_dpapContainer");
}

void DPAPAlbum::albumWillBeSelected() {
    if (!mIsInitialSelection) return;
    mIsInitialSelection = false;
    _initialSelection();
}

void DPAPAlbum::_initialSelection() { _loadKeys(); }

void DPAPAlbum::albumDeselected() {
    if (auto* host = DPAPAlbumHost::shared()) host->setLoadingString(nullptr);
    auto service = dpapService();
    if (service) service->cancelPendingItemDataRequests();
}

void DPAPAlbum::_loadKeys() {
    auto container = _dpapContainer();
    if (!container) return;
    const auto& items = container->dmapItems();
    auto keys = KeyMgr::keyMgrWithCapacity(items.size());
    for (const auto& item : items) keys->addKey(Key(item->dmapIdU32()));
    _setKeys(keys);
    doneWithChanges(true);
}

KRPhotoList* DPAPAlbum::visiblePhotos() { return imageDB() ? imageDB()->photosForKeys(photoKeys()) : KRPhotoListNew(); }

int32_t DPAPAlbum::visibleCount(int32_t) {
    auto container = _dpapContainer();
    return container ? int32_t(std::min<uint32_t>(container->dmapItemCount(), INT32_MAX)) : 0;
}

// ---------------------------------------------------------------- DPAPBrowserAlbum

DPAPBrowserAlbum::DPAPBrowserAlbum() {
    DPAPAlbum::configureDPAPAlbum(this);
    setDeepDelete(true);
    setName(StringUtil::localizedString("ANetwork"_ns));
    SetIcons(this, "sl-icon-small_sharedPhotos", "sl-icon_sharedPhotos");
}

// ---------------------------------------------------------------- DPAPContainerAlbum

DPAPContainerAlbum::DPAPContainerAlbum(uint32_t dmapId) : mDMAPId(dmapId) {}

DPAPDatabaseAlbum* DPAPContainerAlbum::databaseAlbum() const { return kr_cast<DPAPDatabaseAlbum>(parent()); }

std::shared_ptr<DMAPClientService> DPAPContainerAlbum::dpapService() const {
    auto* library = databaseAlbum();
    return library ? library->dpapService() : nullptr;
}

std::shared_ptr<DPAPContainer> DPAPContainerAlbum::_dpapContainer() {
    auto* library = databaseAlbum();
    auto database = library ? library->dpapDatabase() : nullptr;
    if (!database) return nullptr;
    database->clientBaseContainer();  // the containers, requested when they were not
    return database->containerWithId(mDMAPId);
}

void DPAPContainerAlbum::albumWillBeSelected() {
    if (auto* library = databaseAlbum()) library->containerAlbumWillBeSelected(this);
    DPAPAlbum::albumWillBeSelected();
}

// ---------------------------------------------------------------- DPAPDatabaseAlbum

DPAPDatabaseAlbum::DPAPDatabaseAlbum(const std::shared_ptr<DMAPClientService>& service) : mDPAPService(service) {
    setDeepDelete(true);
    auto database = dpapDatabase();
    if (database) setName(NSString::stringWithUTF8String(database->dmapName().c_str()));
    _configureArchiveAlbum();
}

DPAPDatabaseAlbum::~DPAPDatabaseAlbum() {
    ImageDB* db = mDocument ? imageDB() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    for (const Ref<Album>& child : children()) db->removeAlbumFromDB(child.get());
    db->removeAlbumFromDB(this);
    db->endTransaction();
    prepareForRelease();
}

std::shared_ptr<DPAPClientDatabase> DPAPDatabaseAlbum::dpapDatabase() const {
    auto service = dpapService();
    return service ? service->dpapDatabase() : nullptr;
}

std::shared_ptr<DPAPContainer> DPAPDatabaseAlbum::_dpapContainer() {
    auto database = dpapDatabase();
    return database ? database->clientBaseContainer() : nullptr;
}

bool DPAPDatabaseAlbum::sessionSays(bool (DMAPClientService::*question)()) const {
    auto service = dpapService();
    return service && ((*service).*question)();
}

bool DPAPDatabaseAlbum::isAuthenticated() const { return sessionSays(&DMAPClientService::isAuthenticated); }
bool DPAPDatabaseAlbum::isPasswordRequired() const { return sessionSays(&DMAPClientService::isPasswordRequired); }
bool DPAPDatabaseAlbum::isEnabled() const { return sessionSays(&DMAPClientService::isCompatible); }
bool DPAPDatabaseAlbum::isEjectable() const { return sessionSays(&DMAPClientService::isConnected); }

// No library document is made here, so only the icons follow the password.
void DPAPDatabaseAlbum::_configureArchiveAlbum() {
    if (isPasswordRequired())
        setIcons("sl-icon-small_sharedLibrary-locked", "sl-icon_sharedLibrary-locked");
    else
        setIcons("sl-icon-small_sharedLibrary-off", "sl-icon_sharedLibrary-off");
}

void DPAPDatabaseAlbum::albumWillBeSelected() {
    auto service = dpapService();
    if (service && service->faultDatabase())
        DPAPAlbum::albumWillBeSelected();
    else
        mFaultDidFail = true;
}

void DPAPDatabaseAlbum::_initialSelection() {
    if (auto* host = DPAPAlbumHost::shared()) host->setLoadingString(StringUtil::localizedString("LoadingLibrary"_ns));
    setIcons("sl-icon-small_sharedPhotos", "sl-icon_sharedPhotos");
}

void DPAPDatabaseAlbum::photoViewerLoadHook() {
    if (mDidLoad) return;
    mDidLoad = true;
    if (!_load()) mDidLoad = false;
}

bool DPAPDatabaseAlbum::_load() {
    auto database = dpapDatabase();
    if (mFaultDidFail || !database) return false;
    const auto start = std::chrono::steady_clock::now();
    if (!mDocument) {
        mDocument = makeRef<DBDocument>();
        mDocument->initWithDPAPDatabase(*database);
    }
    ImageDB* db = mDocument->db();
    // The library album's key, unless the document's own library album holds it.
    if (key() == 0) setKey(db && db->albumForKey(999000) ? db->nextTempKeyAndIncrement() : 999000);
    Album::setDB(db);
    _dpapContainer();  // the remote albums, requested when they were not
    const auto loading = std::chrono::steady_clock::now();
    _loadDatabase();
    const auto keying = std::chrono::steady_clock::now();
    _loadKeys();
    const auto keyed = std::chrono::steady_clock::now();
    if (_shouldPreloadThumbs()) _preloadThumbs();
    if (auto* host = DPAPAlbumHost::shared()) host->setLoadingString(nullptr);
    notifyChangedFields(64);
    doneWithChanges(true);
    if (DMAP::defaultsText("DPAPClient.debug", false) == "1") {
        auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
        NSLog("...%d/%.2fs + %.2fs + %.2fs %.2fs"_ns, int(visibleCount()), seconds(start, loading), seconds(loading, keying),
              seconds(keying, keyed), seconds(start, std::chrono::steady_clock::now()));
    }
    return true;
}

void DPAPDatabaseAlbum::_loadDatabase() {
    auto container = _dpapContainer();
    if (!container || !mDocument || !mDocument->db()) return;
    std::vector<DBNetworkItem*> items;
    for (const auto& item : container->dmapItems())
        if (auto* photo = dynamic_cast<DBNetworkItem*>(item.get())) items.push_back(photo);
    mDocument->db()->loadDPAPPhotos(items);
}

void DPAPDatabaseAlbum::_preloadThumbs() {
    auto* host = DPAPAlbumHost::shared();
    if (!host || !imageDB()) return;
    std::vector<Key> keys = photoKeys();
    if (keys.size() > _thumbPreloadLimit()) keys.resize(_thumbPreloadLimit());
    std::unique_ptr<KRPhotoList> photos(imageDB()->photosForKeys(keys));
    host->willRequireDataForDPAPPhotos(photos.get(), "dpap.thumb");
}

void DPAPDatabaseAlbum::eject() {
    auto* host = DPAPAlbumHost::shared();
    if (!host) return;
    for (Album* shown = host->currentAlbum(); shown; shown = shown->parent())
        if (shown == this) {
            host->selectArchiveAlbum();
            break;
        }
    _unload();
}

void DPAPDatabaseAlbum::_unload() {
    if (auto* host = DPAPAlbumHost::shared()) host->unloadDPAPDatabaseAlbum(this);
}

void DPAPDatabaseAlbum::_addContainerAlbums() {
    mDidAddContainerAlbums = true;
    auto database = dpapDatabase();
    if (!database) return;
    auto base = database->clientBaseContainer();
    for (const auto& container : database->dmapContainers()) {
        if (container == base) continue;
        auto album = makeRef<DPAPContainerAlbum>(container->dmapId());
        album->setName(NSString::stringWithUTF8String(container->dmapName().c_str()));
        if (album->key() == 0 && imageDB()) album->setKey(imageDB()->nextTempKeyAndIncrement());
        album->Album::setDB(imageDB());
        album->setParent(this);
    }
}

std::vector<Album*> DPAPDatabaseAlbum::visibleChildren() {
    if (!mDidAddContainerAlbums) {
        _addContainerAlbums();
        _setNeedsToRecomputeVisChildren();
    }
    return Album::visibleChildren();
}

// Before the remote albums are made: the database's count less the base
// container (none before the database is faulted in).
int32_t DPAPDatabaseAlbum::numberOfVisibleChildren() {
    if (mDidAddContainerAlbums) return Album::numberOfVisibleChildren();
    auto database = dpapDatabase();
    uint32_t count = database ? database->clientContainerCount() : 0;
    return count > 0 ? int32_t(std::min<uint32_t>(count - 1, INT32_MAX)) : 0;  // the count is the server's word
}

int32_t DPAPDatabaseAlbum::visibleCount(int32_t mode) { return mDidLoad ? DPAPAlbum::visibleCount(mode) : 0; }

Ref<NSString> DPAPDatabaseAlbum::nameWithCount() { return mDidLoad ? Album::nameWithCount() : name(); }

Ref<NSString> DPAPDatabaseAlbum::nameWithCountAlways() { return mDidLoad ? Album::nameWithCountAlways() : name(); }

bool DPAPDatabaseAlbum::_shouldPreloadThumbs() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto key = "DPAPDatabaseAlbum.shouldPreloadThumbs"_ns;
    return defaults->objectForKey(key) ? defaults->boolForKey(key) : true;
}

uint32_t DPAPDatabaseAlbum::_thumbPreloadLimit() {
    auto limit = NSUserDefaults::standardUserDefaults()->integerForKey("DPAPDatabaseAlbum.thumbPreloadLimit"_ns);
    return limit > 0 && limit <= 0xFFFFFFFF ? uint32_t(limit) : 1000;
}
