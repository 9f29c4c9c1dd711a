// A print-format plug-in and a host that record what the print code asks of
// them; the plug-in fills its page rect with black.
#pragma once

#include "Print/PrintFormatterProtocols.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <vector>

namespace print_test {

struct FakeHost : PrintFormatterImageProtocol {
    bool unavailable = false;
    long photoCount() override { return 0; }
    KRPhotoInfo *photoAtIndex(int) override { return nullptr; }
    CGSize photoSizeAtIndex(int) override { return CGSizeZero; }
    float photoRotationAtIndex(int) override { return 0; }
    bool photoIsPortraitAtIndex(int) override { return false; }
    void rotatePhotoAtIndex(int, float) override {}
    void beginWriteTransactionForPhotoAtIndex(int) override {}
    void endTransactionForPhotoAtIndex(int) override {}
    void drawPhotoAtIndex(int, NSRect, bool, bool) override {}
    NSRect scaledRectForPhotoAtIndex(int, NSRect r) override { return r; }
    float dpiForPhotoAtIndex(int, NSRect, bool) override { return 0; }
    float warningImageDPI() override { return 140; }
    float defaultMaximumDPI() override { return 300; }
    void drawCaptionAtIndex(int, NSRect, bool) override {}
    void setTextAttributes(const Ref<NSDictionary> &, bool) override {}
    float maxTextHeightForDisplay(bool) override { return 0; }
    Ref<NSString> localizedString(const Ref<NSString> &key) override { return key; }
    Ref<NSString> localizedCountString(const Ref<NSString> &key, unsigned) override { return key; }
    void redisplaySample() override {}
    bool rectIsSquare(NSRect) override { return false; }
    bool rectIsPortrait(NSRect) override { return false; }
    NSRect scaleRect(NSRect r, NSRect) override { return r; }
    NSRect centerRect(NSRect r, NSRect) override { return r; }
    NSSize imageableSize() override { return NSZeroSize; }
    void calcViewMargins() override {}
    void calcViewPages() override {}
    void setRequiredPaperSize(NSSize, bool) override {}
    bool hasRequiredPaperSize(NSSize, bool) override { return false; }
    void clearRequiredPaperSize() override {}
    bool requiredPaperUnavailable() const override { return unavailable; }
};

struct FakePlugin : PrintFormatterPluginProtocol {
    PrintFormatterImageProtocol *host = nullptr;
    float margin = 0;
    unsigned pages = 1;
    bool incompatible = false, lowResolution = false;
    bool captions = false;  // a line of text per page in place of the black fill
    NSRect lastFrame = NSZeroRect;
    struct Call {
        unsigned page;
        NSRect rect;
        bool forDisplay;
    };
    std::vector<Call> drawn;
    std::vector<std::pair<NSRect, bool>> pageQueries;

    bool initWithPrintControllerObj(PrintFormatterImageProtocol *c) override {
        host = c;
        return true;
    }
    Ref<NSBox> box;  // the settings pane (nil: none)
    Ref<NSString> format = "Fake"_ns;
    int deactivations = 0, activations = 0;
    NSView *settingsView() override { return box.get(); }
    Ref<NSString> defaultPrintFormat() override { return format; }
    void viewWillBeDeactivated() override { ++deactivations; }
    void viewWillBeActivated() override {}
    void viewWasActivated() override { ++activations; }
    void printerChanged() override {}
    float maxDPI = 0;
    float maximumDPI() override { return maxDPI; }
    float marginSize() override { return margin; }
    void setMarginSize(float m) override { margin = m; }
    NSRect frame() override { return lastFrame; }
    void setFrame(NSRect f) override { lastFrame = f; }
    unsigned numberOfPagesForFrame(NSRect f, bool forDisplay) override {
        pageQueries.push_back({f, forDisplay});
        return pages;
    }
    void formatForPrintingPage(unsigned page, NSRect r, bool forDisplay) override {
        drawn.push_back({page, r, forDisplay});
        if (captions) {
            NSAttributedString::attributedStringWithString(
                NSString::stringWithFormat("Photo %u of the roll", page + 1))
                ->drawAtPoint(NSMakePoint(r.origin.x + 10, r.origin.y + 10));
            return;
        }
        NSColor::blackColor()->setFill();
        NSRectFill(r);
    }
    bool badgeIncompatibleSize() override { return incompatible; }
    bool badgeLowResolution() override { return lowResolution; }
    PrintFormatterImageProtocol *controller() override { return host; }
    NSView *firstView() override { return nullptr; }
    Ref<NSString> pluginDescription() override { return "Fake plug-in"_ns; }
};

}  // namespace print_test
