#include "app/ProgramSharing.h"

#include "Sharing/Client/DPAPSharingServices.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "Utils/StringUtil.h"
#include "app/LogindPower.h"
#include "Archive/window/ArchiveController.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/ProgramHosts.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Network/AvahiDiscovery.h"
#include "platform/Network/HTTPClient.h"
#include "platform/Security/Keychain.h"

#include "platform/Network/ServiceDiscovery.h"

#include <cstdio>
#include <mutex>

void* AvahiSharingRegistrar::registerService(const std::string& name, const std::string& type, uint16_t port,
                                             const std::vector<std::string>& txt, Reply reply) {
    OSStatus err = 0;
    auto backend = AvahiDiscoveryBackend::create(&err);
    if (!backend) return nullptr;
    std::string avahiType = type;
    if (!avahiType.empty() && avahiType.back() == '.') avahiType.pop_back();  // "_x._tcp." as DNS-SD writes it
    if (backend->registerServiceReporting(name, avahiType, port, txt, std::move(reply)) != 0) return nullptr;
    std::lock_guard<std::mutex> hold(mLock);
    void* handle = backend.get();
    mRegistrations[handle] = std::move(backend);
    return handle;
}

void AvahiSharingRegistrar::deallocate(void* registration) {
    std::shared_ptr<AvahiDiscoveryBackend> gone;
    {
        std::lock_guard<std::mutex> hold(mLock);
        auto found = mRegistrations.find(registration);
        if (found == mRegistrations.end()) return;
        gone = std::move(found->second);
        mRegistrations.erase(found);
    }
    // The backend withdraws the service as it goes.
}

DBDocument* ProgramSharingHost::archiveDocument() {
    auto* delegate = dynamic_cast<ProgramApplicationDelegate*>(DBApplication::delegate());
    ImageDB* db = delegate ? delegate->firstDBWithDocument() : nullptr;
    return db ? db->document() : nullptr;
}

std::string ProgramSharingHost::normalizedSharedLibraryName() {
    auto name = NSUserDefaults::standardUserDefaults()->stringForKey("DPAPService.databaseName"_ns);
    if (!name) return {};
    std::string text = name->UTF8String();
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

GenericPasswordKeychain* ProgramSharingHost::keychain() {
    static SecretServiceKeychain keychain;
    return &keychain;
}

bool ProgramSharingHost::ethernetAddress(uint8_t out[6]) { return GetPrimaryEthernetAddress(out, nullptr); }

std::string ProgramSharingHost::shortVersionString() {
    auto version = StringUtil::stringWithKey("CFBundleShortVersionString"_ns);
    return version ? version->UTF8String() : "";
}

std::string ProgramSharingHost::executableName() {
    auto name = StringUtil::stringWithKey("CFBundleExecutable"_ns);
    return name && name->length() ? name->UTF8String() : "Kestro";
}

// ---------------------------------------------------------------- other computers' libraries

namespace {

std::shared_ptr<AvahiDiscoveryBackend>& Discovery() {
    static std::shared_ptr<AvahiDiscoveryBackend> backend;
    return backend;
}

}  // namespace

AlbumMgr* ProgramDPAPClientHost::albumManager() {
    DBDocument* document = ProgramSharingHost().archiveDocument();
    return document ? dynamic_cast<AlbumMgr*>(document->albumMgr()) : nullptr;
}

namespace {

// The library window's source list as the shared libraries use it.
class WindowAlbumList : public DPAPAlbumViewController {
public:
    ArchiveController* window = nullptr;
    NSOutlineView* albumView() const override { return window->outlineView(); }
    AlbumMgr* dpapAlbumManager() override { return window->albumMgr(); }
    Album* selectedAlbum() override { return window->selectedAlbum(); }
    void selectAlbum(Album* album) override { window->selectAlbum(album); }
    void removeAlbum(Album* album, bool undo) override { window->removeAlbum(album, undo); }
};

ArchiveController* documentWindow() {
    auto* document = dynamic_cast<ArchiveDocument*>(ProgramSharingHost().archiveDocument());
    return document ? document->controller() : nullptr;
}

}  // namespace

// Main thread only: the one list stands for the open document's window at each call.
DPAPAlbumViewController* ProgramDPAPClientHost::_albumViewController() {
    static WindowAlbumList list;
    list.window = documentWindow();
    return list.window ? &list : nullptr;
}

std::vector<Ref<Album>> ProgramDPAPClientHost::dpapSelectionPath() {
    DPAPAlbumViewController* list = _albumViewController();
    return list ? list->dpapSelectionPath() : std::vector<Ref<Album>>();
}

void ProgramDPAPClientHost::restoreDPAPSelectionPath(const std::vector<Ref<Album>>& path) {
    if (DPAPAlbumViewController* list = _albumViewController()) list->restoreDPAPSelectionPath(path);
}

void ProgramDPAPClientHost::setLoadingString(const Ref<NSString>& text) {
    if (ArchiveController* window = documentWindow()) window->setLoadingString(text);
}

void ProgramDPAPClientHost::removeAlbum(Album* album, bool undo) {
    if (DPAPAlbumViewController* list = _albumViewController()) list->removeAlbum(album, undo);
    else ArchiveController::removeAlbumFromManager(album, albumManager());
}

void ProgramDPAPClientHost::selectAlbum(Album* album) {
    if (DPAPAlbumViewController* list = _albumViewController()) return list->selectAlbum(album);
    AlbumMgr* manager = albumManager();
    if (manager && album) manager->setCurrentAlbumKey(album->key());
}

Album* ProgramDPAPClientHost::currentAlbum() {
    DBDocument* document = ProgramSharingHost().archiveDocument();
    return document ? dynamic_cast<Album*>(document->currentAlbum()) : nullptr;
}

void ProgramDPAPClientHost::expandItem(Album* album) {
    DPAPAlbumViewController* list = _albumViewController();
    if (list && list->albumView() && album) list->albumView()->expandItem(id(album));
}

void ProgramDPAPClientHost::endCurrentSlideshow() { KRXylaraPlayer::shared().close(); }

std::optional<std::string> ProgramDPAPClientHost::runPasswordPanel(const std::string& serviceName, bool wasRejected) {
    if (!mDPAPPasswordPanelController) mDPAPPasswordPanelController = DPAPPasswordPanelController::controller();
    return mDPAPPasswordPanelController->passwordForServiceNamed(serviceName, wasRejected);
}

namespace {
Ref<NSString> NS(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }
}  // namespace

bool ProgramDPAPClientHost::runAlertPanel(const std::string& title, const std::string& message,
                                          const std::string& defaultButton, const std::string& otherButton) {
    return NSRunAlertPanel(NS(title), NS(message), NS(defaultButton), NS(otherButton), nullptr) == NSAlertDefaultReturn;
}

// A sheet on the open document's library window; a panel without one.
void ProgramDPAPClientHost::runAlertSheet(const std::string& title, const std::string& message,
                                          const std::string& button) {
    auto* document = dynamic_cast<ArchiveDocument*>(ProgramSharingHost().archiveDocument());
    NSWindow* window = document ? document->window() : nullptr;
    if (!window || window->attachedSheet()) {
        NSRunAlertPanel(NS(title), NS(message), NS(button), nullptr, nullptr);
        return;
    }
    auto alert = makeRef<NSAlert>();
    alert->setMessageText(NS(title));
    alert->setInformativeText(NS(message));
    alert->addButtonWithTitle(NS(button));
    alert->beginSheetModalForWindow(window, [](NSInteger) {});  // the sheet keeps the alert
}

std::string ProgramDPAPClientHost::localHostName() { return Discovery() ? Discovery()->hostName() : std::string(); }

std::string ProgramDPAPClientHost::normalizedSharedLibraryName() {
    return ProgramSharingHost().normalizedSharedLibraryName();
}

bool ProgramDPAPClientHost::ethernetAddress(uint8_t out[6]) { return ProgramSharingHost().ethernetAddress(out); }

bool ProgramDPAPClientHost::sharingHasConnectedClients() { return SharingHasConnectedClients(KRSharingContext()); }

AppControllerDPAPClient* KRDPAPClientController() {
    static ProgramDPAPClientHost host;
    static AppControllerDPAPClient* controller = new AppControllerDPAPClient(&host);
    return controller;
}

void KREnableDPAPClient() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        OSStatus err = 0;
        Discovery() = AvahiDiscoveryBackend::create(&err);
        if (Discovery()) DiscoverySetBackend(Discovery());
    });
    KRDPAPClientController()->enableDPAPClient();
}

void KRDisableDPAPClient() { KRDPAPClientController()->disableDPAPClient(); }

SharingContext* KRSharingContext() {
    static SharingContext* context = new SharingContext();
    return context;
}

namespace {
bool SharingWanted() { return NSUserDefaults::standardUserDefaults()->boolForKey("DPAPService.isEnabled"_ns); }
}  // namespace

void KRToggleSharingServer() { SetSharingEnabled(KRSharingContext(), SharingWanted()); }

void KRRestartSharingServerIfRunning() {
    if (!SharingWanted()) return;
    SetSharingEnabled(KRSharingContext(), false);
    SetSharingEnabled(KRSharingContext(), true);
}

void KRInstallSharing() {
    static KRShAppHooks hooks;
    static ProgramSharingHost host;
    static DPAPSharingServices photos;
    ShInstallAppHooks(&hooks);
    KRSharingServices::setShared(&photos);
    SharingSetHost(&host);
    // Lives with the process: the delegate's registration may outlast any scope.
    static LogindPowerNotifier* power = new LogindPowerNotifier();
    SharingSetPowerNotifier(power);
    // Clients being served keep the computer awake.
    static LogindActivityInhibitor* activity = new LogindActivityInhibitor();
    SetSystemActivityHandler(activity);
    KRDPAPClientController();
}
