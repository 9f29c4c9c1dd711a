// Switching a forty-photo book to another theme of its product in the print
// project editor, through the program's installation on a virtual screen:
// krtool new-project makes the book, the library window opens it in the
// editor, where a page of one photo takes the photo-with-text design from
// the page-type menu, and a text is typed into it, into the sequence's
// text-only page and, on a hardcover, into each flap. On the other theme
// every photo is in a hole of its own, no hole is empty, each text is in its
// box and the holes are the other theme's; the edit menu's undo returns the
// first theme's pages as they were, design, holes, photos and texts. Cases:
// the Picture Book softcover to the Travel book (the same designs on wider
// margins) and hardcovers to hardcovers (the same designs, the flaps and
// covers of their dust jackets kept).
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
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace app_test;

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

// A page as the user sees it: its design, each hole's lower left corner (to
// the nearest point) and size in points with the key of its photo (0:
// empty), and the texts typed into it.
struct PageView {
    std::string design;
    std::vector<std::string> holes;
    std::vector<Key> photos;
    std::vector<std::string> texts;
    bool operator==(const PageView &) const = default;
};

std::string typedText(KRTextElement *box)
{
    Ref<NSAttributedString> shown = box->attributedString();
    return shown ? text(shown->string()) : text(box->rawText());
}

std::vector<PageView> pagesOf(KRBook *project)
{
    std::vector<PageView> pages;
    for (const auto &page : project->pages()) {
        PageView v{text(page->pageDesign()), {}, {}, {}};
        for (KRPageElement *hole : page->orderedHoleElements()) {
            std::ostringstream place;
            place << std::lround(hole->location().x) << "," << std::lround(hole->location().y) << " "
                  << hole->size().width << "x" << hole->size().height;
            v.holes.push_back(place.str());
            KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
            v.photos.push_back(photo ? photo->key() : 0);
        }
        for (const auto &e : page->textElements(false))
            if (auto *box = kr_cast<KRTextElement>(e.get()); box && box->hasUserText()) v.texts.push_back(typedText(box));
        pages.push_back(v);
    }
    return pages;
}

// How often each photo is placed; key 0 counts the empty holes.
std::map<Key, int> placements(const std::vector<PageView> &pages)
{
    std::map<Key, int> placed;
    for (const PageView &p : pages)
        for (Key k : p.photos) ++placed[k];
    return placed;
}

std::vector<std::string> allTexts(const std::vector<PageView> &pages)
{
    std::vector<std::string> texts;
    for (const PageView &p : pages) texts.insert(texts.end(), p.texts.begin(), p.texts.end());
    return texts;
}

// A switch: the theme the book is made on, the theme it is given, whether
// the themes are hardcovers (texts typed into the flaps too), and the holes
// of a page of two photos on each, lower left corner and size in points.
struct Switch {
    const char *from, *to;
    bool flaps;
    std::array<const char *, 2> twoBefore, twoAfter;
};

void PrintTo(const Switch &s, std::ostream *os) { *os << s.from << " to " << s.to; }

class ThemeSwitchInstallTest : public LibraryWindowInstallTest, public ::testing::WithParamInterface<Switch> {
protected:
    // The road library of forty photos with an album "Forty" of all of them,
    // upgraded, and its book made by krtool on the case's first theme.
    void makeFortyPhotoBook()
    {
        mRoot = mHome + "/Forty";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 40, &error)) << error;
        std::vector<Key> keys;
        for (Key k = 1; k <= 40; ++k) keys.push_back(k);
        ASSERT_TRUE(NSArchiver::archiveRootObject(road_test::roadAlbum<Album>("Forty", 910, keys),
                                                  NSSTR(mRoot + "/" + oldlib::albumFolderName() + "/Forty")));
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        ToolSetup setup;
        setup.environment = {{"CUPS_SERVER", mHome + "/no-cups.sock"}, {"XDG_DATA_HOME", mHome + "/.local/share"}};
        const ToolRun made = krtool({"new-project", mRoot, "Forty", GetParam().from}, std::chrono::seconds(120), setup);
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_NE(made.output.find("40 of 40 photos placed"), std::string::npos) << made.output;
    }
    KRBookController *openEditor()
    {
        [&] { ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot)); }();
        ArchiveController *c = controller();
        auto *albums = c ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
        auto *album = albums ? dynamic_cast<BookAlbum *>(albums->findWithSameCapitalization("Forty Book"_ns)) : nullptr;
        if (!album) return nullptr;
        [&] { ASSERT_NO_FATAL_FAILURE(chooseAlbum(album)); }();
        c->switchToBookView();
        KRVirtualScreen::drain();
        return dynamic_cast<KRBookController *>(c->printProjectController());
    }
    // The page, made current, takes the design from its page type's submenu
    // of the page-type menu and then the text typed into its box.
    static void giveDesignAndText(KRBookController *editor, KRPage *page, const char *type, const char *design,
                                  const char *typed)
    {
        editor->setCurrentPage(page, true, false);
        ASSERT_EQ(editor->currentPage(), page);
        NSMenu *types = editor->pageTypeMenu();
        ASSERT_NE(types, nullptr);
        const NSInteger at = types->indexOfItemWithRepresentedObject(NSSTR(type));
        ASSERT_GE(at, 0) << type;
        NSMenu *menu = types->itemAtIndex(at)->submenu();
        ASSERT_NE(menu, nullptr);
        NSMenuItem *entry = nullptr;
        for (NSInteger i = 0; i < menu->numberOfItems() && !entry; ++i) {
            NSMenuItem *item = menu->itemAtIndex(i);
            auto *shown = item ? kr_cast<KRPage>(item->representedObject().get()) : nullptr;
            if (shown && text(shown->pageDesign()) == design) entry = item;
        }
        ASSERT_NE(entry, nullptr) << "the menu offers " << design;
        editor->selectPageDesign(id(entry));
        ASSERT_EQ(text(page->pageDesign()), design);
        const auto boxes = page->textElements(false);
        ASSERT_EQ(boxes.size(), 1u);
        auto *box = kr_cast<KRTextElement>(boxes.front().get());
        ASSERT_NE(box, nullptr);
        box->replaceTextWithString(NSSTR(typed));
    }
};

// Both themes of a case lay out the Classic designs: a page of two has its
// holes 36 points in from the edges, (792 - 72 - 18) / 2 = 351 wide and 612
// - 72 = 540 high, from (36, 36) and (36 + 351 + 18 = 405, 36); the Travel
// book's, 54 in, are (792 - 108 - 18) / 2 = 333 x 504 from (54, 54) and
// (54 + 333 + 18 = 405, 54).
TEST_P(ThemeSwitchInstallTest, AFortyPhotoBookKeepsEveryPhotoAndTextOnAnotherThemeAndUndoReturnsItsPages)
{
    const Switch &c = GetParam();
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeFortyPhotoBook());
        ClosedAtTheEnd settled{this};
        KRBookController *editor = openEditor();
        ASSERT_NE(editor, nullptr);
        Ref<KRBook> project(editor->book());
        ASSERT_TRUE(project);
        ASSERT_EQ(text(project->bookTemplate()->bundleName()), c.from);

        // An inside page of one photo, the sequence's text-only page and, on a hardcover, the flaps.
        KRPage *one = nullptr, *textPage = nullptr;
        std::vector<KRPage *> flaps;
        for (const auto &page : project->pages()) {
            if (page->isFlapPage()) flaps.push_back(page.get());
            if (page->isCoverPage() || page->isFlapPage() || page->isBackCoverPage() || page->isEndingPage()) continue;
            if (!one && text(page->pageDesign()) == "One") one = page.get();
            if (!textPage && text(page->pageDesign()) == "Text") textPage = page.get();
        }
        ASSERT_NE(one, nullptr);
        ASSERT_NE(textPage, nullptr);
        ASSERT_EQ(flaps.size(), c.flaps ? 2u : 0u);
        std::vector<std::string> typed = {"Our first summer", "The long way home"};
        ASSERT_NO_FATAL_FAILURE(giveDesignAndText(editor, one, "Photo", "OneText", "Our first summer"));
        ASSERT_NO_FATAL_FAILURE(giveDesignAndText(editor, textPage, "Text", "Text", "The long way home"));
        if (c.flaps) {
            ASSERT_NO_FATAL_FAILURE(giveDesignAndText(editor, flaps[0], "Flap", "FrontFlap", "Inside the jacket"));
            ASSERT_NO_FATAL_FAILURE(giveDesignAndText(editor, flaps[1], "Flap", "BackFlap", "About the trip"));
            typed.insert(typed.end(), {"Inside the jacket", "About the trip"});
        }
        // The book's title, typed into its cover's title box.
        KRPage *cover = project->pages().empty() ? nullptr : project->pages().front().get();
        ASSERT_TRUE(cover && cover->isCoverPage());
        KRTextElement *title = nullptr;
        for (const auto &e : cover->textElements(false))
            if (auto *box = kr_cast<KRTextElement>(e.get()); box && box->isBookTitle()) title = box;
        ASSERT_NE(title, nullptr) << "the cover has its title box";
        title->replaceTextWithString(NSSTR("Forty Days"));
        typed.push_back("Forty Days");
        const std::vector<PageView> first = pagesOf(project.get());
        // Photos 1 to 40 once each, no hole empty.
        const std::map<Key, int> placed = placements(first);
        std::map<Key, int> forty;
        for (Key k = 1; k <= 40; ++k) forty[k] = 1;
        ASSERT_EQ(placed, forty);
        std::vector<std::string> texts = allTexts(first), sortedTyped = typed;
        std::sort(texts.begin(), texts.end());
        std::sort(sortedTyped.begin(), sortedTyped.end());
        EXPECT_EQ(texts, sortedTyped);

        Ref<KRTemplate> other = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(NSSTR(c.to)));
        ASSERT_TRUE(other);
        editor->_changeTheme(other.get(), KRBookController::kBookProduct);
        KRVirtualScreen::drain();
        EXPECT_EQ(text(project->bookTemplate()->bundleName()), c.to);
        const std::vector<PageView> switched = pagesOf(project.get());
        ASSERT_EQ(switched.size(), first.size());
        EXPECT_EQ(placements(switched), forty) << "every photo once, no hole empty";
        EXPECT_EQ(allTexts(switched), allTexts(first));
        bool sawTwo = false;
        for (size_t i = 0; i < switched.size(); ++i) {
            // The trailing blank after the last inside page has only its slot, the end design, to go by.
            EXPECT_EQ(switched[i].design, first[i].design == "KRSpecialPage-Blank" ? "End" : first[i].design) << i;
            EXPECT_EQ(switched[i].texts, first[i].texts) << i;
            if (switched[i].design != "Two") continue;
            sawTwo = true;
            EXPECT_EQ(first[i].holes, (std::vector<std::string>{c.twoBefore[0], c.twoBefore[1]})) << i;
            EXPECT_EQ(switched[i].holes, (std::vector<std::string>{c.twoAfter[0], c.twoAfter[1]})) << i;
        }
        EXPECT_TRUE(sawTwo);

        NSUndoManager *undo = editor->bookUndoManager();
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->canUndo());
        EXPECT_EQ(text(undo->undoActionName()), "Change Theme");
        undo->undo();
        KRVirtualScreen::drain();
        Ref<KRBook> back(editor->book());
        ASSERT_TRUE(back);
        EXPECT_EQ(text(back->bookTemplate()->bundleName()), c.from);
        const std::vector<PageView> undone = pagesOf(back.get());
        ASSERT_EQ(undone.size(), first.size());
        for (size_t i = 0; i < undone.size(); ++i) EXPECT_TRUE(undone[i] == first[i]) << i << " " << undone[i].design;
    });
}

constexpr std::array<const char *, 2> kClassicTwo = {"36,36 351x540", "405,36 351x540"};
INSTANTIATE_TEST_SUITE_P(
    Themes, ThemeSwitchInstallTest,
    ::testing::Values(Switch{"PictureBook-Softcover", "Travel-Wirebound", false, kClassicTwo,
                             {"54,54 333x504", "405,54 333x504"}},
                      Switch{"PictureBook-Hardcover", "Portfolio-Hardcover", true, kClassicTwo, kClassicTwo},
                      Switch{"Classic-Hardcover", "YearBook-Hardcover", true, kClassicTwo, kClassicTwo}),
    [](const ::testing::TestParamInfo<Switch> &info) {
        std::string name = std::string(info.param.from) + "To" + info.param.to;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

}  // namespace
