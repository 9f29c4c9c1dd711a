// The page strip of a 100- and a 1,000-page softcover book (one photo a
// page) in the editor's window on the virtual screen: `resetCells` (a cell
// per page, the current page's selected), the cells laid out along the strip
// and the whole strip drawn: each cell's band, shadowed paper, the page's
// cached picture, its grey frame, the selection rings and the page label.
// The pictures are made once beforehand (the pages keep them), as they are
// after the strip's first drawing. The strip is drawn in tiles of up to
// 32,000 points (the widest a bitmap may be).
// The baseline: a cairo/pango loop painting the same bands, papers (with the
// same blurred shadow), pictures (copied once into cairo surfaces), frames,
// rings and labels at the same places, read off ours once it is laid out.
#include "bench_book.h"
#include "bench_book_photos.h"

#include "../BenchCairo.h"
#include "../BenchTiming.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbCell.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRText.h"
#include "platform/Graphics/NSImage.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr int kStripHeight = 100, kTileWidth = 32000;
constexpr double kBandWhite = 0.9, kFrameGrey = 0.65;
constexpr double kSelectionBlue[3] = {0.25390625, 0.55078125, 0.8984375};

long mod4(long v) { return ((v % 4) + 4) % 4; }

// What the baseline paints for one cell, in the strip's points (x along the
// strip, y up from the strip's bottom).
struct CellLook {
    NSRect cell, icon;
    double band = 1;  // white level behind the cell; < 0 for none
    bool selected = false;
    std::string label;
    double labelGrey = 0;
    cairo_surface_t *picture = nullptr;  // not owned
};

std::string labelOf(KRPage &page) {
    auto text = [](const char *key) { return kr::toStdString(KRBookLocalized(key)); };
    if (page.isCoverPage()) return text("BKCoverPageName");
    if (page.isInsideCoverPage()) return text("BKInsideCoverPageName");
    if (page.isFlapPage()) return text("BKInsideFlapPageName");
    if (page.isBackCoverPage()) return text("BKBackCoverPageName");
    const NSInteger number = page.pageNumber();
    return number < 1 || number == 2147483647 ? std::string() : std::to_string(number);
}

// The band's white as the cell chooses it (every other spread of the inner pages is light).
double bandOf(KRBook &book, KRPage &page, long i, long n) {
    if (!book.isDoubleSided()) return -1;
    const bool calendar = book.isCalendarProduct();
    const long f = (book.isHardcoverBookProduct() ? 3 : 2) - (calendar ? 1 : 0);
    const bool inner = f <= i + 1 && i + 1 <= n - f;
    return inner && ((page.isCoverPage() && !calendar) || mod4(i - f) <= 1) ? kBandWhite : 1.0;
}

struct Baseline : TextCanvas {
    ShadowMaker shadow{0.4, 4, 2};

    Baseline() : TextCanvas(CAIRO_FORMAT_ARGB32, kTileWidth, kStripHeight, pango_font_description_new()) {
        pango_font_description_set_family(font, KRResolveFontName(KRSystemFontName()).family.c_str());
        pango_font_description_set_absolute_size(font, 10 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
    }

    // A rectangle in the strip's points (y up) as the tile's (y down).
    void rectangle(NSRect r, double tileX) {
        cairo_rectangle(cr, r.origin.x - tileX, kStripHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
    }
    // A frame of the width inside the rectangle.
    void frame(NSRect r, double width, double tileX) {
        cairo_set_line_width(cr, width);
        rectangle(NSInsetRect(r, width / 2, width / 2), tileX);
        cairo_stroke(cr);
    }
    void paintCell(const CellLook &c, double tileX) {
        cairo_save(cr);
        rectangle(c.cell, tileX);
        cairo_clip(cr);
        if (c.band >= 0) {
            cairo_set_source_rgb(cr, c.band, c.band, c.band);
            rectangle(c.cell, tileX);
            cairo_fill(cr);
        }
        const NSRect i = c.icon;
        shadow.paint(cr, i.origin.x - tileX, kStripHeight - NSMaxY(i), i.size.width, i.size.height, kTileWidth, kStripHeight);
        cairo_set_source_rgb(cr, 1, 1, 1);
        rectangle(i, tileX);
        cairo_fill(cr);
        if (c.picture) {
            cairo_save(cr);
            cairo_translate(cr, i.origin.x - tileX, kStripHeight - NSMaxY(i));
            cairo_scale(cr, i.size.width / cairo_image_surface_get_width(c.picture),
                        i.size.height / cairo_image_surface_get_height(c.picture));
            cairo_set_source_surface(cr, c.picture, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_set_source_rgb(cr, kFrameGrey, kFrameGrey, kFrameGrey);
        frame(i, 1, tileX);
        if (c.selected) {
            cairo_set_source_rgb(cr, c.band >= 0 ? c.band : 1, c.band >= 0 ? c.band : 1, c.band >= 0 ? c.band : 1);
            frame(NSInsetRect(i, -2, -2), 1, tileX);
            cairo_set_source_rgb(cr, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2]);
            frame(NSInsetRect(i, -4, -4), 2, tileX);
        }
        if (!c.label.empty()) {
            pango_layout_set_text(layout, c.label.c_str(), -1);
            PangoRectangle logical;
            pango_layout_get_pixel_extents(layout, nullptr, &logical);
            cairo_set_source_rgb(cr, c.labelGrey, c.labelGrey, c.labelGrey);
            cairo_move_to(cr, NSMidX(i) - tileX - logical.width / 2.0, kStripHeight - (i.origin.y - 6));
            pango_cairo_show_layout(cr, layout);
        }
        cairo_restore(cr);
    }
    void draw(const std::vector<CellLook> &cells, double width) {
        for (double tileX = 0; tileX < width; tileX += kTileWidth) {
            for (const CellLook &c : cells)
                if (NSMaxX(c.cell) > tileX && c.cell.origin.x < tileX + kTileWidth) paintCell(c, tileX);
            cairo_surface_flush(surface);
        }
    }
};

struct Stage {
    Ref<KRBook> book = KRBook::init();
    Ref<NSWindow> window;
    Ref<KRBookView> view;
    Ref<KRBookController> editor;
    Ref<KRPageThumbView> strip;

    Stage(PhotoLibrary &library, int pages) {
        book->setDB(library.store.get());
        book->setProductTypeCode(7);
        book->setBookSize(NSMakeSize(400, 300));
        for (int i = 0; i < pages; ++i) {
            auto photo = makeRef<KRImageElement>();
            photo->setSizeAndLocation(NSMakeRect(40, 30, 320, 240));
            book->addPage(KRPage::initWithBook(book.get(), {photo}));
            book->pageAtIndex(i)->setPageSize(NSMakeSize(400, 300));
            photo->setPhotoInfo(library.photos[size_t(i) % library.photos.size()]);
        }
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 1280, 800), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        view = makeRef<KRBookView>(NSMakeRect(0, 100, 1280, 700));
        window->contentView()->addSubview(view);
        editor = makeRef<KRBookController>();
        editor->setInstalledBookView(view.get());
        editor->setBook(book.get());
        editor->setViewStyle(1);
        editor->setCurrentPage(book->pageAtIndex(2), true, false);
        strip = makeRef<KRPageThumbView>(NSMakeRect(0, 0, 1280, kStripHeight));
        strip->setController(editor.get());
        window->contentView()->addSubview(strip);
    }
    ~Stage() {
        strip->removeAllCells();
        strip->removeFromSuperview();
        strip = nullptr;
        editor = nullptr;
        view = nullptr;
        window = nullptr;
        book->removeAllPages();
        book->setDB(nullptr);
    }
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    // Ours: the cells made and laid out, then the strip drawn tile by tile.
    void resetAndDraw(CGContextRef tile) {
        strip->resetCells();
        const NSRect b = strip->bounds();
        for (CGFloat x = 0; x < b.size.width; x += kTileWidth)
            KRDrawViewIntoPage(strip.get(), NSMakeRect(x, 0, std::min<CGFloat>(kTileWidth, b.size.width - x), kStripHeight),
                               tile, NSZeroPoint);
    }
    // What the baseline paints, read off the laid-out cells; the pictures as cairo surfaces.
    std::vector<CellLook> looks(std::vector<cairo_surface_t *> &pictures) {
        std::vector<CellLook> out;
        const long n = strip->cellCount();
        for (long i = 0; i < n; ++i) {
            KRPageThumbCell *cell = strip->cellAtIndex(i);
            KRPage &page = *cell->page();
            CellLook c;
            c.cell = cell->frame();
            c.cell.origin.y = 0;
            c.icon = cell->pageIconRect();
            c.icon.origin.x += c.cell.origin.x;
            c.band = bandOf(*book, page, i, n);
            c.selected = cell->isSelected();
            c.label = labelOf(page);
            c.labelGrey = page.isInsideCoverPage() ? 0.5 : 0;
            if (Ref<NSImage> picture = cell->thumbnail(); picture && picture->cgImage()) {
                pictures.push_back(bench::cairoSurfaceOf(picture->cgImage()));
                c.picture = pictures.back();
            }
            out.push_back(std::move(c));
        }
        return out;
    }
};

uint32_t wordAt(const uint8_t *data, size_t stride, int x, int y) {
    uint32_t w;
    std::memcpy(&w, data + size_t(y) * stride + size_t(x) * 4, 4);
    return w;
}

CaseFigure measure(PhotoLibrary &library, int pages) {
    CaseFigure m;
    Stage stage(library, pages);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef tile = CGBitmapContextCreate(nullptr, kTileWidth, kStripHeight, 8, kTileWidth * 4, rgb,
                                              kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGColorSpaceRelease(rgb);
    stage.resetAndDraw(tile);  // the pages make their pictures
    std::vector<cairo_surface_t *> pictures;
    const std::vector<CellLook> looks = stage.looks(pictures);
    const double width = stage.strip->bounds().size.width;
    Baseline baseline;
    long cells = 0;
    auto ours = [&] {
        stage.resetAndDraw(tile);
        cells = stage.strip->cellCount();
    };
    auto theirs = [&] { baseline.draw(looks, width); };
    const auto [mine, other] = bench::Interleaved(ours, theirs, 5);
    m.perUnit = {mine * 1e6 / pages, other * 1e6 / pages};
    // The last tile: the middle of the last cell's picture, ours against the baseline's.
    const CellLook &last = looks.back();
    const double tileX = std::floor((width - 1) / kTileWidth) * kTileWidth;
    const int x = int(NSMidX(last.icon) - tileX), y = kStripHeight - 1 - int(NSMidY(last.icon));
    const uint32_t o = wordAt(static_cast<const uint8_t *>(CGBitmapContextGetData(tile)), kTileWidth * 4, x, y);
    const uint32_t t = wordAt(cairo_image_surface_get_data(baseline.surface), size_t(cairo_image_surface_get_stride(baseline.surface)), x, y);
    int worst = 0;
    for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int(o >> shift & 255) - int(t >> shift & 255)));
    const bool white = (o & 0xffffff) == 0xffffff;
    std::printf("page_strip_%d_pages_reset_layout_draw cells=%ld pictures=%zu last_picture_centre ours=%06x "
                "baseline=%06x\n",
                pages, cells, pictures.size(), o & 0xffffff, t & 0xffffff);
    m.failed = cells != pages || pictures.size() != size_t(pages) || worst > 24 || white;
    for (cairo_surface_t *s : pictures) cairo_surface_destroy(s);
    CGContextRelease(tile);
    return m;
}

}  // namespace

bool benchStrip() {
    PhotoLibrary library(10, 100, 1600, 1200);
    const int sizes[2] = {100, 1000};
    CaseFigure results[2];
    return measureTwoSizes(
        sizes, results, [&](int n) { return measure(library, n); },
        [](int n) { return "page_strip_" + std::to_string(n) + "_pages_reset_layout_draw"; }, "us_per_cell",
        "cairo_pango_same_papers_pictures_frames_labels", "page_strip_100_to_1000", "cell");
}

}  // namespace bench_book
