// The editor's commands over the page's arrangement of its selected
// elements: turning their frames, cutting them in two, and the alignment,
// equal-size and distribution family. The page does the geometry; each
// command makes the page the user's own first and redraws it afterwards.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

// The arrangement, photo and page commands the main menu's entries send.
KR_METHODS(KRBookController)
{
    cls.addMethod("alignSelectedElementsInColumn:", &KRBookController::alignSelectedElementsInColumn);
    cls.addMethod("alignSelectedElementsInRow:", &KRBookController::alignSelectedElementsInRow);
    cls.addMethod("applyImageEffect:", &KRBookController::applyImageEffect);
    cls.addMethod("bottomAlignSelectedElements:", &KRBookController::bottomAlignSelectedElements);
    cls.addMethod("changeBlendMode:", &KRBookController::changeBlendMode);
    cls.addMethod("changeSelectedElementToAlternate:", &KRBookController::changeSelectedElementToAlternate);
    cls.addMethod("distributeSelectedElementsHorizontally:", &KRBookController::distributeSelectedElementsHorizontally);
    cls.addMethod("distributeSelectedElementsVertically:", &KRBookController::distributeSelectedElementsVertically);
    cls.addMethod("divideSelectedElementsHorizontally:", &KRBookController::divideSelectedElementsHorizontally);
    cls.addMethod("divideSelectedElementsVertically:", &KRBookController::divideSelectedElementsVertically);
    cls.addMethod("leftAlignSelectedElements:", &KRBookController::leftAlignSelectedElements);
    cls.addMethod("makeHolesForSelectedElements:", &KRBookController::makeHolesForSelectedElements);
    cls.addMethod("makeSelectedElementsEqualHeight:", &KRBookController::makeSelectedElementsEqualHeight);
    cls.addMethod("makeSelectedElementsEqualWidth:", &KRBookController::makeSelectedElementsEqualWidth);
    cls.addMethod("rightAlignSelectedElements:", &KRBookController::rightAlignSelectedElements);
    cls.addMethod("toggleFitToSize:", &KRBookController::toggleFitToSize);
    cls.addMethod("toggleSelectionFrameOrientation:", &KRBookController::toggleSelectionFrameOrientation);
    cls.addMethod("toggleShowCaptions:", &KRBookController::toggleShowCaptions);
    cls.addMethod("toggleShowPageNumbers:", &KRBookController::toggleShowPageNumbers);
    cls.addMethod("topAlignSelectedElements:", &KRBookController::topAlignSelectedElements);
}

namespace {

constexpr int kDivisionSegments = 2;
constexpr float kDivisionGap = 4.0f;

}  // namespace

// The frames turn between upright and across; the project lays the page out again.
void KRBookController::toggleSelectionFrameOrientation(const id &)
{
    KRPage *page = currentPage();
    KRBook *project = book();
    if (!page || !project) return;
    tearDownEditing();
    page->flipOrientationOfSelectedElements();
    project->reflowPage(page, true, false);
}

void KRBookController::divideSelectedElements(void (KRPage::*divide)(int, float))
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return;
    registerUndoForPage(page, KRBookLocalized("BKSliceElement"));
    page->makeUserCustomizedPage();
    (page->*divide)(kDivisionSegments, kDivisionGap);
    updateCurrentPageDisplay();
}

void KRBookController::divideSelectedElementsVertically(const id &)
{
    divideSelectedElements(&KRPage::verticallyDivideSelectedElementsIntoSegments);
}

void KRBookController::divideSelectedElementsHorizontally(const id &)
{
    divideSelectedElements(&KRPage::horizontallyDivideSelectedElementsIntoSegments);
}

void KRBookController::arrangeSelectedElements(void (KRPage::*arrange)())
{
    KRPage *page = currentPage();
    if (!page) return;
    page->makeUserCustomizedPage();
    (page->*arrange)();
    updateCurrentPageDisplay();
}

void KRBookController::leftAlignSelectedElements(const id &) { arrangeSelectedElements(&KRPage::leftAlignSelectedElements); }
void KRBookController::rightAlignSelectedElements(const id &) { arrangeSelectedElements(&KRPage::rightAlignSelectedElements); }
void KRBookController::topAlignSelectedElements(const id &) { arrangeSelectedElements(&KRPage::topAlignSelectedElements); }
void KRBookController::bottomAlignSelectedElements(const id &)
{
    arrangeSelectedElements(&KRPage::bottomAlignSelectedElements);
}
void KRBookController::alignSelectedElementsInColumn(const id &)
{
    arrangeSelectedElements(&KRPage::alignSelectedElementsInColumn);
}
void KRBookController::alignSelectedElementsInRow(const id &) { arrangeSelectedElements(&KRPage::alignSelectedElementsInRow); }
void KRBookController::makeSelectedElementsEqualWidth(const id &)
{
    arrangeSelectedElements(&KRPage::makeSelectedElementsEqualWidth);
}
void KRBookController::makeSelectedElementsEqualHeight(const id &)
{
    arrangeSelectedElements(&KRPage::makeSelectedElementsEqualHeight);
}
void KRBookController::distributeSelectedElementsHorizontally(const id &)
{
    arrangeSelectedElements(&KRPage::distributeSelectedElementsHorizontally);
}
void KRBookController::distributeSelectedElementsVertically(const id &)
{
    arrangeSelectedElements(&KRPage::distributeSelectedElementsVertically);
}
