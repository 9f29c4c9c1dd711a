// A string measured within a size: wrapped at the width, as tall as its lines.
#include "platform/AppKit/NSStringDrawing.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

namespace {

// The advance of one glyph of a font file in points at a size, read with FreeType.
double advance(const char *file, char32_t ch, double size) {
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
    return em * size;
}

Ref<NSDictionary> courier() {
    return NSDictionary::dictionaryWithObject(NSFont::fontWithName("Courier"_ns, 10), NSFontAttributeName);
}

TEST(StringDrawing, AStringWithinASizeWrapsAtItsWidthAndTakesTheHeightItNeeds) {
    // Courier is the pinned monospaced face: every letter and space advances the same.
    const double a = advance("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", U'a', 10);
    ASSERT_GT(a, 0) << "DejaVu Sans Mono must be installed";
    const NSSize line = KRStringSizeWithSize("abcd"_ns, NSMakeSize(0, 0), courier());
    EXPECT_NEAR(line.width, 4 * a, 0.05);
    EXPECT_GT(line.height, 10);
    // Six words of four letters: at 16.5 letters wide "abcd abcd abcd" (14) fits
    // a line and a fourth word (19) does not; at 9.5 two words (9) fit.
    const char *words = "abcd abcd abcd abcd abcd abcd";
    struct Case {
        const char *text;
        CGFloat width, height;
        int lines;
    } cases[] = {
        {words, CGFloat(16.5 * a), 1000, 2},
        {words, CGFloat(9.5 * a), 1000, 3},
        {words, CGFloat(16.5 * a), 5, 2},  // a short size does not cut the text
        {words, 0, 0, 1},                  // no width: no wrapping
        {"one\ntwo\nthree", 0, 0, 3},
    };
    for (const Case &c : cases) {
        const NSSize s = KRStringSizeWithSize(NSString::stringWithUTF8String(c.text), NSMakeSize(c.width, c.height),
                                              courier());
        EXPECT_NEAR(s.height, c.lines * line.height, 0.5) << c.text << " in " << c.width;
        if (c.width > 0) {
            EXPECT_LE(s.width, c.width) << c.text;
        }
    }
    EXPECT_NEAR(KRStringSizeWithSize(NSString::stringWithUTF8String(words), NSMakeSize(0, 0), courier()).width,
                29 * a, 0.05);
    // Nothing to measure.
    EXPECT_EQ(KRStringSizeWithSize(""_ns, NSMakeSize(100, 100), courier()).height, 0);
    EXPECT_EQ(KRStringSizeWithSize(nullptr, NSMakeSize(100, 100), courier()).width, 0);
}

}  // namespace
