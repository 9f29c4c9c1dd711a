// Photos for the print-project benchmark's drawing cases: JPEGs made at run
// time from a seeded pattern (libvips encodes them), written into a library
// of the run's own in a private temporary folder, one library photo per
// element, each with its full-size file and an in-memory thumbnail; and the
// baseline's pieces: libvips decoding the same JPEG bytes shrunk to a size
// (shrink on load, then a resample) into a cairo surface, and a rectangle's
// blurred shadow made the way the drawing layer makes one.
#pragma once

#include "tests/fixtures/model/FakeLibraryStore.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <vector>

class KRBook;
class KRPhotoInfo;
class KRTemplate;

namespace bench_book {

struct PhotoLibrary {
    // `distinct` different JPEGs of w x h pixels, `count` photos using them in turn.
    PhotoLibrary(int distinct, int count, int w, int h);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary &) = delete;
    PhotoLibrary &operator=(const PhotoLibrary &) = delete;

    const std::vector<uint8_t> &jpegOf(size_t photo) const { return jpegs[photo % jpegs.size()]; }

    std::string root;
    Ref<fixtures::FakeLibraryStore> store;
    std::vector<std::vector<uint8_t>> jpegs;
    std::vector<KRPhotoInfo *> photos;
    int width, height;
};

// A shipped theme the build draws, by its bundle's name; null when missing.
Ref<KRTemplate> shippedTheme(const char *name);
// A new double-sided book on the theme filled by its autoflow with the
// library's first n photos (more than a hundred pages hold leave the fill's
// warning answered).
Ref<KRBook> flowIntoBook(KRTemplate *theme, PhotoLibrary &library, int n);
// The run's peak resident memory so far.
long peakMiB();

// The JPEG's picture fitted into w x h pixels by libvips (cairo RGB24); null
// on failure. Kept as JPEG, the picture carries its pixels encoded again by
// libvips, which a PDF surface stores in place of them.
cairo_surface_t *vipsDecodeToCairo(const std::vector<uint8_t> &jpeg, int w, int h, bool keepJPEG = false);

// A baseline's canvas: a cairo image surface, its context, and one pango
// layout on it with the font it will take, all freed together.
struct TextCanvas {
    TextCanvas(cairo_format_t format, int width, int height, PangoFontDescription *layoutFont)
        : surface(cairo_image_surface_create(format, width, height)), cr(cairo_create(surface)),
          layout(pango_cairo_create_layout(cr)), font(layoutFont) {}
    ~TextCanvas() {
        pango_font_description_free(font);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    TextCanvas(const TextCanvas &) = delete;
    TextCanvas &operator=(const TextCanvas &) = delete;

    cairo_surface_t *surface;
    cairo_t *cr;
    PangoLayout *layout;
    PangoFontDescription *font;
};

// The blurred shadow of a rectangle: its alpha blurred by three box passes
// of the width the drawing layer takes for the blur, in the colour black
// at `alpha`, dropped `drop` device pixels (y down).
struct ShadowMaker {
    ShadowMaker(double shadowAlpha, double blur, double dropBy) : alpha(shadowAlpha), blurRadius(blur), drop(dropBy) {}
    double alpha, blurRadius, drop;
    // Paints the shadow of the device rectangle (y down) onto cr, made only
    // where it can land on a surface of width x height.
    void paint(cairo_t *cr, double x, double y, double w, double h, int width, int height);
    // The same for the rectangle's outline stroked `line` wide in a colour of `shapeAlpha`.
    void paintOutline(cairo_t *cr, double x, double y, double w, double h, double line, double shapeAlpha, int width,
                      int height);

private:
    void paintShape(cairo_t *cr, double x, double y, double w, double h, double line, double shapeAlpha, int width,
                    int height);
    void blur(int w, int h, double sigma);
    std::vector<uint8_t> a, tmp;
};

}  // namespace bench_book
