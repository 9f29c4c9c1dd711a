// 1,000 text boxes of different sizes and texts, each checked for clipping
// and shrunk a point at a time from 12 points until its text fits, against a
// pango loop laying out the same strings at the same widths and sizes until
// they fit. Each run starts the boxes again at 12 points (not timed).
#include "bench_book.h"

#include "../BenchTiming.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace bench_book {
namespace {

constexpr int kBoxes = 1000;
constexpr CGFloat kStartSize = 12;
constexpr const char *kStyle = "Body,Helvetica,12,14,Black,Left,Top";

struct Box {
    std::string text;
    CGFloat w, h;
};

// Sizes and texts from a fixed walk: widths 60-300, heights 14-100, 1-60 words.
std::vector<Box> makeBoxes() {
    static const char *const words[] = {"harbour", "light", "on", "the", "old", "pier", "at", "dusk", "with",
                                        "gulls", "and", "boats", "summer", "holiday", "2009", "grandmother's",
                                        "garden", "a", "long", "walk", "through", "mountains", "snow"};
    std::vector<Box> boxes;
    unsigned seed = 7;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < kBoxes; ++i) {
        Box b{{}, CGFloat(60 + next(241)), CGFloat(14 + next(87))};
        const unsigned count = 1 + next(60);
        for (unsigned w = 0; w < count; ++w) b.text += std::string(w ? " " : "") + words[next(std::size(words))];
        boxes.push_back(std::move(b));
    }
    return boxes;
}

// The same test and shrinking as the boxes', in pango: the final size.
double pangoFit(PangoLayout *layout, PangoFontDescription *font, const Box &b) {
    pango_layout_set_width(layout, int(b.w * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, b.text.c_str(), -1);
    double size = kStartSize;
    for (;;) {
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        if (logical.width <= b.w && logical.height <= b.h) return size;
        if (size > b.h) size = std::round(b.h);
        if (size - 1 < 1) return size;
        size -= 1;
    }
}

}  // namespace

bool benchTextBoxes() {
    const std::vector<Box> boxes = makeBoxes();
    Ref<KRBook> book = KRBook::init();
    book->setBookSize(NSMakeSize(612, 792));
    Ref<KRPage> page = KRPage::initWithBook(book.get(), {});
    book->addPage(page);
    std::vector<Ref<KRTextElement>> elements;
    for (const Box &b : boxes) {
        auto e = makeRef<KRTextElement>();
        e->setSizeAndLocation(NSMakeRect(0, 0, b.w, b.h));
        e->setRawText(NSString::stringWithUTF8String(b.text.c_str()));
        page->addElement(e, false);
        e->setShouldShrinkTextToFit(true);
        elements.push_back(e);
    }
    auto reset = [&] {
        for (const auto &e : elements) {
            e->setTextStyle(KRTextElementStyle::styleWithString(NSString::stringWithUTF8String(kStyle), "Body"_ns, nullptr).get());
            e->reconvertRawText();
        }
    };
    double oursSizes = 0, theirSizes = 0;
    auto ours = [&] {
        for (const auto &e : elements) e->checkForClipping();
        oursSizes = 0;
        for (const auto &e : elements) oursSizes += e->textStyle() ? e->textStyle()->size() : 0;
    };
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t *cr = cairo_create(surface);
    PangoLayout *layout = pango_cairo_create_layout(cr);
    PangoFontDescription *font = pango_font_description_from_string("Helvetica");
    auto baseline = [&] {
        theirSizes = 0;
        for (const Box &b : boxes) theirSizes += pangoFit(layout, font, b);
    };
    // One warm-up run, then five timed, alternating which side goes first.
    std::vector<double> a, b;
    for (int run = 0; run < 6; ++run) {
        reset();
        double t = 0, u = 0;
        if (run % 2 == 0) {
            t = bench::Seconds(ours);
            u = bench::Seconds(baseline);
        } else {
            u = bench::Seconds(baseline);
            t = bench::Seconds(ours);
        }
        if (run == 0) continue;
        a.push_back(t);
        b.push_back(u);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Some boxes are far too small for their text: a run that shrank nothing did not do the work.
    const bool failed = !(oursSizes > 0) || oursSizes >= kStartSize * kBoxes;
    printCase("text_boxes_1000_checked_and_shrunk", "ms", "pango_layout_until_fit",
              {bench::Median(a) * 1e3, bench::Median(b) * 1e3}, failed);
    std::printf("text_boxes_1000_checked_and_shrunk ours_mean_final_pt=%.2f baseline_mean_final_pt=%.2f\n",
                oursSizes / kBoxes, theirSizes / kBoxes);
    return !failed;
}

}  // namespace bench_book
