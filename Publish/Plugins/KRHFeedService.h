// KRHFeedService: the built-in publisher plug-in of photo feeds (service
// "KRHRSSServiceKey"). It only subscribes: the feed at the subscription
// address is fetched with one GET and read into the album's copy of the
// service (RSS 2.0, RSS 1.0, Atom), and each photo's preview or image is
// fetched from the address the feed gives. Only http and https are fetched
// ("feed" and "wpp" addresses become http); the account's credentials go
// only to the feed's own scheme, host and port. Publishing through it fails.
#pragma once

#include "Publish/KRHPublishServiceProtocol.h"
#include "Publish/KRHServiceRequests.h"

#include <mutex>

inline constexpr NSStringConstant KRHRSSServiceKey{"KRHRSSServiceKey"};
// The longest feed that is read.
inline constexpr NSUInteger KRHFeedMaximumLength = 32u * 1024 * 1024;

class KRHFeedService : public NSObject, public KRHPublishServiceProtocol {
    KR_DECLARE_CLASS(KRHFeedService, NSObject)
public:
    KRHFeedService() = default;
    explicit KRHFeedService(KRHServiceRequestBounds bounds) : mRequests(bounds) {}

    // ---- Class operations
    static Ref<NSString> classServiceKey() { return KRHRSSServiceKey.str(); }
    static Ref<NSString> oldServiceKey() { return nullptr; }
    static Ref<NSString> serviceName() { return "Photo Feeds"_ns; }
    static Ref<NSString> shortServiceName() { return "Feeds"_ns; }
    static Ref<NSString> albumLabel() { return "Feed"_ns; }
    static Ref<NSString> sectionLabel() { return "SUBSCRIPTIONS"_ns; }
    static Ref<NSString> containerLabel() { return "Subscriptions"_ns; }
    static int servicePriority() { return 0; }
    static Ref<NSString> tbMBServiceName() { return "RSS"_ns; }
    static Ref<NSString> toolbarLabel(bool) { return nullptr; }
    static Ref<NSString> toolbarTooltip(bool) { return nullptr; }
    static Ref<NSString> menuItemLabel(bool) { return nullptr; }
    static Ref<NSString> menuItemTooltip(bool) { return nullptr; }
    static id sizedIcon(int) { return nullptr; }
    static uint32_t maximumPhotoCount() { return 0; }
    static bool permissionsAppliedPerPhotoNotPerAlbum() { return false; }
    static bool classSupportsUserOrderNatively() { return true; }
    static bool supportsVideoClips() { return false; }
    static bool supportsAuthenticatedGETs() { return true; }
    static bool classSupportsSourceGUID() { return false; }
    static bool classSupportsDistantMetadataUpdates() { return false; }
    static bool classSupportsDistantPhotoUpdates() { return false; }
    static bool photoSizeSettingsDiffer(const Ref<NSDictionary> &, const Ref<NSDictionary> &) { return false; }
    static bool protectionSettingsDiffer(const Ref<NSDictionary> &, const Ref<NSDictionary> &) { return false; }
    static bool infoSettingsDiffer(const Ref<NSDictionary> &, const Ref<NSDictionary> &) { return false; }
    static bool allowsContributions(const Ref<NSDictionary> &) { return false; }
    static Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &) { return nullptr; }
    static int photoSizeSetting(const Ref<NSDictionary> &) { return 0; }
    static int showCaptionsSetting(const Ref<NSDictionary> &) { return 0; }
    static Ref<NSString> protectionUsername(const Ref<NSDictionary> &) { return nullptr; }
    static void setProtectionUsername(const Ref<NSString> &, const Ref<NSMutableDictionary> &) {}
    static Ref<NSString> classServiceUsername(const Ref<NSDictionary> &) { return nullptr; }
    static Ref<NSDictionary> propertiesForLocation(const Ref<NSString> &, const Ref<NSString> &) { return nullptr; }
    static id nimboUtils() { return nullptr; }

    // ---- What a fetch answers: the error of an HTTP status or of a
    // failed exchange (NSURLErrorDomain), nil for a success.
    static Ref<NSError> errorForStatus(long httpStatus);
    static Ref<NSError> errorForFailure(OSStatus failure);
    // The address to fetch: "feed"/"wpp" made http; nil unless http or https with a host.
    static Ref<NSURL> fetchableURL(const Ref<NSString> &address);
    // Whether two addresses have the same scheme, host (either in any case)
    // and port (the scheme's own when none is given); false for a nil one.
    static bool sameOrigin(const Ref<NSURL> &a, const Ref<NSURL> &b);

    // ---- Instance state and session
    void initWithManager(KRHPluginManagerProtocol *manager) override { mManager = manager; }
    KRHPluginManagerProtocol *manager() override { return mManager; }
    bool initSession() override;
    bool validateCredentials() override { return true; }
    void setUsernameSetPassword(const Ref<NSString> &username, const Ref<NSString> &password) override;
    Ref<NSString> username() override;
    Ref<NSString> password() override;
    // The account the web album made this instance for: kept, so that the
    // album finds its instance (and the password it was given) again.
    Ref<NSString> serviceUsername() override;
    void setServiceUsername(const Ref<NSString> &name) override;
    Ref<NSString> defaultUsername() override { return nullptr; }
    void setDefaultUsername(const Ref<NSString> &) override {}
    Ref<NSString> displayName() override { return nullptr; }
    void setDisplayName(const Ref<NSString> &) override {}
    Ref<NSError> error() override;
    void setError(const Ref<NSError> &error) override;
    id parentOperation() override { return id(mParentOperation); }
    void setParentOperation(const id &operation) override { mParentOperation = operation.get(); }
    Ref<NSURL> baseURL() override { return mBaseURL; }
    void setBaseURL(const Ref<NSURL> &url) override { mBaseURL = url; }
    Ref<NSString> path() override { return mPath; }
    void setPath(const Ref<NSString> &path) override { mPath = path; }
    // The directory the host named, else the feed's own name (a feed is its album).
    Ref<NSString> directoryName() override;
    void setDirectoryName(const Ref<NSString> &name) override { mDirectoryName = name; }
    Ref<NSString> dataFileName() override { return mDataFileName; }
    void setDataFileName(const Ref<NSString> &name) override { mDataFileName = name; }
    Ref<NSString> subscribeURL() override;
    void setSubscribeURL(const Ref<NSString> &url) override;
    Ref<NSString> authenticationDomain() override { return mAuthenticationDomain; }
    void setAuthenticationDomain(const Ref<NSString> &domain) override { mAuthenticationDomain = domain; }

    // ---- Settings: a feed has none, and nothing is published to one: a
    // settings sheet asked for ends at once with 0 (nothing published).
    Ref<NSDictionary> settings() override { return nullptr; }
    id settingsController() override { return nullptr; }
    void beginSettingsInWindow(const id &window, const Ref<NSDictionary> &settings, const id &modalDelegate,
                               SEL didEndSelector, void *contextInfo, bool embedded, bool forceLogin) override;
    Ref<NSDictionary> globalSettings() override { return nullptr; }
    void setGlobalSettings(const Ref<NSDictionary> &) override {}
    id globalSettingForKey(const Ref<NSString> &) override { return nullptr; }
    void setGlobalSetting(const id &, const Ref<NSString> &) override {}
    void initializeGlobalSettings() override {}

    // ---- The distant album: the feed
    Ref<NSString> serviceKey() override { return classServiceKey(); }
    bool supportsDistantMetadataUpdates() override { return false; }
    bool supportsSourceGUID() override { return false; }
    bool publicationIDsAreCaseInsensitive() override { return false; }
    bool supportsUserOrderNatively() override { return true; }
    bool supportsDistantPhotoUpdates() override { return false; }
    // Fetches the feed and reads it into the album; NO with the error.
    bool readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &album, const id &localAlbum) override;
    void createDistantAlbumWithUUID(const Ref<NSString> &) override { refusePublishing(); }
    bool deleteDistantAlbum(const Ref<KRHArchivedPhotoDB> &) override { return refusePublishing(); }
    void updateDistantAlbumProperties() override {}
    void updateLocalAlbumProperties() override {}
    bool setUpContributionAddress(NSInteger) override { return true; }
    void updatePublishPermissions() override {}
    bool hasPendingOperations(bool) override { return false; }
    Ref<NSError> processPendingOperations(bool) override { return nullptr; }
    void concludeOperation() override {}
    // Any thread: running and later fetches of this operation end within a second.
    void abortOperation() override { mRequests.abortOperation(); }
    void cleanupOperation() override {}
    void listPublishedAlbumsToTarget(const id &target, SEL selector, const id &context) override;
    void listContentsOfPublishedAlbum(const Ref<NSString> &, const id &target, SEL selector,
                                      const id &context) override;

    // ---- Photos
    void createDistantPhotoFromLocalPhoto(const id &) override { refusePublishing(); }
    bool deleteDistantPhoto(const id &, NSUInteger) override { return refusePublishing(); }
    void updateDistantPropertiesFromLocalPhoto(const id &) override {}
    void updateLocalPropertiesFromDistantPhoto(const id &) override {}
    id prepareDistantImageFromLocalPhoto(const id &, NSUInteger) override { return nullptr; }
    bool updateDistantImageFromLocalPhoto(const id &, NSUInteger, const id &) override { return refusePublishing(); }
    void updateExistingSizes(NSUInteger, const id &) override {}
    // The preview (its own address, else the image's) or the image of a feed photo; nil with the error.
    Ref<NSData> getDistantPhoto(const id &photo, NSUInteger size) override;
    void matchLocalPhoto(const id &, const id &) override {}
    Ref<NSDictionary> photoPropertiesFromXML(const Ref<NSXMLElement> &, const Ref<NSString> &) override {
        return nullptr;
    }
    Ref<NSString> rootPathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> rootNameForPhoto(const id &) override { return nullptr; }
    Ref<NSString> imagePathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> imageNameForPhoto(const id &) override { return nullptr; }
    Ref<NSString> thumbnailPathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> thumbnailNameForPhoto(const id &) override { return nullptr; }
    Ref<NSString> originalPathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> originalNameForPhoto(const id &) override { return nullptr; }

    // One GET of the address: the whole body, at most `limit` bytes; nil with the error.
    Ref<NSData> fetch(const Ref<NSString> &address, NSUInteger limit);

private:
    bool refusePublishing();
    bool credentialsGoTo(const Ref<NSURL> &url);
    mutable std::mutex mMutex;  // the fields below that fetches on the transfer threads read
    Ref<NSString> mUsername, mPassword, mSubscribeURL, mServiceUsername;
    Ref<NSError> mError;
    KRHServiceRequests mRequests;
    KRHPluginManagerProtocol *mManager = nullptr;
    NSObject *mParentOperation = nullptr;  // not retained
    Ref<NSURL> mBaseURL;
    Ref<NSString> mPath, mDirectoryName, mDataFileName, mAuthenticationDomain;
};

// Makes sure the program holds the feed plug-in's class, which its bundle names.
NSClass *KRHFeedServiceClass();
