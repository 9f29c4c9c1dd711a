#include "app/ProgramFaceServiceIcons.h"

#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishServiceProtocol.h"

namespace {
constexpr int kLargeIcon = 1;
}

Ref<NSImage> ProgramFaceServiceIcons::iconForServiceKey(const Ref<NSString> &serviceKey) {
    if (!serviceKey || serviceKey->length() == 0) return nullptr;
    NSClass *cls = KRHPluginManager::sharedPluginManager()->pluginClassForServiceKey(serviceKey);
    KRHPublishServiceClass *side = cls ? KRHPublishServiceClassOf(cls) : nullptr;
    return side ? kr_cast<NSImage>(side->sizedIcon(kLargeIcon)) : nullptr;
}

void ProgramFaceServiceIcons::install() {
    static ProgramFaceServiceIcons icons;
    setShared(&icons);
}
