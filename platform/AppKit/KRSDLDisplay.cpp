#include "platform/AppKit/KRVirtualScreen.h"

std::unique_ptr<KRWindowServer> KRMakeSDLDisplay() { return nullptr; }
bool KRSDLPushClick(NSWindow *, NSPoint) { return false; }
bool KRSDLPushKey(NSWindow *, const std::string &, unsigned short) { return false; }
