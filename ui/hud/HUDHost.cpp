#include "ui/hud/HUDHost.h"

namespace {
HUDHost gNeutralHost;
HUDHost *gHost = nullptr;
}  // namespace

void HUDHost::install(HUDHost *host) { gHost = host; }
HUDHost &HUDHost::current() { return gHost ? *gHost : gNeutralHost; }

KR_DEFINE_CLASS(HUDLocationTextField, NSTextField)
