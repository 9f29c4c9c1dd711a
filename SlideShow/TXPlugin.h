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
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class NSArray;
class NSOpenGLContext;
class TXPluginProtocol;
struct texture_array;

// Each protocol's class operations ("protocolVersion" answers "1.0" on every
// side) are static members of the classes that adopt it.

// The drawing session a plug-in is handed as "SessionContext".
class TXSessionProtocol {
public:
    virtual ~TXSessionProtocol() = default;
    virtual bool coerceIntoView() const = 0;
    virtual bool doubleBuffered() const = 0;
    virtual void applyDefaultProjection() = 0;
    virtual void applyOrthoProjection() = 0;
    virtual float perspectiveProjectionFOV() const = 0;
    virtual void makeCurrentContext() = 0;
    virtual void flushFrame() = 0;
    virtual void disableClipping() = 0;
    virtual void enableClipping(NSRect rect) = 0;
    virtual void updateRenderer() = 0;
    virtual void setFlipped(bool flipped) = 0;
    virtual bool flipped() const = 0;
    virtual NSRect slideRect() const = 0;
    virtual int displayDepth() const = 0;
    virtual NSSize displaySize() const = 0;
    virtual NSOpenGLContext *context() const = 0;
};

// An image as textures, each of the "Drawables" a plug-in is handed.
class TXDrawableProtocol {
public:
    virtual ~TXDrawableProtocol() = default;
    [[noreturn]] virtual void updateARGB() = 0;
    virtual bool inverted() const = 0;
    virtual unsigned textureTarget() const = 0;
    virtual void setCenterPoint(NSPoint point) = 0;
    virtual NSPoint centerPoint() const = 0;
    virtual NSSize rectSize() const = 0;
    virtual void setScale(float scale) = 0;
    virtual float scale() const = 0;
    virtual void setOffset(NSPoint offset) = 0;
    virtual NSPoint offset() const = 0;
    virtual void setOpacity(float opacity) = 0;
    virtual float opacity() const = 0;
    virtual void drawSubrect(NSRect subrect, float opacity, float scale, NSPoint offset, bool highDetail) = 0;
    virtual void drawAtOpacity(float opacity, float scale, NSPoint offset, bool highDetail) = 0;
    virtual const unsigned *textureNameArrayLoRes() const = 0;
    virtual const texture_array &textureArray() const = 0;
};

// What a plug-in asks of its host controller.
class TXPluginControllerProtocol {
public:
    virtual ~TXPluginControllerProtocol() = default;
    // "SessionContext", "Drawables", "Direction" and "Duration", as far as
    // they are at hand.
    virtual Ref<NSDictionary> resources(const Ref<NSArray> &keys) const = 0;
    virtual TXPluginProtocol *currentPluginClass() const = 0;
    virtual void setCurrentPluginClass(TXPluginProtocol *cls) = 0;
};

class TXMathUtilitiesProtocol {
public:
    virtual ~TXMathUtilitiesProtocol() = default;
    virtual float sineMap(float x) const = 0;
};

class TXImageProcessingProtocol {
public:
    virtual ~TXImageProcessingProtocol() = default;
    virtual bool glRendererAccelerationAvailable() const = 0;
    virtual unsigned int glRendererTotalVRAM() const = 0;
    virtual unsigned int glRendererTextureMemory() const = 0;
    virtual void updateSessionRenderer() = 0;
};

class TXKRPluginControllerProtocol : public TXPluginControllerProtocol,
                                     public TXMathUtilitiesProtocol,
                                     public TXImageProcessingProtocol {
public:
    virtual bool isRendering() const = 0;
    virtual bool isRenderingFirstFrame() const = 0;
    virtual void cancelRender(const id &sender) = 0;
};

// The plug-in object made for one run of a transition or effect.
class TXKRPluginProtocol {
public:
    virtual ~TXKRPluginProtocol() = default;
    virtual TXKRPluginControllerProtocol *controller() const = 0;
    // Draws one frame into the current OpenGL context.
    virtual void renderFrame(float frame, float frameCount) = 0;
    // An effect changes 32-bit pixels (the first byte of each carries no alpha) in place.
    virtual void processImage(uint8_t *pixels, int width, int height, int rowBytes) = 0;
    virtual void cleanupAfterRender() = 0;
};

// The base of plug-in objects: nothing drawn, nothing changed.
class TXKRPlugin : public NSObject, public TXKRPluginProtocol {
    KR_DECLARE_CLASS(TXKRPlugin, NSObject)
public:
    explicit TXKRPlugin(TXKRPluginControllerProtocol *controller = nullptr) : mController(controller) {}
    TXKRPluginControllerProtocol *controller() const override { return mController; }
    void renderFrame(float frame, float frameCount) override;
    void processImage(uint8_t *pixels, int width, int height, int rowBytes) override;
    void cleanupAfterRender() override;

private:
    TXKRPluginControllerProtocol *mController;
};

// A plug-in's principal class; one object per class, living for the process.
class TXPluginProtocol {
public:
    virtual ~TXPluginProtocol() = default;
    virtual bool canRunWithControllerClass(NSClass *controllerClass) const = 0;
    virtual int pluginType() const = 0;  // 1: transition
    virtual Ref<NSString> pluginID() const = 0;
    // "Directions" (values, titles) and "SlideAnimation".
    virtual Ref<NSDictionary> pluginInfo() const = 0;
    virtual Ref<NSString> protocolVersion() const { return "1.0"_ns; }
    virtual Ref<TXKRPlugin> initWithController(TXKRPluginControllerProtocol *controller) const = 0;

    // The bundle that brought the class (nil: the main bundle's).
    Ref<NSBundle> bundle() const { return mBundle ? mBundle : NSBundle::mainBundle(); }
    void setBundle(const Ref<NSBundle> &bundle) { mBundle = bundle; }

private:
    Ref<NSBundle> mBundle;
};

enum : int { TXPluginTypeAll = 0, TXPluginTypeTransition = 1 };

// The principal classes known by name. A class registered under a taken
// name is refused (false).
bool TXRegisterPluginClass(const Ref<NSString> &name, TXPluginProtocol *cls);
TXPluginProtocol *TXPluginClassNamed(const Ref<NSString> &name);
