// The contract between the transition engine and its plug-ins. A plug-in is
// a bundle with the extension "TXPlugin" whose information dictionary names
// its principal class ("NSPrincipalClass"); the bundle's code (the shared
// library "CFBundleExecutable" names, when it has one) registers that class
// by name when it is loaded. The host knows a plug-in only by its principal
// class: the class methods below and the bundle it came from.
#pragma once

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

// The plug-in object made for one run of a transition or effect.
class TXKRPlugin : public NSObject {
    KR_DECLARE_CLASS(TXKRPlugin, NSObject)
public:
    explicit TXKRPlugin(NSObject *controller = nullptr) : mController(controller) {}
    NSObject *controller() const { return mController; }
    // Draws one frame into the current OpenGL context.
    virtual void renderFrame(float frame, float frameCount);
    // An effect changes 32-bit pixels (the first byte of each carries no alpha) in place.
    virtual void processImage(uint8_t *pixels, int width, int height, int rowBytes);
    virtual void cleanupAfterRender();

private:
    NSObject *mController;
};

// A plug-in's principal class; one object per class, living for the process.
class TXPluginClass {
public:
    virtual ~TXPluginClass() = default;
    virtual bool canRunWithControllerClass(NSClass *controllerClass) const = 0;
    virtual int pluginType() const = 0;  // 1: transition
    virtual Ref<NSString> pluginID() const = 0;
    // "Directions" (values, titles) and "SlideAnimation".
    virtual Ref<NSDictionary> pluginInfo() const = 0;
    virtual Ref<NSString> protocolVersion() const { return "1.0"_ns; }
    virtual Ref<TXKRPlugin> initWithController(NSObject *controller) const = 0;

    // The bundle that brought the class (nil: the main bundle's).
    Ref<NSBundle> bundle() const { return mBundle ? mBundle : NSBundle::mainBundle(); }
    void setBundle(const Ref<NSBundle> &bundle) { mBundle = bundle; }

private:
    Ref<NSBundle> mBundle;
};

enum : int { TXPluginTypeAll = 0, TXPluginTypeTransition = 1 };

// The principal classes known by name. A class registered under a taken
// name is refused (false).
bool TXRegisterPluginClass(const Ref<NSString> &name, TXPluginClass *cls);
TXPluginClass *TXPluginClassNamed(const Ref<NSString> &name);
