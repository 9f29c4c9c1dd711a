// Cards and cut-sheet pages turned upright or across: a card by taking its
// theme's sibling (the same design the other way), a cut-sheet page by
// exchanging its sides; and the orientation control that shows which way
// the project or page lies.
#include "Book/Editor/KRBookController.h"

#include "Album/Album.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSPopUpButton.h"

#include <cmath>

KR_METHODS(KRBookController)
{
    cls.addMethod("makeCardHorizontal:", &KRBookController::makeCardHorizontal);
    cls.addMethod("makeCardVertical:", &KRBookController::makeCardVertical);
}

namespace {

enum Orientation { kAcross, kUpright, kNeither };

// A postcard is upright when taller than wide; the other cards, whose size is
// the open sheet's, when wider than tall. A square card (or one without a
// size) lies neither way.
Orientation cardOrientation(const KRBook *project)
{
    const NSSize size = project->bookSize();
    const CGFloat r = size.width / size.height;
    if (!std::isfinite(r) || r == 1 || r <= 0) return kNeither;
    const bool upright = project->isPostcardProduct() ? r < 1 : r > 1;
    return upright ? kUpright : kAcross;
}

Orientation pageOrientation(const KRPage *page)
{
    const NSSize size = page->pageSize();
    if (size.width > size.height) return kAcross;
    return size.height > size.width ? kUpright : kNeither;
}

NSSize turned(NSSize size) { return NSMakeSize(size.height, size.width); }

}  // namespace

void KRBookController::makeCardVertical(const id &) { turnProject(true); }
void KRBookController::makeCardHorizontal(const id &) { turnProject(false); }

void KRBookController::turnProject(bool upright)
{
    KRBook *project = book();
    if (!project) return;
    const Orientation asked = upright ? kUpright : kAcross;
    if (project->isCardProduct()) {
        if (cardOrientation(project) == asked) return;
        _switchToSiblingTheme();
        if (BookAlbum *album = project->album()) album->clearPlacedPhotoCache();
        rebuildView(nullptr);
        return;
    }
    KRPage *page = currentPage();
    if (!project->isCutSheetProduct() || !page) return;
    const Orientation now = pageOrientation(page);
    if (now == asked || now == kNeither) return;
    page->setPageSize(turned(page->pageSize()));
    if (KRPage *background = page->backgroundPage()) background->setPageSize(turned(background->pageSize()));
    _installBookView(bookViewForPage(page));
    rebuildView(nullptr);
}

void KRBookController::_switchToSiblingTheme()
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    Ref<KRTemplate> sibling = theme ? theme->siblingTheme() : nullptr;
    if (!sibling || sibling.get() == theme) return;
    KRPage *last = project->lastPage();
    const bool lastTurns = last && last->canBeRotated();
    const NSSize lastSize = last ? last->pageSize() : NSZeroSize;
    project->setTemplate(sibling.get(), true);
    if (last && !lastTurns && project->lastPage()) project->lastPage()->setPageSize(lastSize);
    // The pages were mapped onto the sibling's designs: earlier undo steps name other pages now.
    bookPagesWereRebuilt();
    _installBookView(bookViewForPage(currentPage()));
    if (KRBookView *view = bookView()) view->resizePageViews(false);
    rebuildView(nullptr);
}

void KRBookController::updatePageOrientationSelection()
{
    KRBook *project = book();
    NSPopUpButton *control = mCardOrientationToolbarItem ? mCardOrientationToolbarItem->menuView() : nullptr;
    if (!project || !control) return;
    NSInteger entry = -1;
    if (project->isCardProduct()) {
        const NSSize size = project->bookSize();
        const CGFloat r = size.width / size.height;
        entry = (project->isPostcardProduct() ? r > 1 : r < 1) ? 0 : 1;
    } else if (project->isCutSheetProduct() && currentPage()) {
        const NSSize size = currentPage()->pageSize();
        entry = size.width / size.height > 1 ? 0 : 1;
    }
    if (entry >= 0 && entry < control->numberOfItems()) control->selectItemAtIndex(entry);
}
