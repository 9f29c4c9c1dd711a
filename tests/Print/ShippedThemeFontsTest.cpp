// A text typed into the text box of a shipped theme's text page prints in
// the font of the box's style: the product file of a book on that theme,
// read by poppler, embeds its fonts under the faces' own names (pdffonts),
// one of them the face the description names for the body style (told by
// its advance widths, read from the face's OpenType file), and holds the
// typed words (pdftotext); a
// text box of the photo-with-text page prints in the caption style's face.
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include "Book/Elements/KRTextElement.h"
#include "Print/BookSharpeningAttributes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace generator_test;

namespace {

std::string generatedThemes() { return KR_BINARY_DIR "/resources-generated/Themes"; }

// A face is told by its name in the file and by its glyphs' advance widths
// (a stand-in face of a generated name has the widths too). For each face and text of
// the arguments the script prints "<face> found" when a font pdffonts lists
// as embedded has, for every character of the text, the advance width the
// face's OpenType file gives it (its hmtx width for the glyph its cmap maps
// the character to, in thousandths of its em), read from the file's bytes.
const char *const kFaceOracle = R"PY(
import re, struct, subprocess, sys

def face_file(ps):
    found = subprocess.run(['fc-list', ':postscriptname=%s:fontformat=CFF' % ps, 'file'],
                           capture_output=True, text=True).stdout.split('\n')[0]
    return found.strip().rstrip(':')

def tables(data):
    t = {}
    for i in range(struct.unpack('>H', data[4:6])[0]):
        tag, _, off, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
        t[tag.decode()] = off
    return t

def glyphs(data, c):
    # the format 4 subtable of platform 3, encoding 1: character -> glyph
    glyph = {}
    for i in range(struct.unpack('>H', data[c + 2:c + 4])[0]):
        pid, eid, off = struct.unpack('>HHI', data[c + 4 + 8 * i:c + 12 + 8 * i])
        sub = c + off
        if (pid, eid) != (3, 1) or struct.unpack('>H', data[sub:sub + 2])[0] != 4:
            continue
        n2 = struct.unpack('>H', data[sub + 6:sub + 8])[0]
        n = n2 // 2
        ends = struct.unpack('>%dH' % n, data[sub + 14:sub + 14 + n2])
        starts = struct.unpack('>%dH' % n, data[sub + 16 + n2:sub + 16 + 2 * n2])
        deltas = struct.unpack('>%dh' % n, data[sub + 16 + 2 * n2:sub + 16 + 3 * n2])
        ranges = sub + 16 + 3 * n2
        offsets = struct.unpack('>%dH' % n, data[ranges:ranges + n2])
        for k in range(n):
            for ch in range(starts[k], min(ends[k], 0xff) + 1):
                if offsets[k] == 0:
                    glyph[ch] = (ch + deltas[k]) & 0xffff
                    continue
                at = ranges + 2 * k + offsets[k] + 2 * (ch - starts[k])
                g = struct.unpack('>H', data[at:at + 2])[0]
                glyph[ch] = (g + deltas[k]) & 0xffff if g else 0
    return glyph

def face_widths(ps):
    data = open(face_file(ps), 'rb').read()
    t = tables(data)
    em = struct.unpack('>H', data[t['head'] + 18:t['head'] + 20])[0]
    metrics = struct.unpack('>H', data[t['hhea'] + 34:t['hhea'] + 36])[0]
    advance = lambda g: struct.unpack('>H', data[t['hmtx'] + 4 * min(g, metrics - 1):][:2])[0]
    return {chr(ch): round(advance(g) * 1000.0 / em) for ch, g in glyphs(data, t['cmap']).items()}

def pdf_fonts(path):
    pdf = open(path, 'rb').read().decode('latin-1')
    for m in re.finditer(r'/Type /Font\s.*?/FirstChar (\d+)\s.*?/Widths \[([^\]]*)\]', pdf, re.S):
        yield int(m.group(1)), [int(float(w)) for w in m.group(2).split()]

fonts = list(pdf_fonts(sys.argv[1]))
for face, text in zip(sys.argv[2::2], sys.argv[3::2]):
    want = face_widths(face)
    def fits(first, widths):
        return all(0 <= ord(ch) - first < len(widths) and abs(widths[ord(ch) - first] - want[ch]) <= 1 for ch in text)
    print(face, 'found' if any(fits(f, w) for f, w in fonts) else 'not found')
)PY";

// The faces found among the file's fonts, one line each ("<face> found").
std::string facesIn(const std::string &file, const std::vector<std::pair<std::string, std::string>> &faceTexts) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string script = std::string(tmp && *tmp ? tmp : "/tmp") + "/shipped-theme-faces-" +
                               std::to_string(getpid()) + ".py";
    std::ofstream(script) << kFaceOracle;
    std::string command = "python3 '" + script + "' '" + file + "'";
    for (const auto &[face, text] : faceTexts) command += " '" + face + "' '" + text + "'";
    const std::string out = krtest::commandOutput(command + " 2>&1");
    std::remove(script.c_str());
    return out;
}

// The number of fonts pdffonts lists as embedded.
int embeddedFontCount(const std::string &file) {
    std::istringstream list(krtest::commandOutput("pdffonts '" + file + "'"));
    std::string line;
    int embedded = 0;
    for (int row = 0; std::getline(list, line); ++row) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        // name type [type] encoding emb sub uni object ID: "emb" is the fifth field from the end
        if (row >= 2 && f.size() >= 7 && f[f.size() - 5] == "yes") ++embedded;
    }
    return embedded;
}

// The faces of the fonts pdffonts lists as embedded, by their names less a
// subset's tag ("ABCDEF+C059-Roman" is "C059-Roman").
std::set<std::string> embeddedFaces(const std::string &file) {
    std::istringstream list(krtest::commandOutput("pdffonts '" + file + "'"));
    std::string line;
    std::set<std::string> faces;
    for (int row = 0; std::getline(list, line); ++row) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (row < 2 || f.size() < 7 || f[f.size() - 5] != "yes") continue;
        const size_t plus = f[0].find('+');
        faces.insert(plus == 6 ? f[0].substr(7) : f[0]);
    }
    return faces;
}

// The theme's prototype page of the design, copied into the project at the
// index, its text box given the text as a person types it.
void typeOnDesign(KRBook *book, KRTemplate *theme, const char *design, NSUInteger index, const char *text) {
    Ref<KRPage> prototype = theme->prototype()->pageWithPageDesign(NSString::stringWithUTF8String(design));
    ASSERT_TRUE(prototype) << design;
    Ref<KRPage> page = KRPage::initWithPage(prototype.get(), book);
    page->setPageSize(theme->bookSize());
    book->addPage(page, index);
    const KRPage::Elements boxes = page->editableTextElements(false, false);
    ASSERT_EQ(boxes.size(), 1u) << design;
    auto *box = kr_cast<KRTextElement>(boxes.front().get());
    ASSERT_TRUE(box) << design;
    box->replaceTextWithString(NSString::stringWithUTF8String(text));
}

// The book's product file at 72 dpi, written by its product type's
// generator; false when there is none or it fails.
bool writeProductFile(KRBook *book, const char *productType, const std::string &file) {
    Ref<KRBookGenerator> g = KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(productType), book);
    if (!g) return false;
    g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
    auto progress = makeRef<ProgressController>();
    g->setProgressController(progress.get());
    return g->generateProductFileWithPath(NSString::stringWithUTF8String(file), 72);
}

// The faces are those the descriptions' "textStyles" give the body and
// caption styles.
TEST(ShippedThemeFonts, TypedTextPrintsInTheFaceOfItsStyle) {
    ASSERT_FALSE(krtest::commandOutput("command -v pdffonts").empty()) << "pdffonts (poppler-utils) is needed";
    setenv("KR_THEMES_DIR", generatedThemes().c_str(), 1);
    KRTemplate::_resetCatalogue();
    const struct {
        const char *theme, *productType;
        int code;
        const char *body, *caption;
    } cases[] = {
        {"PictureBook-Softcover", "LargeSoftcoverBook", 7, "C059-Roman", "C059-Italic"},
        {"Travel-Wirebound", "LargeSoftcoverBook", 7, "URWGothic-Book", "URWGothic-BookOblique"},
        {"Classic-Hardcover", "HardcoverBook", 6, "URWBookman-Light", "URWBookman-LightItalic"},
        {"StoryBook-Hardcover", "HardcoverBook", 6, "C059-Roman", "C059-Italic"},
        {"YearBook-Hardcover", "HardcoverBook", 6, "NimbusRoman-Regular", "NimbusRoman-Italic"},
    };
    Scratch scratch;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(c.theme));
        ASSERT_TRUE(bundle);
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(bundle);
        Ref<KRBook> book = makeProjectOn(theme.get(), {c.productType, c.code, 6, theme->bookSize()});
        book->setBookSize(theme->bookSize());
        ASSERT_NO_FATAL_FAILURE(typeOnDesign(book.get(), theme.get(), "Text", 2, "Harbour lights at dusk"));
        ASSERT_NO_FATAL_FAILURE(typeOnDesign(book.get(), theme.get(), "OneText", 3, "Quayside morning"));
        const std::string file = scratch / (std::string(c.theme) + ".pdf");
        ASSERT_TRUE(writeProductFile(book.get(), c.productType, file));
        EXPECT_GE(embeddedFontCount(file), 2) << krtest::commandOutput("pdffonts '" + file + "'");
        // Embedded under the faces' own names, as a typesetter writes them.
        EXPECT_EQ(embeddedFaces(file), (std::set<std::string>{c.body, c.caption}))
            << krtest::commandOutput("pdffonts '" + file + "'");
        EXPECT_EQ(facesIn(file, {{c.body, "Harbour lights at dusk"}, {c.caption, "Quayside morning"}}),
                  std::string(c.body) + " found\n" + c.caption + " found\n");
        std::istringstream words(krtest::commandOutput("pdftotext '" + file + "' -"));
        const std::vector<std::string> printed{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        EXPECT_EQ(printed, (std::vector<std::string>{"Harbour", "lights", "at", "dusk", "Quayside", "morning"}));
    }
    KRTemplate::_resetCatalogue();
}

// The words pdftotext finds on the file's pages, each with its page (from
// 1), the page's size and its box in points from the page's top left.
struct PrintedWord {
    int page;
    double pageWidth, pageHeight, xMin, yMin, xMax, yMax;
    std::string word;
};

std::vector<PrintedWord> printedWords(const std::string &file) {
    const char *script = R"PY(
import re, subprocess, sys
out = subprocess.run(['pdftotext', '-bbox', sys.argv[1], '-'], capture_output=True, text=True).stdout
page, size = 0, ('0', '0')
for line in out.split('\n'):
    p = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', line)
    if p:
        page, size = page + 1, p.groups()
    m = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', line)
    if m:
        print(page, size[0], size[1], *m.groups())
)PY";
    const char *tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/printed-words-" + std::to_string(getpid()) + ".py";
    std::ofstream(path) << script;
    std::istringstream lines(krtest::commandOutput("python3 '" + path + "' '" + file + "'"));
    std::remove(path.c_str());
    std::vector<PrintedWord> words;
    PrintedWord w{};
    while (lines >> w.page >> w.pageWidth >> w.pageHeight >> w.xMin >> w.yMin >> w.xMax >> w.yMax >> w.word)
        words.push_back(w);
    return words;
}

// The front cover's title box (36, 36, 720, 90 on the 792 x 612 page) on the
// sheet that prints the front cover, as x from the left and y from the top.
struct Area {
    double left, top, right, bottom;
};

// A hardcover's photowrap (the file's second page, W x H) is bleed b = (H -
// 684) / 2, back panel 837, spine W - 1674 - 2b, front panel 837, bleed; the
// front cover lies from X = b + 837 + spine, 2b + 27 up, at k = 812.124 / 792.
Area hardcoverTitleArea(double W, double H) {
    const double b = (H - 684) / 2, X = W - b - 837, k = 812.124 / 792, up = 2 * b + 27;
    return {X + 36 * k, H - (up + 126 * k), X + 756 * k, H - (up + 36 * k)};
}

// A softcover's cover sheet (the file's first page) ends with the front
// cover and its bleed of 4.5, at its size.
Area softcoverTitleArea(double W, double H) {
    const double X = W - 4.5 - 792, up = 4.5;
    return {X + 36, H - (up + 126), X + 756, H - (up + 36)};
}

// A title typed into the cover's title box of a book on each shipped book
// theme prints on the product file's cover sheet within the box, in the face
// the description gives its title style (a demibold face too, which a
// family of book and demi weights has as its bold), and, on a hardcover,
// along the spine; nowhere on the inside pages.
TEST(ShippedThemeFonts, ATitleTypedOnACoverPrintsOnTheCoverInTheTitleFace) {
    ASSERT_FALSE(krtest::commandOutput("command -v pdftotext").empty()) << "pdftotext (poppler-utils) is needed";
    setenv("KR_THEMES_DIR", generatedThemes().c_str(), 1);
    KRTemplate::_resetCatalogue();
    const struct {
        const char *theme, *productType;
        int code;
        const char *title;
    } cases[] = {
        {"Classic-Hardcover", "HardcoverBook", 6, "URWBookman-Light"},
        {"Catalog-Hardcover", "HardcoverBook", 6, "NimbusSans-Bold"},
        {"Collage-Hardcover", "HardcoverBook", 6, "URWGothic-Demi"},
        {"PictureBook-Hardcover", "HardcoverBook", 6, "C059-Bold"},
        {"PictureBookOriginal-Hardcover", "HardcoverBook", 6, "P052-Bold"},
        {"Portfolio-Hardcover", "HardcoverBook", 6, "NimbusSans-Regular"},
        {"StoryBook-Hardcover", "HardcoverBook", 6, "Z003-MediumItalic"},
        {"YearBook-Hardcover", "HardcoverBook", 6, "NimbusSans-Bold"},
        {"PictureBook-Softcover", "LargeSoftcoverBook", 7, "C059-Bold"},
        {"Travel-Wirebound", "LargeSoftcoverBook", 7, "URWGothic-Demi"},
    };
    Scratch scratch;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        const bool hardcover = c.code == 6;
        Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(c.theme));
        ASSERT_TRUE(bundle);
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(bundle);
        Ref<KRBook> book = makeProjectOn(theme.get(), {c.productType, c.code, 6, theme->bookSize()});
        book->setBookSize(theme->bookSize());
        Ref<KRPage> prototype = theme->prototype()->pageWithPageDesign("Cover"_ns);
        ASSERT_TRUE(prototype);
        Ref<KRPage> cover = KRPage::initWithPage(prototype.get(), book.get());
        cover->setPageSize(theme->bookSize());
        book->addPage(cover, 0);
        KRTextElement *title = nullptr;
        for (const auto &e : cover->textElements(false))
            if (auto *box = kr_cast<KRTextElement>(e.get()); box && box->isBookTitle()) title = box;
        ASSERT_NE(title, nullptr);
        title->replaceTextWithString("Harbour Days"_ns);
        const std::string file = scratch / (std::string(c.theme) + "-cover.pdf");
        ASSERT_TRUE(writeProductFile(book.get(), c.productType, file));
        EXPECT_EQ(facesIn(file, {{c.title, "Harbour Days"}}), std::string(c.title) + " found\n");
        const int sheet = hardcover ? 2 : 1;  // the photowrap after the dust jacket, or the cover sheet
        std::vector<std::string> onCover, onSpine;
        for (const PrintedWord &w : printedWords(file)) {
            EXPECT_LE(w.page, 2) << w.word << " on an inside page";
            if (w.page != sheet) continue;
            const Area a = hardcover ? hardcoverTitleArea(w.pageWidth, w.pageHeight)
                                     : softcoverTitleArea(w.pageWidth, w.pageHeight);
            const bool inBox = w.xMin >= a.left && w.xMax <= a.right && w.yMin >= a.top && w.yMax <= a.bottom;
            (inBox ? onCover : onSpine).push_back(w.word);
            // The spine between the panels, 837 in from each bleed.
            const double b = (w.pageHeight - 684) / 2, middle = (w.xMin + w.xMax) / 2;
            if (!inBox)
                EXPECT_TRUE(hardcover && middle > b + 837 && middle < w.pageWidth - b - 837)
                    << w.word << " at " << w.xMin << "," << w.yMin;
        }
        EXPECT_EQ(onCover, (std::vector<std::string>{"Harbour", "Days"}));
        EXPECT_EQ(onSpine, hardcover ? (std::vector<std::string>{"Harbour", "Days"}) : std::vector<std::string>{});
    }
    KRTemplate::_resetCatalogue();
}

}  // namespace
