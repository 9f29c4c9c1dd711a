// FullPageFormatter: the built-in "Full Page" print format. One photo a
// page, fitted whole into the page's rect or zoomed to fill it and trimmed,
// with its title under it when captions are on. Its settings pane is a box
// titled with the format's name holding the two check boxes.
#pragma once

#include "Print/PrintFormatterProtocols.h"

#include "platform/AppKit/NSButton.h"

class FullPageFormatter : public PrintFormatterPluginProtocol {
public:
    FullPageFormatter() = default;
    bool initWithPrintControllerObj(PrintFormatterImageProtocol *controller) override;
    NSView *settingsView() override { return mSettingsBox.get(); }
    Ref<NSString> defaultPrintFormat() override { return "PCFullPage"_ns; }
    void viewWillBeDeactivated() override {}
    void viewWillBeActivated() override {}
    void viewWasActivated() override {}
    void printerChanged() override {}
    float maximumDPI() override { return mController ? mController->defaultMaximumDPI() : 0; }
    float marginSize() override { return mMargin; }
    void setMarginSize(float margin) override { mMargin = margin; }
    NSRect frame() override { return mFrame; }
    void setFrame(NSRect frame) override { mFrame = frame; }
    // One page a photo (a page for none, so that the sample shows a sheet).
    unsigned numberOfPagesForFrame(NSRect frame, bool forDisplay) override;
    void formatForPrintingPage(unsigned page, NSRect inRect, bool forDisplay) override;
    bool badgeIncompatibleSize() override { return false; }
    // The photo last drawn on screen prints below the warning resolution.
    bool badgeLowResolution() override { return mLowResolution; }
    PrintFormatterImageProtocol *controller() override { return mController; }
    NSView *firstView() override { return mZoomAndTrim.get(); }
    Ref<NSString> pluginDescription() override { return "Full Page"_ns; }

    bool zoomAndTrim() const { return mZoomAndTrim->state() != 0; }
    bool showsCaptions() const { return mCaptions->state() != 0; }
    NSButton *zoomAndTrimButton() const { return mZoomAndTrim.get(); }
    NSButton *captionsButton() const { return mCaptions.get(); }

    // The rect a photo of the pixel size fills in the area (fitted whole and
    // centred); empty for no size.
    static NSRect fittedRect(CGSize photoSize, NSRect area);

private:
    void buildSettingsView();
    PrintFormatterImageProtocol *mController = nullptr;
    Ref<NSBox> mSettingsBox;
    Ref<NSButton> mZoomAndTrim, mCaptions;
    float mMargin = 0.25f;  // inches
    NSRect mFrame = NSZeroRect;
    bool mLowResolution = false;
};
