// A spread of two facing pages, six photos each, in the editor's 1280 x 800
// window on the virtual screen, zoomed in 30 `setSizeIncrement:` steps from
// 0 to 100 through the editor (as the size slider sends them), the window
// drawn after each: the background, the spread's shadowed white sheet, the
// pages with their photos at the step's scale, and the gutter art at the
// spine. The photos' screen images for every step's size are loaded before
// the timed runs (the warm-up runs wait for the loader), so each step draws
// decoded photos.
// The baseline: cairo painting the same background, the sheet with the same
// blurred shadows (its fill's and its outline's), the same decoded photos (libvips, once, at the largest
// step's size) scaled into the same rectangles and clips, and the same
// gutter tile, at each step's geometry as ours laid it out.
#include "bench_book.h"
#include "bench_book_photos.h"

#include "../BenchCairo.h"
#include "../BenchTiming.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "images/KROnscreenImageMgr.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr int kWidth = 1280, kHeight = 800, kSteps = 30, kPerPage = 6;
constexpr double kBackground[3] = {0.25, 0.5, 0.75};

struct PhotoLook {
    NSRect frame, place;  // window points, y up
    size_t photo;
};

struct PageLook {
    NSRect bounds;  // window points, y up
    NSRect gutter;
    std::vector<PhotoLook> photos;
};

// One step as ours laid it out.
struct StepLook {
    NSRect visible;  // the clip view, window points
    NSRect sheet;
    PageLook pages[2];
};

struct Stage {
    Ref<KRBook> book = KRBook::init();
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<KRBookSpreadView> view;
    Ref<KRBookController> editor;
    KRPageView *shown[2] = {nullptr, nullptr};
    std::vector<Ref<KRImageElement>> photos;

    explicit Stage(PhotoLibrary &library) {
        auto colours = NSArray::arrayWithObject(NSColor::colorWithDeviceRed(kBackground[0], kBackground[1], kBackground[2], 1));
        NSUserDefaults::standardUserDefaults()->setObject(NSArchiver::archivedDataWithRootObject(colours),
                                                          "BackgroundColors"_ns);
        book->setDB(library.store.get());
        book->setProductTypeCode(7);
        book->setBookSize(NSMakeSize(400, 300));
        for (int i = 0; i < 6; ++i) book->addPage(KRPage::initWithBook(book.get(), {}));
        window = makeRef<NSWindow>(NSMakeRect(0, 0, kWidth, kHeight), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kWidth, kHeight));
        window->contentView()->addSubview(scroll);
        view = makeRef<KRBookSpreadView>(NSMakeRect(0, 0, kWidth, kHeight));
        scroll->setDocumentView(view);
        view->installOverlayView();
        editor = makeRef<KRBookController>();
        editor->setup();  // the editor's own layout, the shared image manager and its loader; the zoom goes to ours
        view->setController(editor.get());
        editor->setInstalledBookView(view.get());
        editor->setBook(book.get());
        editor->setCurrentPage(book->pageAtIndex(2), true, false);
        editor->setInstalledBookView(view.get());  // the page's view chosen by the editor is its own layout's
        view->pageSelectionDidChange();
        view->resizePageViews(false);
        window->makeKeyAndOrderFront(nullptr);
        const std::vector<KRPageView *> views = view->pageViews();
        for (size_t v = 0; v < 2 && v < views.size(); ++v) {
            shown[v] = views[v];
            KRPage *page = views[v]->page();
            if (!page) continue;
            for (int i = 0; i < kPerPage; ++i) {
                auto e = makeRef<KRImageElement>();
                e->setSizeAndLocation(NSMakeRect(12 + (i % 3) * 127, 14 + (i / 3) * 140, 121, 132));
                page->addElement(e, false);
                e->setPhotoInfo(library.photos[photos.size() % library.photos.size()]);
                photos.push_back(e);
            }
        }
    }
    ~Stage() {
        editor->setBook(nullptr);
        view->removeFromSuperview();
        editor = nullptr;
        view = nullptr;
        scroll = nullptr;
        window = nullptr;
        book->removeAllPages();
        book->setDB(nullptr);
        NSUserDefaults::standardUserDefaults()->setObject(nullptr, "BackgroundColors"_ns);
    }
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    static double increment(int step) { return 100.0 * step / (kSteps - 1); }
    // One step: the zoom through the editor, then the window drawn. Answers
    // how many photos in sight drew other than their screen image for the
    // size (a photo drawn no larger than the thumbnail limit draws its
    // thumbnail).
    int step(int i) {
        editor->setSizeIncrement(increment(i));
        window->display();
        int substitutes = 0;
        const StepLook seen = look();
        for (const PageLook &p : seen.pages)
            for (const PhotoLook &photo : p.photos) {
                const bool inSight = !NSIsEmptyRect(NSIntersectionRect(NSIntersectionRect(photo.frame, p.bounds), seen.visible));
                const bool thumbnailOnly = photo.place.size.width <= KROnscreenImageMgr::kThumbOnlyLimit &&
                                           photo.place.size.height <= KROnscreenImageMgr::kThumbOnlyLimit;
                substitutes += inSight && !thumbnailOnly && !photos[photo.photo]->drewCorrectResolution();
            }
        return substitutes;
    }
    // The step's geometry in window points, read off ours.
    StepLook look() const {
        StepLook s;
        NSClipView *clip = scroll->contentView();
        s.visible = clip->convertRectToView(clip->bounds(), nullptr);
        s.sheet = view.get()->convertRectToView(view->spreadRect(), nullptr);
        const CGFloat k = view->drawingScale();
        for (int v = 0; v < 2; ++v) {
            KRPageView *pv = shown[v];
            PageLook &p = s.pages[v];
            p.bounds = pv->convertRectToView(pv->bounds(), nullptr);
            const NSSize size = pv->frame().size;
            const NSSize tile = view->spineShadingTile() ? view->spineShadingTile()->size() : NSZeroSize;
            const CGFloat w = tile.width * k;
            const bool right = pv->page() && pv->page()->pageLaysToRight();
            const NSPoint o = pv->originOffset();
            p.gutter = pv->convertRectToView(NSMakeRect(o.x + (right ? -w / 2 : size.width - w / 2), o.y, w, size.height),
                                             nullptr);
            const CGFloat s1 = pv->localDrawingScale();
            const NSPoint total = pv->page()->totalElementOriginOffset();
            for (size_t i = 0; i < photos.size(); ++i) {
                const auto &e = photos[i];
                if (e->parent() != static_cast<KRPageElementPage *>(pv->page())) continue;
                NSRect f = e->drawingRect(s1);
                f.origin.x += o.x + total.x * s1;
                f.origin.y += o.y + total.y * s1;
                const NSRect r = e->imageDrawRectAtScale(s1, {0, 0});
                const NSPoint pan = e->pan();
                const NSRect place{{f.origin.x + r.origin.x - s1 * pan.x, f.origin.y + r.origin.y - s1 * pan.y}, r.size};
                p.photos.push_back({pv->convertRectToView(f, nullptr), pv->convertRectToView(place, nullptr), i});
            }
        }
        return s;
    }
    // Waits (at most 30 s) until the screen images asked for are loaded.
    static bool waitForLoads() {
        KROnscreenImageMgr *manager = KRBookController::imageMgr();
        if (!manager) return false;
        return NSRunLoop::runUntil(
            [&] {
                for (const auto &record : manager->photoArray())
                    if (record.state == 0) return false;
                return true;
            },
            30);
    }
};

struct Baseline {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t *cr = cairo_create(surface);
    ShadowMaker sheetShadow{0.85, 15, 3};
    std::vector<cairo_surface_t *> photos;  // per element, decoded once
    cairo_surface_t *gutter = nullptr;

    ~Baseline() {
        for (cairo_surface_t *s : photos) cairo_surface_destroy(s);
        if (gutter) cairo_surface_destroy(gutter);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Baseline() = default;
    Baseline(const Baseline &) = delete;
    Baseline &operator=(const Baseline &) = delete;

    static void rectangle(cairo_t *cr, NSRect r) {
        cairo_rectangle(cr, r.origin.x, kHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
    }
    void paintScaled(cairo_surface_t *image, NSRect r) {
        cairo_save(cr);
        cairo_translate(cr, r.origin.x, kHeight - r.origin.y - r.size.height);
        cairo_scale(cr, r.size.width / cairo_image_surface_get_width(image), r.size.height / cairo_image_surface_get_height(image));
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    void paintPage(const PageLook &p) {
        cairo_save(cr);
        rectangle(cr, p.bounds);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const PhotoLook &photo : p.photos) {
            cairo_save(cr);
            rectangle(cr, photo.frame);
            cairo_clip(cr);
            paintScaled(photos[photo.photo], photo.place);
            cairo_restore(cr);
        }
        if (gutter) paintScaled(gutter, p.gutter);
        cairo_restore(cr);
    }
    void paintStep(const StepLook &s) {
        cairo_save(cr);
        rectangle(cr, s.visible);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, kBackground[0], kBackground[1], kBackground[2]);
        cairo_paint(cr);
        const NSRect q = s.sheet;
        sheetShadow.paint(cr, q.origin.x, kHeight - NSMaxY(q), q.size.width, q.size.height, kWidth, kHeight);
        cairo_set_source_rgb(cr, 1, 1, 1);
        rectangle(cr, q);
        cairo_fill(cr);
        // The outline is stroked with the shadow still on: it casts one too.
        sheetShadow.paintOutline(cr, q.origin.x, kHeight - NSMaxY(q), q.size.width, q.size.height, 1, 0.1, kWidth, kHeight);
        rectangle(cr, q);
        cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 0.1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        for (const PageLook &p : s.pages) paintPage(p);
        cairo_restore(cr);
        cairo_surface_flush(surface);
    }
};

uint32_t rgbAt(const std::vector<uint8_t> &argb, int width, int x, int yUp, int height) {
    uint32_t w;
    std::memcpy(&w, argb.data() + (size_t(height - 1 - yUp) * size_t(width) + size_t(x)) * 4, 4);
    return w & 0xffffff;
}
int difference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return worst;
}

}  // namespace

bool benchSpread() {
    PhotoLibrary library(12, 12, 1600, 1200);
    Stage stage(library);
    bool failed = stage.photos.size() != size_t(2 * kPerPage);
    // Warm-up: every step's screen images asked for and loaded.
    for (int pass = 0; pass < 3 && !failed; ++pass) {
        for (int i = 0; i < kSteps; ++i) stage.step(i);
        failed |= !Stage::waitForLoads();
    }
    std::vector<StepLook> looks;
    for (int i = 0; i < kSteps; ++i) {
        stage.step(i);
        looks.push_back(stage.look());
    }
    Baseline baseline;
    const std::string name = "spread_12_photos_1280x800_30_size_steps";
    if (Ref<NSImage> art = stage.view->spineShadingTile(); art && art->cgImage())
        baseline.gutter = bench::cairoSurfaceOf(art->cgImage());
    // The photos decoded once, at their largest step's size.
    for (size_t i = 0; i < stage.photos.size(); ++i) {
        NSSize most{1, 1};
        for (const StepLook &s : looks)
            for (const PageLook &p : s.pages)
                for (const PhotoLook &photo : p.photos)
                    if (photo.photo == i) most = {std::max(most.width, photo.place.size.width), std::max(most.height, photo.place.size.height)};
        cairo_surface_t *decoded = vipsDecodeToCairo(library.jpegOf(i), int(std::ceil(most.width)), int(std::ceil(most.height)));
        failed |= !decoded;
        baseline.photos.push_back(decoded ? decoded : cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    }
    int substitutes = 0;
    auto ours = [&] {
        for (int i = 0; i < kSteps; ++i) substitutes += stage.step(i);
    };
    auto theirs = [&] {
        for (const StepLook &s : looks) baseline.paintStep(s);
    };
    const auto [mine, other] = bench::Interleaved(ours, theirs, 5);
    // The last step: each visible photo's centre on the window against the baseline's.
    CGImageRef shot = KRVirtualScreen::current()->copyWindowImage(stage.window.get());
    const std::vector<uint8_t> argb = KRImageARGBPixels(shot);
    const int sw = int(CGImageGetWidth(shot)), sh = int(CGImageGetHeight(shot));
    CGImageRelease(shot);
    std::vector<uint8_t> theirsPixels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&theirsPixels[size_t(y) * kWidth * 4],
                    cairo_image_surface_get_data(baseline.surface) + size_t(y) * size_t(cairo_image_surface_get_stride(baseline.surface)),
                    size_t(kWidth) * 4);
    int visible = 0, unlike = 0;
    for (const PageLook &p : looks.back().pages)
        for (const PhotoLook &photo : p.photos) {
            const NSRect seen = NSIntersectionRect(NSIntersectionRect(photo.frame, p.bounds), looks.back().visible);
            if (seen.size.width < 4 || seen.size.height < 4 || sw != kWidth || sh != kHeight) continue;
            const int x = int(NSMidX(seen)), y = int(NSMidY(seen));
            ++visible;
            unlike += difference(rgbAt(argb, sw, x, y, sh), rgbAt(theirsPixels, kWidth, x, y, kHeight)) > 40;
        }
    failed |= visible == 0 || unlike > 0 || substitutes > 0;
    printCase(name, "ms_per_step", "cairo_same_photos_sheet_gutter", {mine * 1e3 / kSteps, other * 1e3 / kSteps}, failed);
    std::printf("%s photos_seen_at_last_step=%d unlike_baseline=%d substitute_draws_in_timed_runs=%d last_scale=%.3f\n",
                name.c_str(), visible, unlike, substitutes, double(stage.view->drawingScale()));
    std::fflush(stdout);
    return !failed;
}

}  // namespace bench_book
