// The two sides of photo printing through print-format plug-ins: the host
// (the print controller), which gives a plug-in its photos, their pixels,
// captions and paper requirements, and the plug-in, which lays the photos
// out on pages. Indexes count from 0 in the host's photo list.
#pragma once

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

class KRPhotoInfo;

class PrintFormatterImageProtocol {
public:
    virtual ~PrintFormatterImageProtocol() = default;
    virtual long photoCount() = 0;
    virtual KRPhotoInfo *photoAtIndex(int index) = 0;
    virtual CGSize photoSizeAtIndex(int index) = 0;
    virtual float photoRotationAtIndex(int index) = 0;
    virtual bool photoIsPortraitAtIndex(int index) = 0;
    virtual void rotatePhotoAtIndex(int index, float byAmount) = 0;
    virtual void beginWriteTransactionForPhotoAtIndex(int index) = 0;
    virtual void endTransactionForPhotoAtIndex(int index) = 0;
    virtual void drawPhotoAtIndex(int index, NSRect inRect, bool forDisplay, bool zoomAndTrim) = 0;
    virtual NSRect scaledRectForPhotoAtIndex(int index, NSRect destRect) = 0;
    virtual float dpiForPhotoAtIndex(int index, NSRect targetRect, bool convertToPrintCoords) = 0;
    virtual float warningImageDPI() = 0;
    virtual float defaultMaximumDPI() = 0;
    virtual void drawCaptionAtIndex(int index, NSRect inRect, bool forDisplay) = 0;
    virtual void setTextAttributes(const Ref<NSDictionary> &attributes, bool forDisplay) = 0;
    virtual float maxTextHeightForDisplay(bool forDisplay) = 0;
    virtual Ref<NSString> localizedString(const Ref<NSString> &key) = 0;
    virtual Ref<NSString> localizedCountString(const Ref<NSString> &keyBase, unsigned count) = 0;
    virtual void redisplaySample() = 0;
    virtual bool rectIsSquare(NSRect rect) = 0;
    virtual bool rectIsPortrait(NSRect rect) = 0;
    virtual NSRect scaleRect(NSRect rect, NSRect toFillRect) = 0;
    virtual NSRect centerRect(NSRect rect, NSRect overRect) = 0;
    virtual NSSize imageableSize() = 0;
    virtual void calcViewMargins() = 0;
    virtual void calcViewPages() = 0;
    virtual void setRequiredPaperSize(NSSize size, bool borderless) = 0;
    virtual bool hasRequiredPaperSize(NSSize size, bool borderless) = 0;
    virtual void clearRequiredPaperSize() = 0;
    // Asked by the print view for its badge; a host without a paper
    // requirement answers NO.
    virtual bool requiredPaperUnavailable() const { return false; }
};

class PrintFormatterPluginProtocol {
public:
    virtual ~PrintFormatterPluginProtocol() = default;
    // First use: the host the plug-in works for. NO: the plug-in cannot be used.
    virtual bool initWithPrintControllerObj(PrintFormatterImageProtocol *controller) = 0;
    // The settings pane, an NSBox whose title names the format.
    virtual NSView *settingsView() = 0;
    virtual Ref<NSString> defaultPrintFormat() = 0;  // stable name of the format
    virtual void viewWillBeDeactivated() = 0;
    virtual void viewWillBeActivated() = 0;
    virtual void viewWasActivated() = 0;
    virtual void printerChanged() = 0;
    virtual float maximumDPI() = 0;  // 0: no cap
    virtual float marginSize() = 0;  // inches (centimetres under the metric setting)
    virtual void setMarginSize(float margin) = 0;
    virtual NSRect frame() = 0;
    virtual void setFrame(NSRect frame) = 0;
    virtual unsigned numberOfPagesForFrame(NSRect frame, bool forDisplay) = 0;
    virtual void formatForPrintingPage(unsigned page, NSRect inRect, bool forDisplay) = 0;
    virtual bool badgeIncompatibleSize() = 0;
    virtual bool badgeLowResolution() = 0;
    virtual PrintFormatterImageProtocol *controller() = 0;
    virtual NSView *firstView() = 0;
    virtual Ref<NSString> pluginDescription() = 0;  // the plug-in's description
};
