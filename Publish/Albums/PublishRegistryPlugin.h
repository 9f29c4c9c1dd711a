// PublishRegistryPlugin: the albums' publishing plug-in of a service, over
// the registry instance the shared plug-in manager keeps for its key, or over
// one instance given (a web album's own, which its syncs sign in with). The
// class side answers what a service is (its section, its limits, how two of
// its settings differ); the instance signs in and names the account.
//
// An album's settings sheet is the plug-in's own, begun on the instance; its
// end reaches the album with the settings the plug-in ended with.
#pragma once

#include "Album/AlbumPublishing.h"

class KRHPublishServiceClass;
class KRHPublishServiceProtocol;

class PublishRegistryPlugin : public AlbumPublishPlugin {
public:
    explicit PublishRegistryPlugin(const Ref<NSString> &serviceKey) : mServiceKey(serviceKey) {}
    // Over the plug-in instance given (kept), for the service it belongs to.
    explicit PublishRegistryPlugin(const id &instance);
    // The instance given (nil: the registry's).
    id givenInstance() const { return mGiven; }

    // The plug-in of the service (one per key, kept for the process); null
    // when the manager registers no plug-in for the key.
    static PublishRegistryPlugin *pluginForServiceKey(const Ref<NSString> &key);

    Ref<NSString> serviceKey() const override { return mServiceKey; }
    Ref<NSString> sectionLabel() const override;
    void beginSettingsInWindow(NSWindow *window, const Ref<NSDictionary> &settings, Album *modalDelegate,
                               const id &embedded, bool forceLogin) override;
    Ref<NSDictionary> settings() const override { return mSettings; }
    // The settings controller of the sheet begun last (nil: none).
    id settingsController() const;
    // The sheet's error, else the registry instance's last one.
    Ref<NSError> error() const override;
    void setError(const Ref<NSError> &error) override;
    uint32_t maxPhotos() const override;
    bool supportsVideoClips() const override;
    // The album's web album does the publishing: the instance is not told.
    void publish(Album &) override {}
    // The services remove albums, not feeds: an error naming no service.
    Ref<NSError> removeFeed(const Ref<NSString> &name, const Ref<NSString> &location) override;
    void setUsername(const Ref<NSString> &username, const Ref<NSString> &password) override;
    bool validateCredentials() override;
    Ref<NSString> displayName() const override;
    Ref<NSString> baseURL() const override;
    bool permissionsAppliedPerPhotoNotPerAlbum() const override;
    bool infoSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other) override;
    bool protectionSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other) override;
    bool photoSizeSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other) override;
    Ref<NSDictionary> propertiesForLocation(const Ref<NSString> &location, const Ref<NSString> &username) override;
    Ref<NSString> protectionUsername(const Ref<NSDictionary> &settings) override;
    void setProtectionUsername(const Ref<NSString> &name, const Ref<NSMutableDictionary> &settings) override;
    bool allowsContributions(const Ref<NSDictionary> &settings) override;
    Ref<NSString> contributionEmailAddress(const Ref<NSDictionary> &settings) override;
    int32_t showCaptionsSetting(const Ref<NSDictionary> &settings) override;
    Ref<NSString> tbMBServiceName() const override;

private:
    // The instance given, else the manager's registry instance (its account
    // reset to the default); the class side of the service.
    KRHPublishServiceProtocol *instance() const;
    KRHPublishServiceClass *classSide() const;

    class SettingsEnd;

    Ref<NSString> mServiceKey;
    Ref<NSDictionary> mSettings;
    id mSettingsInstance;  // the instance whose sheet was begun last
    Ref<NSError> mError;
    mutable id mInstance;  // kept while it is asked
    id mGiven;
};
