// A Letter page of 10 and of 100 photo elements drawn at output code 2 and
// 300 dpi (2550 x 3300 pixels): the page's background colour under a
// multiplied texture colour, each photo decoded from its JPEG file at the
// size it is drawn and painted clipped to its frame, then the page's text
// box laid out and drawn over the picture (the text pass the previews use:
// the page's picture as an image, drawn into with its text). The frames are
// the same size in both pages (a grid of 10 x 10; the smaller page fills its
// first row), so the time per element should not change with their number.
// The baseline: libvips decoding the same JPEG bytes to the same sizes and
// cairo painting them through the same rectangles and clips (taken from
// ours once it has drawn), the same fills and the same text through pango.
#include "bench_book.h"
#include "bench_book_photos.h"

#include "../BenchTiming.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr CGFloat kScale = 300.0 / 72;
constexpr int kWidth = 2550, kHeight = 3300;  // 612 x 792 points at 300 dpi
constexpr int kPhotoW = 1600, kPhotoH = 1200, kDistinct = 10;
constexpr int kGrid = 10;
constexpr double kBackground[3] = {0.96, 0.94, 0.88};
constexpr double kTexture[4] = {0.80, 0.70, 0.60, 0.35};
constexpr NSRect kTextBox{{36, 36}, {540, 56}};
constexpr const char *kStyle = "Body,Helvetica,12,14,Black,Left,Top";
constexpr const char *kText = "Summer by the lake: the boats, the pier at dusk and the long walk home through the "
                              "woods, with grandmother's garden in bloom and the gulls over the harbour.";

// The frame of grid cell i, points, y up: 10 columns over 540 points, 10 rows over 648.
NSRect gridFrame(int i) {
    const CGFloat cw = 54, ch = 64.8;
    const int col = i % kGrid, row = i / kGrid;
    return NSMakeRect(36 + col * cw + 3, 756 - (row + 1) * ch + 3, cw - 6, ch - 6);
}

struct Placement {
    NSRect frame, place;  // device pixels, y up
};

struct PageCase {
    Ref<KRBook> book;
    Ref<KRPage> page;
    std::vector<Ref<KRImageElement>> photos;

    PageCase(PhotoLibrary &library, int count) {
        book = KRBook::init();
        book->setDB(library.store.get());
        book->setBookSize(NSMakeSize(612, 792));
        KRPage::Elements elements;
        for (int i = 0; i < count; ++i) {
            auto e = makeRef<KRImageElement>();
            e->setSizeAndLocation(gridFrame(i));
            photos.push_back(e);
            elements.push_back(e);
        }
        auto text = makeRef<KRTextElement>();
        text->setSizeAndLocation(kTextBox);
        text->setRawText(NSString::stringWithUTF8String(kText));
        elements.push_back(text);
        page = KRPage::initWithBook(book.get(), elements);
        book->addPage(page);
        page->setBackgroundColor(NSColor::colorWithDeviceRed(kBackground[0], kBackground[1], kBackground[2], 1));
        page->setBackgroundTextureColor(NSColor::colorWithDeviceRed(kTexture[0], kTexture[1], kTexture[2], kTexture[3]));
        page->setBackgroundTextureColorBlendMode(kKRCompositeMultiply);
        for (int i = 0; i < count; ++i) photos[size_t(i)]->setPhotoInfo(library.photos[size_t(i)]);
        text->setTextStyle(KRTextElementStyle::styleWithString(NSString::stringWithUTF8String(kStyle), "Body"_ns, nullptr).get());
        text->reconvertRawText();
    }
    ~PageCase() {
        book->removeAllPages();
        book->setDB(nullptr);
    }
    PageCase(const PageCase &) = delete;
    PageCase &operator=(const PageCase &) = delete;

    // Where ours put each photo and its clip (read once it has drawn).
    std::vector<Placement> placements() const {
        std::vector<Placement> out;
        for (const auto &e : photos) {
            const NSRect f = e->drawingRect(kScale);
            const NSRect r = e->imageDrawRectAtScale(kScale, {0, 0});
            const NSPoint p = e->pan();
            out.push_back({f, {{f.origin.x + r.origin.x - kScale * p.x, f.origin.y + r.origin.y - kScale * p.y}, r.size}});
        }
        return out;
    }
};

// Ours: the page into a bitmap at code 2, then its text over the picture.
Ref<NSImage> drawOurs(PageCase &c, CGContextRef bitmap) {
    c.page->fillPageContext(bitmap, {{0, 0}, {kWidth, kHeight}}, nullptr, 0, 1, kScale, false, 2);
    CGImageRef picture = CGBitmapContextCreateImage(bitmap);
    if (!picture) return nullptr;
    Ref<NSImage> image = NSImage::imageWithCGImage(picture, NSMakeSize(kWidth, kHeight));
    CGImageRelease(picture);
    c.page->drawTextAtScale(kScale, image.get(), {0, 0});
    return image;
}

struct Baseline : TextCanvas {
    bool decodeFailed = false;

    Baseline() : TextCanvas(CAIRO_FORMAT_RGB24, kWidth, kHeight, pango_font_description_from_string("Helvetica")) {
        pango_font_description_set_absolute_size(font, 12 * kScale * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, int(kTextBox.size.width * kScale * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }

    // A y-up device rectangle as cairo's (y down).
    static void rectangle(cairo_t *cr, NSRect r) {
        cairo_rectangle(cr, r.origin.x, kHeight - r.origin.y - r.size.height, r.size.width, r.size.height);
    }

    void draw(const PhotoLibrary &library, const std::vector<Placement> &placements) {
        cairo_set_source_rgb(cr, kBackground[0], kBackground[1], kBackground[2]);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_set_source_rgba(cr, kTexture[0], kTexture[1], kTexture[2], kTexture[3]);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (size_t i = 0; i < placements.size(); ++i) {
            const Placement &p = placements[i];
            cairo_surface_t *photo = vipsDecodeToCairo(library.jpegOf(i), int(std::lround(p.place.size.width)),
                                                       int(std::lround(p.place.size.height)));
            if (!photo) {
                decodeFailed = true;
                continue;
            }
            cairo_save(cr);
            rectangle(cr, p.frame);
            cairo_clip(cr);
            cairo_translate(cr, p.place.origin.x, kHeight - p.place.origin.y - p.place.size.height);
            cairo_scale(cr, p.place.size.width / cairo_image_surface_get_width(photo),
                        p.place.size.height / cairo_image_surface_get_height(photo));
            cairo_set_source_surface(cr, photo, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(photo);
        }
        pango_layout_set_text(layout, kText, -1);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, kTextBox.origin.x * kScale, kHeight - (kTextBox.origin.y + kTextBox.size.height) * kScale);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface);
    }
};

struct RGB {
    int r, g, b;
};

// Ours: premultiplied ARGB words, rows from the top; the baseline's: cairo's xRGB words.
RGB oursAt(const std::vector<uint8_t> &argb, int x, int yUp) {
    uint32_t w;
    std::memcpy(&w, argb.data() + (size_t(kHeight - 1 - yUp) * kWidth + size_t(x)) * 4, 4);
    return {int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255)};
}
RGB baselineAt(cairo_surface_t *s, int x, int yUp) {
    const unsigned char *row = cairo_image_surface_get_data(s) + size_t(kHeight - 1 - yUp) * size_t(cairo_image_surface_get_stride(s));
    uint32_t w;
    std::memcpy(&w, row + size_t(x) * 4, 4);
    return {int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255)};
}
bool near(RGB a, RGB b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Dark pixels (text) in the text box, ours and the baseline's.
std::pair<size_t, size_t> textPixels(const std::vector<uint8_t> &argb, cairo_surface_t *s) {
    std::pair<size_t, size_t> n{0, 0};
    const int x0 = int(kTextBox.origin.x * kScale), x1 = int(NSMaxX(kTextBox) * kScale);
    const int y0 = int(kTextBox.origin.y * kScale), y1 = int(NSMaxY(kTextBox) * kScale);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const RGB o = oursAt(argb, x, y), b = baselineAt(s, x, y);
            n.first += o.r + o.g + o.b < 200;
            n.second += b.r + b.g + b.b < 200;
        }
    return n;
}

CaseFigure measure(PhotoLibrary &library, int count) {
    CaseFigure m;
    PageCase c(library, count);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    // The layout the output's page bitmaps have.
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, rgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(rgb);
    Ref<NSImage> drawn = drawOurs(c, bitmap);  // places the photos
    const std::vector<Placement> placements = c.placements();
    Baseline baseline;
    bool oursFailed = !drawn;
    auto ours = [&] {
        drawn = drawOurs(c, bitmap);
        oursFailed |= !drawn;
    };
    auto theirs = [&] { baseline.draw(library, placements); };
    const auto [mine, other] = bench::Interleaved(ours, theirs, 5);
    m.perUnit = {mine * 1e3 / count, other * 1e3 / count};
    // Each photo's centre as the baseline painted it; the text drawn on both.
    int wrong = 0;
    std::pair<size_t, size_t> text{0, 0};
    if (drawn && drawn->cgImage()) {
        const std::vector<uint8_t> argb = KRImageARGBPixels(drawn->cgImage());
        for (const Placement &p : placements) {
            const int x = int(NSMidX(p.frame)), y = int(NSMidY(p.frame));
            wrong += !near(oursAt(argb, x, y), baselineAt(baseline.surface, x, y), 24);
        }
        text = textPixels(argb, baseline.surface);
    }
    CGContextRelease(bitmap);
    std::printf("page_of_%d_photos_code2_300dpi photo_centres_unlike_baseline=%d text_pixels ours=%zu baseline=%zu\n",
                count, wrong, text.first, text.second);
    m.failed = oursFailed || baseline.decodeFailed || wrong > 0 || text.first == 0 || placements.size() != size_t(count);
    return m;
}

}  // namespace

bool benchPages() {
    PhotoLibrary library(kDistinct, 100, kPhotoW, kPhotoH);
    const int sizes[2] = {10, 100};
    CaseFigure results[2];
    const bool ok = measureTwoSizes(
        sizes, results, [&](int n) { return measure(library, n); },
        [](int n) { return "page_of_" + std::to_string(n) + "_photos_code2_300dpi"; }, "ms_per_element",
        "vips_decode_cairo_same_clips", "page_photos_10_to_100", "element");
    // The page's own share (background, the picture handed on, the text) and
    // each further photo's, from the two pages' totals.
    auto split = [&](double Figure::*side, double &fixed, double &perPhoto) {
        const double t10 = results[0].perUnit.*side * sizes[0], t100 = results[1].perUnit.*side * sizes[1];
        perPhoto = (t100 - t10) / (sizes[1] - sizes[0]);
        fixed = t10 - perPhoto * sizes[0];
    };
    double oursFixed = 0, oursPhoto = 0, theirFixed = 0, theirPhoto = 0;
    split(&Figure::ours, oursFixed, oursPhoto);
    split(&Figure::baseline, theirFixed, theirPhoto);
    std::printf("page_photos_10_to_100 ours_ms_per_page=%.1f ours_ms_per_further_photo=%.2f baseline_ms_per_page=%.1f "
                "baseline_ms_per_further_photo=%.2f\n",
                oursFixed, oursPhoto, theirFixed, theirPhoto);
    return ok;
}

}  // namespace bench_book
