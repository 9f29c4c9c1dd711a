// PublishAlbumServices: web publishing as the albums get it. The publisher
// plug-ins by service key (one registered here, else the plug-in manager's
// for the key), the web albums of published albums, the machine's network
// state read from its interfaces, the user texts of network errors, the
// online account in the preferences window, and new published albums placed
// with the library's albums and chosen in the library window. What it needs
// of the program's windows it asks the publishing host (PublishHost.h).
#pragma once

#include "Album/AlbumPublishing.h"

#include <string>
#include <vector>

class PublishAlbumServices : public AlbumPublishServices {
public:
    // The one the program installs with AlbumSetPublishServices.
    static PublishAlbumServices &shared();

    // The plug-in answers for its service key before the manager's (not owned;
    // the last one registered wins).
    void registerPlugin(AlbumPublishPlugin *plugin);
    void unregisterPlugin(AlbumPublishPlugin *plugin);
    AlbumPublishPlugin *pluginForServiceKey(const Ref<NSString> &key) override;
    std::vector<AlbumPublishPlugin *> allPlugins() override { return mPlugins; }
    // The host's preferences window.
    void openNimboPrefPane() override;
    // The shared plug-in manager's gallery utilities answer (none: nothing refuses).
    bool canTalkToNimbo(Ref<NSError> *error) override;
    // The announcement mail through the mail program.
    void announceEmailForAlbum(Album &album) override;
    // The interfaces' states can always be read here.
    bool canDoNetDiagnostics() override { return true; }
    // No interface but the loopback one is up.
    bool isNetworkDisconnected() override;
    // An alert listing each interface and its state.
    void showNetDiagnostics() override;
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSString> &url) override;
    // The web album facade of the album (a subscription's for a subscribed
    // album); none while no update services are installed, nor for an album
    // that is not published.
    std::shared_ptr<AlbumWebAlbum> makeWebAlbum(const Ref<NSString> &serviceKey, Album &album) override;
    // A persistent published album in the published group, keyed from the
    // library's counter: the settings' photos (the source's visible ones
    // when they name none) up to the service's limit, its key photo, texts
    // and settings; placed with addPublishedAlbum (its account's collection
    // takes the display name), then published.
    void publishNewAlbum(Album &source, const Ref<NSDictionary> &settings) override;
    // Added to the album manager of the library (and chosen in its window
    // when asked); any other kind of album is not placed.
    bool addPublishedAlbum(Album &album, ImageDB *db, bool select) override;
    // The current album of the host's current document.
    bool isCurrentAlbum(const Album &album) override;
    // The feed reader's subscription among the manager's albums.
    Album *subscribeToURL(AlbumMgr *manager, const Ref<NSString> &address) override;
    // The desktop keychain's items along the address; the online service's domain suffixes.
    void guessLoginPasswordForURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password) override;
    bool isOnlineServiceURL(const Ref<NSURL> &url) override;
    // A new controller of the settings sheets for each prompt.
    std::shared_ptr<AlbumSubscriptionPrompt> makeSubscriptionPrompt() override;
    // The option alert on the window of the album's library (nothing without
    // a window; the albums' host names it); didEnd gets the button and the
    // check box once it closes.
    void beginOptionAlert(Album &album, const Ref<NSString> &title, const Ref<NSString> &message,
                          const Ref<NSString> &option, bool optionState, const Ref<NSString> &ok,
                          const Ref<NSString> &cancel, std::function<void(NSInteger, bool)> didEnd) override;
    // The source list of the album's library window (the host's controller
    // of its document) deletes it (no second unpublish); without a window the
    // album stays.
    void deleteAlbumWithoutUnpublishing(Album &album) override;
    // The library's face store (nothing for a library without one).
    void suspendFaceDetection(ImageDB *db) override;
    void resumeFaceDetection(ImageDB *db) override;
    void detectFacesInPhotos(ImageDB *db, const std::vector<uint32_t> &photoKeys, const Ref<NSString> &context) override;
    void removeExternalFacesForPhotoKey(ImageDB *db, uint32_t photoKey, uint32_t albumKey) override;
    void removeExternalFacesForAlbum(ImageDB *db, uint32_t albumKey) override;

    struct Interface {
        std::string name, state;
    };
    // The interfaces of the folder (the system's /sys/class/net unless a test
    // names another), by name, without the loopback one.
    std::vector<Interface> interfaces() const;
    void setNetworkFolder(const std::string &folder) { mNetworkFolder = folder; }

private:
    std::vector<AlbumPublishPlugin *> mPlugins;
    std::string mNetworkFolder = "/sys/class/net";
};
