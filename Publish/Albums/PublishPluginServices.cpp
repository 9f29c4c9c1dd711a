#include "Publish/Albums/PublishPluginServices.h"

#include "Publish/Albums/KRPublishPluginManager.h"
#include "Publish/KRHPluginManager.h"

namespace {

Ref<NSString> serviceKeyOf(const id &service) {
    if (auto key = kr_cast<NSString>(service)) return key;
    KRHPublishServiceProtocol *plugin = KRHPublishService(service);
    return plugin ? plugin->serviceKey() : nullptr;
}

}  // namespace

int32_t PublishPluginServices::externalServiceKeyForService(const id &service) {
    Ref<NSString> key = serviceKeyOf(service);
    return key ? KRFaceServices::shared().externalServiceKeyForService(id(key)) : 0;
}

std::vector<std::pair<Ref<NSString>, Ref<NSString>>> PublishPluginServices::publishPluginServiceKeys() {
    std::vector<std::pair<Ref<NSString>, Ref<NSString>>> keys;
    for (NSClass *cls : KRHPluginManager::sharedPluginManager()->allPluginClasses())
        if (KRHPublishServiceClass *side = KRHPublishServiceClassOf(cls))
            keys.emplace_back(side->serviceKey(), side->oldServiceKey());
    return keys;
}

Ref<NSString> PublishPluginServices::serviceUsername(const Ref<NSString> &serviceKey,
                                                     const Ref<NSDictionary> &settings) {
    if (!serviceKey) return nullptr;
    NSClass *cls = KRHPluginManager::sharedPluginManager()->pluginClassForServiceKey(serviceKey);
    KRHPublishServiceClass *side = cls ? KRHPublishServiceClassOf(cls) : nullptr;
    return side ? side->serviceUsername(settings) : nullptr;
}

void PublishPluginServices::install() {
    static PublishPluginServices services;
    KRPublishPluginManager::touch();
    setShared(&services);
}
