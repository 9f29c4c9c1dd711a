// A text typed into the text box of a shipped theme's text page prints in
// the font of the box's style: the product file of a book on that theme,
// read by poppler, embeds its fonts (pdffonts), one of them the face the
// description names for the body style (told by its advance widths, read
// from the face's OpenType file), and holds the typed words (pdftotext); a
// text box of the photo-with-text page prints in the caption style's face.
#include "tests/Print/GeneratorTestSupport.h"
#include "tests/fixtures/CommandOutput.h"

#include "Book/Elements/KRTextElement.h"
#include "Print/BookSharpeningAttributes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace generator_test;

namespace {

std::string generatedThemes() { return KR_BINARY_DIR "/resources-generated/Themes"; }

// The product file's text is drawn through a PDF of the pages' text, whose
// fonts come out under names of the drawing's own ("CairoFont-0-0"): a face
// is told by its glyphs' advance widths instead. For each face and text of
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
        Ref<KRBookGenerator> g = KRBookGenerator::generatorForProductType(NSString::stringWithUTF8String(c.productType),
                                                                          book.get());
        ASSERT_TRUE(g);
        g->setSharpeningAttributes(makeRef<BookSharpeningAttributes>());
        auto progress = makeRef<ProgressController>();
        g->setProgressController(progress.get());
        const std::string file = scratch / (std::string(c.theme) + ".pdf");
        ASSERT_TRUE(g->generateProductFileWithPath(NSString::stringWithUTF8String(file), 72));
        EXPECT_GE(embeddedFontCount(file), 2) << krtest::commandOutput("pdffonts '" + file + "'");
        EXPECT_EQ(facesIn(file, {{c.body, "Harbour lights at dusk"}, {c.caption, "Quayside morning"}}),
                  std::string(c.body) + " found\n" + c.caption + " found\n");
        std::istringstream words(krtest::commandOutput("pdftotext '" + file + "' -"));
        const std::vector<std::string> printed{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        EXPECT_EQ(printed, (std::vector<std::string>{"Harbour", "lights", "at", "dusk", "Quayside", "morning"}));
    }
    KRTemplate::_resetCatalogue();
}

}  // namespace
