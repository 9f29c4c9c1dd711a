// Text measuring, truncation and drawing through the pinned fonts.
#include "platform/Graphics/KRText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

KRTextRun run(const std::string& text, const std::string& font = "Helvetica", double size = 12) {
    KRTextRun r;
    r.text = text;
    r.fontName = font;
    r.fontSize = size;
    return r;
}

// The advance of one glyph of a font file, in em units, read with FreeType.
double advanceInEm(const char* file, char32_t ch) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return -1;
    FT_Face face;
    double em = -1;
    if (FT_New_Face(lib, file, 0, &face) == 0) {
        if (FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
            em = double(face->glyph->advance.x) / face->units_per_EM;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return em;
}

// Byte offsets of the characters (grapheme clusters) of a UTF-8 string that
// consists of base letters each followed by combining marks.
bool cutsWholeClusters(const std::string& original, const std::string& shown) {
    // Every combining mark (U+0300..U+036F) in the shown text must follow its
    // base letter, and no mark may stand right after the ellipsis or at the start.
    std::u32string s;
    for (const char* p = shown.c_str(); *p; p = g_utf8_next_char(p)) s += char32_t(g_utf8_get_char(p));
    for (size_t i = 0; i < s.size(); ++i) {
        bool mark = s[i] >= 0x300 && s[i] <= 0x36F;
        if (mark && (i == 0 || s[i - 1] == U'\u2026')) return false;
    }
    // Whole clusters: the count of marks per base letter is kept (each base
    // here carries exactly one mark).
    for (size_t i = 0; i < s.size(); ++i) {
        bool base = s[i] != U'\u2026' && !(s[i] >= 0x300 && s[i] <= 0x36F);
        if (base && (i + 1 >= s.size() || !(s[i + 1] >= 0x300 && s[i + 1] <= 0x36F))) return false;
    }
    (void)original;
    return true;
}

} // namespace

TEST(KRTextTest, FontNamesMapToPinnedFamilies) {
    struct Case {
        const char* name;
        const char* family;
        bool bold, italic;
    } cases[] = {
        {"Helvetica", "DejaVu Sans", false, false},
        {"Helvetica-Bold", "DejaVu Sans", true, false},
        {"Helvetica-BoldOblique", "DejaVu Sans", true, true},
        {"Lucida Grande", "DejaVu Sans", false, false},
        {"LucidaGrande-Bold", "DejaVu Sans", true, false},
        {"Times-Roman", "DejaVu Serif", false, false},
        {"Georgia Italic", "DejaVu Serif", false, true},
        {"Courier", "DejaVu Sans Mono", false, false},
        {"Monaco", "DejaVu Sans Mono", false, false},
    };
    for (const Case& c : cases) {
        KRFontFace f = KRResolveFontName(c.name);
        EXPECT_EQ(f.family, c.family) << c.name;
        EXPECT_EQ(f.bold, c.bold) << c.name;
        EXPECT_EQ(f.italic, c.italic) << c.name;
    }
}

// Names of no alias: an installed face's PostScript name or family is that
// face; a name nothing knows is the system font's family.
TEST(KRTextTest, NamesOfNoAliasFindInstalledFacesOrTheSystemFont) {
    struct Case {
        const char* name;
        const char* family;
        bool bold, italic;
    } cases[] = {
        {"DejaVuMathTeXGyre-Regular", "DejaVu Math TeX Gyre", false, false},
        {"DejaVu Math TeX Gyre", "DejaVu Math TeX Gyre", false, false},
        {"dejavumathtexgyre", "DejaVu Math TeX Gyre", false, false},
        {"NoSuchFace", "DejaVu Sans", false, false},
        {"NoSuchFace-BoldItalic", "DejaVu Sans", true, true},
        {"Zapf Something", "DejaVu Sans", false, false},
    };
    for (const Case& c : cases) {
        KRFontFace f = KRResolveFontName(c.name);
        EXPECT_EQ(f.family, c.family) << c.name;
        EXPECT_EQ(f.bold, c.bold) << c.name;
        EXPECT_EQ(f.italic, c.italic) << c.name;
    }
    EXPECT_EQ(KRMeasureTextWidth(run("Unknown faces", "NoSuchFace", 15)),
              KRMeasureTextWidth(run("Unknown faces", KRSystemFontName(), 15)));
}

// Known names are the aliases and the installed faces' PostScript and family
// names; the same names the resolver maps without falling back.
TEST(KRTextTest, KnownFontNames) {
    struct Case {
        const char* name;
        bool known;
    } cases[] = {
        {"Helvetica", true},        {"Times-Roman", true},     {"LucidaGrande-Bold", true},
        {"DejaVuSans", true},       {"DejaVu Serif", true},    {"DejaVuMathTeXGyre-Regular", true},
        {"Zapf Something", false},  {"NoSuchFace-Bold", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KRFontNameIsKnown(c.name), c.known) << c.name;
}

TEST(KRTextTest, WidthFollowsTheFontFileAndIsStable) {
    const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    double em = advanceInEm(mono, U'M');
    ASSERT_GT(em, 0) << "fonts-dejavu-core's DejaVu Sans Mono measures the letters";
    // Ten monospaced letters at 20 points: ten advances.
    double w = KRMeasureTextWidth(run("MMMMMMMMMM", "Courier", 20));
    EXPECT_NEAR(w, 10 * em * 20, 0.01);
    // The same string measures the same width every time.
    KRTextRun sample = run("Summer holidays, 2009", "Helvetica", 13);
    double first = KRMeasureTextWidth(sample);
    EXPECT_GT(first, 50);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(KRMeasureTextWidth(sample), first);
    // Kerning in points widens each gap between characters.
    KRTextRun kerned = run("MMMMMMMMMM", "Courier", 20);
    kerned.kern = 1;
    EXPECT_NEAR(KRMeasureTextWidth(kerned), w + 9, 0.05);
}

TEST(KRTextTest, TruncationFitsAndKeepsWholeCharacters) {
    // Letters each with a combining accent: "e" + U+0301 and so on.
    std::string text;
    for (int i = 0; i < 20; ++i) text += std::string(1, char('a' + i % 5)) + "\u0301";
    KRTextRun style = run(text, "Helvetica", 14);
    double full = KRMeasureTextWidth(style);
    struct Case {
        KRLineBreakMode mode;
        const char* name;
    } modes[] = {{KRLineBreakByTruncatingTail, "tail"},
                 {KRLineBreakByTruncatingMiddle, "middle"},
                 {KRLineBreakByTruncatingHead, "head"}};
    for (const Case& c : modes) {
        for (double width : {full * 0.7, full * 0.4, full * 0.15}) {
            std::string shown = KRTruncateText(style, width, c.mode);
            KRTextRun measured = style;
            measured.text = shown;
            EXPECT_LE(KRMeasureTextWidth(measured), width + 1e-6) << c.name << " " << width;
            EXPECT_NE(shown.find("\u2026"), std::string::npos) << c.name;
            EXPECT_TRUE(cutsWholeClusters(text, shown)) << c.name << ": " << shown;
        }
    }
    // Where the ellipsis sits.
    KRTextRun plain = run("abcdefghijklmnopqrstuvwxyz", "Helvetica", 14);
    double half = KRMeasureTextWidth(plain) / 2;
    std::string tail = KRTruncateText(plain, half, KRLineBreakByTruncatingTail);
    std::string head = KRTruncateText(plain, half, KRLineBreakByTruncatingHead);
    std::string middle = KRTruncateText(plain, half, KRLineBreakByTruncatingMiddle);
    EXPECT_EQ(tail.rfind("abc", 0), 0u);
    EXPECT_EQ(tail.substr(tail.size() - 3), "\u2026");
    EXPECT_EQ(head.rfind("\u2026", 0), 0u);
    EXPECT_EQ(head.substr(head.size() - 3), "xyz");
    EXPECT_EQ(middle.rfind("abc", 0), 0u);
    EXPECT_EQ(middle.substr(middle.size() - 3), "xyz");
    // Text that fits is left alone; no room at all gives nothing.
    EXPECT_EQ(KRTruncateText(plain, 1000, KRLineBreakByTruncatingTail), plain.text);
    EXPECT_EQ(KRTruncateText(plain, 1, KRLineBreakByTruncatingTail), "");
}

TEST(KRTextTest, LayoutWrapsTruncatesAndDraws) {
    KRTextLayout wrapped({run("one two three four five six seven eight nine ten", "Helvetica", 12)});
    wrapped.setWidth(60);
    std::vector<CGRect> lines = wrapped.lineRects();
    EXPECT_GT(lines.size(), 3u);
    for (const CGRect& l : lines) EXPECT_LE(l.size.width, 60.01);
    EXPECT_NEAR(wrapped.size().height, lines.back().origin.y + lines.back().size.height, 0.01);

    KRParagraphStyle truncating;
    truncating.lineBreakMode = KRLineBreakByTruncatingTail;
    KRTextLayout cut({run("one two three four five six seven", "Helvetica", 12)}, truncating);
    cut.setWidth(60);
    EXPECT_EQ(cut.lineRects().size(), 1u);
    EXPECT_LE(cut.size().width, 60.01);
    EXPECT_NE(cut.visibleText().find("\u2026"), std::string::npos);

    // Drawing black text at a point in a y-up context marks pixels in the
    // text's box: its lower-left corner at the point.
    std::vector<uint8_t> px(100 * 40 * 4, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(px.data(), 100, 40, 8, 400, rgb,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    KRTextLayout text({run("HHHH", "Helvetica", 20)});
    CGSize s = text.size();
    text.drawAtPoint(ctx, CGPointMake(10, 5), false);
    // Rows of memory run top down: the box spans y-up 5 .. 5 + height.
    int inked = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            if (px[(y * 100 + x) * 4 + 3] == 0) continue;
            double upY = 40 - y - 0.5;
            bool inBox = x >= 9 && x <= 10 + s.width + 1 && upY >= 4 && upY <= 5 + s.height + 1;
            (inBox ? inked : outside)++;
        }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(outside, 0);
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);

    KRFontMetrics m = KRFontGetMetrics("Helvetica", 20);
    EXPECT_GT(m.ascender, 10);
    EXPECT_LT(m.descender, 0);
    EXPECT_GT(m.capHeight, 10);
    EXPECT_LT(m.xHeight, m.capHeight);
    EXPECT_NEAR(m.lineHeight, m.ascender - m.descender + m.leading, 1e-9);
}

// A truncating layout shows the whole text exactly when the text, measured
// on its own, fits the width; with an indented first line too.
TEST(KRTextTest, TruncatingLayoutCutsOnlyTextWiderThanItsWidth) {
    const KRTextRun sample = run("Harbour walk at dusk", "Helvetica", 12);
    const double whole = KRMeasureTextWidth(sample);
    ASSERT_GT(whole, 20);
    KRParagraphStyle truncating;
    truncating.lineBreakMode = KRLineBreakByTruncatingTail;
    KRParagraphStyle indented = truncating;
    indented.firstLineHeadIndent = 4;
    for (const KRParagraphStyle& style : {truncating, indented}) {
        const bool indent = style.firstLineHeadIndent != 0;
        for (double width : {whole + 5, whole + 0.01, whole - 0.5, whole / 2}) {
            KRTextLayout layout({sample}, style);
            layout.setWidth(width);
            const bool cut = width < whole;
            EXPECT_EQ(layout.visibleText() != sample.text, cut) << width << (indent ? " indented" : "");
            if (cut) {
                EXPECT_EQ(layout.visibleText(), KRTruncateText(sample, width, KRLineBreakByTruncatingTail));
            }
        }
    }
}

// Text with a hard shadow drawn in a rectangle: each pixel is the text over
// its shadow, the text's own coverage moved 3 right and 3 down in black,
// worked out from the same text drawn without a shadow; the shadow of the
// text's last column and bottom rows falls outside the rectangle.
TEST(KRTextTest, ShadowOfTextInARectangleFallsWhereItsInkIs) {
    const size_t w = 80, h = 30;
    CGSize size{};
    auto drawn = [&](bool shadowed) {
        std::vector<uint8_t> px(w * h * 4, 0);
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        CGContextRef ctx = CGBitmapContextCreate(px.data(), w, h, 8, w * 4, rgb,
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        KRTextRun red = run("HHg", "Helvetica", 16);
        red.rgba[0] = 1, red.rgba[1] = 0, red.rgba[2] = 0;
        red.shadow.on = shadowed;
        red.shadow.offset = CGSizeMake(3, -3);
        red.shadow.rgba[3] = 1;
        KRTextLayout layout({red});
        size = layout.size();
        // The box hugs the text: its right and bottom edges are the text's.
        layout.drawInRect(ctx, CGRectMake(10, 6, size.width, size.height), false);
        CGContextRelease(ctx);
        CGColorSpaceRelease(rgb);
        return px;
    };
    const std::vector<uint8_t> plain = drawn(false), shadowed = drawn(true);
    auto alpha = [&](size_t x, size_t y) { return x < w && y < h ? plain[(y * w + x) * 4 + 3] / 255.0 : 0.0; };
    int shadowOnly = 0, outside = 0;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const double text = alpha(x, y), under = x >= 3 && y >= 3 ? alpha(x - 3, y - 3) : 0;
            const double a = text + under * (1 - text);
            const uint8_t* p = &shadowed[(y * w + x) * 4];
            EXPECT_NEAR(p[3] / 255.0, a, 1.5 / 255) << x << "," << y;
            EXPECT_NEAR(p[2] / 255.0, text, 1.5 / 255) << "red at " << x << "," << y;
            EXPECT_EQ(p[1], 0) << x << "," << y;
            shadowOnly += text == 0 && under > 0.5;
            outside += under > 0.5 && (double(x) >= 10 + size.width || y >= h - 6);
        }
    EXPECT_GT(shadowOnly, 20);
    EXPECT_GT(outside, 3);
}

TEST(KRTextThreadTest, OtherThreadsMeasureTheSameWidths) {
    KRTextRun sample = run("Summer holidays, 2009", "Helvetica", 13);
    double first = KRMeasureTextWidth(sample);
    std::vector<double> widths(4, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < widths.size(); ++i)
        threads.emplace_back([&, i] {
            KRTextLayout layout({sample});
            widths[i] = layout.size().width;
        });
    for (auto& t : threads) t.join();
    for (double w : widths) EXPECT_NEAR(w, first, 1e-4);
}

TEST(KRTextTest, ContextTextCallsDrawOnTheBaselineAndAdvance) {
    EXPECT_EQ(KRStringFromMacRoman("Caf\x8e \xd2" "a\xd3", 8), "Caf\u00e9 \u201ca\u201d");
    EXPECT_EQ(KRStringFromMacRoman("\xf0", 1), "\uf8ff");
    std::vector<uint8_t> px(60 * 30 * 4, 0);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(px.data(), 60, 30, 8, 240, rgb,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGContextSelectFont(ctx, "Helvetica", 20, kCGEncodingMacRoman);
    CGContextSetRGBFillColor(ctx, 0, 0, 0, 1);
    CGContextShowTextAtPoint(ctx, 2, 10, "HH", 2);
    // Capital H sits on the baseline: ink from y-up 10 up to the cap height,
    // none below the baseline (rows 20 and below from the top).
    KRFontMetrics m = KRFontGetMetrics("Helvetica", 20);
    int inkTop = 30, inkBottom = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (px[(y * 60 + x) * 4 + 3] > 128) inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
    EXPECT_EQ(inkBottom, 19);
    EXPECT_NEAR(inkTop, 20 - m.capHeight, 1.0);
    // The text position moved to the end of the text.
    KRTextRun hh;
    hh.text = "HH";
    hh.fontSize = 20;
    CGPoint end = CGContextGetTextPosition(ctx);
    EXPECT_NEAR(end.x, 2 + KRMeasureTextWidth(hh), 1e-3);
    EXPECT_EQ(end.y, 10);
    // Invisible text draws nothing but still advances.
    std::fill(px.begin(), px.end(), 0);
    CGContextSetTextDrawingMode(ctx, kCGTextInvisible);
    CGContextShowTextAtPoint(ctx, 2, 10, "HH", 2);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0), long(px.size()));
    EXPECT_NEAR(CGContextGetTextPosition(ctx).x, end.x, 1e-3);
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
}

namespace {

// The contours of the glyphs of a text in a font file, read with FreeType.
int contoursInFile(const char* file, const std::u32string& text) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return -1;
    FT_Face face;
    int contours = 0;
    if (FT_New_Face(lib, file, 0, &face) == 0) {
        for (char32_t ch : text)
            if (FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) contours += face->glyph->outline.n_contours;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return contours;
}

void countMoves(void* info, const CGPathElement* element) {
    if (element->type == kCGPathElementMoveToPoint) ++*static_cast<int*>(info);
}

}  // namespace

TEST(KRTextTest, OutlinesHoldEveryGlyphOnItsOwnFromTheBaselineUp) {
    const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // "fi" is two glyphs (the font has an fi ligature, which is not used).
    CGMutablePathRef fi = KRCreateTextOutlinePath({run("fi", "DejaVu Sans", 100)}, 0);
    int moves = 0;
    CGPathApply(fi, &moves, countMoves);
    EXPECT_EQ(moves, contoursInFile(file, U"fi"));
    ASSERT_NE(contoursInFile(file, U"\uFB01"), contoursInFile(file, U"fi"));  // the ligature would show
    CGPathRelease(fi);
    // A capital H stands on the baseline (y 0) and reaches the cap height, starting at its side bearing.
    CGMutablePathRef h = KRCreateTextOutlinePath({run("H", "DejaVu Sans", 100)}, 0);
    CGRect box = CGPathGetPathBoundingBox(h);
    KRFontMetrics m = KRFontGetMetrics("DejaVu Sans", 100);
    EXPECT_NEAR(box.origin.y, 0, 0.01);
    EXPECT_NEAR(box.size.height, m.capHeight, 1.0);
    EXPECT_GT(box.origin.x, 0);
    EXPECT_LT(box.origin.x, 20);
    CGPathRelease(h);
    // Wrapped to a width, the second line lies below the first.
    CGMutablePathRef two = KRCreateTextOutlinePath({run("HH HH", "DejaVu Sans", 100)}, 200);
    EXPECT_LT(CGPathGetPathBoundingBox(two).origin.y, -50);
    CGPathRelease(two);
}
