// KRHGalleryService: the built-in publisher plug-in of the user's web gallery
// (service "KRHPublishServiceCumulo"), a WebDAV server. An album is a folder
// of the account's folder holding album.xml (the album's and the photos'
// properties), feed.xml (its photo feed) and a folder per photo with its
// preview, large image and original; docs/publishing.md gives the paths and
// requests. Albums are published, synced both ways and subscribed to.
//
// The plug-in keeps the album as the service holds it (read at the start of
// a sync, changed by each step); album.xml and feed.xml are written at the
// overlay and, when something changed after it, at the end of the sync.
#pragma once

#include "Publish/KRHPublishServiceProtocol.h"
#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/Plugins/KRHGalleryFiles.h"
#include "Publish/Plugins/KRHGallerySettings.h"
#include "Publish/Plugins/KRHGalleryWebDAV.h"

#include <mutex>
#include <vector>

class KRHGalleryService : public NSObject, public KRHPublishServiceProtocol {
    KR_DECLARE_CLASS(KRHGalleryService, NSObject)
public:
    KRHGalleryService() = default;
    explicit KRHGalleryService(KRHServiceRequestBounds bounds) : mDAV(bounds) {}

    // ---- Class operations
    static Ref<NSString> classServiceKey() { return KRHPublishServiceCumulo.str(); }
    static Ref<NSString> oldServiceKey() { return nullptr; }
    static Ref<NSString> serviceName() { return "Web Gallery"_ns; }
    static Ref<NSString> shortServiceName() { return "Gallery"_ns; }
    static Ref<NSString> albumLabel() { return "Gallery Album"_ns; }
    static Ref<NSString> sectionLabel() { return "WEB GALLERY"_ns; }
    static Ref<NSString> containerLabel() { return "Web Gallery"_ns; }
    static int servicePriority() { return 10; }
    static Ref<NSString> tbMBServiceName() { return "Gallery"_ns; }
    static Ref<NSString> toolbarLabel(bool) { return "Gallery"_ns; }
    static Ref<NSString> toolbarTooltip(bool) { return "Publish the album to your web gallery"_ns; }
    static Ref<NSString> menuItemLabel(bool) { return "Web Gallery"_ns; }
    static Ref<NSString> menuItemTooltip(bool) { return "Publish the album to your web gallery"_ns; }
    static id sizedIcon(int) { return nullptr; }
    static uint32_t maximumPhotoCount() { return 0; }
    static bool permissionsAppliedPerPhotoNotPerAlbum() { return false; }
    static bool classSupportsUserOrderNatively() { return true; }
    static bool supportsVideoClips() { return true; }
    static bool supportsAuthenticatedGETs() { return true; }
    static bool classSupportsSourceGUID() { return true; }
    static bool classSupportsDistantMetadataUpdates() { return true; }
    static bool classSupportsDistantPhotoUpdates() { return false; }
    // ---- The album's gallery settings ("CumuloSetting…" keys): the photo
    // size (3 when unset), the captions shown, the visitors' options, the
    // account and the protection name (its password is the keychain's).
    static bool photoSizeSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b);
    static bool protectionSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b);
    static bool infoSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b);
    static bool allowsContributions(const Ref<NSDictionary> &settings);
    // No contribution mailbox: the gallery takes contributions over WebDAV only.
    static Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &) { return nullptr; }
    static int photoSizeSetting(const Ref<NSDictionary> &settings);
    static int showCaptionsSetting(const Ref<NSDictionary> &settings);
    static Ref<NSString> protectionUsername(const Ref<NSDictionary> &settings);
    static void setProtectionUsername(const Ref<NSString> &name, const Ref<NSMutableDictionary> &settings);
    static Ref<NSString> classServiceUsername(const Ref<NSDictionary> &settings);
    // The album at a location (its folder name, or its folder's address): its folder name.
    static Ref<NSDictionary> propertiesForLocation(const Ref<NSString> &location, const Ref<NSString> &username);
    // The gallery utilities (KRHGalleryUtilities).
    static id nimboUtils();

    // ---- Instance state and session
    void initWithManager(KRHPluginManagerProtocol *manager) override { mManager = manager; }
    KRHPluginManagerProtocol *manager() override { return mManager; }
    // A new operation: the gallery, the account (the one given, else the
    // configured one) and its password; NO when there is no gallery or account.
    bool initSession() override;
    // Whether the account's folder can be listed with the password (a missing folder counts).
    bool validateCredentials() override;
    void setUsernameSetPassword(const Ref<NSString> &username, const Ref<NSString> &password) override;
    Ref<NSString> username() override;
    Ref<NSString> password() override;
    Ref<NSString> serviceUsername() override { return mServiceUsername; }
    void setServiceUsername(const Ref<NSString> &name) override { mServiceUsername = name; }
    Ref<NSString> defaultUsername() override;
    void setDefaultUsername(const Ref<NSString> &name) override { mDefaultUsername = name; }
    Ref<NSString> displayName() override { return mDisplayName; }
    void setDisplayName(const Ref<NSString> &name) override { mDisplayName = name; }
    Ref<NSError> error() override;
    void setError(const Ref<NSError> &error) override;
    id parentOperation() override { return id(mParentOperation); }
    void setParentOperation(const id &operation) override { mParentOperation = operation.get(); }
    Ref<NSURL> baseURL() override;
    void setBaseURL(const Ref<NSURL> &url) override { mBaseURL = url; }
    Ref<NSString> path() override { return mPath; }
    void setPath(const Ref<NSString> &path) override { mPath = path; }
    Ref<NSString> directoryName() override;
    void setDirectoryName(const Ref<NSString> &name) override { mDirectoryName = name; }
    Ref<NSString> dataFileName() override { return mDataFileName; }
    void setDataFileName(const Ref<NSString> &name) override { mDataFileName = name; }
    Ref<NSString> subscribeURL() override { return mSubscribeURL; }
    void setSubscribeURL(const Ref<NSString> &url) override { mSubscribeURL = url; }
    Ref<NSString> authenticationDomain() override { return mAuthenticationDomain; }
    void setAuthenticationDomain(const Ref<NSString> &domain) override { mAuthenticationDomain = domain; }
    // The album's folder (nil without a gallery, an account or a plain directory name).
    Ref<NSURL> albumFolderURL();

    // ---- Settings: an album's name and account (KRHGallerySettings); the
    // gallery's own settings are the program's publishing preferences, so a
    // forced login asks nothing more. The settings and controller are the
    // last begun sheet's (nil before one).
    Ref<NSDictionary> settings() override;
    id settingsController() override { return mSettingsController; }
    void beginSettingsInWindow(const id &window, const Ref<NSDictionary> &settings, const id &modalDelegate,
                               SEL didEndSelector, void *contextInfo, bool embedded, bool forceLogin) override;
    Ref<NSDictionary> globalSettings() override { return nullptr; }
    void setGlobalSettings(const Ref<NSDictionary> &) override {}
    id globalSettingForKey(const Ref<NSString> &) override { return nullptr; }
    void setGlobalSetting(const id &, const Ref<NSString> &) override {}
    void initializeGlobalSettings() override {}

    // ---- The distant album
    Ref<NSString> serviceKey() override { return classServiceKey(); }
    bool supportsDistantMetadataUpdates() override { return classSupportsDistantMetadataUpdates(); }
    bool supportsSourceGUID() override { return classSupportsSourceGUID(); }
    bool publicationIDsAreCaseInsensitive() override { return false; }
    bool supportsUserOrderNatively() override { return classSupportsUserOrderNatively(); }
    bool supportsDistantPhotoUpdates() override { return classSupportsDistantPhotoUpdates(); }
    // GET album.xml into the album; a missing one is -1100 (no album yet).
    bool readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &album, const id &localAlbum) override;
    // MKCOL of the account's and the album's folders.
    void createDistantAlbumWithUUID(const Ref<NSString> &uuid) override;
    bool deleteDistantAlbum(const Ref<KRHArchivedPhotoDB> &album) override;
    void updateDistantAlbumProperties() override;
    void updateLocalAlbumProperties() override;
    bool setUpContributionAddress(NSInteger) override { return true; }
    void updatePublishPermissions() override {}
    // album.xml and feed.xml wait to be written (only the overlay's final call writes them).
    bool hasPendingOperations(bool final) override;
    Ref<NSError> processPendingOperations(bool final) override;
    // Writes what still waits (a failure becomes the operation's error).
    void concludeOperation() override;
    void abortOperation() override { mDAV.abortOperation(); }
    void cleanupOperation() override;
    void listPublishedAlbumsToTarget(const id &target, SEL selector, const id &context) override;
    void listContentsOfPublishedAlbum(const Ref<NSString> &location, const id &target, SEL selector,
                                      const id &context) override;

    // ---- Photos
    // MKCOL of the photo's folder (a photo without an upload name is given one).
    void createDistantPhotoFromLocalPhoto(const id &photo) override;
    bool deleteDistantPhoto(const id &photo, NSUInteger size) override;
    void updateDistantPropertiesFromLocalPhoto(const id &photo) override;
    void updateLocalPropertiesFromDistantPhoto(const id &) override {}
    // The bytes of the photo's file for that size (preview, image, original).
    id prepareDistantImageFromLocalPhoto(const id &photo, NSUInteger size) override;
    bool updateDistantImageFromLocalPhoto(const id &photo, NSUInteger size, const id &contextInfo) override;
    void updateExistingSizes(NSUInteger sizes, const id &photo) override;
    // The preview (size 1 or 4), the image or the original; an image that
    // does not decode is -1016.
    Ref<NSData> getDistantPhoto(const id &photo, NSUInteger size) override;
    void matchLocalPhoto(const id &, const id &) override {}
    Ref<NSDictionary> photoPropertiesFromXML(const Ref<NSXMLElement> &element, const Ref<NSString> &url) override;
    Ref<NSString> rootPathForPhoto(const id &photo) override;
    // The photo's original file name without its extension, else its title, else its UID.
    Ref<NSString> rootNameForPhoto(const id &photo) override;
    Ref<NSString> imagePathForPhoto(const id &photo) override { return filePath(photo, KRHPhotoSizeActualLarge); }
    Ref<NSString> imageNameForPhoto(const id &) override { return KRHGalleryFileNameForSize(KRHPhotoSizeActualLarge); }
    Ref<NSString> thumbnailPathForPhoto(const id &photo) override { return filePath(photo, KRHPhotoSizePreview); }
    Ref<NSString> thumbnailNameForPhoto(const id &) override { return KRHGalleryFileNameForSize(KRHPhotoSizePreview); }
    Ref<NSString> originalPathForPhoto(const id &photo) override { return filePath(photo, KRHPhotoSizeOriginal); }
    Ref<NSString> originalNameForPhoto(const id &) override { return KRHGalleryFileNameForSize(KRHPhotoSizeOriginal); }

private:
    Ref<NSString> account();
    Ref<NSURL> photoFolderURL(const id &photo);
    Ref<NSURL> photoFileURL(const id &photo, NSUInteger size);
    Ref<NSString> filePath(const id &photo, NSUInteger size);
    Ref<KRHArchivedPhotoDB> localAlbum();
    bool fail(const Ref<NSError> &error);  // records it; false
    NSUInteger entryIndex(const Ref<NSString> &publicationUID);
    void storeEntry(const id &photo);
    void nameNewPhoto(const id &photo);
    void markDirty();
    Ref<NSArray> entriesInAlbumOrder();
    Ref<NSError> writeAlbumFiles();
    Ref<NSDictionary> albumListEntry(const Ref<NSString> &directoryName);

    KRHGalleryWebDAV mDAV;
    std::mutex mMutex;  // the fields below, which the transfer threads change
    Ref<NSString> mUsername, mPassword;
    Ref<NSError> mError;
    Ref<NSMutableDictionary> mAlbumProperties = NSMutableDictionary::dictionary();
    std::vector<Ref<NSMutableDictionary>> mEntries;  // the service's photos, in its order
    bool mDirty = false;

    KRHPluginManagerProtocol *mManager = nullptr;
    NSObject *mParentOperation = nullptr;  // not retained
    Ref<NSURL> mBaseURL;
    Ref<NSString> mServiceUsername, mDefaultUsername, mDisplayName;
    Ref<NSString> mPath, mDirectoryName, mDataFileName, mSubscribeURL, mAuthenticationDomain;
    Ref<KRHGallerySettings> mSettingsController;
};

// Makes sure the program holds the gallery plug-in's class, which its bundle names.
NSClass *KRHGalleryServiceClass();
