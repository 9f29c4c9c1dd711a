// Switching a forty-photo book between the two shipped large softcover
// themes in the print project editor, through the program's installation on
// a virtual screen: krtool new-project makes the book on the Picture Book,
// the library window opens it in the editor, where a page of one photo
// takes the photo-with-text design and a page the book's minimum left empty
// the text-only design, each from the page-type menu, and a text is typed
// into each. On the Travel book (the same designs on wider margins) every
// photo is in a hole of its own, no further hole is empty, each text is in
// its box and the holes are the Travel book's; the edit menu's undo returns
// the Picture Book's pages as they were, design, holes, photos and texts.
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
#include <chrono>
#include <cmath>
#include <map>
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

class ThemeSwitchInstallTest : public LibraryWindowInstallTest {
protected:
    // The road library of forty photos with an album "Forty" of all of them,
    // upgraded, and its book made by krtool on the Picture Book softcover.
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
        const ToolRun made = krtool({"new-project", mRoot, "Forty", "PictureBook-Softcover"}, std::chrono::seconds(120), setup);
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

// The Travel book lays the Classic grids out 54 points in from the edges: a
// page of two has two holes (792 - 108 - 18) / 2 = 333 wide and 612 - 108 =
// 504 high, from (54, 54) and (54 + 333 + 18 = 405, 54); the Picture
// Book's, 36 in, are 351 x 540 from (36, 36) and (405, 36).
TEST_F(ThemeSwitchInstallTest, AFortyPhotoBookKeepsEveryPhotoAndTextOnAnotherThemeAndUndoReturnsItsPages)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeFortyPhotoBook());
        ClosedAtTheEnd settled{this};
        KRBookController *editor = openEditor();
        ASSERT_NE(editor, nullptr);
        Ref<KRBook> project(editor->book());
        ASSERT_TRUE(project);
        ASSERT_EQ(text(project->bookTemplate()->bundleName()), "PictureBook-Softcover");

        // An inside page of one photo and one of the pages the book's minimum added empty.
        KRPage *one = nullptr, *empty = nullptr;
        for (const auto &page : project->pages()) {
            if (page->isCoverPage() || page->isFlapPage() || page->isBackCoverPage() || page->isEndingPage()) continue;
            const auto holes = page->orderedHoleElements();
            if (!one && text(page->pageDesign()) == "One") one = page.get();
            if (!holes.empty() && std::none_of(holes.begin(), holes.end(), [](KRPageElement *h) { return bool(h->photoInfo()); }))
                empty = page.get();
        }
        ASSERT_NE(one, nullptr);
        ASSERT_NE(empty, nullptr);
        ASSERT_NO_FATAL_FAILURE(giveDesignAndText(editor, one, "Photo", "OneText", "Our first summer"));
        ASSERT_NO_FATAL_FAILURE(giveDesignAndText(editor, empty, "Text", "Text", "The long way home"));
        const std::vector<PageView> first = pagesOf(project.get());
        // Photos 1 to 40 once each; key 0 counts the holes of the pages the minimum added.
        const std::map<Key, int> placed = placements(first);
        std::map<Key, int> forty;
        for (Key k = 1; k <= 40; ++k) forty[k] = 1;
        std::map<Key, int> photos = placed;
        photos.erase(0);
        ASSERT_EQ(photos, forty);
        EXPECT_EQ(allTexts(first), (std::vector<std::string>{"Our first summer", "The long way home"}));

        Ref<KRTemplate> travel = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Travel-Wirebound"_ns));
        ASSERT_TRUE(travel);
        editor->_changeTheme(travel.get(), KRBookController::kBookProduct);
        KRVirtualScreen::drain();
        EXPECT_EQ(text(project->bookTemplate()->bundleName()), "Travel-Wirebound");
        const std::vector<PageView> switched = pagesOf(project.get());
        ASSERT_EQ(switched.size(), first.size());
        EXPECT_EQ(placements(switched), placed) << "every photo once, no further hole empty";
        EXPECT_EQ(allTexts(switched), allTexts(first));
        bool sawTwo = false;
        for (size_t i = 0; i < switched.size(); ++i) {
            EXPECT_EQ(switched[i].design, first[i].design) << i;
            EXPECT_EQ(switched[i].texts, first[i].texts) << i;
            if (switched[i].design != "Two") continue;
            sawTwo = true;
            EXPECT_EQ(first[i].holes, (std::vector<std::string>{"36,36 351x540", "405,36 351x540"})) << i;
            EXPECT_EQ(switched[i].holes, (std::vector<std::string>{"54,54 333x504", "405,54 333x504"})) << i;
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
        EXPECT_EQ(text(back->bookTemplate()->bundleName()), "PictureBook-Softcover");
        const std::vector<PageView> undone = pagesOf(back.get());
        ASSERT_EQ(undone.size(), first.size());
        for (size_t i = 0; i < undone.size(); ++i) EXPECT_TRUE(undone[i] == first[i]) << i << " " << undone[i].design;
    });
}

}  // namespace
