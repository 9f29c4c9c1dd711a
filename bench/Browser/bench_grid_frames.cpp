// Frames of the photo grid: 10,000 photos at 120-point thumbnails in a
// 1280 x 800 view, 40 page-downs, each page drawn by the grid's drawing pass
// from JPEG thumbnail bytes (type 3) and then drawn once more (the same rows
// again, from the grid's cache of finished cells). Baselines of the same
// run: libjpeg decoding the same bytes and cairo painting them with the
// nine-piece shadow (cold), and cairo painting the already composed cells
// (again): each cell of the page its own composed surface, made by cairo's
// own first draw of the page just before the timed paint (decoded, composed
// with its shadow and frame, painted), as the grid's cells are by its first
// draw, so that both timed paints follow the same work. The page's request
// list (the loader's copies of the thumbnail bytes) is made outside the
// timed second draw: it is the loader's work, not the drawing pass's.
// Per-frame medians of 5 runs each, one line per case.
#include "../BenchCairo.h"
#include "../BenchTiming.h"

#include "Browser/grid/PhotoViewer.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/grid/ShadowCache.h"
#include "images/KRJPEGCodec.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPhotos = 10000, kPages = 40, kWidth = 1280, kHeight = 800, kVariants = 16;

// Type-3 thumbnails: 128 x 96 JPEGs with some detail, a few variants.
std::vector<std::vector<uint8_t>> makeThumbnails() {
    std::vector<std::vector<uint8_t>> out;
    for (int v = 0; v < kVariants; ++v) {
        std::vector<uint8_t> px(128 * 96 * 4, 255);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x) {
                uint8_t *p = &px[size_t(y * 128 + x) * 4];
                p[0] = uint8_t(x * 2 + v * 13), p[1] = uint8_t(y * 2 + v * 7), p[2] = uint8_t(((x / 8 + y / 8) & 1) * 120 + v);
            }
        std::vector<uint8_t> jpeg;
        KREncodeJPEG({px.data(), 128, 96, 128 * 4}, 85, {}, jpeg);
        out.push_back(std::move(jpeg));
    }
    return out;
}

struct Bench {
    std::string root = fixtures::makeTempFolder("bench-grid");
    Ref<fixtures::FakeLibraryStore> store = makeRef<fixtures::FakeLibraryStore>(root);
    Ref<NSScrollView> scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kWidth, kHeight));
    Ref<PhotoViewer> grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, kWidth, kHeight));
    std::vector<std::vector<uint8_t>> thumbs = makeThumbnails();
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    CGContextRef ctx = nullptr;
    cairo_surface_t *canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_surface_t *pieces[8] = {};

    Bench() {
        store->beginWriteTransaction();
        for (int i = 1; i <= kPhotos; ++i) {
            auto r = fixtures::makePhotoRecord(uint32_t(i), 18);
            fixtures::addEntry(r.get(), 5, "Data/" + std::to_string(i) + ".jpg", kKRFormatJPEG, 128, 96);
            KRPhotoInfo *p = KRPhotoInfo::KRPhotoInfo_fromImageRec(store.get(), r.get());
            store->adoptPhoto(p);
            ViewStruct cell;
            cell.kind = kViewStructPhoto;
            cell.photo = p;
            p->retain();
            cell.aspect = 4.0f / 3, cell.inverseAspect = 0.75f;
            cell.ordinal = uint32_t(i - 1);
            grid->msPhotos.push_back(cell);
            grid->setViewerIndexForPhoto(uint32_t(i - 1), p);
        }
        store->endTransaction();
        grid->msCellCount = uint32_t(grid->msPhotos.size());
        scroll->setDocumentView(grid);
        grid->loadPreferences(nullptr);
        grid->mgViewState |= kPVAlignToGrid | kPVDrawShadow | kPVDrawFrame;
        grid->mThumbWidth = grid->mThumbHeight = 120;
        grid->rebuildViewChangingFrameNow(true);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        ctx = CGBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, rgb,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
        const KRShadowCache *c = grid->msShadowCache;
        CGImageRef images[8] = {c->topLeftImage,  c->topRightImage,  c->bottomLeftImage, c->bottomRightImage,
                                c->topEdgeImage, c->bottomEdgeImage, c->leftEdgeImage,   c->rightEdgeImage};
        for (int i = 0; i < 8; ++i) pieces[i] = bench::cairoSurfaceOf(images[i]);
    }
    ~Bench() {
        for (cairo_surface_t *s : pieces) cairo_surface_destroy(s);
        cairo_surface_destroy(canvas);
        CGContextRelease(ctx);
        scroll->setDocumentView(nullptr);
        grid = nullptr;
        store = nullptr;
        fixtures::removeTree(root);
    }
    NSRect page(int k) const {
        const float maxY = float(grid->frame().size.height) - kHeight;
        return NSMakeRect(0, std::min<float>(float(k) * kHeight, std::max(maxY, 0.0f)), kWidth, kHeight);
    }
    // The cells of a page (with a 50-point margin, as the pass takes them).
    template <class F>
    void eachCell(NSRect v, F &&f) {
        const NSRect grown = NSInsetRect(v, 0, -50);
        for (uint32_t i = 0; i < grid->msCellCount; ++i)
            if (NSIntersectsRect(grid->msPhotos[i].imageRect, grown)) f(i, grid->msPhotos[i]);
    }
    // Our frame: the page's request list carries the thumbnail bytes.
    void drawOurs(NSRect v) {
        requestPage(v);
        drawPage(v);
    }
    // What the thumbnail loader hands the grid for the page.
    void requestPage(NSRect v) {
        grid->scrollPoint(v.origin);
        auto *list = new ThumbDataArray();
        eachCell(v, [&](uint32_t i, ViewStruct &cell) {
            list->addPhoto(cell.photo, 3, 0);
            const std::vector<uint8_t> &bytes = thumbs[i % kVariants];
            list->back().data = std::make_shared<const std::vector<uint8_t>>(bytes);
            list->back().dataSize = int32_t(bytes.size());
        });
        delete grid->mBackgroundThumbDataArray;
        grid->mBackgroundThumbDataArray = list;
        grid->mBackgroundThumbDataArrayValid = true;
        grid->mForceHighResDraw = true;
    }
    void drawPage(NSRect v) {
        CGContextSaveGState(ctx);
        CGContextTranslateCTM(ctx, 0, kHeight);
        CGContextScaleCTM(ctx, 1, -1);
        CGContextTranslateCTM(ctx, 0, -v.origin.y);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(ctx, true));
        grid->drawRect(v);
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRestoreGState(ctx);
    }
    // A cell painted with cairo: the nine-piece shadow, the picture, the frame.
    void paintCell(cairo_t *cr, double x, double y, double w, double h, int variant, cairo_surface_t *picture = nullptr) {
        const KRShadowCache *c = grid->msShadowCache;
        const double l = c->leftExtent, r = c->rightExtent, t = c->topExtent, b = c->bottomExtent;
        auto piece = [&](cairo_surface_t *s, double px, double py, double pw, double ph) {
            cairo_save(cr);
            cairo_rectangle(cr, px, py, pw, ph);
            cairo_clip(cr);
            cairo_set_source_surface(cr, s, px, py);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
            cairo_paint(cr);
            cairo_restore(cr);
        };
        piece(pieces[0], x - l, y - t, l, t), piece(pieces[1], x + w, y - t, r, t);
        piece(pieces[2], x - l, y + h, l, b), piece(pieces[3], x + w, y + h, r, b);
        piece(pieces[4], x, y - t, w, t), piece(pieces[5], x, y + h, w, b);
        piece(pieces[6], x - l, y, l, h), piece(pieces[7], x + w, y, r, h);
        cairo_surface_t *own = picture ? picture : bench::decodeJPEGToCairo(thumbs[size_t(variant)]);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, w / cairo_image_surface_get_width(own), h / cairo_image_surface_get_height(own));
        cairo_set_source_surface(cr, own, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        if (!picture) cairo_surface_destroy(own);
        cairo_set_source_rgb(cr, 0.33, 0.33, 0.33);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, x - 0.5, y - 0.5, w + 1, h + 1);
        cairo_stroke(cr);
    }
    void drawBaselineCold(NSRect v) {
        cairo_t *cr = cairo_create(canvas);
        cairo_set_source_rgb(cr, 0.328125, 0.328125, 0.328125);
        cairo_paint(cr);
        cairo_translate(cr, 0, -v.origin.y);
        eachCell(v, [&](uint32_t i, ViewStruct &cell) {
            const NSRect r = cell.imageRect;
            cairo_surface_t *picture = bench::decodeJPEGToCairo(thumbs[i % kVariants]);
            paintCell(cr, r.origin.x, r.origin.y, r.size.width, r.size.height, int(i % kVariants), picture);
            cairo_surface_destroy(picture);
        });
        cairo_destroy(cr);
    }
    // Cairo's first draw of the page: each cell decoded and composed on a
    // surface of its own (image rect + 10), then painted, as the grid renders
    // and draws its cells the first time. The cells are kept for the next draw.
    std::vector<cairo_surface_t *> drawBaselineFirst(NSRect v) {
        std::vector<cairo_surface_t *> cells;
        cairo_t *cr = cairo_create(canvas);
        cairo_set_source_rgb(cr, 0.328125, 0.328125, 0.328125);
        cairo_paint(cr);
        cairo_translate(cr, 0, -v.origin.y);
        eachCell(v, [&](uint32_t i, ViewStruct &cell) {
            const NSRect r = cell.imageRect;
            cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(r.size.width) + 10, int(r.size.height) + 10);
            cairo_t *own = cairo_create(s);
            paintCell(own, 5, 5, r.size.width, r.size.height, int(i % kVariants));
            cairo_destroy(own);
            cairo_set_source_surface(cr, s, r.origin.x - 5, r.origin.y - 5);
            cairo_paint(cr);
            cells.push_back(s);
        });
        cairo_destroy(cr);
        return cells;
    }
    void drawBaselineAgain(NSRect v, const std::vector<cairo_surface_t *> &cells) {
        cairo_t *cr = cairo_create(canvas);
        cairo_set_source_rgb(cr, 0.328125, 0.328125, 0.328125);
        cairo_paint(cr);
        cairo_translate(cr, 0, -v.origin.y);
        size_t n = 0;
        eachCell(v, [&](uint32_t, ViewStruct &cell) {
            cairo_set_source_surface(cr, cells[n++], cell.imageRect.origin.x - 5, cell.imageRect.origin.y - 5);
            cairo_paint(cr);
        });
        cairo_destroy(cr);
    }
};

}  // namespace

int main() {
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(kWidth, kHeight), 1));
    NSApplication::sharedApplication();
    Bench b;
    // Cold: each page's cells rendered from their bytes; again: the same rows drawn once more.
    auto cold = [&] {
        b.grid->emptyRenderCache();
        for (int k = 1; k <= kPages; ++k) b.drawOurs(b.page(k));
    };
    auto coldBase = [&] {
        for (int k = 1; k <= kPages; ++k) b.drawBaselineCold(b.page(k));
    };
    // The second draw of each page alone, timed page by page.
    auto againOnly = [&] {
        double total = 0;
        for (int k = 1; k <= kPages; ++k) {
            b.drawOurs(b.page(k));
            b.requestPage(b.page(k));
            total += bench::Seconds([&] { b.drawPage(b.page(k)); });
        }
        return total;
    };
    auto againBase = [&] {
        double total = 0;
        for (int k = 1; k <= kPages; ++k) {
            std::vector<cairo_surface_t *> cells = b.drawBaselineFirst(b.page(k));
            total += bench::Seconds([&] { b.drawBaselineAgain(b.page(k), cells); });
            for (cairo_surface_t *s : cells) cairo_surface_destroy(s);
        }
        return total;
    };
    // Both sides draw the same cells: the share of the frame they cover.
    b.grid->emptyRenderCache();
    std::fill(b.pixels.begin(), b.pixels.end(), 0u);
    b.drawOurs(b.page(3));
    b.drawBaselineCold(b.page(3));
    size_t oursCovered = 0, baseCovered = 0, cells = 0;
    const uint32_t bg = b.pixels[0] & 0xffffff;
    const uint32_t *cairoPixels = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(b.canvas));
    for (size_t i = 0; i < b.pixels.size(); ++i) {
        if ((b.pixels[i] & 0xffffff) != bg) ++oursCovered;
        if ((cairoPixels[i] & 0xffffff) != (cairoPixels[0] & 0xffffff)) ++baseCovered;
    }
    b.eachCell(b.page(3), [&](uint32_t, ViewStruct &) { ++cells; });
    std::printf("grid_frames_check cells_per_frame=%zu ours_covered=%.3f baseline_covered=%.3f\n", cells,
                double(oursCovered) / b.pixels.size(), double(baseCovered) / b.pixels.size());
    auto [tCold, tColdBase] = bench::Interleaved(cold, coldBase, 5);
    std::vector<double> ours, base;
    againOnly();
    againBase();
    for (int run = 0; run < 5; ++run) {
        ours.push_back(againOnly());
        base.push_back(againBase());
    }
    const double tAgain = bench::Median(ours), tAgainBase = bench::Median(base);
    std::printf("grid_frames_cold photos=%d pages=%d ours_ms_per_frame=%.3f baseline=libjpeg_cairo_nine_piece "
                "baseline_ms_per_frame=%.3f ratio=%.3f\n",
                kPhotos, kPages, tCold / kPages * 1e3, tColdBase / kPages * 1e3, tCold / tColdBase);
    std::printf("grid_frames_again photos=%d pages=%d ours_ms_per_frame=%.3f baseline=cairo_composed_cells "
                "baseline_ms_per_frame=%.3f ratio=%.3f\n",
                kPhotos, kPages, tAgain / kPages * 1e3, tAgainBase / kPages * 1e3, tAgain / tAgainBase);
    return 0;
}
