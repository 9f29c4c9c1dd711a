// The styles of the themed shows: the build's generator writes each style's
// parameters and art as its description says (read back by python alone),
// applying a style to a show loads them, and a slide of each style shows
// the photo, its mat, its border, the paper and the panel gaps where the
// description puts them (hand-computed places at 400 x 300).
#include "SlideShow/KRXylaraStyle.h"

#include "SlideShowGLSupport.h"
#include "tests/fixtures/CommandOutput.h"
#include "XylaraShowSupport.h"

#include "platform/Graphics/KRPixelBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace xylaratest;
using XylaraStyleTest = XylaraDocumentTest;

using krtest::commandOutput;

// Checks the styles folder against the description with python's own
// plistlib and a PNG reader of its own (zlib and the five row filters):
// prints one line per fault, then "checked N".
constexpr const char *kCheckScript = R"PY(
import json, plistlib, struct, sys, zlib, os
desc, folder = sys.argv[1], sys.argv[2]
def png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w, h = 8, b'', 0, 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8]); body = data[pos + 8:pos + 8 + n]; pos += 12 + n
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', body[:10]); assert depth == 8 and ctype in (2, 6)
            bpp = 4 if ctype == 6 else 3
        elif kind == b'IDAT': idat += body
    raw, rows, prev, i = zlib.decompress(idat), [], bytearray(w * bpp), 0
    for y in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + w * bpp]); i += 1 + w * bpp
        for x in range(len(line)):
            a = line[x - bpp] if x >= bpp else 0; b = prev[x]; c = prev[x - bpp] if x >= bpp else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line); prev = line
    return w, h, rows, bpp
count = 0
for style in json.load(open(desc))['styles']:
    d = os.path.join(folder, style['id']); count += 1
    p = plistlib.load(open(os.path.join(d, 'Style.plist'), 'rb'))
    if p['StyleID'] != style['id']: print(style['id'], 'id', p['StyleID'])
    for key, name in (('Margin', 'margin'), ('MatWidth', 'mat'), ('BorderWidth', 'border'), ('CaptionHeight', 'captionHeight')):
        if abs(p.get(key, 0) - style.get(name, 0)) > 1e-9: print(style['id'], key, p.get(key))
    if p.get('Panels', 0) != style.get('panels', {}).get('count', 0): print(style['id'], 'panels')
    if p.get('Transition') != style['transition']: print(style['id'], 'transition', p.get('Transition'))
    if p.get('Moves', []) != style.get('moves', []): print(style['id'], 'moves', p.get('Moves'))
    arts = [('Background.png', style['background'])] + ([('Mat.png', style['matArt'])] if 'matArt' in style else [])
    if ('Mat' in p) != ('matArt' in style) or os.path.exists(os.path.join(d, 'Mat.png')) != ('matArt' in style):
        print(style['id'], 'mat file')
    for name, art in arts:
        w, h, rows, bpp = png(os.path.join(d, name))
        if (w, h) != (art['width'], art['height']): print(style['id'], name, 'size', w, h)
        top = art.get('colour', art.get('top')); tol = art.get('noise', {}).get('amount', 0) * 255 + 2
        px = rows[1][w // 2 * bpp:w // 2 * bpp + 3]
        if any(abs(px[k] - top[k] * 255) > tol for k in range(3)): print(style['id'], name, 'colour', list(px))
print('checked', count)
)PY";

TEST_F(XylaraStyleTest, TheGeneratorWritesEachStylesParametersAndArtAtTheDescribedSizes) {
    const std::string script = mHome + "/check-styles.py";
    std::ofstream(script) << kCheckScript;
    const std::string out = commandOutput("python3 '" + script + "' '" KR_SLIDESHOW_STYLES_DESCRIPTION "' '" +
                                          XMStyleManager::stylesFolder() + "' 2>&1");
    EXPECT_EQ(out, "checked 6\n");
}

// A 200 x 100 photo of one colour.
CGImageRef GreenPhoto() {
    CGContextRef c = KRCreateCheckedBitmapContext(200, 100);
    CGContextSetRGBFillColor(c, 0, 200.0f / 255, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 200, 100));
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    return image;
}

struct Probe {
    int x, y;
    int r, g, b, tolerance;
};

struct StyleCase {
    const char *style;
    bool hasMat;
    CGRect photo;  // y down, 400 x 300 slide
    std::vector<Probe> probes;
};

// Colours from the description (x 255), places from its fractions of 300.
const StyleCase kCases[] = {
    // No margin: the photo fills the width, black paper above and below.
    {"Classic", false, {{0, 50}, {400, 200}}, {{200, 20, 0, 0, 0, 2}, {200, 150, 0, 200, 0, 1}}},
    // Margin 6, a border of 1 around the photo; paper mid-gradient at half height.
    {"KenBurns", false, {{7, 53}, {386, 193}},
     {{6, 150, 140, 128, 107, 2}, {2, 150, 15, 14, 13, 5}, {200, 150, 0, 200, 0, 1}}},
    // Margin 24, mat 12, border 2: border at x 24-25, mat from 26 to 37.
    {"Scrapbook", true, {{38, 69}, {324, 162}},
     {{25, 150, 115, 77, 51, 2}, {32, 150, 250, 247, 235, 5}, {5, 8, 237, 224, 194, 8}, {200, 150, 0, 200, 0, 1}}},
    // Rows of three: the frame (18, 58) 364 x 184 cut at rows 114-122 and 176-184.
    {"Shatter", false, {{20, 60}, {360, 180}},
     {{19, 100, 217, 230, 255, 2}, {200, 118, 30, 37, 53, 6}, {200, 180, 24, 30, 44, 6}, {200, 100, 0, 200, 0, 1}}},
    // Columns of four: the frame (15, 54) 370 x 191 cut at 103-111, 195-203, 288-296.
    {"SlidingPanels", true, {{21, 60}, {358, 179}},
     {{18, 150, 51, 51, 54, 2}, {107, 150, 43, 43, 47, 3}, {292, 150, 43, 43, 47, 3}, {60, 150, 0, 200, 0, 1}}},
    // Margin 30, mat 15, border 3: a white mat in a grey edge on brown paper.
    {"Snapshots", true, {{48, 74}, {304, 152}},
     {{41, 150, 255, 255, 255, 4}, {31, 150, 179, 179, 173, 2}, {5, 8, 92, 71, 51, 10}, {200, 150, 0, 200, 0, 1}}},
};

TEST_F(XylaraStyleTest, ApplyingEachStyleLoadsItsArtAndItsSlidesLookAsDescribed) {
    auto show = showWith({1, 2});
    show->initWithNewAlbum(album.get());
    CGImageRef photo = GreenPhoto();
    for (const StyleCase &c : kCases) {
        SCOPED_TRACE(c.style);
        show->setStyle(S(c.style), true);
        std::shared_ptr<const KRXylaraStyle> art = show->styleArt();
        ASSERT_TRUE(art);
        EXPECT_EQ(Text(art->styleID()), c.style);
        EXPECT_EQ(CGImageGetWidth(art->background()), 640u);
        EXPECT_EQ(CGImageGetHeight(art->background()), 480u);
        EXPECT_EQ(art->mat() != nullptr, c.hasMat);
        const CGRect place = art->photoRect(CGSizeMake(200, 100), CGSizeMake(400, 300));
        EXPECT_TRUE(CGRectEqualToRect(place, c.photo))
            << place.origin.x << "," << place.origin.y << " " << place.size.width << "x" << place.size.height;
        CGImageRef slide = art->createSlideImage(photo, 400, 300);
        ASSERT_TRUE(slide);
        for (const Probe &p : c.probes) {
            uint8_t argb[4];
            ASSERT_TRUE(KRImageGetPixelARGB(slide, size_t(p.x), size_t(p.y), argb));
            EXPECT_NEAR(argb[1], p.r, p.tolerance) << "at " << p.x << "," << p.y;
            EXPECT_NEAR(argb[2], p.g, p.tolerance) << "at " << p.x << "," << p.y;
            EXPECT_NEAR(argb[3], p.b, p.tolerance) << "at " << p.x << "," << p.y;
        }
        CGImageRelease(slide);
    }
    CGImageRelease(photo);
}

TEST_F(XylaraStyleTest, OnlyTheProgramsStylesNameAFolder) {
    // The id comes from stored attributes: nothing outside the styles is read.
    for (const char *id : {"../Classic", "Classic/..", "", "Unknown", "classic"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(KRXylaraStyle::styleForID(S(id)));
    }
    EXPECT_FALSE(KRXylaraStyle::styleForID(nullptr));
    auto show = showWith({1});
    show->initWithNewAlbum(album.get());
    show->setStyle(S("Elsewhere"), true);
    EXPECT_FALSE(show->styleArt());
}

TEST_F(XylaraStyleTest, ASlideTooSmallForTheFrameShowsThePaperAlone) {
    auto style = KRXylaraStyle::styleForID(S("Snapshots"));
    ASSERT_TRUE(style);
    // 40 x 30: margin 3, mat 2 (1.5 rounded), border 0 (0.3) leave 30 x 20.
    EXPECT_TRUE(CGRectEqualToRect(style->photoRect(CGSizeMake(200, 100), CGSizeMake(40, 30)),
                                  CGRectMake(5, 7, 30, 15)));
    // 6 x 20: margin 2 and mat 1 on each side leave no width.
    EXPECT_TRUE(CGRectIsEmpty(style->photoRect(CGSizeMake(200, 100), CGSizeMake(6, 20))));
    EXPECT_TRUE(CGRectIsEmpty(style->photoRect(CGSizeMake(0, 100), CGSizeMake(400, 300))));
    CGImageRef photo = GreenPhoto();
    CGImageRef slide = style->createSlideImage(photo, 6, 20);
    ASSERT_TRUE(slide);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(slide, 3, 10, argb));
    // The paper half-way down its gradient: (0.36, 0.28, 0.20) at the top,
    // (0.24, 0.17, 0.11) at the bottom, a noise of 0.03.
    EXPECT_NEAR(argb[1], 77, 9) << "at half height: 255 x (0.36 + 0.24) / 2";
    EXPECT_NEAR(argb[2], 57, 9) << "not the green photo (200)";
    EXPECT_NEAR(argb[3], 40, 9);
    CGImageRelease(slide);
    CGImageRelease(photo);
    EXPECT_FALSE(style->createSlideImage(nullptr, 0, 300));
}

}  // namespace

namespace {

TEST_F(XylaraStyleTest, KenBurnsMovesEachSlideByItsTurnAmongTheMovesHeldToTheLargestZoom) {
    auto kenBurns = KRXylaraStyle::styleForID(S("KenBurns"));
    ASSERT_TRUE(kenBurns);
    ASSERT_EQ(kenBurns->moves().size(), 4u);
    // The description's moves, slide i by move i modulo 4; a zoom above the
    // largest comes down to it and the pans to (zoom - 1) / 2 either way.
    const struct {
        long slide;
        float maxZoom;
        KRXylaraSlideMove move;
    } cases[] = {
        {0, 1.4f, {1.0f, 0, 0, 1.4f, -0.1f, 0.05f}},
        {5, 1.4f, {1.4f, 0.1f, -0.05f, 1.0f, 0, 0}},
        {3, 1.4f, {1.3f, -0.1f, -0.1f, 1.0f, 0, 0}},
        {4, 1.2f, {1.0f, 0, 0, 1.2f, -0.1f, 0.05f}},
        {0, 1.1f, {1.0f, 0, 0, 1.1f, -0.05f, 0.05f}},
        {2, 0.5f, {1.0f, 0, 0, 1.0f, 0, 0}},
    };
    for (const auto &c : cases) {
        KRXylaraSlideMove m;
        ASSERT_TRUE(kenBurns->moveForSlide(c.slide, c.maxZoom, &m)) << c.slide;
        const float got[] = {m.zoom, m.panX, m.panY, m.endZoom, m.endPanX, m.endPanY};
        const float want[] = {c.move.zoom, c.move.panX, c.move.panY, c.move.endZoom, c.move.endPanX, c.move.endPanY};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "slide " << c.slide << " at " << c.maxZoom << " part " << i;
    }
    KRXylaraSlideMove m;
    EXPECT_FALSE(kenBurns->moveForSlide(-1, 1.4f, &m));
    for (const char *still : {"Classic", "Scrapbook", "Shatter", "SlidingPanels", "Snapshots"}) {
        auto style = KRXylaraStyle::styleForID(S(still));
        ASSERT_TRUE(style) << still;
        EXPECT_FALSE(style->moveForSlide(0, 1.4f, &m)) << still << " holds its slides still";
    }
}

}  // namespace
