#pragma once
// The application's side of the shared libraries of other computers: the
// browser switched on and off, its delegate questions answered (show this
// library? password? was this error dealt with?), the source list's group of
// shared libraries kept in step with the network, data hints, the quit check
// while others use the own library, and the firewall check. What it needs of
// the main window and the application goes through DPAPClientAppHost.

#include "Sharing/Client/DPAPAlbums.h"
#include "Sharing/Client/DPAPClient.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AlbumMgr;

// The main window, the application and this computer, as the controller uses them.
class DPAPClientAppHost {
public:
    virtual ~DPAPClientAppHost() = default;
    // The album manager of the open library document (null for none).
    virtual AlbumMgr* albumManager() = 0;
    // The source list: the selection path within the shared libraries and its restoring.
    virtual std::vector<Ref<Album>> dpapSelectionPath() = 0;
    virtual void restoreDPAPSelectionPath(const std::vector<Ref<Album>>& path) = 0;
    virtual void removeAlbum(Album* album, bool undo) = 0;
    virtual void selectAlbum(Album* album) = 0;
    virtual Album* currentAlbum() = 0;
    virtual void expandItem(Album* album) = 0;
    virtual void endCurrentSlideshow() = 0;
    virtual void setLoadingString(const Ref<NSString>& text) = 0;
    // The password dialog for the library (DPAPPasswordPanelController): the
    // text, or nullopt when cancelled.
    virtual std::optional<std::string> runPasswordPanel(const std::string& serviceName, bool wasRejected) = 0;
    // An alert panel: true for the default button.
    virtual bool runAlertPanel(const std::string& title, const std::string& message, const std::string& defaultButton,
                               const std::string& otherButton) = 0;
    virtual void runAlertSheet(const std::string& title, const std::string& message, const std::string& button) = 0;
    // This computer.
    virtual std::string localHostName() = 0;                // empty when unknown
    virtual std::string normalizedSharedLibraryName() = 0;  // the own shared library's name
    virtual bool ethernetAddress(uint8_t out[6]) = 0;
    virtual bool sharingHasConnectedClients() = 0;
};

class AppControllerDPAPClient : public DPAPClientDelegate, public DPAPAlbumHost {
public:
    explicit AppControllerDPAPClient(DPAPClientAppHost* host);
    ~AppControllerDPAPClient() override;

    void enableDPAPClient();
    void disableDPAPClient();
    bool isDPAPClient() const { return mDPAPClient != nullptr; }
    DPAPClient* dpapClient() const { return mDPAPClient.get(); }

    bool dpapClientShouldIncludeService(DPAPClient& client, DMAPClientService& service) override;
    std::optional<std::string> dpapClientPasswordForService(DPAPClient& client, DMAPClientService& service,
                                                            int attempt) override;
    bool dpapClientDpapServiceError(DPAPClient& client, DMAPClientService& service) override;
    // The disk-space alert sheet.
    void dpapClientDiskSpaceError(DPAPClient& client, DMAPClientService& service) override;

    // Data hints: the photos' images of the meta field will be needed; one
    // batch of requests to their library's handler (blocking ones fetched at once).
    void willRequireDataForDPAPPhotos(KRPhotoList* photos, const std::string& metaField) override {
        willRequireDataForDPAPPhotos(photos, metaField, false);
    }
    void willRequireDataForDPAPPhotos(KRPhotoList* photos, const std::string& metaField, bool blocking);

    void _addAlbumsForDPAPService(const std::shared_ptr<DMAPClientService>& service);
    void _addDPAPAlbum(const Ref<Album>& album, Album* parentAlbum);
    Album* _assuredDPAPBrowserAlbum();
    void _autoExpandDPAPBrowser();
    void _removeAlbumsForDPAPService(const std::shared_ptr<DMAPClientService>& service);
    void _removeDPAPAlbum(Album* album);
    void _removeDPAPAlbums();
    void _deselectDPAPService(const std::shared_ptr<DMAPClientService>& service);
    // The source list opened or closed an item.
    void _updateDPAPBrowserAutoExpansionDefault(NSNotification* note);
    void _updateDPAPBrowserAutoExpansionDefault(Album* item, bool expanded);

    bool shouldSelectDPAPAlbum(DPAPAlbum* album);
    bool shouldSelectDPAPAlbumDidGenerateMouseEvents() const { return mShouldSelectDPAPAlbumDidGenerateMouseEvents; }
    // 1: the program may quit; 0: the user kept it running.
    int _canSharingTerminate();

    bool isDPAPBlockedBySharingFirewall();
    void runFirewallAlertOnWindow();
    void didResolveLibraryLocation(bool resolved);
    std::nullptr_t dpapServiceController() const { return nullptr; }

    bool _isLocalNetService(DMAPClientService& service);
    bool _shouldIncludeOwnDPAPService();
    // This computer's hardware address as a 48-bit number (nullopt when none).
    std::optional<uint64_t> ownMachineID();

    // DPAPAlbumHost
    void setLoadingString(const Ref<NSString>& text) override { mHost->setLoadingString(text); }
    void selectArchiveAlbum() override;
    Album* currentAlbum() override { return mHost->currentAlbum(); }
    void unloadDPAPDatabaseAlbum(DPAPDatabaseAlbum* album) override;

    // The notifications of the browser.
    void _dpapClientDidAddService(NSNotification* note);
    void _dpapClientWillRemoveService(NSNotification* note);
    void _dpapClientWillUnloadService(NSNotification* note);
    void _dpapClientDidUnloadService(NSNotification* note);

private:
    void _addDPAPClientObservers();
    void _removeDPAPClientObservers();
    Album* groupAlbum();
    bool belongsTo(Album* album, const std::shared_ptr<DMAPClientService>& service);
    // Removes the album, forgetting the path when the path holds it.
    void removeFromPath(Album* album, std::vector<Ref<Album>>& path, bool& forgotten);

    DPAPClientAppHost* mHost;
    std::unique_ptr<DPAPClient> mDPAPClient;
    bool mShouldSelectDPAPAlbumDidGenerateMouseEvents = false;
    std::optional<bool> mIsBlockedByFirewall;
    std::optional<bool> mShouldIncludeSelf;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    std::vector<id> mObservers;
};
