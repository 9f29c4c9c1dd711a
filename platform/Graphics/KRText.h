// The text layer: fonts by the program's names, styled runs of text, and
// measuring and drawing them at a point or in a rectangle through pango.
//
// Font names: the names the program uses (PostScript names such as
// "Helvetica-Bold" and family names such as "Lucida Grande") are mapped onto
// installed families: the DejaVu fonts of the fonts-dejavu-core package
// ("DejaVu Sans" for the sans-serif and system faces, "DejaVu Serif",
// "DejaVu Sans Mono"), so that measurements are the same on every machine that
// has that package. Unknown names go to fontconfig as they are.
//
// Sizes are in points, and one point is one unit of user space. Measuring
// uses unhinted metrics, so widths do not depend on the drawing surface.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The values of the platform's line break modes and text alignments.
enum KRLineBreakMode {
    KRLineBreakByWordWrapping = 0,
    KRLineBreakByCharWrapping = 1,
    KRLineBreakByClipping = 2,
    KRLineBreakByTruncatingHead = 3,
    KRLineBreakByTruncatingTail = 4,
    KRLineBreakByTruncatingMiddle = 5,
};

enum KRTextAlignment {
    KRTextAlignmentLeft = 0,
    KRTextAlignmentRight = 1,
    KRTextAlignmentCenter = 2,
    KRTextAlignmentJustified = 3,
    KRTextAlignmentNatural = 4,
};

struct KRFontFace {
    std::string family;  // installed family
    bool bold = false;
    bool italic = false;
    int weight = 0;  // an installed face's own weight (OpenType scale), 0: from `bold`
};

// The installed face for a font name of the program: the pinned family of a
// known alias, else the installed face of that PostScript name or the
// installed family of that name (spaces and case aside); a name no face or
// alias knows gets the system font's family. Bold and italic come from the
// name's style words (or the installed face's).
KRFontFace KRResolveFontName(const std::string& name);
// YES when an alias or an installed face knows the name (the system font
// stands in for any other).
bool KRFontNameIsKnown(const std::string& name);

// A face fontconfig knows (its first family and style names).
struct KRInstalledFace {
    std::string family;
    std::string style;
    std::string postScriptName;
    int weight = 80;  // fontconfig's scale: 80 regular, 200 bold
    bool italic = false;
};
// Every installed face, by family, then weight, then upright before italic
// (read once).
const std::vector<KRInstalledFace>& KRInstalledFontFaces();
// The file of the installed OpenType face with CFF outlines of the
// PostScript name; empty without one.
std::string KRInstalledOpenTypeFaceFile(const std::string& postScriptName);
// The family the system font (regular and bold) maps to.
const char* KRSystemFontName();
const char* KRBoldSystemFontName();

struct KRFontMetrics {
    double ascender = 0;   // above the baseline (positive)
    double descender = 0;  // below the baseline (negative)
    double leading = 0;
    double capHeight = 0;
    double xHeight = 0;
    double lineHeight = 0;  // ascender - descender + leading
};

KRFontMetrics KRFontGetMetrics(const std::string& fontName, double size);

struct KRTextShadow {
    bool on = false;
    CGSize offset{0, 0};
    CGFloat blur = 0;
    double rgba[4] = {0, 0, 0, 1.0 / 3};
};

// One styled run of UTF-8 text.
struct KRTextRun {
    std::string text;
    std::string fontName = "Helvetica";
    double fontSize = 12;
    double rgba[4] = {0, 0, 0, 1};
    double kern = 0;  // extra space after each character, in points
    bool underline = false;
    bool hasBackground = false;
    double backgroundRGBA[4] = {0, 0, 0, 0};
    KRTextShadow shadow;
};

struct KRParagraphStyle {
    KRTextAlignment alignment = KRTextAlignmentNatural;
    KRLineBreakMode lineBreakMode = KRLineBreakByWordWrapping;
    double lineSpacing = 0;
    double paragraphSpacing = 0;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    // Bounds of every line's height (0: none); the first line's natural
    // height, so bounded, is the height of each line.
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
};

// A laid-out piece of text. Not thread-safe itself; separate layouts may be
// used on separate threads.
class KRTextLayout {
public:
    KRTextLayout(std::vector<KRTextRun> runs, KRParagraphStyle style = {});
    ~KRTextLayout();
    KRTextLayout(const KRTextLayout&) = delete;
    KRTextLayout& operator=(const KRTextLayout&) = delete;

    // Width available for wrapping or truncating (<= 0: unlimited, one line
    // per paragraph).
    void setWidth(double width);
    // Logical size of the laid-out text.
    CGSize size();
    // Line boxes, y down from the top of the text.
    std::vector<CGRect> lineRects();
    // Distance from the top of the text to the first baseline.
    double firstBaseline();
    // The text as shown after truncation (UTF-8; "…" marks the cut).
    std::string visibleText();

    // Positions inside the shown text, by UTF-8 byte offset, y down from the
    // top of the text. The caret before the character at `byteIndex` (its x,
    // the top and height of its line; the end of the text after the last).
    CGRect caretRect(size_t byteIndex);
    // The character boundary nearest a point (a point beyond the text's end
    // of a line answers that line's end).
    size_t indexAtPoint(CGPoint point);
    // Each glyph cluster's ink box and logical box, with the offset where its
    // text starts.
    struct GlyphBox {
        size_t byteIndex;
        CGRect ink;
        CGRect logical;
    };
    std::vector<GlyphBox> glyphBoxes();

    // At a point: in an unflipped (y-up) space the point is the lower-left
    // corner of the text's box; in a flipped space its top-left corner.
    void drawAtPoint(CGContextRef context, CGPoint point, bool flipped);
    // In a rectangle: wrapped (or truncated) to its width, starting at its
    // top, clipped to it.
    void drawInRect(CGContextRef context, CGRect rect, bool flipped);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// The layout of `runs` in `style` at `width` (<= 0: unlimited), one of the
// layouts measured or drawn lately or a new one: text drawn frame after frame
// is laid out once. `use` is given it under the text lock; the layout stays
// the cache's (only the lately used hundreds are kept).
void KRUseCachedTextLayout(const std::vector<KRTextRun>& runs, const KRParagraphStyle& style, double width,
                           const std::function<void(KRTextLayout&)>& use);

// The longest form of `text` (one line) that fits `width` in the run's style,
// cut at the head, the tail or the middle with "…" in place of what is left
// out; whole characters only (a base letter keeps its combining marks). The
// text itself when it fits.
std::string KRTruncateText(const KRTextRun& style, double width, KRLineBreakMode mode);
// Width of one line of text in the run's style.
double KRMeasureTextWidth(const KRTextRun& run);
// The glyph outlines of the runs (no ligatures), laid out from (0, 0) on the
// first baseline with y up, wrapped to `width` (<= 0: one line per paragraph).
// The caller releases the path.
CGMutablePathRef KRCreateTextOutlinePath(const std::vector<KRTextRun>& runs, double width);
