// The events grid at 1280 x 800 over 1,000 and 10,000 one-photo events:
// - a frame of the first screen drawn again from a warm cache (the cell
//   images made by a first draw), against cairo painting the same cell
//   images (each visible tile's own image from the grid's cache, copied
//   once into a cairo surface of its own) and pango laying out and showing
//   each visible tile's title and date line;
// - the relayout (photos taken again, cells made and placed), per event.
// Both sides draw 50 warm-up frames first. Same run, medians of 5
// (bench/BenchTiming.h); the spread of the per-event
// relayout and of the frame from the smaller count to the larger.
#include "../BenchCairo.h"
#include "../BenchTiming.h"

#include "Album/Album.h"
#include "Browser/KREventView.h"
#include "Browser/grid/RenderCache.h"
#include "model/AlbumInterface.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/model/FakeAlbums.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kWarmUpFrames = 50;

struct HostApplication : ArchiveControllerApplication {
    ArchiveControllerHost *archiveController() override { return &host; }
    pvtest::FakeArchiveHost host;
};

struct EventsGrid {
    std::string root = fixtures::makeTempFolder("bench-events");
    Ref<fixtures::FakeLibraryStore> store = makeRef<fixtures::FakeLibraryStore>(root);
    Ref<fixtures::PhotosAlbum> album = makeRef<fixtures::PhotosAlbum>(store.get());
    fixtures::CurrentAlbumServices services;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<KREventView> grid;
    std::vector<KRRoll *> events;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    CGContextRef ctx = nullptr;

    explicit EventsGrid(int count) {
        store->beginWriteTransaction();
        for (int k = 0; k < count; ++k) {
            auto *roll = new KRRoll();
            roll->setKey(uint32_t(10 + k));
            roll->setDatabase(store.get());
            const uint32_t key = uint32_t(100000 + k);
            auto *p = new KRPhotoInfo(store.get(), nullptr);
            p->setKey(key, false);
            SqPhotoInfoSetPrimaryKey(p->record(), key);
            SqPhotoInfoSetPhotoDate(p->record(), 86400.0 * k);
            KRPhotoInfo::flushPendingChanges(p, false);
            store->adoptPhoto(p);
            roll->KRPhotoList::insertPhoto(p, false, -1, false, false);
            album->photos.push_back(p);
            store->addRollToDB(roll);
            events.push_back(roll);
        }
        store->endTransaction();
        album->mKey = kEventsAlbumKey;  // the grid takes the events album at a switch
        services.album = album.get();
        KRApplicationServices::setShared(&services);
        window = makeRef<NSWindow>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kWidth, kHeight));
        window->contentView()->addSubview(scroll);
        grid = makeRef<KREventView>(NSMakeRect(0, 0, kWidth, kHeight));
        scroll->setDocumentView(grid);
        relayout();
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        ctx = CGBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, rgb,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
    }
    ~EventsGrid() {
        CGContextRelease(ctx);
        scroll->setDocumentView(nullptr);
        grid = nullptr;
        if (window) window->close();
        window = nullptr;
        KRApplicationServices::setShared(nullptr);
        store->beginWriteTransaction();
        for (KRRoll *e : events) {
            store->removeRollFromDB(e);
            e->release();
        }
        store->endTransaction();
        album = nullptr;
        store = nullptr;
        fixtures::removeTree(root);
    }
    void relayout() {
        grid->_getCurrentPhotos();
        grid->setFrame(NSMakeRect(0, 0, kWidth, 0));
    }
    void frame() {
        const NSRect v = NSMakeRect(0, 0, kWidth, kHeight);
        CGContextSaveGState(ctx);
        CGContextTranslateCTM(ctx, 0, kHeight);
        CGContextScaleCTM(ctx, 1, -1);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(ctx, true));
        grid->drawRect(v);
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRestoreGState(ctx);
    }
    // The visible cells: index, photo rect, title and date line.
    struct Visible {
        NSRect photo;
        std::string title, date;
        CGImageRef image = nullptr;  // the tile's cell image in the grid's cache, not retained
    };
    std::vector<Visible> visibleCells() {
        std::vector<Visible> out;
        for (int32_t i = 0; i < grid->cellCount(); ++i) {
            const NSRect cell = grid->cellRectForIndex(i);
            if (!NSIntersectsRect(cell, NSMakeRect(0, 0, kWidth, kHeight))) continue;
            bool untitled = false;
            const DayRange *day = grid->cellAtIndex(i);
            Ref<NSString> title = grid->labelForDay(day, false, false, &untitled);
            Ref<NSString> date = grid->dateRangeStringForDay(day, false);
            CGImageRef image = nullptr;
            uint8_t low = 0;
            if (day && day->photos && day->photos->count() > 0)
                grid->renderCache()->getImage(RenderCacheKey(day->photos->photoAtIndex(day->keyIndex)->key()), 0,
                                              &image, &low);
            out.push_back({grid->photoRectFromCellRect(cell), title ? title->UTF8String() : "",
                           date ? date->UTF8String() : "", image});
        }
        return out;
    }
};

// cairo and pango painting the cells: the grid's background, each tile's
// cell image and its two text lines.
struct CairoFrame {
    cairo_surface_t *canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    std::vector<cairo_surface_t *> cellImages;  // one a visible tile, null where it has none
    PangoFontDescription *font = pango_font_description_from_string("Sans 11");
    std::vector<EventsGrid::Visible> cells;
    ~CairoFrame() {
        pango_font_description_free(font);
        for (cairo_surface_t *s : cellImages)
            if (s) cairo_surface_destroy(s);
        cairo_surface_destroy(canvas);
    }
    void takeCells(std::vector<EventsGrid::Visible> visible) {
        cells = std::move(visible);
        for (const auto &c : cells) cellImages.push_back(c.image ? bench::cairoSurfaceOf(c.image) : nullptr);
    }
    size_t imageCount() const { return size_t(std::count_if(cellImages.begin(), cellImages.end(), [](auto *s) { return s; })); }
    void draw() {
        cairo_t *cr = cairo_create(canvas);
        cairo_set_source_rgb(cr, 38 / 255.0, 38 / 255.0, 38 / 255.0);
        cairo_paint(cr);
        PangoLayout *layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        for (size_t k = 0; k < cells.size(); ++k) {
            const auto &c = cells[k];
            const NSRect r = c.photo;
            if (cellImages[k]) {
                cairo_save(cr);
                cairo_translate(cr, r.origin.x - 15, r.origin.y - 15);
                cairo_set_source_surface(cr, cellImages[k], 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            pango_layout_set_width(layout, int(r.size.width) * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            cairo_set_source_rgb(cr, 1, 1, 1);
            pango_layout_set_text(layout, c.title.c_str(), -1);
            cairo_move_to(cr, r.origin.x, r.origin.y + r.size.height + 14);
            pango_cairo_show_layout(cr, layout);
            pango_layout_set_text(layout, c.date.c_str(), -1);
            cairo_move_to(cr, r.origin.x, r.origin.y + r.size.height + 30);
            pango_cairo_show_layout(cr, layout);
        }
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(canvas);
    }
};

}  // namespace

int main() {
    const std::string home = fixtures::makeTempFolder("bench-events-home");
    setenv("HOME", home.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", home.c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    NSUserDefaults::resetStandardUserDefaults();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(kWidth, kHeight), 1));
    NSApplication::sharedApplication();
    HostApplication application;
    ArchiveControllerSetApplication(&application);
    std::vector<double> relayoutPerEvent, frames;
    for (int count : {1000, 10000}) {
        EventsGrid events(count);
        CairoFrame plain;
        events.frame();  // fills the cache
        plain.takeCells(events.visibleCells());
        // A grid that shows no tiles would time an empty frame against an
        // empty frame.
        if (plain.cells.empty()) {
            std::fprintf(stderr, "bench_events_grid: the grid shows no tiles of its %d events\n", count);
            return 1;
        }
        // Warm-up frames on both sides, so the first case of the run is not
        // the one that faults pages in and fills the font and glyph caches.
        for (int k = 0; k < kWarmUpFrames; ++k) {
            events.frame();
            plain.draw();
        }
        auto [o, b] = bench::Interleaved([&] { events.frame(); }, [&] { plain.draw(); }, 5);
        frames.push_back(o);
        std::printf("events_grid frame events=%d cells_per_frame=%zu cell_images=%zu ours_ms_per_frame=%.3f "
                    "baseline=cairo_pango_cells baseline_ms_per_frame=%.3f ratio=%.3f\n",
                    count, plain.cells.size(), plain.imageCount(), o * 1e3, b * 1e3, b > 0 ? o / b : 0.0);
        std::vector<double> runs;
        events.relayout();
        for (int run = 0; run < 5; ++run) runs.push_back(bench::Seconds([&] { events.relayout(); }));
        const double r = bench::Median(runs);
        relayoutPerEvent.push_back(r / count);
        std::printf("events_grid relayout events=%d ours_ms=%.2f ours_us_per_event=%.3f\n", count, r * 1e3,
                    r / count * 1e6);
        std::fflush(stdout);
    }
    std::printf("events_grid relayout per_event_spread_1000_to_10000=%.1f%% frame_spread_1000_to_10000=%.1f%%\n",
                100.0 * std::fabs(relayoutPerEvent[1] - relayoutPerEvent[0]) / relayoutPerEvent[0],
                100.0 * std::fabs(frames[1] - frames[0]) / frames[0]);
    ArchiveControllerSetApplication(nullptr);
    NSApplication::resetSharedApplication();
    NSUserDefaults::resetStandardUserDefaults();
    fixtures::removeTree(home);
    return 0;
}
