// Cards of the twenty-photo album made in the library window as a person
// makes one: the album chosen, its photos selected, the window's new card
// command answered in the card theme sheet with the shipped theme of each
// card category the sheet offers (the note card's theme is hidden). The new
// card holds every chosen photo in its holes, in album order, whenever one
// of its pages tells of a change while it is made and after: none waits on
// the shelf, and the undo stack holds no step that could give back a card
// of empty holes.
#include "TwentyPhotoWindow.h"

#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "Book/Editor/Views/KRThemeSelectionCell.h"

#include <string>
#include <vector>

using namespace app_test;

namespace {

// The photo keys of the project's holes in page order, "empty" for a hole without one.
std::string holes(KRBook *project)
{
    std::string out;
    for (const auto &page : project->pages())
        for (KRPageElement *hole : page->orderedHoleElements()) {
            KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
            out += (out.empty() ? "" : " ") + (photo ? std::to_string(photo->key()) : std::string("empty"));
        }
    return out;
}

using ShippedCardProjectTest = TwentyPhotoWindowTest;

TEST_F(ShippedCardProjectTest, ACardHoldsItsChosenPhotosAsItsProjectIsMade)
{
    expectInChildProcess([&] {
        ASSERT_NO_FATAL_FAILURE(makeTwentyPhotoWindowLibrary("Cards"));
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openOnTwenty());
        ArchiveController *c = controller();
        const struct {
            const char *category, *theme, *card;
        } cases[] = {
            {"Greeting Cards", "Snowfall-FoldedCard", "Twenty Card"},
            {"Postcards", "Confetti-Postcard", "Twenty Card 2"},
        };
        std::string inOrder;
        for (Key k = 1; k <= 20; ++k) inOrder += (k > 1 ? " " : "") + std::to_string(k);
        for (const auto &k : cases) {
            SCOPED_TRACE(k.theme);
            ASSERT_NO_FATAL_FAILURE(selectAllOfTwenty());
            c->makeNewCard(nullptr);
            KRVirtualScreen::drain();
            KRBookController *editor = nullptr;
            ASSERT_NO_FATAL_FAILURE(editorWithSheetUp(&KRBookController::cardThemePanel, "card", &editor));
            ASSERT_NE(editor->cardTypePopup(), nullptr);
            editor->cardTypePopup()->selectItemWithTitle(NSSTR(k.category));
            editor->cardCategorySelectionDidChange(nullptr);
            auto *cell = kr_cast<KRThemeSelectionCell>(editor->cardThemeMatrix()->selectedCell());
            ASSERT_NE(cell, nullptr);
            ASSERT_NE(cell->theme(), nullptr);
            // The holes of the card as each of its pages tells of a change.
            std::vector<std::string> seen;
            const id watch = NSNotificationCenter::defaultCenter()->addObserverForName(
                BookPageContentsChanged.str(), nullptr, [&seen](NSNotification *n) {
                    auto *page = n ? kr_cast<KRPage>(n->object()).get() : nullptr;
                    KRBook *card = page ? page->parent() : nullptr;
                    if (card && card->isCardProduct()) seen.push_back(holes(card));
                });
            editor->handleCardThemeSelection(nullptr);
            KRVirtualScreen::drain();
            NSNotificationCenter::defaultCenter()->removeObserver(watch.get());

            BookAlbum *made = nullptr;
            ASSERT_NO_FATAL_FAILURE(madeAlbum(k.card, KRBookController::kCardProduct, &made));
            auto *project = dynamic_cast<KRBook *>(made->book());
            ASSERT_NO_FATAL_FAILURE(expectProjectOnTheme(project, k.theme));
            EXPECT_EQ(holes(project), inOrder);
            EXPECT_FALSE(seen.empty()) << "the card's pages told of their contents";
            for (const std::string &state : seen) EXPECT_EQ(state, inOrder) << "as the card was made";
            EXPECT_EQ(project->unplacedPhotoCount(), 0u) << "no photo waits on the shelf";
            NSUndoManager *undo = editor->undoManager();
            ASSERT_NE(undo, nullptr);
            EXPECT_FALSE(undo->canUndo()) << "nothing to undo gives back an empty card";
        }
    });
}

}  // namespace
