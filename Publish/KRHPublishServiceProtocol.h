// What the host requires of a publisher plug-in and what it offers to one.
//
// A publisher plug-in is a bundle with the extension "publisher" whose
// principal class answers KRHPublishServiceProtocol. The plug-in speaks its
// service's network protocol; the host never does. Its class operations are
// reached through the class side (KRHPublishServiceClass), which the plug-in
// registers for its principal class with KRH_PUBLISH_SERVICE_CLASS; a class
// without one does not conform and is refused.
//
// BOOL answers report success; after a failure the host reads `error`.
#pragma once

#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSXMLNode.h"

#include <cstdint>

class KRHUpdateOperation;

// Service keys the host knows.
inline constexpr NSStringConstant KRHPublishServiceCumulo{"KRHPublishServiceCumulo"};
inline constexpr NSStringConstant KRHPublishServiceFacebook{"KRHPublishServiceFacebook"};
inline constexpr NSStringConstant KRHPublishServiceFlickr{"KRHPublishServiceFlickr"};
inline constexpr NSStringConstant KRHPublishServiceSmugMug{"KRHPublishServiceSmugMug"};

// ---------------------------------------------------------------------------
// A text shortener the host hands plug-ins (ellipsizerWithAttributes): it
// cuts a string at the end, adding "...", so that it fits a width when drawn
// with its text attributes.
class KRHPluginEllipsizerProtocol {
public:
    virtual ~KRHPluginEllipsizerProtocol() = default;
    // The string itself when it fits; else its longest head of whole
    // composed sequences that fits with "..."; else the empty string. The
    // width reached is written to actualWidth when given.
    virtual Ref<NSString> ellipsizedString(const Ref<NSString> &string, float toWidth, float *actualWidth) const = 0;
};

// ---------------------------------------------------------------------------
// What the host offers a plug-in (handed over in initWithManager).
class KRHPluginManagerProtocol {
public:
    virtual ~KRHPluginManagerProtocol() = default;

    virtual Ref<NSString> defaultUserAgent() = 0;
    virtual void setDefaultUserAgent(const Ref<NSString> &agent) = 0;
    virtual Ref<NSString> defaultAuthoringClient() = 0;
    virtual void setDefaultAuthoringClient(const Ref<NSString> &client) = 0;
    virtual Ref<NSString> applicationID() = 0;
    virtual Ref<NSArray> supportedPhotoSizes() = 0;
    virtual bool uidsAreCaseInsensitive() = 0;
    virtual void saveKeychainInformationForURL(const Ref<NSURL> &url, const Ref<NSString> &password) = 0;
    virtual id loadKeychainInformationForURL(const Ref<NSURL> &url) = 0;
    virtual void removeKeychainInformationForURL(const Ref<NSURL> &url) = 0;
    virtual Ref<NSArray> albumNamesForProtectionUsername(const Ref<NSString> &protectionUsername,
                                                         const Ref<NSString> &serviceKey,
                                                         const Ref<NSString> &serviceUsername) = 0;
    virtual void updateProtectionUsername(const Ref<NSString> &username, const Ref<NSString> &oldUsername,
                                          const Ref<NSString> &serviceKey, const Ref<NSString> &serviceUsername) = 0;
    virtual Ref<NSString> generateUUID() = 0;
    virtual uint64_t sizeAtPath(const Ref<NSString> &path, bool physical) = 0;
    virtual Ref<NSString> incrementTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim,
                                                 bool first) = 0;
    virtual void tickleInsertionPoint(const id &window) = 0;
    virtual id ellipsizerWithAttributes(const Ref<NSDictionary> &attributes) = 0;
    virtual bool canDoNetDiagnostics() = 0;
    virtual bool isNetworkDisconnected() = 0;
    virtual void showNetDiagnostics() = 0;
    virtual Ref<NSString> extensionForImageFormat(uint32_t format) = 0;
    virtual uint32_t imageFormatForExtension(const Ref<NSString> &extension) = 0;
    virtual Ref<NSString> mimeTypeForExtension(const Ref<NSString> &extension) = 0;
    virtual Ref<NSError> errorFromNBKitTransaction(const id &transaction) = 0;
    virtual Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) = 0;
    // The caller owns the operation.
    virtual Ref<KRHUpdateOperation> unpublishOperationForDB(const Ref<KRHArchivedPhotoDB> &db, const Ref<NSURL> &url,
                                                            const id &service) = 0;
    virtual void addUpdateOperation(const Ref<KRHUpdateOperation> &operation) = 0;
};

// ---------------------------------------------------------------------------
// The gallery utilities: what the maker's gallery plug-in knows of its online
// service (its class's nimboUtils answers one).
class KRHNimboUtilsProtocol {
public:
    virtual ~KRHNimboUtilsProtocol() = default;
    virtual Ref<NSString> galleryHostName() = 0;
    virtual void setApplicationFolder(const Ref<NSString> &folder) = 0;
    virtual Ref<NSURL> lumiflowURLForAlbumNamed(const Ref<NSString> &directoryName, const Ref<NSString> &account) = 0;
    virtual Ref<NSString> lumiflowPath() = 0;
    virtual Ref<NSURL> downloadURLForAlbumNamed(const Ref<NSString> &directoryName) = 0;
    virtual Ref<NSURL> galleryUploadHostWithUsername() = 0;
    virtual Ref<NSURL> galleryUploadURL() = 0;
    virtual int scrubSpriteFrameCount() = 0;
    // Either may come back nil.
    virtual void getNimboLogin(Ref<NSString> *login, Ref<NSString> *password) = 0;
    virtual bool canTalkToNimbo(Ref<NSError> *error) = 0;
    virtual id nimboAnnounceDictionary(id *out) = 0;
    virtual id thumbnailQuality() = 0;
    virtual id imageQuality() = 0;
    virtual id bestQuality() = 0;
    virtual id scrubSpriteQuality() = 0;
    virtual id posterFrameQuality() = 0;
    virtual void clearUpsellSuppress() = 0;
    // Class operations of the utilities.
    virtual void openNimboPrefPane() = 0;
    virtual void displayNimboNotConfiguredAlert() = 0;
};

inline KRHNimboUtilsProtocol *KRHNimboUtils(const id &utilities) {
    return dynamic_cast<KRHNimboUtilsProtocol *>(utilities.get());
}

// ---------------------------------------------------------------------------
// The class operations of a plug-in.
class KRHPublishServiceClass {
public:
    virtual ~KRHPublishServiceClass() = default;

    // Identity and presentation.
    virtual Ref<NSString> serviceKey() = 0;
    virtual Ref<NSString> oldServiceKey() = 0;
    virtual Ref<NSString> serviceName() = 0;
    virtual Ref<NSString> shortServiceName() = 0;
    virtual Ref<NSString> albumLabel() = 0;
    virtual Ref<NSString> sectionLabel() = 0;
    virtual Ref<NSString> containerLabel() = 0;
    virtual int servicePriority() = 0;
    virtual Ref<NSString> tbMBServiceName() = 0;
    virtual Ref<NSString> toolbarLabel(bool alternate) = 0;
    virtual Ref<NSString> toolbarTooltip(bool alternate) = 0;
    virtual Ref<NSString> menuItemLabel(bool alternate) = 0;
    virtual Ref<NSString> menuItemTooltip(bool alternate) = 0;
    virtual id sizedIcon(int size) = 0;  // 0 small, 1 large, 2 toolbar

    // Capabilities.
    virtual uint32_t maximumPhotoCount() = 0;
    virtual bool permissionsAppliedPerPhotoNotPerAlbum() = 0;
    virtual bool supportsUserOrderNatively() = 0;
    virtual bool supportsVideoClips() = 0;
    virtual bool supportsAuthenticatedGETs() = 0;
    virtual bool supportsSourceGUID() = 0;
    virtual bool supportsDistantMetadataUpdates() = 0;
    virtual bool supportsDistantPhotoUpdates() = 0;

    // Album settings (dictionaries whose keys are the plug-in's).
    virtual bool photoSizeSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) = 0;
    virtual bool protectionSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) = 0;
    virtual bool infoSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) = 0;
    virtual bool allowsContributions(const Ref<NSDictionary> &settings) = 0;
    virtual Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &settings) = 0;
    virtual int photoSizeSetting(const Ref<NSDictionary> &settings) = 0;
    virtual int showCaptionsSetting(const Ref<NSDictionary> &settings) = 0;
    virtual Ref<NSString> protectionUsername(const Ref<NSDictionary> &settings) = 0;
    virtual void setProtectionUsername(const Ref<NSString> &username, const Ref<NSMutableDictionary> &settings) = 0;
    virtual Ref<NSString> serviceUsername(const Ref<NSDictionary> &settings) = 0;
    virtual Ref<NSDictionary> propertiesForLocation(const Ref<NSString> &location, const Ref<NSString> &username) = 0;

    // The gallery utilities: only the maker's gallery plug-in has them (nil).
    virtual id nimboUtils() { return nullptr; }
};

// The class side registered for a class (nullptr: the class does not
// conform). Any thread.
KRHPublishServiceClass *KRHPublishServiceClassOf(const NSClass *cls);
void KRHRegisterPublishServiceClass(NSClass *cls, KRHPublishServiceClass *classSide);  // kept for the process
void KRHUnregisterPublishServiceClass(NSClass *cls);

// ---------------------------------------------------------------------------
// The instance operations of a plug-in. The parts the sync engine and the
// photo database use are their own interfaces.
class KRHPublishServiceProtocol : public KRHPublishServiceDistantSide,
                                  public KRHPublishServiceLocalUpdates,
                                  public KRHPublishServicePhotoReader {
public:
    ~KRHPublishServiceProtocol() override = default;

    // The registry key (the class's, read through the instance).
    Ref<NSString> serviceKey() override = 0;

    // Instance state and session.
    virtual void initWithManager(KRHPluginManagerProtocol *manager) = 0;
    virtual KRHPluginManagerProtocol *manager() = 0;
    virtual bool validateCredentials() = 0;
    virtual void setUsernameSetPassword(const Ref<NSString> &username, const Ref<NSString> &password) = 0;
    virtual Ref<NSString> username() = 0;
    virtual Ref<NSString> password() = 0;
    virtual Ref<NSString> serviceUsername() = 0;
    virtual void setServiceUsername(const Ref<NSString> &username) = 0;
    virtual Ref<NSString> defaultUsername() = 0;
    virtual void setDefaultUsername(const Ref<NSString> &username) = 0;
    virtual Ref<NSString> displayName() = 0;
    virtual void setDisplayName(const Ref<NSString> &name) = 0;
    virtual id parentOperation() = 0;
    virtual void setParentOperation(const id &operation) = 0;  // not retained
    virtual void setBaseURL(const Ref<NSURL> &url) = 0;
    virtual Ref<NSString> path() = 0;
    virtual void setPath(const Ref<NSString> &path) = 0;
    virtual void setDirectoryName(const Ref<NSString> &name) = 0;
    virtual Ref<NSString> dataFileName() = 0;
    virtual void setDataFileName(const Ref<NSString> &name) = 0;
    virtual Ref<NSString> subscribeURL() = 0;
    virtual void setSubscribeURL(const Ref<NSString> &url) = 0;
    virtual Ref<NSString> authenticationDomain() = 0;
    virtual void setAuthenticationDomain(const Ref<NSString> &domain) = 0;

    // Settings user interface (the plug-in's own sheets).
    virtual Ref<NSDictionary> settings() = 0;
    virtual id settingsController() = 0;
    virtual void beginSettingsInWindow(const id &window, const Ref<NSDictionary> &settings, const id &modalDelegate,
                                       SEL didEndSelector, void *contextInfo, bool embedded, bool forceLogin) = 0;
    virtual Ref<NSDictionary> globalSettings() = 0;
    virtual void setGlobalSettings(const Ref<NSDictionary> &settings) = 0;
    virtual id globalSettingForKey(const Ref<NSString> &key) = 0;
    virtual void setGlobalSetting(const id &value, const Ref<NSString> &key) = 0;
    virtual void initializeGlobalSettings() = 0;

    // Distant album operations beyond the sync engine's.
    virtual bool deleteDistantAlbum(const Ref<KRHArchivedPhotoDB> &db) = 0;
    // Asynchronous listings: when done the plug-in sends `selector` to `target`
    // once with itself, the results, the error (nil on success) and the
    // context it was given: see KRHListingCompletion.
    virtual void listPublishedAlbumsToTarget(const id &target, SEL selector, const id &contextInfo) = 0;
    virtual void listContentsOfPublishedAlbum(const Ref<NSString> &location, const id &target, SEL selector,
                                              const id &contextInfo) = 0;

    // Naming of distant files.
    virtual Ref<NSString> rootPathForPhoto(const id &photo) = 0;
    virtual Ref<NSString> imagePathForPhoto(const id &photo) = 0;
    virtual Ref<NSString> imageNameForPhoto(const id &photo) = 0;
    virtual Ref<NSString> thumbnailPathForPhoto(const id &photo) = 0;
    virtual Ref<NSString> thumbnailNameForPhoto(const id &photo) = 0;
    virtual Ref<NSString> originalPathForPhoto(const id &photo) = 0;
    virtual Ref<NSString> originalNameForPhoto(const id &photo) = 0;
};

// The plug-in object behind an id (nullptr when it is none).
inline KRHPublishServiceProtocol *KRHPublishService(const id &plugin) {
    return dynamic_cast<KRHPublishServiceProtocol *>(plugin.get());
}
// The class side of a plug-in object's class (nullptr when it has none).
inline KRHPublishServiceClass *KRHPublishServiceClassOfPlugin(const id &plugin) {
    return plugin ? KRHPublishServiceClassOf(plugin->getClass()) : nullptr;
}

// A listing's completion call: the selector a plug-in sends its target gets
// the four arguments in one object (performSelector passes at most two).
class KRHListingCompletion : public NSObject {
    KR_DECLARE_CLASS(KRHListingCompletion, NSObject)
public:
    id plugin;
    Ref<NSArray> results;
    Ref<NSError> error;
    id contextInfo;
    // Sends target the selector with a completion made of the four.
    static void send(const id &target, SEL selector, const id &plugin, const Ref<NSArray> &results,
                     const Ref<NSError> &error, const id &contextInfo);
};

// The class side of C, whose class operations are its static members of the
// protocol's names. Write at namespace scope in the plug-in's .cpp, after
// KR_DEFINE_CLASS(C, …).
template <class C>
class KRHPublishServiceClassFor final : public KRHPublishServiceClass {
public:
    Ref<NSString> serviceKey() override { return C::classServiceKey(); }
    Ref<NSString> oldServiceKey() override { return C::oldServiceKey(); }
    Ref<NSString> serviceName() override { return C::serviceName(); }
    Ref<NSString> shortServiceName() override { return C::shortServiceName(); }
    Ref<NSString> albumLabel() override { return C::albumLabel(); }
    Ref<NSString> sectionLabel() override { return C::sectionLabel(); }
    Ref<NSString> containerLabel() override { return C::containerLabel(); }
    int servicePriority() override { return C::servicePriority(); }
    Ref<NSString> tbMBServiceName() override { return C::tbMBServiceName(); }
    Ref<NSString> toolbarLabel(bool a) override { return C::toolbarLabel(a); }
    Ref<NSString> toolbarTooltip(bool a) override { return C::toolbarTooltip(a); }
    Ref<NSString> menuItemLabel(bool a) override { return C::menuItemLabel(a); }
    Ref<NSString> menuItemTooltip(bool a) override { return C::menuItemTooltip(a); }
    id sizedIcon(int size) override { return C::sizedIcon(size); }
    uint32_t maximumPhotoCount() override { return C::maximumPhotoCount(); }
    bool permissionsAppliedPerPhotoNotPerAlbum() override { return C::permissionsAppliedPerPhotoNotPerAlbum(); }
    bool supportsUserOrderNatively() override { return C::classSupportsUserOrderNatively(); }
    bool supportsVideoClips() override { return C::supportsVideoClips(); }
    bool supportsAuthenticatedGETs() override { return C::supportsAuthenticatedGETs(); }
    bool supportsSourceGUID() override { return C::classSupportsSourceGUID(); }
    bool supportsDistantMetadataUpdates() override { return C::classSupportsDistantMetadataUpdates(); }
    bool supportsDistantPhotoUpdates() override { return C::classSupportsDistantPhotoUpdates(); }
    bool photoSizeSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) override {
        return C::photoSizeSettingsDiffer(a, b);
    }
    bool protectionSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) override {
        return C::protectionSettingsDiffer(a, b);
    }
    bool infoSettingsDiffer(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b) override {
        return C::infoSettingsDiffer(a, b);
    }
    bool allowsContributions(const Ref<NSDictionary> &s) override { return C::allowsContributions(s); }
    Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &s) override {
        return C::contributionEmailAddress(s);
    }
    int photoSizeSetting(const Ref<NSDictionary> &s) override { return C::photoSizeSetting(s); }
    int showCaptionsSetting(const Ref<NSDictionary> &s) override { return C::showCaptionsSetting(s); }
    Ref<NSString> protectionUsername(const Ref<NSDictionary> &s) override { return C::protectionUsername(s); }
    void setProtectionUsername(const Ref<NSString> &u, const Ref<NSMutableDictionary> &s) override {
        C::setProtectionUsername(u, s);
    }
    Ref<NSString> serviceUsername(const Ref<NSDictionary> &s) override { return C::classServiceUsername(s); }
    Ref<NSDictionary> propertiesForLocation(const Ref<NSString> &l, const Ref<NSString> &u) override {
        return C::propertiesForLocation(l, u);
    }
    id nimboUtils() override { return C::nimboUtils(); }
};

#define KRH_PUBLISH_SERVICE_CLASS(C)                                                                   \
    static_assert(std::is_base_of_v<KRHPublishServiceProtocol, C>, #C " must be a publisher plug-in"); \
    [[maybe_unused]] static const bool krh_publish_service_class_##C =                                 \
        (KRHRegisterPublishServiceClass(C::classObject(), new KRHPublishServiceClassFor<C>()), true);
