// Page commands of the editor: removing the current page, the confirmation
// the delete command asks for, and the project's display switches.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Editor/KRBookStrings.h"
#include "platform/Foundation/NSNotification.h"

namespace {

constexpr NSUInteger kDoubleSidedMinimum = 20, kSingleSidedMinimum = 10;
constexpr NSStringConstant kBookPageOrderChanged{"BookPageOrderChanged"};

}  // namespace

bool KRBookController::canRemovePage() const
{
    KRBook *project = book();
    KRPage *page = currentPage();
    if (!project || !page || project->isCardProduct() || project->isCalendarProduct()) return false;
    if (page->isInsideCoverPage() || page->isCoverPage() || page->isFlapPage() || page->isBackCoverPage()) return false;
    if (!project->isBookProduct()) return true;
    return project->perceivedPageCount() > (project->isDoubleSided() ? kDoubleSidedMinimum : kSingleSidedMinimum);
}

void KRBookController::removePage(const id &)
{
    KRBook *project = book();
    Ref<KRPage> page(currentPage());
    if (!project || !page) return;
    registerUndoForBookWithActionName(KRBookLocalized("BKRemovePage"));
    KRPage *next = nextPage(0);
    if (next == page.get() || next->isInsideCoverPage() ||
        (next->pageDesign() && next->pageDesign()->isEqualToString("KRSpecialPage-Blank"_ns)))
        next = previousPage(0);
    Ref<KRPage> chosen(next);
    project->removePage(page);
    project->ensureTrailingPages(true);
    setCurrentPage(chosen.get() != page.get() ? chosen.get() : project->firstPage(), false, true);
    rebuildView(nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(kBookPageOrderChanged.str(),
                                                                id(static_cast<NSObject *>(project)));
}

void KRBookController::_removePageSheetCompleted(NSInteger returnCode)
{
    if (returnCode == 1) removePage(nullptr);
}

void KRBookController::setSettingsCheckboxes(NSButton *showPageNumbers, NSButton *showCaptions)
{
    mShowPageNumbers = showPageNumbers;
    mShowCaptions = showCaptions;
}

void KRBookController::toggleShowPageNumbers(const id &sender)
{
    KRBook *project = book();
    if (!project || (mShowPageNumbers && sender.get() == static_cast<NSObject *>(mShowPageNumbers))) return;
    project->setPrintsPageNumbers(!project->printsPageNumbers());
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
}

void KRBookController::toggleShowCaptions(const id &sender)
{
    KRBook *project = book();
    if (!project || (mShowCaptions && sender.get() == static_cast<NSObject *>(mShowCaptions))) return;
    project->setShowsCaptions(!project->showsCaptions());
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
}

void KRBookController::toggleIncludeBranding(const id &sender)
{
    KRBook *project = book();
    if (!project || (mIncludeBrandingCheckbox && sender.get() == static_cast<NSObject *>(mIncludeBrandingCheckbox)))
        return;
    project->setIncludeZentaBranding(!project->includeZentaBrandingOnPage(nullptr));
    if (KRPage *carrier = brandingPage()) carrier->invalidateThumbnail();
    if (KRBookView *view = bookView()) view->setNeedsDisplay(true);
}
