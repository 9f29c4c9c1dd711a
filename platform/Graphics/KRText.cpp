// Text through pango: font name mapping, layout, measuring, truncation and drawing.
#include "platform/Graphics/KRText.h"

#include "platform/Graphics/CGInternal.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

// fontconfig keeps its configuration and font caches for the life of the
// process; in sanitizer builds the leak checker is told so.
#if defined(__SANITIZE_ADDRESS__)
#define KR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_ASAN 1
#endif
#endif
#ifdef KR_ASAN
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
// fontconfig's own atomics and its mapped cache files are invisible to the
// thread checker; every call into it is made under gTextLock below. libvips
// hands tiles and its writers' state (libtiff's) between its threads with
// glib's futex-based locks, which the checker does not see either; this is
// the one place of the program for both.
#if defined(__SANITIZE_THREAD__)
#define KR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KR_TSAN 1
#endif
#endif
#ifdef KR_TSAN
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libfontconfig.so\nrace:libvips.so.42\nrace:libglib-2.0.so.0\nrace:libtiff.so.6\n";
}
#endif

namespace {

const char* const kSans = "DejaVu Sans";
const char* const kSerif = "DejaVu Serif";
const char* const kMono = "DejaVu Sans Mono";
const char* const kEllipsis = "\u2026";

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string stripSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '-' && c != '_') out += c;
    return out;
}

// pango and fontconfig are used by one thread at a time: one font map for
// the process, and every call into the text libraries under this lock.
std::recursive_mutex gTextLock;

}  // namespace

std::recursive_mutex& krTextLock() { return gTextLock; }

namespace {

PangoFontMap* fontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

// A fresh pango context with stable (unhinted, 72 dpi) metrics.
PangoContext* newContext() {
    PangoFontMap* map = fontMap();
    PangoContext* ctx = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(ctx, 72);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    return ctx;
}

// The context text layouts share (one per layout cost as much as the
// shaping of a short line); only its antialiasing changes, under the text
// lock, to what the drawing in hand asks for.
PangoContext* layoutContext() {
    static PangoContext* ctx = newContext();
    return ctx;
}

// KRResolveFontName of the names met so far (under the text lock).
const KRFontFace& resolvedFace(const std::string& fontName) {
    static std::map<std::string, KRFontFace> faces;
    auto found = faces.find(fontName);
    if (found != faces.end()) return found->second;
    if (faces.size() >= 256) faces.clear();
    return faces.emplace(fontName, KRResolveFontName(fontName)).first->second;
}

PangoFontDescription* describe(const std::string& fontName, double size) {
    const KRFontFace& face = resolvedFace(fontName);
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, face.family.c_str());
    pango_font_description_set_weight(d, face.weight > 0 ? PangoWeight(face.weight)
                                                         : face.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, face.italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, std::max(0.0, size) * PANGO_SCALE);
    return d;
}

guint16 channel(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

void boundLineHeights(PangoLayout* layout, const KRParagraphStyle& style) {
    if (style.minimumLineHeight <= 0 && style.maximumLineHeight <= 0) return;
    PangoRectangle line;
    pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &line);
    double height = std::max(double(line.height) / PANGO_SCALE, style.minimumLineHeight);
    if (style.maximumLineHeight > 0) height = std::min(height, style.maximumLineHeight);
    const PangoAttrList* own = pango_layout_get_attributes(layout);
    PangoAttrList* attrs = own ? pango_attr_list_copy(const_cast<PangoAttrList*>(own)) : pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(int(std::lround(height * PANGO_SCALE))));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

void fillLayout(PangoLayout* layout, const std::vector<KRTextRun>& runs, const KRParagraphStyle& style,
                double width) {
    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const KRTextRun& r : runs) {
        guint start = guint(text.size());
        text += r.text;
        guint end = guint(text.size());
        if (start == end) continue;
        auto add = [&](PangoAttribute* a) {
            a->start_index = start;
            a->end_index = end;
            pango_attr_list_insert(attrs, a);
        };
        // The first run's font is the layout's own (below).
        if (&r != &runs.front()) {
            PangoFontDescription* d = describe(r.fontName, r.fontSize);
            add(pango_attr_font_desc_new(d));
            pango_font_description_free(d);
        }
        add(pango_attr_foreground_new(channel(r.rgba[0]), channel(r.rgba[1]), channel(r.rgba[2])));
        add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(r.rgba[3]))));
        if (r.kern != 0) add(pango_attr_letter_spacing_new(int(std::lround(r.kern * PANGO_SCALE))));
        if (r.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (r.hasBackground) {
            add(pango_attr_background_new(channel(r.backgroundRGBA[0]), channel(r.backgroundRGBA[1]),
                                          channel(r.backgroundRGBA[2])));
            add(pango_attr_background_alpha_new(std::max<guint16>(1, channel(r.backgroundRGBA[3]))));
        }
    }
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    if (!runs.empty()) {
        PangoFontDescription* d = describe(runs[0].fontName, runs[0].fontSize);
        pango_layout_set_font_description(layout, d);
        pango_font_description_free(d);
    }
    switch (style.alignment) {
    case KRTextAlignmentRight: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case KRTextAlignmentCenter: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case KRTextAlignmentJustified:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        pango_layout_set_justify(layout, TRUE);
        break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    pango_layout_set_spacing(layout, int(std::lround(style.lineSpacing * PANGO_SCALE)));
    pango_layout_set_indent(layout, int(std::lround((style.firstLineHeadIndent - style.headIndent) * PANGO_SCALE)));
    bool wraps = style.lineBreakMode == KRLineBreakByWordWrapping || style.lineBreakMode == KRLineBreakByCharWrapping;
    if (width > 0 && wraps) {
        pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout, style.lineBreakMode == KRLineBreakByCharWrapping ? PANGO_WRAP_CHAR
                                                                                      : PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    boundLineHeights(layout, style);
}

double layoutWidth(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

// Byte offsets of the places where text may be cut without splitting a
// character (grapheme cluster), from 0 to the end.
std::vector<size_t> cutPoints(PangoLayout* layout, const std::string& text) {
    int n = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &n);
    std::vector<size_t> cuts;
    const char* p = text.c_str();
    for (int i = 0; i < n; ++i) {
        if (attrs[i].is_cursor_position || i == 0 || i == n - 1) cuts.push_back(size_t(p - text.c_str()));
        if (*p) p = g_utf8_next_char(p);
    }
    if (cuts.empty() || cuts.back() != text.size()) cuts.push_back(text.size());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

} // namespace

namespace {

std::string fcString(FcPattern* p, const char* object) {
    FcChar8* v = nullptr;
    return FcPatternGetString(p, object, 0, &v) == FcResultMatch && v ? reinterpret_cast<const char*>(v) : "";
}

std::vector<KRInstalledFace> listInstalledFaces() {
    std::vector<KRInstalledFace> faces;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, all, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        KRInstalledFace f{fcString(p, FC_FAMILY), fcString(p, FC_STYLE), fcString(p, FC_POSTSCRIPT_NAME)};
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        f.weight = weight;
        f.italic = slant != FC_SLANT_ROMAN;
        if (!f.family.empty() && !f.postScriptName.empty()) faces.push_back(f);
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    std::sort(faces.begin(), faces.end(), [](const KRInstalledFace& a, const KRInstalledFace& b) {
        return std::tie(a.family, a.weight, a.italic, a.postScriptName) <
               std::tie(b.family, b.weight, b.italic, b.postScriptName);
    });
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const KRInstalledFace& a, const KRInstalledFace& b) {
                                return a.postScriptName == b.postScriptName;
                            }),
                faces.end());
    return faces;
}

// The installed face a name of no alias stands for, by PostScript name or by
// family.
bool installedFaceFor(const std::string& lowerName, const std::string& base, KRFontFace& face) {
    for (const KRInstalledFace& f : KRInstalledFontFaces())
        if (lower(f.postScriptName) == lowerName) {
            // Its own weight, so a demibold face (a family's only bold) is not its family's book.
            face = {f.family, f.weight >= FC_WEIGHT_BOLD, f.italic, FcWeightToOpenType(f.weight)};
            return true;
        }
    for (const KRInstalledFace& f : KRInstalledFontFaces())
        if (stripSpaces(lower(f.family)) == base) {
            face.family = f.family;
            return true;
        }
    return false;
}

}  // namespace

const std::vector<KRInstalledFace>& KRInstalledFontFaces() {
    static const std::vector<KRInstalledFace> faces = listInstalledFaces();
    return faces;
}

std::string KRInstalledOpenTypeFaceFile(const std::string& postScriptName) {
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    FcPatternAddString(wanted, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("CFF"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = FcFontList(nullptr, wanted, objects);
    std::string file = set && set->nfont > 0 ? fcString(set->fonts[0], FC_FILE) : std::string();
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(wanted);
    return file;
}

// The face of a name an alias or an installed face knows; NO (with the
// name's style words in `face`) for any other name.
static bool resolveKnownFontName(const std::string& name, KRFontFace& face) {
    std::string n = lower(name);
    // Style from the PostScript suffix or a style word.
    auto has = [&](const char* w) { return n.find(w) != std::string::npos; };
    face.bold = has("bold") || has("black") || has("heavy");
    face.italic = has("italic") || has("oblique");
    std::string base = n.substr(0, n.find('-'));
    base = stripSpaces(base);
    for (const char* w : {"bold", "italic", "oblique", "regular", "roman", "medium"}) {
        size_t at = base.find(w);
        if (at != std::string::npos && at > 0) base = base.substr(0, at);
    }
    static const char* const serif[] = {"times", "timesnewroman", "georgia", "baskerville", "palatino", "didot",
                                        "hoefler", "hoeflertext", "bigcaslon", "cochin", "garamond", "serif",
                                        "americantypewriter", "bodoni", "dejavuserif"};
    static const char* const mono[] = {"courier", "couriernew", "monaco", "menlo", "andalemono", "monospace",
                                       "dejavusansmono"};
    static const char* const sans[] = {"helvetica", "helveticaneue", "lucidagrande", "lucida", "arial", "geneva",
                                       "verdana", "tahoma", "trebuchetms", "gillsans", "futura", "optima",
                                       "system", "systemfont", "sans", "sansserif", "dejavusans", ".lucidagrandeui"};
    for (const char* s : mono)
        if (base == s) return face.family = kMono, true;
    for (const char* s : serif)
        if (base == s) return face.family = kSerif, true;
    for (const char* s : sans)
        if (base == s) return face.family = kSans, true;
    return !name.empty() && installedFaceFor(n, base, face);
}

KRFontFace KRResolveFontName(const std::string& name) {
    KRFontFace face;
    if (!resolveKnownFontName(name, face)) face.family = KRResolveFontName(KRSystemFontName()).family;
    return face;
}

bool KRFontNameIsKnown(const std::string& name) {
    KRFontFace face;
    return resolveKnownFontName(name, face);
}

const char* KRSystemFontName() { return "LucidaGrande"; }
const char* KRBoldSystemFontName() { return "LucidaGrande-Bold"; }

KRFontMetrics KRFontGetMetrics(const std::string& fontName, double size) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    KRFontMetrics m;
    PangoContext* ctx = newContext();
    PangoFontDescription* d = describe(fontName, size);
    PangoFont* font = pango_context_load_font(ctx, d);
    if (font) {
        PangoFontMetrics* pm = pango_font_get_metrics(font, nullptr);
        m.ascender = double(pango_font_metrics_get_ascent(pm)) / PANGO_SCALE;
        m.descender = -double(pango_font_metrics_get_descent(pm)) / PANGO_SCALE;
        double height = double(pango_font_metrics_get_height(pm)) / PANGO_SCALE;
        m.leading = std::max(0.0, height - (m.ascender - m.descender));
        m.lineHeight = m.ascender - m.descender + m.leading;
        pango_font_metrics_unref(pm);
        cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
        if (sf) {
            cairo_text_extents_t e;
            cairo_scaled_font_text_extents(sf, "H", &e);
            m.capHeight = -e.y_bearing;
            cairo_scaled_font_text_extents(sf, "x", &e);
            m.xHeight = -e.y_bearing;
        }
        g_object_unref(font);
    }
    pango_font_description_free(d);
    g_object_unref(ctx);
    return m;
}

double KRMeasureTextWidth(const KRTextRun& run) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    PangoLayout* layout = pango_layout_new(layoutContext());
    fillLayout(layout, {run}, KRParagraphStyle(), -1);
    double w = layoutWidth(layout);
    g_object_unref(layout);
    return w;
}

std::string KRTruncateText(const KRTextRun& style, double width, KRLineBreakMode mode) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    PangoLayout* layout = pango_layout_new(layoutContext());
    KRTextRun run = style;
    auto widthOf = [&](const std::string& s) {
        run.text = s;
        fillLayout(layout, {run}, KRParagraphStyle(), -1);
        return layoutWidth(layout);
    };
    const std::string text = style.text;
    std::string result = text;
    if (widthOf(text) > width) {
        fillLayout(layout, {style}, KRParagraphStyle(), -1);
        std::vector<size_t> cuts = cutPoints(layout, text);
        size_t last = cuts.size() - 1;  // number of characters
        // Candidate keeping k characters (k from 0 to last - 1).
        auto candidate = [&](size_t k) {
            switch (mode) {
            case KRLineBreakByTruncatingHead: return kEllipsis + text.substr(cuts[last - k]);
            case KRLineBreakByTruncatingMiddle: {
                size_t front = (k + 1) / 2, back = k / 2;
                return text.substr(0, cuts[front]) + kEllipsis + text.substr(cuts[last - back]);
            }
            default: return text.substr(0, cuts[k]) + kEllipsis;
            }
        };
        // The most characters that fit (widths grow with k).
        size_t lo = 0, hi = last == 0 ? 0 : last - 1;
        if (widthOf(candidate(0)) > width) {
            result = widthOf(kEllipsis) <= width ? std::string(kEllipsis) : std::string();
        } else {
            while (lo < hi) {
                size_t mid = (lo + hi + 1) / 2;
                if (widthOf(candidate(mid)) <= width)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            result = candidate(lo);
        }
    }
    g_object_unref(layout);
    return result;
}

namespace {
KRTextRun inStyleOf(const KRTextRun& style, const std::string& text) {
    KRTextRun run = style;
    run.text = text;
    return run;
}
}  // namespace

struct KRTextLayout::Impl {
    std::vector<KRTextRun> runs;
    KRParagraphStyle style;
    double width = -1;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    bool dirty = true;
    std::string visible;

    ~Impl() {
        if (layout) g_object_unref(layout);
        if (context) g_object_unref(context);
    }

    bool truncates() const {
        return style.lineBreakMode == KRLineBreakByTruncatingHead ||
               style.lineBreakMode == KRLineBreakByTruncatingTail ||
               style.lineBreakMode == KRLineBreakByTruncatingMiddle;
    }

    PangoLayout* get() {
        if (!dirty) return layout;
        std::string all;
        for (const KRTextRun& r : runs) all += r.text;
        visible = all;
        fillLayout(layout, runs, style, width);
        dirty = false;
        if (!truncates() || width <= 0 || runs.empty() || fits(all)) return layout;
        // A cut string carries the first run's style.
        KRTextRun whole = runs[0];
        whole.text = KRTruncateText(inStyleOf(runs[0], all), width, style.lineBreakMode);
        visible = whole.text;
        fillLayout(layout, {whole}, style, width);
        return layout;
    }

    // Whether the whole text in the first run's style fits the width (the
    // layout holds all the runs). One run on unindented lines is measured as
    // it is laid out (a truncating layout is one unlimited line).
    bool fits(const std::string& all) {
        if (runs.size() == 1 && style.firstLineHeadIndent == style.headIndent) return layoutWidth(layout) <= width;
        return KRMeasureTextWidth(inStyleOf(runs[0], all)) <= width;
    }
};

KRTextLayout::KRTextLayout(std::vector<KRTextRun> runs, KRParagraphStyle style) : mImpl(new Impl) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    mImpl->runs = std::move(runs);
    mImpl->style = style;
    mImpl->context = static_cast<PangoContext*>(g_object_ref(layoutContext()));
    mImpl->layout = pango_layout_new(mImpl->context);
}

KRTextLayout::~KRTextLayout() {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    mImpl.reset();
}

void KRTextLayout::setWidth(double width) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    mImpl->width = width;
    mImpl->dirty = true;
}

CGSize KRTextLayout::size() {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    PangoRectangle logical;
    pango_layout_get_extents(mImpl->get(), nullptr, &logical);
    return CGSizeMake(CGFloat(double(logical.width) / PANGO_SCALE), CGFloat(double(logical.height) / PANGO_SCALE));
}

std::vector<CGRect> KRTextLayout::lineRects() {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    std::vector<CGRect> rects;
    PangoLayoutIter* it = pango_layout_get_iter(mImpl->get());
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        rects.push_back(CGRectMake(CGFloat(double(logical.x) / PANGO_SCALE), CGFloat(double(logical.y) / PANGO_SCALE),
                                   CGFloat(double(logical.width) / PANGO_SCALE),
                                   CGFloat(double(logical.height) / PANGO_SCALE)));
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return rects;
}

double KRTextLayout::firstBaseline() {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    return double(pango_layout_get_baseline(mImpl->get())) / PANGO_SCALE;
}

std::string KRTextLayout::visibleText() {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    mImpl->get();
    return mImpl->visible;
}

namespace {
CGRect fromPango(const PangoRectangle& r) {
    return CGRectMake(CGFloat(double(r.x) / PANGO_SCALE), CGFloat(double(r.y) / PANGO_SCALE),
                      CGFloat(double(r.width) / PANGO_SCALE), CGFloat(double(r.height) / PANGO_SCALE));
}
}  // namespace

CGRect KRTextLayout::caretRect(size_t byteIndex) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    PangoLayout* layout = mImpl->get();
    size_t length = std::strlen(pango_layout_get_text(layout));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, int(std::min(byteIndex, length)), &strong, nullptr);
    return fromPango(strong);
}

size_t KRTextLayout::indexAtPoint(CGPoint point) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    PangoLayout* layout = mImpl->get();
    const char* text = pango_layout_get_text(layout);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE), &index, &trailing);
    const char* at = text + index;
    // A point past a line's end lands on its break; the caret stays before it.
    for (; trailing > 0 && *at && *at != '\n'; --trailing) at = g_utf8_next_char(at);
    return size_t(at - text);
}

std::vector<KRTextLayout::GlyphBox> KRTextLayout::glyphBoxes() {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    std::vector<GlyphBox> boxes;
    PangoLayoutIter* it = pango_layout_get_iter(mImpl->get());
    do {
        if (!pango_layout_iter_get_run(it)) continue;  // a line's end
        PangoRectangle ink, logical;
        pango_layout_iter_get_cluster_extents(it, &ink, &logical);
        boxes.push_back({size_t(pango_layout_iter_get_index(it)), fromPango(ink), fromPango(logical)});
    } while (pango_layout_iter_next_cluster(it));
    pango_layout_iter_free(it);
    return boxes;
}

namespace {

struct DrawInfo {
    PangoLayout* layout;
    CGRect box;
    bool flipped;
    bool clip;
    bool smooth = true;
};

// The antialiasing a drawing asks for (metrics stay unhinted). The shared
// context keeps the last one asked for: a change makes every layout shape
// its text again, so it is made only when the drawing asks for the other.
void useTextAntialias(PangoLayout* layout, cairo_antialias_t antialias) {
    PangoContext* ctx = pango_layout_get_context(layout);
    const cairo_font_options_t* current = pango_cairo_context_get_font_options(ctx);
    if (current && cairo_font_options_get_antialias(current) == antialias) return;
    cairo_font_options_t* fo = current ? cairo_font_options_copy(current) : cairo_font_options_create();
    cairo_font_options_set_antialias(fo, antialias);
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    pango_layout_context_changed(layout);
}

void drawLayout(cairo_t* cr, void* p) {
    auto* info = static_cast<DrawInfo*>(p);
    cairo_save(cr);
    if (info->flipped) {
        cairo_translate(cr, info->box.origin.x, info->box.origin.y);
    } else {
        cairo_translate(cr, info->box.origin.x, info->box.origin.y + info->box.size.height);
        cairo_scale(cr, 1, -1);
    }
    if (info->clip) {
        cairo_rectangle(cr, 0, 0, info->box.size.width, info->box.size.height);
        cairo_clip(cr);
    }
    cairo_move_to(cr, 0, 0);
    useTextAntialias(info->layout, info->smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_show_layout(cr, info->layout);
    cairo_restore(cr);
}

void drawWithShadow(CGContextRef context, const std::vector<KRTextRun>& runs, DrawInfo& info) {
    const KRTextShadow* shadow = !runs.empty() && runs[0].shadow.on ? &runs[0].shadow : nullptr;
    if (shadow) {
        CGContextSaveGState(context);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGFloat comps[4] = {CGFloat(shadow->rgba[0]), CGFloat(shadow->rgba[1]), CGFloat(shadow->rgba[2]),
                            CGFloat(shadow->rgba[3])};
        CGColorRef color = CGColorCreate(rgb, comps);
        CGContextSetShadowWithColor(context, shadow->offset, shadow->blur, color);
        CGColorRelease(color);
        CGColorSpaceRelease(rgb);
    }
    // A clipped drawing stays in its box (which bounds what its shadow is made from).
    if (info.clip) krContextDrawWithin(context, info.box, drawLayout, &info);
    else KRContextDraw(context, drawLayout, &info);
    if (shadow) CGContextRestoreGState(context);
}

} // namespace

void KRTextLayout::drawAtPoint(CGContextRef context, CGPoint point, bool flipped) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    if (!context) return;
    PangoLayout* layout = mImpl->get();
    CGSize s = size();
    DrawInfo info{layout, CGRectMake(point.x, point.y, s.width, s.height), flipped, false,
                  CGContextGetShouldSmoothFonts(context)};
    drawWithShadow(context, mImpl->runs, info);
}

void KRTextLayout::drawInRect(CGContextRef context, CGRect rect, bool flipped) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    if (!context) return;
    rect = CGRectStandardize(rect);
    if (mImpl->width != rect.size.width) setWidth(rect.size.width);
    DrawInfo info{mImpl->get(), rect, flipped, true, CGContextGetShouldSmoothFonts(context)};
    drawWithShadow(context, mImpl->runs, info);
}

// ---------------------------------------------------------------- layouts kept for reuse

namespace {

bool sameColour(const double (&a)[4], const double (&b)[4]) { return std::equal(a, a + 4, b); }

bool sameRun(const KRTextRun& a, const KRTextRun& b) {
    return a.text == b.text && a.fontName == b.fontName && a.fontSize == b.fontSize && sameColour(a.rgba, b.rgba) &&
           a.kern == b.kern && a.underline == b.underline && a.hasBackground == b.hasBackground &&
           sameColour(a.backgroundRGBA, b.backgroundRGBA) && a.shadow.on == b.shadow.on &&
           a.shadow.offset.width == b.shadow.offset.width && a.shadow.offset.height == b.shadow.offset.height &&
           a.shadow.blur == b.shadow.blur && sameColour(a.shadow.rgba, b.shadow.rgba);
}

bool sameStyle(const KRParagraphStyle& a, const KRParagraphStyle& b) {
    return a.alignment == b.alignment && a.lineBreakMode == b.lineBreakMode && a.lineSpacing == b.lineSpacing &&
           a.paragraphSpacing == b.paragraphSpacing && a.firstLineHeadIndent == b.firstLineHeadIndent &&
           a.headIndent == b.headIndent && a.minimumLineHeight == b.minimumLineHeight &&
           a.maximumLineHeight == b.maximumLineHeight;
}

size_t hashOf(const std::vector<KRTextRun>& runs, double width) {
    size_t h = std::hash<double>()(width);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    for (const KRTextRun& r : runs) {
        mix(std::hash<std::string>()(r.text));
        mix(std::hash<std::string>()(r.fontName));
        mix(std::hash<double>()(r.fontSize));
    }
    return h;
}

// The layouts used lately, by what they are laid out from; the least lately
// used goes when a new one would pass the capacity.
class LayoutCache {
public:
    KRTextLayout& layoutFor(const std::vector<KRTextRun>& runs, const KRParagraphStyle& style, double width) {
        const size_t hash = hashOf(runs, width);
        auto [from, to] = mByHash.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (matches(*it->second, runs, style, width)) {
                mEntries.splice(mEntries.begin(), mEntries, it->second);
                return *it->second->layout;
            }
        if (mEntries.size() >= kCapacity) dropLeastRecent();
        auto layout = std::make_unique<KRTextLayout>(runs, style);
        layout->setWidth(width);
        mEntries.push_front(Entry{runs, style, width, hash, std::move(layout)});
        mByHash.emplace(hash, mEntries.begin());
        return *mEntries.front().layout;
    }

private:
    struct Entry {
        std::vector<KRTextRun> runs;
        KRParagraphStyle style;
        double width;
        size_t hash;
        std::unique_ptr<KRTextLayout> layout;
    };
    static constexpr size_t kCapacity = 512;

    static bool matches(const Entry& e, const std::vector<KRTextRun>& runs, const KRParagraphStyle& style,
                        double width) {
        return e.width == width && sameStyle(e.style, style) &&
               std::equal(e.runs.begin(), e.runs.end(), runs.begin(), runs.end(), sameRun);
    }

    void dropLeastRecent() {
        auto last = std::prev(mEntries.end());
        auto [from, to] = mByHash.equal_range(last->hash);
        for (auto it = from; it != to; ++it)
            if (it->second == last) {
                mByHash.erase(it);
                break;
            }
        mEntries.erase(last);
    }

    std::list<Entry> mEntries;  // the most lately used first
    std::unordered_multimap<size_t, std::list<Entry>::iterator> mByHash;
};

// Never destroyed: its layouts would be released after the text libraries'
// own state at exit.
LayoutCache& layoutCache() {
    static auto* cache = new LayoutCache;
    return *cache;
}

}  // namespace

void KRUseCachedTextLayout(const std::vector<KRTextRun>& runs, const KRParagraphStyle& style, double width,
                           const std::function<void(KRTextLayout&)>& use) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    use(layoutCache().layoutFor(runs, style, width));
}

// ---------------------------------------------------------------- text calls of the context

namespace {

const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

void appendUTF8(std::string& out, char32_t c) {
    char buf[8];
    int n = g_unichar_to_utf8(gunichar(c), buf);
    out.append(buf, size_t(n));
}

struct ShowInfo {
    PangoLayout* layout;
    CGPoint at;
    CGAffineTransform textMatrix;
    double baseline;
    bool fill, stroke;
    double fillRGBA[4], strokeRGBA[4];
};

void showLayout(cairo_t* cr, void* p) {
    auto* info = static_cast<ShowInfo*>(p);
    cairo_save(cr);
    cairo_translate(cr, info->at.x, info->at.y);
    cairo_matrix_t tm;
    cairo_matrix_init(&tm, info->textMatrix.a, info->textMatrix.b, info->textMatrix.c, info->textMatrix.d,
                      info->textMatrix.tx, info->textMatrix.ty);
    cairo_transform(cr, &tm);
    cairo_scale(cr, 1, -1);  // the layout runs y down from its top
    cairo_move_to(cr, 0, -info->baseline);
    pango_cairo_layout_path(cr, info->layout);
    if (info->fill) {
        cairo_set_source_rgba(cr, info->fillRGBA[0], info->fillRGBA[1], info->fillRGBA[2], info->fillRGBA[3]);
        cairo_fill_preserve(cr);
    }
    if (info->stroke) {
        // The line width stays in the context's units, not the flipped text's.
        cairo_set_source_rgba(cr, info->strokeRGBA[0], info->strokeRGBA[1], info->strokeRGBA[2], info->strokeRGBA[3]);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace

std::string KRStringFromMacRoman(const char* bytes, size_t length) {
    std::string out;
    for (size_t i = 0; bytes && i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        appendUTF8(out, b < 128 ? char32_t(b) : char32_t(kMacRomanHigh[b - 128]));
    }
    return out;
}

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding) {
    if (!c || !name) return;
    c->gs.fontName = name;
    c->gs.fontSize = size;
}

void CGContextSetFontSize(CGContextRef c, CGFloat size) {
    if (c) c->gs.fontSize = size;
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
    if (c) c->gs.textMode = mode;
}

void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform m) {
    if (c) c->gs.textMatrix = m;
}

CGAffineTransform CGContextGetTextMatrix(CGContextRef c) { return c ? c->gs.textMatrix : CGAffineTransformIdentity; }

void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
    if (c) c->textPosition = CGPointMake(x, y);
}

CGPoint CGContextGetTextPosition(CGContextRef c) { return c ? c->textPosition : CGPointZero; }

void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* bytes, size_t length) {
    CGContextSetTextPosition(c, x, y);
    CGContextShowText(c, bytes, length);
}

void CGContextShowText(CGContextRef c, const char* bytes, size_t length) {
    if (!c || !bytes || length == 0 || !(c->gs.fontSize > 0)) return;
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    KRTextRun run;
    run.text = KRStringFromMacRoman(bytes, length);
    run.fontName = c->gs.fontName;
    run.fontSize = c->gs.fontSize;
    PangoContext* ctx = newContext();
    PangoLayout* layout = pango_layout_new(ctx);
    fillLayout(layout, {run}, KRParagraphStyle(), -1);
    double width = layoutWidth(layout);
    CGTextDrawingMode mode = c->gs.textMode;
    bool fill = mode == kCGTextFill || mode == kCGTextFillStroke || mode == kCGTextFillClip ||
                mode == kCGTextFillStrokeClip;
    bool stroke = mode == kCGTextStroke || mode == kCGTextFillStroke || mode == kCGTextStrokeClip ||
                  mode == kCGTextFillStrokeClip;
    ShowInfo info{layout, c->textPosition, c->gs.textMatrix, double(pango_layout_get_baseline(layout)) / PANGO_SCALE,
                  fill, stroke, {}, {}};
    for (int i = 0; i < 4; ++i) info.fillRGBA[i] = c->gs.fill.rgba[i], info.strokeRGBA[i] = c->gs.stroke.rgba[i];
    if (fill || stroke) KRContextDraw(c, showLayout, &info);
    CGPoint advance = CGPointApplyAffineTransform(CGPointMake(CGFloat(width), 0), c->gs.textMatrix);
    c->textPosition.x += advance.x - c->gs.textMatrix.tx;
    c->textPosition.y += advance.y - c->gs.textMatrix.ty;
    g_object_unref(layout);
    g_object_unref(ctx);
}

CGMutablePathRef KRCreateTextOutlinePath(const std::vector<KRTextRun>& runs, double width) {
    std::lock_guard<std::recursive_mutex> hold(gTextLock);
    PangoContext* ctx = newContext();
    PangoLayout* layout = pango_layout_new(ctx);
    fillLayout(layout, runs, KRParagraphStyle(), width);
    // Every glyph on its own: no ligatures.
    PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout));
    if (!attrs) attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("liga 0, clig 0, dlig 0, hlig 0"));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    const double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(surface);
    cairo_move_to(cr, 0, 0);
    pango_cairo_layout_path(cr, layout);
    cairo_path_t* path = cairo_copy_path(cr);
    CGMutablePathRef out = CGPathCreateMutable();
    // The layout runs y down from its top; the outline has y up from the first
    // baseline. A move not followed by a line or curve (the starting point) is left out.
    bool pending = false;
    CGPoint start{0, 0};
    for (int i = 0; path->status == CAIRO_STATUS_SUCCESS && i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        auto x = [&](int k) { return CGFloat(d[k].point.x); };
        auto y = [&](int k) { return CGFloat(baseline - d[k].point.y); };
        if (d->header.type == CAIRO_PATH_MOVE_TO) {
            pending = true;
            start = CGPointMake(x(1), y(1));
            continue;
        }
        if (pending && d->header.type != CAIRO_PATH_CLOSE_PATH) CGPathMoveToPoint(out, nullptr, start.x, start.y);
        if (d->header.type != CAIRO_PATH_CLOSE_PATH) pending = false;
        switch (d->header.type) {
        case CAIRO_PATH_LINE_TO: CGPathAddLineToPoint(out, nullptr, x(1), y(1)); break;
        case CAIRO_PATH_CURVE_TO: CGPathAddCurveToPoint(out, nullptr, x(1), y(1), x(2), y(2), x(3), y(3)); break;
        case CAIRO_PATH_CLOSE_PATH:
            if (!pending) CGPathCloseSubpath(out);
            break;
        default: break;
        }
    }
    cairo_path_destroy(path);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(layout);
    g_object_unref(ctx);
    return out;
}
