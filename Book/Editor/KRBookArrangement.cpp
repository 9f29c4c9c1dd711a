// Moving through the pages and arranging the current page's selected
// elements: stacking, moving and panning, insets, fit, mirroring, blend
// mode, the element adjust slider's zoom, rotation and size, the edit modes
// and emptying frames. The geometry is the page's and the elements'; this
// decides what is undoable and what is redrawn.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Editor/KRBookStrings.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "platform/AppKit/NSWindow.h"
#include "ui/controls/ImageSlider.h"

#include <cmath>

namespace {

// A typed value that is not finite counts as 0.
float floatOf(const id &sender)
{
    float value = 0;
    if (auto *slider = kr_cast<ImageSlider>(sender.get()))
        value = slider->floatValue();
    else if (auto *control = kr_cast<NSControl>(sender.get()))
        value = control->floatValue();
    return std::isfinite(value) ? value : 0;
}

int intOf(const id &sender)
{
    auto *control = kr_cast<NSControl>(sender.get());
    return control ? control->intValue() : 0;
}

NSInteger tagOf(const id &sender)
{
    auto *control = kr_cast<NSControl>(sender.get());
    if (control) return control->tag();
    auto *item = kr_cast<NSMenuItem>(sender.get());
    return item ? item->tag() : 0;
}

bool showsMap(const KRPageElement *e)
{
    return e && (e->isMapElement() || (e->primaryElement() && e->primaryElement()->isMapElement()));
}

}  // namespace

// ---- Pages -----------------------------------------------------------------------------------

KRPage *KRBookController::nextPage(int skip) const
{
    KRBook *project = book();
    KRPage *page = currentPage();
    if (!project || !page) return page;
    const NSInteger count = NSInteger(project->pages().size()), at = project->indexOfPage(page);
    if (at < 0) return page;
    if (at + skip + 1 < count) return project->pageAtIndex(at + skip + 1);
    return at + 1 < count ? project->pageAtIndex(at + 1) : page;
}

KRPage *KRBookController::previousPage(int skip) const
{
    KRBook *project = book();
    KRPage *page = currentPage();
    if (!project || !page) return page;
    const NSInteger at = project->indexOfPage(page);
    if (at < 0) return page;
    if (at - skip - 1 >= 0) return project->pageAtIndex(at - skip - 1);
    return at >= 1 ? project->pageAtIndex(at - 1) : page;
}

namespace {

// The page one step on: the ends of a book's special and inside pages move
// one page, a double-sided spread view a whole spread, inside covers are passed.
template <class Step>
KRPage *neighbour(KRBook *project, KRPage *page, int viewStyle, bool forward, Step step)
{
    const bool atEnd = page->isCoverPage() || page->isFlapPage() || page->isFirstInsidePage() ||
                       page->isLastInsidePage() || (!forward && page->isBackCoverPage());
    if (project->isBookProduct() && atEnd) return step(0);
    if (viewStyle == 0 && project->isDoubleSided() && !project->isCutSheetProduct()) {
        KRPage *target = step(0);
        if (!(forward ? target->isLastInsidePage() : target->isFirstInsidePage())) target = step(1);
        if (target->isInsideCoverPage()) target = step(2);
        return target;
    }
    KRPage *target = step(0);
    return target->isInsideCoverPage() ? step(1) : target;
}

}  // namespace

void KRBookController::selectNextPage(const id &)
{
    KRBook *project = book();
    KRPage *page = currentPage();
    if (!project || !page) return;
    setCurrentPage(neighbour(project, page, viewStyle(), true, [this](int skip) { return nextPage(skip); }), false,
                   true);
}

void KRBookController::selectPreviousPage(const id &)
{
    KRBook *project = book();
    KRPage *page = currentPage();
    if (!project || !page) return;
    setCurrentPage(neighbour(project, page, viewStyle(), false, [this](int skip) { return previousPage(skip); }), false,
                   true);
}

// ---- Elements --------------------------------------------------------------------------------

KRPageElement *KRBookController::firstSelectedElement() const
{
    KRPage *page = currentPage();
    return page && !page->selection().empty() ? page->selection().front().get() : nullptr;
}

void KRBookController::updateCurrentPageDisplay()
{
    if (KRBookView *view = bookView(); view && currentPage()) view->updateDisplayForPage(currentPage());
}

// The page view selects its selection again, which redraws it and tells the editor.
void KRBookController::reselectCurrentPageElements()
{
    KRBookView *view = bookView();
    if (KRPageView *pageView = view && currentPage() ? view->pageViewForPage(currentPage()) : nullptr)
        pageView->reselectAllElements();
}

void KRBookController::moveSelectionToFront(const id &)
{
    if (!firstSelectedElement()) return;
    registerUndoForPage(currentPage(), KRBookLocalized("BKMoveToFront"));
    currentPage()->moveSelectionToFront();
    updateCurrentPageDisplay();
}

void KRBookController::sendSelectionToBack(const id &)
{
    if (!firstSelectedElement()) return;
    registerUndoForPage(currentPage(), KRBookLocalized("BKSendToBack"));
    currentPage()->sendSelectionToBack();
    updateCurrentPageDisplay();
}

void KRBookController::moveSelectedElementsX(float dx, float dy)
{
    if (!currentPage() || !std::isfinite(dx) || !std::isfinite(dy)) return;
    currentPage()->moveSelectedElementsX(dx, dy);
    updateCurrentPageDisplay();
}

void KRBookController::moveElementX(const id &sender) { moveSelectedElementsX(floatOf(sender), 0); }
void KRBookController::moveElementY(const id &sender) { moveSelectedElementsX(0, floatOf(sender)); }

void KRBookController::panElementX(const id &sender)
{
    if (!currentPage()) return;
    currentPage()->panSelectedElementsX(floatOf(sender), 0);
    updateCurrentPageDisplay();
}

void KRBookController::panElementY(const id &sender)
{
    if (!currentPage()) return;
    currentPage()->panSelectedElementsX(0, floatOf(sender));
    updateCurrentPageDisplay();
}

// The insets are one rectangle: origin x left, origin y bottom, width right, height top.
void KRBookController::setSelectionInset(const id &sender, int which)
{
    KRPageElement *e = firstSelectedElement();
    if (!e) return;
    NSRect insets = e->selectionInsets();
    CGFloat *sides[] = {&insets.origin.x, &insets.origin.y, &insets.size.width, &insets.size.height};
    *sides[which] = CGFloat(intOf(sender));
    e->setSelectionInsets(insets);
    e->updatePath();
    updateCurrentPageDisplay();
}

void KRBookController::setLeftSelectionInset(const id &sender) { setSelectionInset(sender, 0); }
void KRBookController::setBottomSelectionInset(const id &sender) { setSelectionInset(sender, 1); }
void KRBookController::setRightSelectionInset(const id &sender) { setSelectionInset(sender, 2); }
void KRBookController::setTopSelectionInset(const id &sender) { setSelectionInset(sender, 3); }

void KRBookController::setImageInset(const id &sender, int which)
{
    auto *compound = dynamic_cast<KRCompoundElement *>(firstSelectedElement());
    if (!compound) return;
    CGFloat insets[] = {compound->leftInset(), compound->bottomInset(), compound->rightInset(), compound->topInset()};
    insets[which] = CGFloat(intOf(sender));
    compound->insetRight(insets[2], insets[0], insets[3], insets[1]);
    compound->clearElementCache(true);
    updateCurrentPageDisplay();
}

void KRBookController::setLeftImageInset(const id &sender) { setImageInset(sender, 0); }
void KRBookController::setBottomImageInset(const id &sender) { setImageInset(sender, 1); }
void KRBookController::setRightImageInset(const id &sender) { setImageInset(sender, 2); }
void KRBookController::setTopImageInset(const id &sender) { setImageInset(sender, 3); }

// The size stays as converted into the content view; only the origin goes to the screen.
NSRect KRBookController::screenRectForElement(KRPageElement *element)
{
    KRBookView *view = bookView();
    auto *page = element ? dynamic_cast<KRPage *>(element->parent()) : nullptr;
    KRPageView *pageView = view && page ? view->pageViewForPage(page) : nullptr;
    NSWindow *window = pageView ? pageView->window() : nullptr;
    if (!window) return NSZeroRect;
    NSRect r = pageView->convertRectToView(element->drawingRect(pageView->localDrawingScale()), window->contentView());
    r.origin = window->convertBaseToScreen(r.origin);
    return r;
}

void KRBookController::toggleFitToSize(const id &)
{
    if (!currentPage()) return;
    tearDownEditing();
    currentPage()->toggleFitOfSelectedElements();
    reselectCurrentPageElements();
}

void KRBookController::toggleMirrorImage(const id &)
{
    if (!firstSelectedElement()) return;
    registerUndoForPage(currentPage(), KRBookLocalized("BKMirrorImage"));
    currentPage()->toggleMirrorImageOfSelectedElements();
}

void KRBookController::changeBlendMode(const id &sender)
{
    if (!currentPage()) return;
    currentPage()->setBlendModeOfSelectedElements(int(tagOf(sender)));
    reselectCurrentPageElements();
}

// The project's default layout page follows the same change.
void KRBookController::changeSelectedElementToAlternate(const id &sender)
{
    auto *item = kr_cast<NSMenuItem>(sender.get());
    Ref<NSDictionary> dict = item ? kr_cast<NSDictionary>(item->representedObject()) : nullptr;
    KRPage *page = currentPage();
    if (!page || !dict) return;
    page->changeSelectedElementsToElementWithDictionary(dict);
    if (KRPage *layout = book() ? book()->defaultLayoutPage() : nullptr)
        if (layout != page) layout->changeSelectedElementsToElementWithDictionary(dict);
    updateCurrentPageDisplay();
    selectionChanged(false);
}

// ---- The element adjust slider ------------------------------------------------------------------

void KRBookController::beginAdjustElementZoom(const id &sender)
{
    KRPageElement *e = firstSelectedElement();
    if (!e) return;
    registerUndoForPage(currentPage(), KRBookLocalized(showsMap(e) ? "BKZoomMap" : "BKZoom"));
    if (auto *slider = kr_cast<ImageSlider>(sender.get())) {
        slider->setOptionOneOn(true);
        slider->setNeedsDisplay(true);
    }
    currentPage()->setIsChanging(true);
}

// A zoom that is not positive is no zoom.
void KRBookController::adjustElementZoom(const id &sender)
{
    const float zoom = floatOf(sender);
    if (!currentPage() || zoom <= 0) return;
    currentPage()->zoomSelectedElements(zoom);
    updateCurrentPageDisplay();
    if (mInspector && mInspector->isVisible()) mInspector->updateImageViews();
    _updateEffectsView();
}

void KRBookController::endAdjustElementZoom(const id &sender)
{
    if (!currentPage()) return;
    currentPage()->setIsChanging(false);
    adjustElementZoom(sender);
}

void KRBookController::beginAdjustElementRotation(const id &)
{
    if (!firstSelectedElement()) return;
    registerUndoForPage(currentPage(), KRBookLocalized("BKRotate"));
}

void KRBookController::adjustElementRotation(const id &sender)
{
    KRPageElement *e = firstSelectedElement();
    if (!e) return;
    e->setRotation(-floatOf(sender));
    updateCurrentPageDisplay();
}

void KRBookController::beginAdjustElementSize(const id &)
{
    KRPageElement *e = firstSelectedElement();
    if (!e) return;
    registerUndoForPage(currentPage(), KRBookLocalized("BKResize"));
    mBaseElementRect = e->drawingRect(1.0);
}

// Each step starts again from the base rectangle.
void KRBookController::adjustElementSize(const id &sender)
{
    KRPageElement *e = firstSelectedElement();
    if (!e) return;
    const CGFloat f = floatOf(sender);
    // A factor that is not positive would leave the element without a size.
    if (f <= 0) return;
    const NSRect b = mBaseElementRect;
    const CGFloat w = b.size.width * f, h = b.size.height * f;
    e->setSizeAndLocation(NSMakeRect(b.origin.x + b.size.width / 2 - w / 2, b.origin.y + b.size.height / 2 - h / 2, w, h));
    updateCurrentPageDisplay();
}

void KRBookController::togglePanAndZoom(const id &sender)
{
    KRPageElement *e = firstSelectedElement();
    if (!e) return;
    const bool wasOn = e->panZoomModeIsEnabled();
    e->disableAllEditModes();
    e->setPanZoomModeEnabled(!wasOn);
    if (auto *slider = kr_cast<ImageSlider>(sender.get())) {
        slider->setOptionOneOn(!wasOn);
        slider->setNeedsDisplay(true);
    }
    updateCurrentPageDisplay();
}

// Each element turns from its own state.
void KRBookController::toggleResizeAndRotation(const id &sender)
{
    KRPage *page = currentPage();
    if (!page) return;
    auto *slider = kr_cast<ImageSlider>(sender.get());
    for (const auto &e : KRPage::Elements(page->selection())) {
        const bool wasOn = e->resizeModeIsEnabled();
        e->disableAllEditModes();
        e->setResizeModeEnabled(!wasOn);
        e->setMoveModeEnabled(!wasOn);
        if (slider) {
            slider->setOptionTwoOn(!wasOn);
            slider->setNeedsDisplay(true);
        }
    }
    updateCurrentPageDisplay();
}

bool KRBookController::moveModeIsEnabled() const
{
    KRPageElement *e = firstSelectedElement();
    return e && e->moveModeIsEnabled();
}

void KRBookController::makeHolesForSelectedElements(const id &)
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return;
    if (KRBookView *view = bookView()) view->removeHUD();
    KRPageElement *first = page->selection().front().get();
    if (first->isArtElement() && first->elementIsBranding()) {
        registerUndoForBookWithActionName(KRBookLocalized("BKChangeSettings"));
        book()->setIncludeZentaBranding(false);
        page->clearSelection();
        clearSelection(false);
    } else {
        // The photos go to the scrap page: its entry makes the same step bring them back from there.
        registerUndoForPage(page, KRBookLocalized("BKDeletePhoto"));
        registerUndoForPage(book()->scrapAreaPage(), KRBookLocalized("BKDeletePhoto"));
        page->makeHolesForElements(page->selection(), true);
    }
    updateCurrentPageDisplay();
    if (KRUnplacedPhotoView *shelf = activePhotoShelf()) shelf->resetCells();
    toggleCardPlacardVisible();
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->selectionChanged();
}

void KRBookController::editImages(const id &)
{
    if (mInspector) mInspector->hideInspector();
    if (KRPage *page = currentPage()) page->invalidateThumbnail();
    if (KROnscreenImageMgr *manager = imageMgr()) manager->clearAllLoadedPhotos();
    secondaryImageMgr()->clearAllLoadedPhotos();
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->editImageUsingPreference(nullptr);
}
