// The window kit on the virtual screen: a window of 200 controls redrawn
// whole and one control at a time (through its marked rect), and the time
// from a posted click to its action inside a modal session. Each line gives
// the case, its time, the baseline measured in the same run and the ratio.
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "bench/platform/AppKit/BenchCounter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Median seconds of `runs` timings of `work`.
double median(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char *name, double seconds, const char *baselineName, double baseline) {
    std::printf("%-36s %10.1f us   baseline %-22s %10.1f us   ratio %.3f\n", name, seconds * 1e6, baselineName,
                baseline * 1e6, seconds / baseline);
}

}  // namespace

int main() {
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1600, 1000), 1));
    NSApplication *app = NSApplication::sharedApplication();
    auto counter = makeRef<benchkit::Counter>();
    auto window = makeRef<NSWindow>(NSMakeRect(50, 50, 1000, 560), NSTitledWindowMask, NSBackingStoreBuffered, false);
    std::vector<Ref<NSControl>> controls;
    for (int i = 0; i < 200; ++i) {
        NSRect frame = NSMakeRect(10 + (i % 10) * 98, 10 + (i / 10) * 27, 90, 24);
        Ref<NSControl> c;
        if (i % 3 == 0) {
            auto field = makeRef<NSTextField>(frame);
            field->setStringValue(NSString::stringWithFormat("Field %d", i));
            c = field;
        } else {
            auto b = makeRef<NSButton>(frame);
            b->setTitle(NSString::stringWithFormat("Button %d", i));
            if (i % 3 == 2) b->setButtonType(NSSwitchButton);
            c = b;
        }
        c->setTarget(counter.get());
        c->setAction(SEL("fire:"));
        window->contentView()->addSubview(c);
        controls.push_back(c);
    }
    window->makeKeyAndOrderFront(nullptr);

    double full = median(21, [&] { window->display(); });
    NSControl *one = controls[101].get();
    double single = median(201, [&] {
        one->setNeedsDisplay(true);
        window->displayIfNeeded();
    });
    report("redraw one of 200 controls", single, "full redraw", full);
    std::printf("%-36s %s\n", "one-control redraw under 1/10", single < full / 10 ? "yes" : "NO");

    auto *screen = KRVirtualScreen::current();
    NSButton *button = kr_cast<NSButton>(controls[1].get());
    NSPoint center = KRVirtualScreen::screenCenterOfView(button);
    NSModalSession session = app->beginModalSessionForWindow(window.get());
    double direct = median(201, [&] { button->performClick(nullptr); });
    double throughSession = median(201, [&] {
        long before = counter->fired;
        screen->click(center);
        while (counter->fired == before) app->runModalSession(session);
    });
    app->endModalSession(session);
    report("posted click to action (modal)", throughSession, "performClick", direct);
    std::printf("%-36s %s\n", "posted click within 1.5 x performClick", throughSession <= 1.5 * direct ? "yes" : "NO");
    window->close();
    return 0;
}
