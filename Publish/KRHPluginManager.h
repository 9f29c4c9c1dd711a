// KRHPluginManager: the host side of publisher plug-ins. It finds the plug-in
// bundles (extension "publisher") in its folders, validates and instantiates
// their principal classes, keys them by service key, makes further plug-in
// instances for albums and runs album-list and album-contents listings on a
// background thread of their own.
//
// The manager is a singleton of a configurable class: this class is the
// library-neutral host; the program sets its subclass, which adds the
// plug-in folders, the photo sizes and the program's name.
//
// A plug-in is outside input: a bundle without a conforming principal class,
// a class that throws while it is made or asked its key, or a key already
// taken by a bundle with the same identifier is refused; a listing a plug-in
// never answers ends with a timeout error.
#pragma once

#include "Publish/KRHPublishServiceProtocol.h"

#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Tasks of the manager's message category.
inline constexpr NSInteger KRHPluginTaskAlbumListReady = 1;
inline constexpr NSInteger KRHPluginTaskAlbumContentsReady = 2;

// Keys of the listing messages' payloads.
inline constexpr NSStringConstant KRHPayloadServiceKey{"KRHPayloadServiceKey"};
inline constexpr NSStringConstant KRHPayloadContextInfo{"KRHPayloadContextInfo"};
inline constexpr NSStringConstant KRHPayloadLocation{"KRHPayloadLocation"};
inline constexpr NSStringConstant KRHListPayloadMessage{"KRHListPayloadMessage"};
inline constexpr NSStringConstant KRHPayloadResults{"KRHPayloadResults"};
inline constexpr NSStringConstant KRHPayloadPlugin{"KRHPayloadPlugin"};
inline constexpr NSStringConstant KRHPayloadError{"KRHPayloadError"};

// The system's version numbers, when it tells them.
struct KRHSystemVersion {
    int major = 0, minor = 0, update = 0;
};
// The user agent and authoring client for a program of that name and version
// on that system (none: left out) with that localization.
struct KRHIdentificationStrings {
    Ref<NSString> userAgent, authoringClient;
};
KRHIdentificationStrings KRHMakeIdentificationStrings(const Ref<NSString> &name, const Ref<NSString> &version,
                                                      const std::optional<KRHSystemVersion> &system,
                                                      const Ref<NSString> &localization);
// The running system's version: the kernel release's first three numbers.
std::optional<KRHSystemVersion> KRHCurrentSystemVersion();

class KRHPluginManager : public NSObject, public KRHPluginManagerProtocol {
    KR_DECLARE_CLASS(KRHPluginManager, NSObject)
public:
    KRHPluginManager() = default;
    ~KRHPluginManager() override;

    // Made on first use (class set with setPluginManagerClass), recorded, then
    // scanned; never released.
    static Ref<KRHPluginManager> sharedPluginManager();
    static void setPluginManagerClass(NSClass *cls);  // a subclass of this class
    static NSInteger messageCategory();
    static id classNimboUtils();  // +nimboUtils: the shared manager's
    // The first of the main bundle's preferred localizations, cached.
    static Ref<NSString> preferredLocalization();

    // init: after construction, before the scan.
    virtual void init();
    virtual void initUserAgents();
    virtual Ref<NSArray> directoriesToScan();

    void scanForPlugins();
    virtual void initializePlugin(const id &plugin) {}

    // Registered principal classes, highest servicePriority first, ties by
    // section label ignoring case.
    std::vector<NSClass *> allPluginClasses() const;
    NSClass *pluginClassForServiceKey(const Ref<NSString> &key) const;
    // The registry instance, its service user name reset to its default.
    id pluginForServiceKey(const Ref<NSString> &key);
    id newPluginForServiceKey(const Ref<NSString> &key);
    id newPluginForServiceKey(const Ref<NSString> &key, const Ref<NSString> &username);
    id nimboUtils();

    // Listings; the answers arrive as tasks 1 and 2 of the category.
    void listAlbumsForServiceKey(const Ref<NSString> &key, const id &contextInfo);
    void listContentsOfAlbum(const Ref<NSString> &location, const Ref<NSString> &key,
                             const Ref<DVMessage> &replyToMessage, const id &contextInfo);
    // How long a plug-in may take to answer a listing (60 s).
    void setListingTimeout(NSTimeInterval seconds) { mListingTimeout = seconds; }

    // The steps of the listings.
    void retrieveAlbumList(const Ref<DVMessage> &message);
    void retrieveAlbumContents(const Ref<DVMessage> &message);
    void listAlbumsReplyHandler(const Ref<DVMessage> &message);
    void listAlbumContentsReplyHandler(const Ref<DVMessage> &message);
    void processAlbumsReplyHandler(const Ref<DVMessage> &message);
    // _plugin:retrievedAlbumList:error:contextInfo: and its contents twin.
    void pluginRetrievedAlbumList(const Ref<KRHListingCompletion> &completion);
    void pluginRetrievedAlbumContents(const Ref<KRHListingCompletion> &completion);

    // ---- KRHPluginManagerProtocol
    Ref<NSString> defaultUserAgent() override;
    void setDefaultUserAgent(const Ref<NSString> &agent) override;
    Ref<NSString> defaultAuthoringClient() override;
    void setDefaultAuthoringClient(const Ref<NSString> &client) override;
    Ref<NSString> applicationID() override { return "Lensor"_ns; }
    Ref<NSArray> supportedPhotoSizes() override { return nullptr; }
    bool uidsAreCaseInsensitive() override { return false; }
    void saveKeychainInformationForURL(const Ref<NSURL> &url, const Ref<NSString> &password) override;
    id loadKeychainInformationForURL(const Ref<NSURL> &url) override;
    void removeKeychainInformationForURL(const Ref<NSURL> &url) override;
    Ref<NSArray> albumNamesForProtectionUsername(const Ref<NSString> &, const Ref<NSString> &,
                                                 const Ref<NSString> &) override {
        return nullptr;
    }
    void updateProtectionUsername(const Ref<NSString> &, const Ref<NSString> &, const Ref<NSString> &,
                                  const Ref<NSString> &) override {}
    Ref<NSString> generateUUID() override;
    uint64_t sizeAtPath(const Ref<NSString> &path, bool physical) override;
    Ref<NSString> incrementTrailingCount(const Ref<NSString> &string, const Ref<NSString> &delim,
                                         bool first) override;
    void tickleInsertionPoint(const id &) override {}
    id ellipsizerWithAttributes(const Ref<NSDictionary> &attributes) override;
    bool canDoNetDiagnostics() override { return false; }
    bool isNetworkDisconnected() override { return false; }
    void showNetDiagnostics() override {}
    Ref<NSString> extensionForImageFormat(uint32_t format) override;
    uint32_t imageFormatForExtension(const Ref<NSString> &extension) override;
    Ref<NSString> mimeTypeForExtension(const Ref<NSString> &extension) override;
    Ref<NSError> errorFromNBKitTransaction(const id &transaction) override;
    Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) override;
    Ref<KRHUpdateOperation> unpublishOperationForDB(const Ref<KRHArchivedPhotoDB> &db, const Ref<NSURL> &url,
                                                    const id &service) override;
    void addUpdateOperation(const Ref<KRHUpdateOperation> &operation) override;

protected:
    void _scanDirectoryForPlugins(const Ref<NSString> &directory, std::set<std::string> &foundBundles);
    // The class as a plug-in's principal class: its class side, or nullptr.
    KRHPublishServiceClass *_validPluginClass(NSClass *cls) const;

private:
    id makePlugin(NSClass *cls);
    void sendToListThread(const Ref<DVMessage> &message, const Ref<DVThread> &thread, SEL replySelector);
    void callPlugin(const Ref<DVMessage> &message, bool contents);

    Ref<NSMutableDictionary> mPlugins;                    // _plugins: service key → registry instance
    std::map<std::string, NSClass *> mPluginClasses;      // _pluginClasses
    Ref<NSString> mDefaultUserAgent;
    Ref<NSString> mDefaultAuthoringClient;
    NSTimeInterval mListingTimeout = 60;
    std::mutex mAgentsMutex;
};
