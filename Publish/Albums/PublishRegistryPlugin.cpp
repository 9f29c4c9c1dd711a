#include "Publish/Albums/PublishRegistryPlugin.h"

#include "Album/Album.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishServiceProtocol.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

PublishRegistryPlugin *PublishRegistryPlugin::pluginForServiceKey(const Ref<NSString> &key)
{
    Ref<KRHPluginManager> manager = KRHPluginManager::sharedPluginManager();
    if (!key || !manager || !manager->pluginClassForServiceKey(key)) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<PublishRegistryPlugin>> plugins;
    std::lock_guard<std::mutex> held(lock);
    std::unique_ptr<PublishRegistryPlugin> &plugin = plugins[key->UTF8String()];
    if (!plugin) plugin = std::make_unique<PublishRegistryPlugin>(key);
    return plugin.get();
}

PublishRegistryPlugin::PublishRegistryPlugin(const id &instance) : mGiven(instance)
{
    if (KRHPublishServiceProtocol *plugin = KRHPublishService(instance)) mServiceKey = plugin->serviceKey();
}

KRHPublishServiceProtocol *PublishRegistryPlugin::instance() const
{
    if (mGiven) return KRHPublishService(mGiven);
    Ref<KRHPluginManager> manager = KRHPluginManager::sharedPluginManager();
    mInstance = manager ? manager->pluginForServiceKey(mServiceKey) : nullptr;
    return KRHPublishService(mInstance);
}

KRHPublishServiceClass *PublishRegistryPlugin::classSide() const
{
    Ref<KRHPluginManager> manager = KRHPluginManager::sharedPluginManager();
    NSClass *cls = manager ? manager->pluginClassForServiceKey(mServiceKey) : nullptr;
    return cls ? KRHPublishServiceClassOf(cls) : nullptr;
}

Ref<NSString> PublishRegistryPlugin::sectionLabel() const
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->sectionLabel() : nullptr;
}

// The plug-in's modal delegate for one sheet: its end takes the settings the
// plug-in ended with and reaches the album.
class PublishRegistryPlugin::SettingsEnd : public NSObject, public KRModalDelegate {
public:
    SettingsEnd(PublishRegistryPlugin *owner, Album *album) : mOwner(owner), mAlbum(album) {}
    void modalDidEnd(SEL, NSObject *sheet, NSInteger returnCode, void *) override
    {
        Ref<Album> album = std::move(mAlbum);
        if (!album) return;
        KRHPublishServiceProtocol *plugin = KRHPublishService(mOwner->mSettingsInstance);
        if (Ref<NSDictionary> ended = plugin ? plugin->settings() : nullptr) mOwner->mSettings = ended;
        album->_publishServiceSettingsDidEnd(kr_cast<NSWindow>(sheet), int(returnCode), mOwner);
    }

private:
    PublishRegistryPlugin *mOwner;  // kept for the process (or by the web album that made it)
    Ref<Album> mAlbum;
};

void PublishRegistryPlugin::beginSettingsInWindow(NSWindow *window, const Ref<NSDictionary> &settings,
                                                  Album *modalDelegate, const id &embedded, bool forceLogin)
{
    mSettings = settings;
    mError = nullptr;
    KRHPublishServiceProtocol *plugin = instance();
    mSettingsInstance = mGiven ? mGiven : mInstance;
    if (plugin) plugin->setError(nullptr);  // the sheet's errors are its own
    auto end = makeRef<SettingsEnd>(this, modalDelegate);
    if (!plugin) {
        end->modalDidEnd(SEL(), nullptr, 0, nullptr);
        return;
    }
    plugin->beginSettingsInWindow(id(window), settings, end, SEL("_publishServiceSettingsDidEnd:returnCode:contextInfo:"),
                                  this, bool(embedded), forceLogin);
}

id PublishRegistryPlugin::settingsController() const
{
    KRHPublishServiceProtocol *plugin = KRHPublishService(mSettingsInstance);
    return plugin ? plugin->settingsController() : nullptr;
}

Ref<NSError> PublishRegistryPlugin::error() const
{
    if (mError) return mError;
    KRHPublishServiceProtocol *plugin = instance();
    return plugin ? plugin->error() : nullptr;
}

void PublishRegistryPlugin::setError(const Ref<NSError> &error)
{
    mError = error;
    if (KRHPublishServiceProtocol *plugin = instance()) plugin->setError(error);
}

uint32_t PublishRegistryPlugin::maxPhotos() const
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->maximumPhotoCount() : 0;
}

bool PublishRegistryPlugin::supportsVideoClips() const
{
    KRHPublishServiceClass *side = classSide();
    return side && side->supportsVideoClips();
}

Ref<NSError> PublishRegistryPlugin::removeFeed(const Ref<NSString> &, const Ref<NSString> &)
{
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(StringUtil::localizedString("AlbumPublishNoService"_ns),
                                                           Ref<NSString>(NSLocalizedDescriptionKey));
    return NSError::errorWithDomain(AlbumPublishErrorDomain, AlbumPublishNoServiceError, info);
}

void PublishRegistryPlugin::setUsername(const Ref<NSString> &username, const Ref<NSString> &password)
{
    if (KRHPublishServiceProtocol *plugin = instance()) plugin->setUsernameSetPassword(username, password);
}

bool PublishRegistryPlugin::validateCredentials()
{
    KRHPublishServiceProtocol *plugin = instance();
    return plugin && plugin->validateCredentials();
}

Ref<NSString> PublishRegistryPlugin::displayName() const
{
    KRHPublishServiceProtocol *plugin = instance();
    return plugin ? plugin->displayName() : nullptr;
}

Ref<NSString> PublishRegistryPlugin::baseURL() const
{
    KRHPublishServiceProtocol *plugin = instance();
    Ref<NSURL> url = plugin ? plugin->baseURL() : nullptr;
    return url ? url->absoluteString() : nullptr;
}

bool PublishRegistryPlugin::permissionsAppliedPerPhotoNotPerAlbum() const
{
    KRHPublishServiceClass *side = classSide();
    return side && side->permissionsAppliedPerPhotoNotPerAlbum();
}

bool PublishRegistryPlugin::infoSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other)
{
    KRHPublishServiceClass *side = classSide();
    return side && side->infoSettingsDiffer(settings, other);
}

bool PublishRegistryPlugin::protectionSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other)
{
    KRHPublishServiceClass *side = classSide();
    return side && side->protectionSettingsDiffer(settings, other);
}

bool PublishRegistryPlugin::photoSizeSettingsDiffer(const Ref<NSDictionary> &settings, const Ref<NSDictionary> &other)
{
    KRHPublishServiceClass *side = classSide();
    return side && side->photoSizeSettingsDiffer(settings, other);
}

Ref<NSDictionary> PublishRegistryPlugin::propertiesForLocation(const Ref<NSString> &location,
                                                               const Ref<NSString> &username)
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->propertiesForLocation(location, username) : nullptr;
}

Ref<NSString> PublishRegistryPlugin::protectionUsername(const Ref<NSDictionary> &settings)
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->protectionUsername(settings) : nullptr;
}

void PublishRegistryPlugin::setProtectionUsername(const Ref<NSString> &name, const Ref<NSMutableDictionary> &settings)
{
    if (KRHPublishServiceClass *side = classSide()) side->setProtectionUsername(name, settings);
}

bool PublishRegistryPlugin::allowsContributions(const Ref<NSDictionary> &settings)
{
    KRHPublishServiceClass *side = classSide();
    return side && side->allowsContributions(settings);
}

Ref<NSString> PublishRegistryPlugin::contributionEmailAddress(const Ref<NSDictionary> &settings)
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->contributionEmailAddress(settings) : nullptr;
}

int32_t PublishRegistryPlugin::showCaptionsSetting(const Ref<NSDictionary> &settings)
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->showCaptionsSetting(settings) : 0;
}

Ref<NSString> PublishRegistryPlugin::tbMBServiceName() const
{
    KRHPublishServiceClass *side = classSide();
    return side ? side->tbMBServiceName() : nullptr;
}
