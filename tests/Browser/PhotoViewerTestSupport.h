// Shared set-up of the photo grid tests: a pinned time zone and locale, a
// private defaults folder (never the user's), and a grid in a scroll view
// of a given visible size.
#pragma once

#include "tests/fixtures/PrivateDefaults.h"
#include "tests/fixtures/ProcessScratchFolder.h"
#include "Browser/grid/PhotoViewer.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "tests/ui/hud/Canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace pvtest {

inline void pinEnvironment() {
    static const kr_test::ProcessScratchFolder folder("photo-grid");
    static const std::string home = folder.path();
    static bool pinned = false;
    if (!pinned) {
        setenv("TZ", "Europe/Paris", 1);
        tzset();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        setenv("HOME", home.c_str(), 1);
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
        // The preferences are written before the folder goes at the exit,
        // not into it again after.
        std::atexit([] { NSUserDefaults::resetStandardUserDefaults(); });
    }
    fixtures::keepPrivateDefaults(home);
    pinned = true;
}

inline Ref<NSString> ns(const char *text) { return NSString::stringWithUTF8String(std::string_view(text)); }

// A grid as the document view of a scroll view that shows width x height.
struct GridInScroll {
    GridInScroll(float width, float height) {
        pinEnvironment();
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, width, height));
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, width, height));
        scroll->setDocumentView(grid);
    }
    ~GridInScroll() {
        scroll->setDocumentView(nullptr);
    }
    // Photo cells without photos, of the given width-over-height ratios.
    void photoCells(const std::vector<float> &aspects) {
        for (float a : aspects) {
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.aspect = a;
            cell.inverseAspect = 1 / a;
            cell.ordinal = uint32_t(grid->msPhotos.size());
            grid->msPhotos.push_back(cell);
        }
        grid->setCellCount(uint32_t(grid->msPhotos.size()));
    }
    void header(uint16_t kind, uint32_t key, uint16_t state = 0) {
        ViewStruct cell;
        cell.kind = kind;
        cell.key = key;
        cell.state = state;
        grid->msPhotos.push_back(cell);
        grid->setCellCount(uint32_t(grid->msPhotos.size()));
    }
    NSRect image(uint32_t i) const { return grid->msPhotos.at(i).imageRect; }
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
};


using hudtest::FlippedCanvas;

}  // namespace pvtest
