#include "SlideShow/TXPlugin.h"

#include <map>
#include <mutex>
#include <string>

KR_DEFINE_CLASS(TXKRPlugin, NSObject)

void TXKRPlugin::renderFrame(float, float) {}
void TXKRPlugin::processImage(uint8_t *, int, int, int) {}
void TXKRPlugin::cleanupAfterRender() {}

namespace {

std::mutex gClassesLock;
std::map<std::string, TXPluginProtocol *> &Classes() {
    static std::map<std::string, TXPluginProtocol *> classes;
    return classes;
}

}  // namespace

bool TXRegisterPluginClass(const Ref<NSString> &name, TXPluginProtocol *cls) {
    if (!name || !cls) return false;
    std::lock_guard<std::mutex> hold(gClassesLock);
    return Classes().emplace(name->UTF8String(), cls).second;
}

TXPluginProtocol *TXPluginClassNamed(const Ref<NSString> &name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> hold(gClassesLock);
    auto found = Classes().find(name->UTF8String());
    return found == Classes().end() ? nullptr : found->second;
}
