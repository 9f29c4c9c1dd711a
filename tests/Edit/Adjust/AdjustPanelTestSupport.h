// A recording target of the Adjust panel and a fixture with a built panel on
// a virtual screen of its own (private HOME and defaults, UTC, C locale).
#pragma once

#include "Edit/Adjust/AdjustPanelLayout.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "Utils/KRCurrentEvent.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace adjust_test {

class RecordingTarget : public EditHUDTarget {
public:
    void onContrastChanged(float v) override { note("contrast", v); }
    void onDefinitionChanged(float v) override { note("definition", v); }
    void onSaturationChanged(float v) override { note("saturation", v); }
    void onVibrancyChanged(float v) override { note("vibrancy", v); }
    void onSharpnessChanged(float v) override { note("sharpness", v); }
    void onNoiseChanged(float v) override { note("noise", v); }
    void onShadowsChanged(float v) override { note("shadows", v); }
    void onHighlightsChanged(float v) override { note("highlights", v); }
    void onTemperatureChanged(float v) override { note("temperature", v); }
    void onTintChanged(float v) override { note("tint", v); }
    void onExposureChanged(float v) override { note("exposure", v); }
    void onRecoveryChanged(float v) override { note("recovery", v); }
    void onBlackWhitePointsChanged(float b, float w, float g) override {
        log.push_back("levels " + num(b) + " " + num(w) + " " + num(g));
    }
    void onSaturationVibrancyToggle(float v, bool vibrancy) override {
        log.push_back("toggle " + num(v) + (vibrancy ? " vibrancy" : " saturation"));
    }
    void hudSliderMouseDown() override { log.push_back("down"); }
    void hudSliderMouseUp() override { log.push_back("up"); }
    void hudTempTintSliderMouseDown() override { log.push_back("raw down"); }
    void hudTempTintSliderMouseUp() override { log.push_back("raw up"); }
    void resetAdjustmentsWithScreenRefresh(bool refresh) override { log.push_back(refresh ? "reset yes" : "reset no"); }
    bool canRestoreAdjustments() const override { return restores; }
    void restoreAdjustmentsWithScreenRefresh(bool refresh) override {
        log.push_back(refresh ? "restore yes" : "restore no");
    }
    void HUDWillClose(EditPanelHost *panel) override { log.push_back(panel ? "will close" : "will close nil"); }

    static std::string num(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(v));
        return text;
    }
    void note(const char *what, float v) { log.push_back(std::string(what) + " " + num(v)); }
    bool restores = true;
    std::vector<std::string> log;
};

// A grey picture of the size registered under the name (the sliders' art).
inline void registerArt(const char *name, int width, int height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, 0, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 0.5, 0.5, 0.5, 1);
    CGContextFillRect(c, CGRectMake(0, 0, width, height));
    CGImageRef cg = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    Ref<NSImage> image = NSImage::imageWithCGImage(cg, NSMakeSize(width, height));
    CGImageRelease(cg);
    image->setName(NSString::stringWithUTF8String(name));
    static std::vector<Ref<NSImage>> kept;
    kept.push_back(image);
}

class AdjustPanelFixture : public ::testing::Test {
protected:
    // The sliders load their art once for the process: a 160-point track
    // and a 10-point knob.
    static void SetUpTestSuite() {
        registerArt("HUD2-Track-Whole-N", 160, 6);
        registerArt("HUD2-DownSlider-N", 10, 12);
        registerArt("HUD-SliderKnob-N", 8, 8);
        registerArt("HUD2-Close", 13, 13);
    }
    void SetUp() override {
        ASSERT_TRUE(session.begin("adjust-panel", NSMakeSize(1440, 900)));
        KRSetCurrentEventProvider(applicationEvent);
        panel = KRBuildAdjustPanel();
    }
    void TearDown() override {
        if (panel) panel->closePanel();
        panel = nullptr;
        KRSetCurrentEventProvider(nullptr);
        session.finish(nullptr);
    }
    // The modifiers of the event the application is handling.
    static KRCurrentEventInfo applicationEvent() {
        NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
        return {event != nullptr, event ? uint32_t(event->modifierFlags()) : 0u, 0};
    }
    // Every section shown (the switches are off in a fresh HOME).
    static void showAllSections() {
        for (const char *key : {"BCVisible", "ColorVisible", "AdvancedVisible"})
            NSUserDefaults::standardUserDefaults()->setObject("YES"_ns, NSString::stringWithUTF8String(key));
    }
    // The label a slider shows, without padding.
    static std::string labelOf(HUDSlider *slider) {
        std::string s = slider && slider->mTextField ? slider->mTextField->stringValue()->UTF8String() : "";
        s.erase(0, s.find_first_not_of(' '));
        return s;
    }
    fixtures::VirtualScreenSession session;
    Ref<EditHUDController> panel;
    RecordingTarget target;
};

}  // namespace adjust_test
