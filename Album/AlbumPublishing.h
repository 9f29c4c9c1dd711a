// Web publishing as the albums see it: the publisher plug-ins of the web
// services (their settings sheets, the albums they publish, the feeds they
// remove), the network's state, and where a new published album goes in the
// tree. The program installs the services with AlbumSetPublishServices;
// unset (headless, tests) no service has a plug-in, the network offers no
// diagnostics, a feed cannot be removed (the removal reports an error) and no
// published album or subscription is made or placed.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Album;
class AlbumMgr;
class ImageDB;
class KRPhotoInfo;
class NSWindow;
class TBPhotoShare;

// The publisher plug-in of one web service.
class AlbumPublishPlugin {
public:
    virtual ~AlbumPublishPlugin() = default;
    virtual Ref<NSString> serviceKey() const = 0;
    // The title of the service's section in the source list.
    virtual Ref<NSString> sectionLabel() const = 0;
    // Runs the settings sheet on the window with the settings; when it ends
    // the delegate's _publishServiceSettingsDidEnd is called with the sheet,
    // the return code (1: publish) and this plug-in. `embedded` is handed through.
    virtual void beginSettingsInWindow(NSWindow *window, const Ref<NSDictionary> &settings, Album *modalDelegate,
                                       const id &embedded, bool forceLogin) = 0;
    // The settings the sheet ended with.
    virtual Ref<NSDictionary> settings() const = 0;
    virtual Ref<NSError> error() const = 0;
    virtual void setError(const Ref<NSError> &error) = 0;
    // The most photos an album of the service holds (0: no limit).
    virtual uint32_t maxPhotos() const { return 0; }
    // Whether the service's albums also take videos.
    virtual bool supportsVideoClips() const { return false; }
    // Starts publishing the published album.
    virtual void publish(Album &album) = 0;
    // Removes the feed named `name` at the service location; runs on a
    // background thread; nil when it was removed.
    virtual Ref<NSError> removeFeed(const Ref<NSString> &name, const Ref<NSString> &location) = 0;
    // The account a subscription signs in with.
    virtual void setUsername(const Ref<NSString> &username, const Ref<NSString> &password) {}
    // Checked on the main thread before each network operation.
    virtual bool validateCredentials() { return true; }
    // The account's name as the service shows it (nil: none).
    virtual Ref<NSString> displayName() const { return nullptr; }
    // The service's address (nil: none).
    virtual Ref<NSString> baseURL() const { return nullptr; }
    // Whether protection settings apply to each photo rather than to the album.
    virtual bool permissionsAppliedPerPhotoNotPerAlbum() const { return false; }
    // Whether two of the service's own settings differ in what the album
    // shows, in its protection, in the photo sizes.
    virtual bool infoSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other) { return false; }
    virtual bool protectionSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other) {
        return false;
    }
    virtual bool photoSizeSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other) {
        return false;
    }
    // The web album's properties at a location of the account (nil: none).
    virtual Ref<NSDictionary> propertiesForLocation(const Ref<NSString> &location, const Ref<NSString> &username) {
        return nullptr;
    }
    // What the service's own settings of an album say: the user name and
    // (setter) the new one visitors give, whether visitors may add photos and
    // the address they mail them to, how captions show (0 to 3).
    virtual Ref<NSString> protectionUsername(const Ref<NSDictionary> &settings) { return nullptr; }
    virtual void setProtectionUsername(const Ref<NSString> &name, const Ref<NSMutableDictionary> &settings) {}
    virtual bool allowsContributions(const Ref<NSDictionary> &settings) { return false; }
    virtual Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &settings) { return nullptr; }
    virtual int32_t showCaptionsSetting(const Ref<NSDictionary> &settings) { return 0; }
    // The service's name in the album export file (nil: "Other").
    virtual Ref<NSString> tbMBServiceName() const { return nullptr; }
};

// The web album a published album is bound to: the service's side of the
// album. Network operations run on a thread of their own and end with the
// album's statusUpdated; the rest is bookkeeping the next sync sends.
class AlbumWebAlbum {
public:
    virtual ~AlbumWebAlbum() = default;
    virtual void publishNow() = 0;
    virtual void updateNow() = 0;
    virtual void unpublishNow() = 0;
    virtual bool isUpdating() const = 0;
    virtual void markPhotoWithUIDasModified(const Ref<NSString> &uid, bool propertiesOnly) = 0;
    // A link state of the difference bag for the photo.
    virtual void markPhotoWithUIDchangedToState(const Ref<NSString> &uid, int32_t state) = 0;
    virtual void markAlbumAsModified() = 0;
    virtual void newPhotoWithUID(const Ref<NSString> &uid) = 0;
    virtual void deletePhotoWithUID(const Ref<NSString> &uid) = 0;
    // Moves the album's waiting operation to the front of the update queue.
    virtual void prioritizeUpdate() {}
    virtual Ref<NSDictionary> propertiesForPhotoWithUID(const Ref<NSString> &uid) { return nullptr; }
    virtual bool photoWithUIDIsPending(const Ref<NSString> &uid) { return false; }
    // The album's own properties ("TBPhotoAlbumSubscribeURL", …).
    virtual id property(const Ref<NSString> &key) { return nullptr; }
    virtual void updatePropertiesForPhotoDB(const Ref<NSDictionary> &properties) {}
    virtual NSUInteger photoCount() { return 0; }
    // Forgets what it knew of the library's photos (rebuilt at the next sync).
    virtual void resetPhotoDB() {}
    virtual AlbumPublishPlugin *servicePlugin() { return nullptr; }
    // Whether this library published the web album (a subscription's is another library's).
    virtual bool isPublishedByThisLibrary() const = 0;
    // The library's share object, whose dictionary the web album keeps its share's state in.
    virtual void setPhotoShare(TBPhotoShare *share) {}
    // The photo UIDs in the service's order (nil: none known).
    virtual Ref<NSArray> orderedPhotoUIDs() { return nullptr; }
    // Ends the running sync (it reports its end as usual).
    virtual void cancelUpdate() {}
    // A subscription's web album: an update when the feed may have changed,
    // one photo's image fetched, previews only or full images.
    virtual void updateNowIfNeeded() {}
    virtual void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) {}
    virtual void setSubscribeToPreviewsOnly(bool previewOnly) {}
};

// What the lower layers (the source list, the library window, the photo
// views, the albums of a service's section) ask of a published album or a
// subscription; Album::publication() answers it, null for every other kind.
class AlbumPublication {
public:
    // The web address visitors open (nil until the album is live).
    virtual Ref<NSString> publishedURL() const = 0;
    // The service's settings sheet for the album.
    virtual void showPublishSettings() = 0;
    // The announcement mail of a web album this library published (not of a subscription's).
    virtual void createEmailWithPublishAnnouncement() = 0;
    // Whether the album's photos go to the trash when the album is removed.
    virtual void setTrashPhotosOnRemove(bool trash) = 0;
    // The web album the album is bound to (null: none yet).
    virtual const std::shared_ptr<AlbumWebAlbum> &publishedAlbum() const = 0;
    virtual void updateNow() = 0;
    virtual void unpublish() = 0;
    // The account and its name as the service shows it.
    virtual Ref<NSString> serviceUsername() const = 0;
    virtual void setServiceUsername(const Ref<NSString> &name) = 0;
    virtual Ref<NSString> displayName() const = 0;
    // The address visitors mail photos to (nil: none).
    virtual Ref<NSString> contributionEmailAddress() const = 0;
    // How the web album shows captions: 0 to 3 as the service answers, any other answer 4.
    virtual int32_t showCaptionsSetting() const = 0;
    virtual Ref<NSString> keyPhotoUID() const = 0;
    virtual void setKeyPhotoUID(const Ref<NSString> &uid) = 0;
    // Whether the photo still waits to reach the web album.
    virtual bool photoIsPending(KRPhotoInfo *photo) const = 0;

protected:
    ~AlbumPublication() = default;
};

// The sign-in prompts of a subscription (the album settings sheets): a sheet
// on the window, its end handed to didEnd with the return code (1: OK); the
// fields keep what was typed until the sheet goes.
class AlbumSubscriptionPrompt {
public:
    virtual ~AlbumSubscriptionPrompt() = default;
    // Shown only for a subscription: for any other album no sheet shows and
    // didEnd gets 0 (Cancel) at once.
    virtual void beginPasswordPromptForAlbum(Album &album, NSWindow *window, std::function<void(NSInteger)> didEnd) = 0;
    virtual void beginRetryPromptForAlbum(Album &album, NSWindow *window, std::function<void(NSInteger)> didEnd) = 0;
    virtual bool showedRetry() const = 0;
    virtual Ref<NSString> passwordUsername() const = 0;
    virtual Ref<NSString> passwordPassword() const = 0;
    virtual bool passwordRememberInKeychain() const = 0;
    virtual Ref<NSString> retryUsername() const = 0;
    virtual Ref<NSString> retryPassword() const = 0;
    virtual bool retryRememberInKeychain() const = 0;
    // Takes the sheet off its window.
    virtual void orderOut() = 0;
};

class AlbumPublishServices {
public:
    virtual ~AlbumPublishServices() = default;
    // The plug-in of the service, or null.
    virtual AlbumPublishPlugin *pluginForServiceKey(const Ref<NSString> &key) { return nullptr; }
    // Every plug-in present, in the order they were loaded.
    virtual std::vector<AlbumPublishPlugin *> allPlugins() { return {}; }
    // The folder of photo feeds on the online service (nil: none).
    virtual Ref<NSString> lumiflowPath() { return nullptr; }
    // Opens the online-service account settings.
    virtual void openNimboPrefPane() {}
    // The mail program gets the announcement of the published album (any
    // other album: nothing is sent).
    virtual void announceEmailForAlbum(Album &album) {}
    // Asks the maker's gallery whether the account can be reached (from any
    // thread); a refusal's reason goes to *error. Without the gallery there
    // is no account to reach and nothing refuses.
    virtual bool canTalkToNimbo(Ref<NSError> *error) { return true; }
    // Whether the network's diagnostics can be offered; whether the network
    // is down; runs the diagnostics.
    virtual bool canDoNetDiagnostics() { return false; }
    virtual bool isNetworkDisconnected() { return false; }
    virtual void showNetDiagnostics() {}
    // The user text of a network or service error (nil: none).
    virtual Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSString> &url) {
        return nullptr;
    }
    // Removes the feed in the background through the plug-in, then calls
    // didEnd on the main thread with nil or the error.
    virtual void forceUnpublishAlbumNamed(const Ref<NSString> &name, const Ref<NSString> &location,
                                          std::function<void(const Ref<NSError> &)> didEnd,
                                          AlbumPublishPlugin *service);
    // The web album of a published album of the service (null: none, and
    // for any other album).
    virtual std::shared_ptr<AlbumWebAlbum> makeWebAlbum(const Ref<NSString> &serviceKey, Album &album) {
        return nullptr;
    }
    // A new settings object for a subscription's sign-in prompts (null: none can be shown).
    virtual std::shared_ptr<AlbumSubscriptionPrompt> makeSubscriptionPrompt() { return nullptr; }
    // The account and password the keychain holds for the address or an
    // address above it (both nil when none).
    virtual void guessLoginPasswordForURL(const Ref<NSURL> &url, Ref<NSString> *login, Ref<NSString> *password) {}
    // Whether the address lies on the maker's online service.
    virtual bool isOnlineServiceURL(const Ref<NSURL> &url) { return false; }
    // Whether the album is the current album of the application's current document.
    virtual bool isCurrentAlbum(const Album &album) { return false; }
    // The option alert (a check box, OK and Cancel) on the album's library
    // window; didEnd gets the return code (1: OK) and the check box's state.
    virtual void beginOptionAlert(Album &album, const Ref<NSString> &title, const Ref<NSString> &message,
                                  const Ref<NSString> &option, bool optionState, const Ref<NSString> &ok,
                                  const Ref<NSString> &cancel, std::function<void(NSInteger, bool)> didEnd) {}
    // The source list deletes the album without asking to unpublish it.
    virtual void deleteAlbumWithoutUnpublishing(Album &album) {}
    // Places a new published album into the tree (selected when asked);
    // answers whether it was placed (never for another kind of album).
    virtual bool addPublishedAlbum(Album &album, ImageDB *db, bool select) { return false; }
    // A new published album of the source album's photos from the settings
    // the service's sheet ended with: filled, placed into the tree (chosen)
    // and, once placed, published. Without services none is made.
    virtual void publishNewAlbum(Album &source, const Ref<NSDictionary> &settings) {}
    // The library's subscription to the address: its visible one, else a new
    // one (AlbumSubscribeToURL). Without services none is made (null).
    virtual Album *subscribeToURL(AlbumMgr *manager, const Ref<NSString> &address) { return nullptr; }
    // The library's face detection while a sync runs: held (calls pair), and
    // the photos whose full image arrived detected under the context.
    virtual void suspendFaceDetection(ImageDB *db) {}
    virtual void resumeFaceDetection(ImageDB *db) {}
    virtual void detectFacesInPhotos(ImageDB *db, const std::vector<uint32_t> &photoKeys, const Ref<NSString> &context) {}
    // The faces the library took from a published album's web album: of one photo, or all.
    virtual void removeExternalFacesForPhotoKey(ImageDB *db, uint32_t photoKey, uint32_t albumKey) {}
    virtual void removeExternalFacesForAlbum(ImageDB *db, uint32_t albumKey) {}
};

void AlbumSetPublishServices(AlbumPublishServices *services);
// The installed services, or neutral ones.
AlbumPublishServices &AlbumPublishing();

// The error domain and code of a feed that could not be removed without a service.
inline constexpr NSStringConstant AlbumPublishErrorDomain{"AlbumPublishErrorDomain"};
inline constexpr NSInteger AlbumPublishNoServiceError = 1;
