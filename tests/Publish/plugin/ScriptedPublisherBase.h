// A publisher plug-in for tests: it records every call by name and answers
// from a script. Both are reached through the protocol's global settings:
// setGlobalSettings(script) sets the script, globalSettingForKey("calls") is
// the list of calls so far. Script keys: "albums" (the listing's results),
// "listing" ("answer", "never", "throw" or "twice"), "deleteAnswer",
// "sessionAnswer" (numbers, 1 by default), "defaultUsername".
#pragma once

#include "Publish/KRHPublishServiceProtocol.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"

#include <mutex>
#include <string>

class ScriptedPublisherBase : public NSObject, public KRHPublishServiceProtocol {
public:
    // ---- Class operations (subclasses hide the ones they change).
    static Ref<NSString> classServiceKey() { return "KRHTestService"_ns; }
    static Ref<NSString> oldServiceKey() { return nullptr; }
    static Ref<NSString> serviceName() { return "Test Service"_ns; }
    static Ref<NSString> shortServiceName() { return "Test"_ns; }
    static Ref<NSString> albumLabel() { return "Album"_ns; }
    static Ref<NSString> sectionLabel() { return "TEST"_ns; }
    static Ref<NSString> containerLabel() { return "Test"_ns; }
    static int servicePriority() { return 0; }
    static Ref<NSString> tbMBServiceName() { return "Test"_ns; }
    static Ref<NSString> toolbarLabel(bool) { return "Test"_ns; }
    static Ref<NSString> toolbarTooltip(bool) { return "Publish to Test"_ns; }
    static Ref<NSString> menuItemLabel(bool) { return "Test"_ns; }
    static Ref<NSString> menuItemTooltip(bool) { return "Publish to Test"_ns; }
    static id sizedIcon(int) { return nullptr; }
    static uint32_t maximumPhotoCount() { return 500; }
    static bool permissionsAppliedPerPhotoNotPerAlbum() { return false; }
    static bool classSupportsUserOrderNatively() { return true; }
    static bool supportsVideoClips() { return false; }
    static bool supportsAuthenticatedGETs() { return false; }
    static bool classSupportsSourceGUID() { return true; }
    static bool classSupportsDistantMetadataUpdates() { return true; }
    static bool classSupportsDistantPhotoUpdates() { return true; }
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

    // ---- Recording and the script
    void note(const std::string &call) {
        std::lock_guard<std::mutex> g(mMutex);
        mCalls->addObject(id(NSString::stringWithUTF8String(call)));
    }
    id scripted(const char *key) {
        std::lock_guard<std::mutex> g(mMutex);
        return mScript ? mScript->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
    }
    bool scriptedBool(const char *key, bool fallback) {
        auto n = kr_cast<NSNumber>(scripted(key));
        return n ? n->boolValue() : fallback;
    }
    std::string scriptedText(const char *key) {
        auto s = kr_cast<NSString>(scripted(key));
        return s ? s->UTF8String() : std::string();
    }

    // ---- Instance state and session
    void initWithManager(KRHPluginManagerProtocol *manager) override {
        mManager = manager;
        note("initWithManager");
    }
    KRHPluginManagerProtocol *manager() override { return mManager; }
    bool initSession() override {
        note("initSession");
        return scriptedBool("sessionAnswer", true);
    }
    bool validateCredentials() override { return true; }
    void setUsernameSetPassword(const Ref<NSString> &u, const Ref<NSString> &p) override {
        mUsername = u;
        mPassword = p;
    }
    Ref<NSString> username() override { return mUsername; }
    Ref<NSString> password() override { return mPassword; }
    Ref<NSString> serviceUsername() override { return mServiceUsername; }
    void setServiceUsername(const Ref<NSString> &u) override { mServiceUsername = u; }
    Ref<NSString> defaultUsername() override { return kr_cast<NSString>(scripted("defaultUsername")); }
    void setDefaultUsername(const Ref<NSString> &) override {}
    Ref<NSString> displayName() override { return mDisplayName; }
    void setDisplayName(const Ref<NSString> &n) override { mDisplayName = n; }
    Ref<NSError> error() override { return mError; }
    void setError(const Ref<NSError> &e) override { mError = e; }
    id parentOperation() override { return id(mParentOperation); }
    void setParentOperation(const id &o) override { mParentOperation = o.get(); }
    Ref<NSURL> baseURL() override { return mBaseURL; }
    void setBaseURL(const Ref<NSURL> &u) override { mBaseURL = u; }
    Ref<NSString> path() override { return mPath; }
    void setPath(const Ref<NSString> &p) override { mPath = p; }
    Ref<NSString> directoryName() override { return mDirectoryName; }
    void setDirectoryName(const Ref<NSString> &n) override { mDirectoryName = n; }
    Ref<NSString> dataFileName() override { return mDataFileName; }
    void setDataFileName(const Ref<NSString> &n) override { mDataFileName = n; }
    Ref<NSString> subscribeURL() override { return mSubscribeURL; }
    void setSubscribeURL(const Ref<NSString> &u) override { mSubscribeURL = u; }
    Ref<NSString> authenticationDomain() override { return mAuthenticationDomain; }
    void setAuthenticationDomain(const Ref<NSString> &d) override { mAuthenticationDomain = d; }

    // ---- Settings
    Ref<NSDictionary> settings() override { return nullptr; }
    id settingsController() override { return nullptr; }
    void beginSettingsInWindow(const id &, const Ref<NSDictionary> &, const id &, SEL, void *, bool, bool) override {
        note("beginSettingsInWindow");
    }
    Ref<NSDictionary> globalSettings() override {
        std::lock_guard<std::mutex> g(mMutex);
        return mScript;
    }
    void setGlobalSettings(const Ref<NSDictionary> &script) override {
        std::lock_guard<std::mutex> g(mMutex);
        mScript = script;
    }
    id globalSettingForKey(const Ref<NSString> &key) override {
        std::lock_guard<std::mutex> g(mMutex);
        if (key && key->isEqualToString("calls"_ns)) return mCalls->copy();
        return mScript ? mScript->objectForKey(key) : nullptr;
    }
    void setGlobalSetting(const id &, const Ref<NSString> &) override {}
    void initializeGlobalSettings() override {}

    // ---- Distant album
    Ref<NSString> serviceKey() override { return classServiceKey(); }
    bool supportsDistantMetadataUpdates() override { return true; }
    bool supportsSourceGUID() override { return true; }
    bool publicationIDsAreCaseInsensitive() override { return false; }
    bool supportsUserOrderNatively() override { return true; }
    bool supportsDistantPhotoUpdates() override { return true; }
    bool readDistantAlbumIntoDB(const Ref<KRHArchivedPhotoDB> &, const id &) override {
        note("readDistantAlbumIntoDB");
        return true;
    }
    void createDistantAlbumWithUUID(const Ref<NSString> &) override { note("createDistantAlbumWithUUID"); }
    bool deleteDistantAlbum(const Ref<KRHArchivedPhotoDB> &) override {
        note("deleteDistantAlbum " + std::string(mPath ? mPath->UTF8String() : "<nil>") + " " +
             (mDirectoryName ? mDirectoryName->UTF8String() : "<nil>"));
        bool ok = scriptedBool("deleteAnswer", true);
        if (!ok) mError = NSError::posixError(13);
        return ok;
    }
    void updateDistantAlbumProperties() override { note("updateDistantAlbumProperties"); }
    void updateLocalAlbumProperties() override { note("updateLocalAlbumProperties"); }
    bool setUpContributionAddress(NSInteger) override { return true; }
    void updatePublishPermissions() override {}
    bool hasPendingOperations(bool) override { return false; }
    Ref<NSError> processPendingOperations(bool) override { return nullptr; }
    void concludeOperation() override { note("concludeOperation"); }
    void abortOperation() override { note("abortOperation"); }
    void cleanupOperation() override { note("cleanupOperation"); }
    void listPublishedAlbumsToTarget(const id &target, SEL selector, const id &context) override {
        note("listPublishedAlbums");
        answerListing(target, selector, context);
    }
    void listContentsOfPublishedAlbum(const Ref<NSString> &location, const id &target, SEL selector,
                                      const id &context) override {
        note("listContentsOfPublishedAlbum " + std::string(location ? location->UTF8String() : "<nil>"));
        answerListing(target, selector, context);
    }

    // ---- Distant photos
    void createDistantPhotoFromLocalPhoto(const id &) override { note("createDistantPhoto"); }
    bool deleteDistantPhoto(const id &, NSUInteger) override { return true; }
    void updateDistantPropertiesFromLocalPhoto(const id &) override {}
    void updateLocalPropertiesFromDistantPhoto(const id &) override {}
    id prepareDistantImageFromLocalPhoto(const id &, NSUInteger) override { return nullptr; }
    bool updateDistantImageFromLocalPhoto(const id &, NSUInteger, const id &) override { return true; }
    void updateExistingSizes(NSUInteger, const id &) override {}
    Ref<NSData> getDistantPhoto(const id &, NSUInteger) override { return nullptr; }
    void matchLocalPhoto(const id &, const id &) override {}
    Ref<NSDictionary> photoPropertiesFromXML(const Ref<NSXMLElement> &, const Ref<NSString> &) override {
        return nullptr;
    }

    // ---- Naming
    Ref<NSString> rootPathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> rootNameForPhoto(const id &) override { return nullptr; }
    Ref<NSString> imagePathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> imageNameForPhoto(const id &) override { return nullptr; }
    Ref<NSString> thumbnailPathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> thumbnailNameForPhoto(const id &) override { return nullptr; }
    Ref<NSString> originalPathForPhoto(const id &) override { return nullptr; }
    Ref<NSString> originalNameForPhoto(const id &) override { return nullptr; }

private:
    void answerListing(const id &target, SEL selector, const id &context) {
        std::string mode = scriptedText("listing");
        if (mode == "never") return;
        if (mode == "throw") NSException::raise("TestPluginFailure"_ns, "the service is down");
        auto albums = kr_cast<NSArray>(scripted("albums"));
        KRHListingCompletion::send(target, selector, self(), albums, nullptr, context);
        if (mode == "twice") KRHListingCompletion::send(target, selector, self(), nullptr, nullptr, context);
    }

    std::mutex mMutex;
    Ref<NSMutableArray> mCalls = NSMutableArray::array();
    Ref<NSDictionary> mScript;
    KRHPluginManagerProtocol *mManager = nullptr;
    Ref<NSString> mUsername, mPassword, mServiceUsername, mDisplayName;
    Ref<NSError> mError;
    NSObject *mParentOperation = nullptr;  // not retained
    Ref<NSURL> mBaseURL;
    Ref<NSString> mPath, mDirectoryName, mDataFileName, mSubscribeURL, mAuthenticationDomain;
};
