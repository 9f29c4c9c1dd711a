// The program's side of library sharing: the host the switch asks (the open
// library, the name and password from the preferences, the announcement on
// the Avahi daemon, the hardware address) and the application's sharing
// context with the actions that switch it.
#pragma once

#include "Sharing/Client/AppControllerDPAPClient.h"
#include "Sharing/Client/DPAPAlbumViewController.h"
#include "Sharing/Client/DPAPPasswordPanelController.h"
#include "Sharing/Library/SharingContext.h"

#include <map>
#include <memory>
#include <mutex>

class AvahiDiscoveryBackend;

// One entry group on the Avahi daemon per registration; a name taken on the
// network is reported (-65548), never renamed here: the switch picks the next name.
class AvahiSharingRegistrar : public SharingServiceRegistrar {
public:
    void* registerService(const std::string& name, const std::string& type, uint16_t port,
                          const std::vector<std::string>& txt, Reply reply) override;
    void deallocate(void* registration) override;

private:
    std::mutex mLock;
    std::map<void*, std::shared_ptr<AvahiDiscoveryBackend>> mRegistrations;
};

class ProgramSharingHost : public SharingHost {
public:
    // The document of the library the program has open (the lowest store key).
    DBDocument* archiveDocument() override;
    std::string normalizedSharedLibraryName() override;
    GenericPasswordKeychain* keychain() override;
    SharingServiceRegistrar* registrar() override { return &mRegistrar; }
    bool ethernetAddress(uint8_t out[6]) override;
    std::string shortVersionString() override;
    std::string executableName() override;

private:
    AvahiSharingRegistrar mRegistrar;
};

// What the shared libraries of other computers need of the program: the
// open library's album manager and its library window's source list, this
// computer (Avahi's host name, the hardware address, the own shared
// library's name) and the own server's clients. Without a library window the
// album manager stands for the source list (no selection path, nothing to
// open). Its photo list shows no loading text; passwords are asked with the
// password dialog.
class ProgramDPAPClientHost : public DPAPClientAppHost {
public:
    AlbumMgr* albumManager() override;
    // The source list's controller of the open document's window (null without one).
    DPAPAlbumViewController* _albumViewController();
    std::vector<Ref<Album>> dpapSelectionPath() override;
    void restoreDPAPSelectionPath(const std::vector<Ref<Album>>& path) override;
    void removeAlbum(Album* album, bool undo) override;
    void selectAlbum(Album* album) override;
    // The open document's current album.
    Album* currentAlbum() override;
    void expandItem(Album* album) override;
    // The slideshow player's show ends (its photos may be the unloading library's).
    void endCurrentSlideshow() override;
    // On the photo table of the open document's window.
    void setLoadingString(const Ref<NSString>& text) override;
    std::optional<std::string> runPasswordPanel(const std::string& serviceName, bool wasRejected) override;
    bool runAlertPanel(const std::string& title, const std::string& message, const std::string&,
                       const std::string&) override;
    void runAlertSheet(const std::string& title, const std::string& message, const std::string&) override;
    std::string localHostName() override;
    std::string normalizedSharedLibraryName() override;
    bool ethernetAddress(uint8_t out[6]) override;
    bool sharingHasConnectedClients() override;

private:
    Ref<DPAPPasswordPanelController> mDPAPPasswordPanelController;  // made on first use
};

// The program's side of other computers' shared libraries (made by KRInstallSharing).
AppControllerDPAPClient* KRDPAPClientController();
// The browser on and off ("DPAPClient.isEnabled" is the preference that asks
// for it); the first switch-on puts the Avahi daemon behind the discovery registry.
void KREnableDPAPClient();
void KRDisableDPAPClient();

// The application's sharing context (made on first use, lives with the process).
SharingContext* KRSharingContext();
// Switches sharing to the "DPAPService.isEnabled" preference.
void KRToggleSharingServer();
// Off and on again when sharing is on; nothing otherwise.
void KRRestartSharingServerIfRunning();
// Installs the server's hooks and the sharing host (from KRInstallAppServices).
void KRInstallSharing();
