// Old books through the program's installation: `krtool make-old-library
// --old-books` writes a library of generation 2 or 3 with a book album of
// every old book design, each book of the oldest form with a page of every
// old layout, photos in its photo places and a text in each text place. The
// upgrade converts each onto the legacy hardcover that replaced its design;
// the stored projects, read back by python from `krtool backup-db`'s
// property lists, and each book opened in the print project editor keep
// every page in its old layout, every photo in a hole of its page in album
// order and every text in a text box of its page, in the old book's fonts.
#include "LibraryWindowInstall.h"
#include "ToolRun.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/NSAttributedString.h"
#include "tests/fixtures/CommandOutput.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

// The fonts the old books name for their titles and their other texts.
constexpr const char *kTitleFont = "Helvetica-Bold";
constexpr const char *kTextFont = "Times-Roman";

// A page as the old book holds it: its layout's name, the captions of its
// photos in order and its texts, each with the font it is shown in.
struct OldPageView {
    std::string design;
    std::vector<std::string> captions;
    std::vector<std::string> texts;  // "font:text"
};

// The pages of the old book of one design: the layouts in order, the
// album's photos "Photo 1" ... one per photo place, page after page; a
// page of two or more text places shows its first text in the title font.
std::vector<OldPageView> oldPages(const oldlib::OldBookDesign &design)
{
    std::vector<OldPageView> pages;
    int photo = 0;
    for (const oldlib::OldPageLayout &layout : oldlib::oldPageLayouts()) {
        OldPageView v{std::string("Page-") + design.pageStem + layout.layout, {}, {}};
        for (int i = 0; i < layout.photos; ++i) v.captions.push_back("Photo " + std::to_string(++photo));
        for (int t = 1; t <= layout.texts; ++t)
            v.texts.push_back(std::string(t == 1 && layout.texts >= 2 ? kTitleFont : kTextFont) + ":" + design.design +
                              " page " + std::to_string(pages.size() + 1) + " text " + std::to_string(t));
        pages.push_back(v);
    }
    return pages;
}

std::string joined(const std::vector<std::string> &parts, const char *between)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
    return out;
}

// The lines the python reader prints for every old book, albums by name.
std::string expectedStoredPages()
{
    std::vector<std::pair<std::string, std::string>> books;
    for (const oldlib::OldBookDesign &design : oldlib::oldBookDesigns()) {
        std::string lines;
        for (const OldPageView &page : oldPages(design))
            lines += std::string(design.design) + " Book|" + design.theme + ".KRBookTheme|" + page.design + "|" +
                     joined(page.captions, ",") + "|" + joined(page.texts, " / ") + "\n";
        books.emplace_back(std::string(design.design) + " Book", lines);
    }
    std::sort(books.begin(), books.end());
    std::string out;
    for (const auto &[name, lines] : books) out += lines;
    return out;
}

// The editor's page as the user sees it: the captions of the photos of its
// holes in order ("-" for an empty hole) and each text box's text with the
// font it shows in.
OldPageView shownPage(KRPage *page)
{
    OldPageView v{text(page->pageDesign()), {}, {}};
    for (KRPageElement *hole : page->orderedHoleElements()) {
        KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
        v.captions.push_back(photo ? text(photo->caption()) : "-");
    }
    for (const auto &e : page->textElements(false)) {
        auto *box = kr_cast<KRTextElement>(e.get());
        if (!box) continue;
        Ref<NSAttributedString> shown = box->attributedString();
        Ref<NSFont> font = shown && shown->length()
                               ? kr_cast<NSFont>(shown->attributeAtIndex(NSFontAttributeName, 0, nullptr))
                               : nullptr;
        v.texts.push_back((font ? text(font->fontName()) : "") + ":" +
                          (shown ? text(shown->string()) : text(box->rawText())) +
                          (box->requiresUserEdit() ? " (waits for the user)" : ""));
    }
    return v;
}

class OldBookInstallTest : public LibraryWindowInstallTest {
protected:
    // krtool's library of that generation with the old books, upgraded.
    void makeAndUpgrade(int generation)
    {
        mRoot = mHome + "/Old Books " + std::to_string(generation);
        const ToolRun made = krtool({"make-old-library", mRoot, "--generation", std::to_string(generation), "--old-books"},
                                    std::chrono::seconds(60));
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    std::string storedPages()
    {
        const std::string backup = mHome + "/backup";
        const ToolRun dumped = krtool({"backup-db", mRoot, backup}, std::chrono::seconds(60));
        EXPECT_EQ(dumped.status, 0) << dumped.output;
        return krtest::commandOutput("TZ=UTC LC_ALL=C.UTF-8 python3 '" KR_SOURCE_DIR
                                     "/tests/fixtures/pyoldlib/book_pages.py' '" + backup + "'");
    }
    // The album's book in the print project editor.
    KRBookController *openBook(const std::string &name)
    {
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        auto *album = albums ? dynamic_cast<BookAlbum *>(albums->findWithSameCapitalization(NSSTR(name))) : nullptr;
        if (!album || !album->book()) return nullptr;  // nothing for the editor to open
        [&] { ASSERT_NO_FATAL_FAILURE(chooseAlbum(album)); }();
        controller()->switchToBookView();
        KRVirtualScreen::drain();
        auto *editor = dynamic_cast<KRBookController *>(controller()->printProjectController());
        return editor && editor->book() && editor->book()->album() == album ? editor : nullptr;
    }
    void expectEveryBookKept(int generation)
    {
        ASSERT_NO_FATAL_FAILURE(makeAndUpgrade(generation));
        EXPECT_EQ(storedPages(), expectedStoredPages());
        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot));
        for (const oldlib::OldBookDesign &design : oldlib::oldBookDesigns()) {
            const std::string name = std::string(design.design) + " Book";
            KRBookController *editor = openBook(name);
            ASSERT_NE(editor, nullptr) << name;
            KRBook *book = editor->book();
            EXPECT_EQ(text(book->bookTemplate()->bundleName()), design.theme) << name;
            // The editor makes the single-sided book double-sided with blank
            // placeholders between its pages; they hold nothing.
            std::vector<OldPageView> shown;
            for (const auto &page : book->pages()) {
                OldPageView v = shownPage(page.get());
                if (v.design != "KRSpecialPage-Blank") shown.push_back(v);
                else EXPECT_TRUE(v.captions.empty() && v.texts.empty()) << name;
            }
            const std::vector<OldPageView> want = oldPages(design);
            ASSERT_EQ(shown.size(), want.size()) << name;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(shown[i].design, want[i].design) << name << " page " << i + 1;
                EXPECT_EQ(shown[i].captions, want[i].captions) << name << " page " << i + 1;
                EXPECT_EQ(shown[i].texts, want[i].texts) << name << " page " << i + 1;
            }
        }
    }
};

TEST_F(OldBookInstallTest, OldBooksOfEveryGenerationKeepEveryPagePhotoAndText)
{
    for (int generation : {1, 2, 3}) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        expectInChildProcess([&] {
            ClosedAtTheEnd settled{this};
            expectEveryBookKept(generation);
        });
    }
}

}  // namespace
