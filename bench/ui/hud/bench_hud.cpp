// A HUD panel of 10 and of 40 controls (sliders, buttons, check boxes, text
// fields, tab controls) fading in over an opaque window on a 1280 x 800
// virtual screen: animateOn on the fake clock, each step followed by a
// capture of the screen. The steps are timed from the start of the animation
// to its end (the panel is drawn once before, when it is shown). The cost per
// step (median of 200 runs) is compared
// with a plain cairo loop that paints the back window's surface and the
// panel's prerendered ARGB32 surface at the same 8 alphas into a 1280 x 800
// surface, measured in the same run (goal: at most 1.3; 40 controls within
// 10 % of 10, since the steps never redraw the controls). Ours and the
// baseline alternate run by run, and so do the two panel sizes, each alone
// on the screen in its turn: a change of the machine's load meets every
// side alike. The panels wear the program's placeholder art, close button
// included. The first argument sets the number of runs (for profiling).
#include "ui/hud/widgets/HUDButtons.h"
#include "ui/hud/widgets/HUDFields.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "ui/hud/widgets/HUDTabsAndSwitches.h"
#include "ui/hud/widgets/HUDView.h"
#include "ui/hud/windows/HUDWindow.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"

#include "bench/BenchTiming.h"

#include <cairo.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

unsigned gRuns = 200;  // runs per case: the first argument, for profiling
constexpr NSRect kPanelRect = {{400, 200}, {420, 460}};

// Captures the screen after every alpha step of the window's animations, and
// times them: from windowWillAnimateOn: (the window is drawn, the animation
// about to start) to windowDidAnimateOn: (its last step is done).
class StepCapture : public NSObject, public DisappearingWindowDelegate {
public:
    void windowWillAnimateOn(DisappearingWindow *) override {
        alphas.clear();
        capturing = true;
        start = std::chrono::steady_clock::now();
    }
    void windowDidAnimateOn(DisappearingWindow *) override {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        capturing = false;
    }
    void stepped(CGFloat alpha) {
        if (!capturing) return;
        alphas.push_back(alpha);
        CGImageRelease(KRVirtualScreen::current()->copyScreenImage());
    }
    bool capturing = false;
    std::vector<CGFloat> alphas;
    std::chrono::steady_clock::time_point start;
    double seconds = 0;
};

class CapturingHUDWindow : public HUDWindow {
public:
    using HUDWindow::HUDWindow;
    void setAlphaValue(CGFloat alpha) override {
        HUDWindow::setAlphaValue(alpha);
        capture->stepped(alpha);
    }
    Ref<StepCapture> capture = makeRef<StepCapture>();
};

Ref<NSView> control(int index, NSRect frame) {
    switch (index % 5) {
    case 0: return makeRef<HUDSlider>(frame);
    case 1: {
        auto b = makeRef<HUDButton>(frame);
        b->setTitle("Button"_ns);
        return b;
    }
    case 2: {
        auto c = makeRef<HUDCheckboxButton>(frame);
        c->setTitle("Check"_ns);
        return c;
    }
    case 3: {
        auto f = makeRef<HUDBeveledTextField>(frame);
        f->setStringValue("Field"_ns);
        return f;
    }
    default: {
        auto t = makeRef<HUDTabControl>(frame);
        t->setSegmentCount(2);
        t->setLabel("One"_ns, 0);
        t->setLabel("Two"_ns, 1);
        return t;
    }
    }
}

Ref<CapturingHUDWindow> makePanel(int controls) {
    auto window = makeRef<CapturingHUDWindow>(kPanelRect, NSBorderlessWindowMask, NSBackingStoreBuffered, false, 0);
    auto view = makeRef<HUDView>(NSMakeRect(0, 0, kPanelRect.size.width, kPanelRect.size.height), window.get(),
                                 false, true);
    window->setContentView(view);
    window->setTitle("Adjust"_ns);
    window->setReleasedWhenClosed(false);
    window->setOpaque(false);
    window->setLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    window->setDelegate(window->capture.get());
    // Two columns of rows 20 high, from the top under the title bar.
    for (int i = 0; i < controls; ++i) {
        CGFloat x = 10 + (i % 2) * 205, y = kPanelRect.size.height - 30 - 21 * (i / 2 + 1);
        view->addSubview(control(i, NSMakeRect(x, y, 195, 19)));
    }
    window->updateOnAndOffScreenRectsForOnScreenRect(kPanelRect);
    window->display();
    return window;
}

// One animateOn; answers the seconds per step and the alphas it stepped.
double stepCost(CapturingHUDWindow *window, std::vector<CGFloat> *alphas) {
    window->animateOn();
    StepCapture *capture = window->capture.get();
    if (alphas) *alphas = capture->alphas;
    return capture->alphas.empty() ? 0 : capture->seconds / double(capture->alphas.size());
}

// The baseline: the back window and the prerendered panel composed at the
// same alphas into a screen-sized surface.
struct CairoBaseline {
    cairo_surface_t *screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800);
    cairo_surface_t *back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800);
    cairo_surface_t *panel;
    CairoBaseline(CapturingHUDWindow *window) {
        cairo_t *cr = cairo_create(back);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The panel's own pixels, as the kit drew them.
        CGImageRef image = KRVirtualScreen::current()->copyScreenImage();
        std::vector<uint8_t> pixels = KRImageARGBPixels(image);
        CGImageRelease(image);
        (void)window;
        panel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kPanelRect.size.width), int(kPanelRect.size.height));
        cairo_surface_flush(panel);
        unsigned char *data = cairo_image_surface_get_data(panel);
        int stride = cairo_image_surface_get_stride(panel);
        for (int y = 0; y < int(kPanelRect.size.height); ++y)
            for (int x = 0; x < int(kPanelRect.size.width); ++x) {
                size_t from = ((size_t(800 - int(NSMaxY(kPanelRect)) + y) * 1280) + size_t(kPanelRect.origin.x) + x) * 4;
                std::copy(&pixels[from], &pixels[from] + 4, data + size_t(y) * stride + size_t(x) * 4);
            }
        cairo_surface_mark_dirty(panel);
    }
    ~CairoBaseline() {
        cairo_surface_destroy(screen);
        cairo_surface_destroy(back);
        cairo_surface_destroy(panel);
    }
    double stepCost(const std::vector<CGFloat> &alphas) {
        double seconds = bench::Seconds([&] {
            for (CGFloat alpha : alphas) {
                cairo_t *cr = cairo_create(screen);
                cairo_set_source_surface(cr, back, 0, 0);
                cairo_paint(cr);
                cairo_set_source_surface(cr, panel, kPanelRect.origin.x, 800 - NSMaxY(kPanelRect));
                cairo_paint_with_alpha(cr, alpha);
                cairo_destroy(cr);
                cairo_surface_flush(screen);
            }
        });
        return alphas.empty() ? 0 : seconds / double(alphas.size());
    }
};

// One panel size: its panel, its baseline and the alphas its showing steps.
struct Case {
    Case(const char *caseName, int count) : name(caseName), controls(count) {}
    const char *name;
    int controls;
    Ref<CapturingHUDWindow> panel;
    std::unique_ptr<CairoBaseline> baseline;
    std::vector<CGFloat> alphas;
    std::vector<double> ours, theirs;
};

// Shown once (the panel is drawn), its pixels taken for the baseline, then
// put away until its turn.
void prepare(Case &c) {
    c.panel = makePanel(c.controls);
    stepCost(c.panel.get(), &c.alphas);
    c.baseline = std::make_unique<CairoBaseline>(c.panel.get());
    c.panel->orderOut(nullptr);
}

// One run of the case, ours and the baseline in the order the run's parity
// gives; only this case's panel is on the screen meanwhile.
void runOnce(Case &c, unsigned run) {
    if (run % 2 == 0) {
        c.ours.push_back(stepCost(c.panel.get(), nullptr));
        c.theirs.push_back(c.baseline->stepCost(c.alphas));
    } else {
        c.theirs.push_back(c.baseline->stepCost(c.alphas));
        c.ours.push_back(stepCost(c.panel.get(), nullptr));
    }
    c.panel->orderOut(nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::atoi(argv[1]) > 0) gRuns = unsigned(std::atoi(argv[1]));
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    KRScopedFakeClock clock{1000};
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1280, 800), 1));
    NSApplication::sharedApplication();
    KRSetMouseLocation(NSMakePoint(-500, -500));
    auto backWindow = makeRef<NSWindow>(NSMakeRect(0, 0, 1280, 800), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    backWindow->setReleasedWhenClosed(false);
    backWindow->setBackgroundColor(NSColor::whiteColor());
    backWindow->orderFront(nullptr);
    backWindow->display();
    // The two sizes take turns run by run, so that a change of the machine's
    // load meets both alike (their ratio is the second goal).
    Case cases[] = {{"hud_animate_on_10_controls", 10}, {"hud_animate_on_40_controls", 40}};
    for (Case &c : cases) prepare(c);
    for (unsigned run = 0; run < gRuns; ++run)
        for (size_t k = 0; k < std::size(cases); ++k) runOnce(cases[(k + run) % std::size(cases)], run);
    for (const Case &c : cases) {
        const double ours = bench::Median(c.ours), theirs = bench::Median(c.theirs);
        std::printf("%s ours_us_per_step=%.1f baseline=cairo_paint_with_alpha baseline_us_per_step=%.1f ratio=%.2f\n",
                    c.name, ours * 1e6, theirs * 1e6, theirs > 0 ? ours / theirs : 0.0);
    }
    const double ten = bench::Median(cases[0].ours), forty = bench::Median(cases[1].ours);
    std::printf("hud_animate_on_40_vs_10 ours_us_per_step=%.1f baseline=hud_animate_on_10_controls "
                "baseline_us_per_step=%.1f ratio=%.2f\n",
                forty * 1e6, ten * 1e6, ten > 0 ? forty / ten : 0.0);
    backWindow->orderOut(nullptr);
    return 0;
}
