// A 100,000-row, three-column text table in an 800 x 600 scroll view on the
// virtual screen, scrolled by a row and by a page (median of 200 frames),
// against a plain cairo + pango loop that draws the same visible strings and
// grid lines into an ARGB32 surface of that size. A 100-row table scrolled by
// a row is compared with the 100,000-row one (the row count must not matter).
// Each line gives the case, its time, the baseline measured in the same run
// and the ratio with its goal (at most 1.5; 100 rows within 10 % of
// 100,000, the two scrolled in turn).
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Graphics/KRText.h"

#include "bench/BenchTiming.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kFrames = 200;
constexpr CGFloat kColumnWidth = 258;
constexpr double kFontSize = 13;

std::string cellText(NSInteger row, int column) {
    return "Row " + std::to_string(row) + " column " + std::to_string(column);
}

class Source : public NSObject, public NSTableViewDataSource {
    KR_DECLARE_CLASS(Source, NSObject)
public:
    Source() = default;
    NSInteger rows = 0;
    NSInteger numberOfRowsInTableView(NSTableView *) override { return rows; }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *column, NSInteger row) override {
        return NSString::stringWithUTF8String(cellText(row, kr_cast<NSString>(column->identifier())->intValue()));
    }
};
KR_DEFINE_CLASS(Source, NSObject)

struct Kit {
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<NSTableView> table;
    Ref<Source> source;
};

Kit makeKit(NSInteger rows) {
    Kit k;
    k.window = makeRef<NSWindow>(NSMakeRect(50, 50, 800, 600), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    k.scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 800, 600));
    k.scroll->setHasVerticalScroller(true);
    k.table = makeRef<NSTableView>(NSMakeRect(0, 0, 785, 600));
    k.table->setHeaderView(nullptr);
    k.table->setGridStyleMask(NSTableViewSolidVerticalGridLineMask | NSTableViewSolidHorizontalGridLineMask);
    for (int c = 0; c < 3; ++c) {
        auto column = makeRef<NSTableColumn>(NSString::stringWithFormat("%d", c));
        column->setWidth(kColumnWidth - k.table->intercellSpacing().width);
        k.table->addTableColumn(column);
    }
    k.source = makeRef<Source>();
    k.source->rows = rows;
    k.scroll->setDocumentView(k.table);
    k.table->setDataSource(k.source.get());
    k.window->setContentView(k.scroll);
    k.window->orderFront(nullptr);
    k.window->display();
    return k;
}

// One frame of the kit: scroll by `step` (back to the top at the end), draw.
void kitFrame(Kit &k, CGFloat step) {
    NSClipView *clip = k.scroll->contentView();
    NSPoint origin = clip->bounds().origin;
    origin.y += step;
    if (origin.y > NSMaxY(clip->documentRect()) - clip->bounds().size.height) origin.y = 0;
    clip->scrollToPoint(origin);
    k.window->displayIfNeeded();
}

// The same picture by hand: white, grid lines, the visible strings.
class Plain {
public:
    Plain() {
        mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
        mCairo = cairo_create(mSurface);
        mLayout = pango_cairo_create_layout(mCairo);
        PangoFontDescription *d = pango_font_description_new();
        pango_font_description_set_family(d, KRResolveFontName(KRSystemFontName()).family.c_str());
        pango_font_description_set_absolute_size(d, kFontSize * PANGO_SCALE);
        pango_layout_set_font_description(mLayout, d);
        pango_font_description_free(d);
        pango_layout_set_width(mLayout, static_cast<int>((kColumnWidth - 3) * PANGO_SCALE));
        pango_layout_set_ellipsize(mLayout, PANGO_ELLIPSIZE_END);
    }
    ~Plain() {
        g_object_unref(mLayout);
        cairo_destroy(mCairo);
        cairo_surface_destroy(mSurface);
    }
    void frame(NSInteger rows, double step) {
        mTop += step;
        if (mTop > rows * kRow - 600) mTop = 0;
        cairo_set_source_rgb(mCairo, 1, 1, 1);
        cairo_paint(mCairo);
        auto first = static_cast<NSInteger>(mTop / kRow);
        cairo_set_source_rgb(mCairo, 0.8, 0.8, 0.8);
        for (NSInteger r = first; r < rows && r * kRow < mTop + 600; ++r)
            cairo_rectangle(mCairo, 0, r * kRow + kRow - 1 - mTop, 785, 1);
        for (int c = 1; c <= 3; ++c) cairo_rectangle(mCairo, c * kColumnWidth - 1, 0, 1, 600);
        cairo_fill(mCairo);
        cairo_set_source_rgb(mCairo, 0, 0, 0);
        for (NSInteger r = first; r < rows && r * kRow < mTop + 600; ++r)
            for (int c = 0; c < 3; ++c) {
                pango_layout_set_text(mLayout, cellText(r, c).c_str(), -1);
                cairo_move_to(mCairo, c * kColumnWidth + 3, r * kRow + 2 - mTop);
                pango_cairo_show_layout(mCairo, mLayout);
            }
        cairo_surface_flush(mSurface);
    }

private:
    static constexpr double kRow = 19;
    double mTop = 0;
    cairo_surface_t *mSurface;
    cairo_t *mCairo;
    PangoLayout *mLayout;
};

// Median seconds per frame of each side over kFrames frames, the two sides
// alternating frame by frame (and which goes first) so that both see the
// same machine.
std::pair<double, double> medianFrames(const std::function<void()> &ours, const std::function<void()> &baseline) {
    std::vector<double> a, b;
    for (int i = 0; i < kFrames; ++i) {
        if (i % 2) a.push_back(bench::Seconds(ours));
        b.push_back(bench::Seconds(baseline));
        if (i % 2 == 0) a.push_back(bench::Seconds(ours));
    }
    return {bench::Median(a), bench::Median(b)};
}

// A line per case; the goal is a ratio range.
void report(const char *name, double ours, const char *baselineName, double baseline, double low, double high) {
    double ratio = ours / baseline;
    std::printf("%-34s ours_us=%.1f baseline=%s baseline_us=%.1f ratio=%.3f goal=%.2f..%.2f %s\n", name, ours * 1e6,
                baselineName, baseline * 1e6, ratio, low, high, ratio >= low && ratio <= high ? "met" : "NOT MET");
}

}  // namespace

int main() {
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1000, 800), 1));
    NSApplication::sharedApplication();
    Kit big = makeKit(100000), small = makeKit(100);
    Plain plain;
    const CGFloat row = big.table->rowHeight() + big.table->intercellSpacing().height;
    const CGFloat page = big.scroll->contentView()->bounds().size.height;
    struct Case {
        const char *name;
        Kit *kit;
        CGFloat step;
        NSInteger rows;
    } cases[] = {{"table 100000 rows, scroll by a row", &big, row, 100000},
                 {"table 100000 rows, scroll by a page", &big, page, 100000},
                 {"table 100 rows, scroll by a row", &small, row, 100}};
    for (const Case &c : cases) {
        kitFrame(*c.kit, c.step);
        plain.frame(c.rows, c.step);
        auto [ours, baseline] = medianFrames([&] { kitFrame(*c.kit, c.step); }, [&] { plain.frame(c.rows, c.step); });
        report(c.name, ours, "cairo+pango", baseline, 0, 1.5);
    }
    // The row count must not matter: the two tables frame by frame in turn.
    auto [few, many] = medianFrames([&] { kitFrame(small, row); }, [&] { kitFrame(big, row); });
    report("table 100 rows against 100000 rows", few, "100000 rows", many, 0.9, 1.1);
    big.window->close();
    small.window->close();
    return 0;
}
