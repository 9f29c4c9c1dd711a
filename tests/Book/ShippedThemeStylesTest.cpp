// The text styles, frames, mattes, masks, textures and previews of every
// theme the build draws, read back by python's plistlib and a PNG header
// reader of its own, fonts looked up by fontconfig's fc-match: every style
// string has its seven fields and names a face fc-match finds under that
// very PostScript name; every text box, month grid and day cell names styles
// the theme defines; every image an element, a master file or the settings
// name is in the bundle (a master's icon too), at the size the element shows it at 300 dpi
// (points x 300 / 72, rounded) with its "_screen" variant at half that
// (within a pixel's rounding); the
// page background covers the page and the 4.5 points of bleed at 300 dpi;
// the previews the strings name are there. Opened as the editor opens them,
// the themes decode their styles with their faces and named colours.
#include "BookElementFakes.h"
#include "BookTestSupport.h"

#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Graphics/KRText.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include "tests/fixtures/CommandOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string generatedThemes() { return KR_BINARY_DIR "/resources-generated/Themes"; }

// Prints one line a theme ("<theme> styles <n> frames <n> ..."), then one
// line a fault found.
const char *const kCheck = R"PY(
import glob, os, plistlib, re, struct, subprocess, sys

DPI = 300.0
faults = []

def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n':
        return None
    return struct.unpack('>II', head[16:24])

def pixels(points):
    return int(points * DPI / 72.0 + 0.5)

def strings_of(path):
    table = {}
    if os.path.exists(path):
        for key, value in re.findall(r'^"((?:[^"\\]|\\.)*)" = "((?:[^"\\]|\\.)*)";$', open(path).read(), re.M):
            table[key] = value
    return table

def check_image(theme, res, name, w_points, h_points, what):
    path = os.path.join(res, name)
    size = png_size(path) if os.path.exists(path) else None
    if size is None:
        faults.append('%s: %s %s is missing' % (theme, what, name))
        return
    want = (pixels(w_points), pixels(h_points))
    if size != want:
        faults.append('%s: %s %s is %dx%d, not %dx%d' % ((theme, what, name) + size + want))
    screen = png_size(path[:-4] + '_screen.png')
    if screen is None or abs(screen[0] - size[0] / 2.0) > 0.5 or abs(screen[1] - size[1] / 2.0) > 0.5:
        faults.append('%s: %s %s has no half-size screen variant' % (theme, what, name))

def check_fonts(theme, styles, table):
    for name in styles:
        fields = table.get(name, '').split(',')
        if len(fields) != 7:
            faults.append('%s: style %s is not seven fields: %r' % (theme, name, table.get(name)))
            continue
        found = subprocess.run(['fc-match', '-f', '%{postscriptname}', ':postscriptname=' + fields[1]],
                               capture_output=True, text=True).stdout
        if found != fields[1]:
            faults.append('%s: style %s font %s is %s on this machine' % (theme, name, fields[1], found))

STYLE_KEYS = ('TextStyle', 'MonthPreviewTitleStyle', 'MonthPreviewDayOfWeekStyle', 'MonthPreviewDayStyle',
              'DayTextStyle', 'EventDayTextStyle', 'UserTextStyle', 'DataTextStyle', 'CaptionTextStyle',
              'PrevNextMonthTextStyle')

def walk(element):
    yield element
    for key in ('PrimaryElement', 'OverlayMask', 'BackingMask', 'CellPrototype'):
        if key in element:
            yield from walk(element[key])
    for window in element.get('WindowElements', []):
        yield from walk(window)

def check_elements(theme, res, prototype, styles, counts):
    for page in prototype.get('Pages', []):
        for top in page.get('Elements', []):
            for e in walk(top):
                for key in STYLE_KEYS:
                    if key in e and e[key] not in styles:
                        faults.append('%s: %s %s names the style %s it does not define' %
                                      (theme, page['PageDesignTag'], key, e[key]))
                if e.get('Class') == 'KRTextElement' and 'TextStyle' not in e:
                    faults.append('%s: a text box of %s has no style' % (theme, page['PageDesignTag']))
                for master in [e['Master']] if 'Master' in e else []:
                    check_master(theme, res, master, counts)
                for master in e.get('AlternateMasters', []):
                    check_master(theme, res, master, counts)
                if e.get('Class') == 'KRSegmentedArtElement':
                    counts['frames'] += 1
                    for part in ('UpperLeftCorner', 'UpperRightCorner', 'LowerLeftCorner', 'LowerRightCorner',
                                 'LeftEdge', 'RightEdge', 'TopEdge', 'BottomEdge'):
                        p = e[part]
                        check_image(theme, res, p['Image'], p['Width'], p['Height'], 'frame part')
                if e.get('Class') == 'KRCompoundElement':
                    counts['masks'] += 1
                    mask = e['OverlayMask']
                    if not os.path.exists(os.path.join(res, mask['Image'])):
                        faults.append('%s: mask %s is missing' % (theme, mask['Image']))
                    elif counts['masks'] == 1:  # drawn at the size of the first hole it masks
                        check_image(theme, res, mask['Image'], mask['Width'], mask['Height'], 'mask')
                if e.get('Class') == 'KRMatteElement':
                    counts['mattes'] += 1
                    if e.get('FillTexture'):
                        check_image(theme, res, e['FillTexture'], e['FillTextureTileWidth'],
                                    e['FillTextureTileHeight'], 'texture')

seen_masters = set()
def check_master(theme, res, name, counts):
    if (theme, name) in seen_masters:
        return
    seen_masters.add((theme, name))
    counts['masters'] += 1
    path = os.path.join(res, name)
    if not os.path.exists(path):
        faults.append('%s: master %s is missing' % (theme, name))
        return
    entries = plistlib.load(open(path, 'rb'))
    if not isinstance(entries, list) or not entries or not isinstance(entries[0], dict):
        faults.append('%s: master %s is no list of an element' % (theme, name))
    elif 'Icon' in entries[0] and png_size(os.path.join(res, entries[0]['Icon'])) is None:
        faults.append('%s: icon %s of master %s is missing' % (theme, entries[0]['Icon'], name))

for bundle in sorted(glob.glob(os.path.join(sys.argv[1], '*.KRBookTheme'))):
    theme = os.path.basename(bundle)[:-len('.KRBookTheme')]
    res = os.path.join(bundle, 'Contents', 'Resources')
    settings = plistlib.load(open(os.path.join(res, 'Implementation.plist'), 'rb'))
    prototype = plistlib.load(open(os.path.join(res, 'DesignPrototype.plist'), 'rb'))
    table = strings_of(os.path.join(res, 'en.lproj', 'Localizable.strings'))
    styles = settings.get('TextStyles', [])
    if not styles:
        faults.append('%s: no text styles' % theme)
    check_fonts(theme, styles, table)
    for name in settings.get('Colors', []):
        if len(settings.get(name, '').split(',')) != 4:
            faults.append('%s: colour %s is no colour string' % (theme, name))
    counts = {'frames': 0, 'masks': 0, 'mattes': 0, 'masters': 0}
    check_elements(theme, res, prototype, styles, counts)
    for name in settings.get('MasterFrames', []):
        check_master(theme, res, name, counts)
    if 'Width' in prototype:
        check_image(theme, res, 'Background.png', prototype['Width'] + 9, prototype['Height'] + 9, 'background')
    for key in ('ThemePreview', 'ThemeIcon', 'AlternateThemePreview'):
        if key in table and png_size(os.path.join(res, table[key])) is None:
            faults.append('%s: %s %s is missing' % (theme, key, table[key]))
    for kind, name in settings.get('PageTypeIcons', {}).items():
        if png_size(os.path.join(res, name)) is None:
            faults.append('%s: icon of %s %s is missing' % (theme, kind, name))
    print(theme, 'styles', len(styles), 'preview', 'ThemePreview' in table,
          ' '.join('%s %d' % (k, counts[k]) for k in sorted(counts)))
for fault in faults:
    print(fault)
)PY";

std::string checked() {
    const std::string script = book_test::scratchFolder() + "/shipped-theme-styles.py";
    std::ofstream(script) << kCheck;
    return krtest::commandOutput("python3 '" + script + "' '" + generatedThemes() + "' 2>&1");
}

// The element kinds each theme's description dresses its holes in: the
// books' holes take their values from master files (a white border, a line,
// a cut mat, a shadow: 4 files), the wall calendar's photos lie in mattes,
// the desk calendar's photos and the postcard's back in frames of corner and edge
// art, the folded card's inside photos under a frost mask, the note card's
// in mattes; three of the prints offer three print frames. A matte's
// texture tiles at its size in points (the image has its pixels at 300 dpi).
TEST(ShippedThemeStyles, EveryThemeHasItsStylesFramesAndPreviewsAtTheirSizes) {
    ASSERT_FALSE(krtest::commandOutput("command -v fc-match").empty()) << "fc-match (fontconfig) is needed";
    const std::string out = checked();
    const struct {
        const char *theme;
        int styles;
        bool preview;
        int frames, masks, masters, mattes;  // frames, masks, mattes: elements; masters: files
    } cases[] = {
        {"Classic-Hardcover", 3, true, 0, 0, 4, 0},
        {"Catalog-Hardcover", 3, true, 0, 0, 4, 0},
        {"Travel-Wirebound", 4, true, 0, 0, 4, 0},
        {"PictureBook-Softcover", 3, true, 0, 0, 4, 0},
        {"Seasons-WallCalendar", 6, true, 0, 0, 0, 3},
        {"Seasons-DeskCalendar", 6, true, 3, 0, 0, 0},
        {"Confetti-Postcard", 2, true, 8, 0, 0, 0},
        {"Snowfall-FoldedCard", 2, true, 0, 15, 0, 0},
        {"Plain-NoteCard", 2, true, 0, 0, 0, 16},
        {"Simple-Prints", 1, true, 0, 0, 3, 0},
        {"Sampler-Prints", 1, true, 0, 0, 3, 0},
    };
    for (const auto &c : cases) {
        const std::string line = std::string(c.theme) + " styles " + std::to_string(c.styles) + " preview " +
                                 (c.preview ? "True" : "False") + " frames " + std::to_string(c.frames) +
                                 " masks " + std::to_string(c.masks) + " masters " + std::to_string(c.masters) +
                                 " mattes " + std::to_string(c.mattes) + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    EXPECT_EQ(out.find(':'), std::string::npos) << "faults:\n" << out;
}

}  // namespace

namespace {

// The themes opened as the editor opens them: each style decoded from its
// string with the theme's colour of its colour name, the values as the
// descriptions give them (alignment codes: 0 left, 1 right, 2 centre;
// vertical 0 top, 1 middle, 2 bottom; colours 0-255 over 255).
TEST(ShippedThemeStyles, TheThemesStylesDecodeWithTheirFacesAndColours) {
    booktest::home().apply();
    setenv("KR_THEMES_DIR", generatedThemes().c_str(), 1);
    KRTemplate::_resetCatalogue();
    const struct {
        const char *theme, *style, *label, *font;
        double size, leading;
        unsigned align, vAlign;
        double red, green, blue;
    } cases[] = {
        {"Classic-Hardcover", "TextStyle-Body", "Body", "URWBookman-Light", 14, 18, 0, 0, 58, 46, 36},
        {"Classic-Hardcover", "TextStyle-Title", "Title", "URWBookman-Light", 36, 40, 2, 1, 58, 46, 36},
        {"StoryBook-Hardcover", "TextStyle-Title", "Title", "Z003-MediumItalic", 36, 40, 2, 1, 70, 50, 40},
        {"Portfolio-Hardcover", "TextStyle-Caption", "Caption", "NimbusSans-Italic", 12, 15, 2, 0, 235, 235, 235},
        {"Travel-Wirebound", "FuturaMedium1923-MapRegions", "Map Regions", "URWGothic-Book", 10, 12, 2, 0, 46, 58, 52},
        {"Seasons-WallCalendar", "TextStyle-Event", "Event", "C059-Roman", 7, 8, 2, 2, 176, 48, 40},
        {"Seasons-WallCalendar", "TextStyle-Other", "Other Months", "C059-Roman", 12, 14, 0, 0, 153, 153, 153},
        {"Snowfall-FoldedCard", "TextStyle-Greeting", "Greeting", "Z003-MediumItalic", 30, 34, 2, 1, 30, 50, 80},
        {"Simple-Prints", "TextStyle-Caption", "Caption", "NimbusSans-Regular", 10, 12, 2, 2, 40, 40, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " " + c.style);
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(c.theme)));
        ASSERT_TRUE(theme);
        KRTextElementStyle *style = theme->textStyleWithName(NSString::stringWithUTF8String(c.style));
        ASSERT_TRUE(style);
        EXPECT_EQ(std::string(style->label()->UTF8String()), c.label);
        ASSERT_TRUE(style->font());
        EXPECT_EQ(std::string(style->font()->fontName()->UTF8String()), c.font);
        EXPECT_TRUE(KRFontNameIsKnown(c.font));
        EXPECT_DOUBLE_EQ(style->size(), c.size);
        EXPECT_DOUBLE_EQ(style->lineSpacing(), c.leading);
        EXPECT_EQ(style->alignment(), c.align);
        EXPECT_EQ(style->verticalAlignment(), c.vAlign);
        ASSERT_TRUE(style->color());
        CGFloat r = 0, g = 0, b = 0, a = 0;
        style->color()->getRed(&r, &g, &b, &a);
        EXPECT_NEAR(r, c.red / 255, 1e-4);
        EXPECT_NEAR(g, c.green / 255, 1e-4);
        EXPECT_NEAR(b, c.blue / 255, 1e-4);
    }
    KRTemplate::_resetCatalogue();
}

}  // namespace
