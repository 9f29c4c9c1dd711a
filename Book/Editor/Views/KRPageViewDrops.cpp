// Drops onto a page view: a photo dragged from a page or from the project's
// unplaced photos moves into the frame under it (or swaps with the frame's
// photo) or onto the page itself; files from elsewhere become new elements.
// While a photo drag passes over the page the project's drop target follows
// the frame under the pointer, so the frame can show that it would take it.
#include "Book/Editor/Views/KRPageView.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"

#include <algorithm>
#include <cmath>

namespace {

const NSStringConstant kPhotoKeysType{"KeyMgrPboardType"};
const NSStringConstant kBookContentsChanged{"BookContentsChanged"};
constexpr int kFullSize = 6;  // image kind of the full-size image

bool offers(NSDraggingInfo *info, const Ref<NSString> &type)
{
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    Ref<NSArray> types = board ? board->types() : nullptr;
    return types && types->containsObject(id(type));
}

bool isPhotoHolder(const KRPageElement *e) { return e && (e->hasEmptyHole() || e->canCreateHole()); }

// The day cell an element is or lies in, else nil.
KRCalendarElementCell *dayCellOf(KRPageElement *e)
{
    if (!e) return nullptr;
    if (auto *cell = kr_cast<KRCalendarElementCell>(e)) return cell;
    return kr_cast<KRCalendarElementCell>(e->sourceElement());
}

bool refusesPhotos(KRPageElement *target)
{
    if (target->isMapElement()) return true;
    KRPageElement *primary = target->isCompoundElement() ? target->primaryElement() : nullptr;
    return primary && primary->isMapElement();
}

struct Framing {
    CGFloat zoom = 1;
    NSPoint center{};
    bool mirrors = false;
};

Framing framingOf(KRPageElement *e, bool isDayCell)
{
    KRPageElement *hole = e->holeElement();
    Framing f{e->zoom(), e->center(), false};
    if (hole && !isDayCell) f.mirrors = hole->shouldMirrorHorizontally();
    return f;
}

// A caption's place (1 above, 2 below, 3 left, 4 right) as it arrives in a
// cell: one that would hang over the grid's edge turns to the other side,
// unless the cell lies on both edges of that direction.
int captionLocationInCell(int location, KRCalendarElementCell *cell)
{
    auto *grid = kr_cast<KRCalendarElement>(cell->sourceElement());
    if (!grid) return location;
    const bool top = grid->cellIsAtTopEdge(cell, false), bottom = grid->cellIsAtBottomEdge(cell, false);
    const bool left = grid->cellIsAtLeftEdge(cell, false), right = grid->cellIsAtRightEdge(cell, false);
    switch (location) {
    case 1: return top && !bottom ? 2 : 1;
    case 2: return bottom ? 1 : 2;
    case 3: return left && !right ? 4 : 3;
    case 4: return right ? 3 : 4;
    default: return location;
    }
}

struct Caption {
    Ref<NSString> text;
    bool showing = false;
    int location = 0;
};

Caption takeCaption(KRCalendarElementCell *cell)
{
    Caption c{cell->captionText(), cell->captionTextIsShowing(), cell->captionLocation()};
    if (c.showing) {
        cell->showCaptionText(false);
        cell->setCaptionText(nullptr);
    }
    return c;
}

void giveCaption(KRCalendarElementCell *cell, const Caption &c)
{
    cell->setCaptionLocation(captionLocationInCell(c.location, cell), false);
    cell->setCaptionText(c.text);
    cell->showCaptionText(c.showing);
}

void forgetCaption(KRCalendarElementCell *cell)
{
    if (cell->captionText()) {
        cell->showCaptionText(false);
        cell->setCaptionText(nullptr);
    }
}

void post(const NSStringConstant &name, NSObject *object)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, id(object));
}

}  // namespace

// ---- Tracking

NSRect KRPageView::highlightRectForElement(KRPageElement *element) const
{
    const CGFloat s = localDrawingScale();
    NSRect r = element->drawingRect(s);
    const NSPoint total = mPage ? mPage->totalElementOriginOffset() : NSZeroPoint;
    r.origin.x += mOriginOffset.x + total.x * s;
    r.origin.y += mOriginOffset.y + total.y * s;
    r = NSInsetRect(r, -1, -1);
    const CGFloat degrees = std::isfinite(element->rotation()) ? element->rotation() : 0;
    const CGFloat turn = degrees * M_PI / 180, c = std::cos(turn), sn = std::sin(turn);
    const CGFloat cx = NSMidX(r), cy = NSMidY(r);
    CGFloat left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
    for (const NSPoint p : {NSMakePoint(NSMinX(r), NSMinY(r)), NSMakePoint(NSMaxX(r), NSMinY(r)),
                            NSMakePoint(NSMaxX(r), NSMaxY(r)), NSMakePoint(NSMinX(r), NSMaxY(r))}) {
        // Rounded to a ten-thousandth of a point, so that a quarter turn's
        // rounding error does not grow the rectangle by a whole point.
        const CGFloat x = std::round((cx + (p.x - cx) * c - (p.y - cy) * sn) * 1e4) / 1e4;
        const CGFloat y = std::round((cy + (p.x - cx) * sn + (p.y - cy) * c) * 1e4) / 1e4;
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
    if (!std::isfinite(left + right + bottom + top)) return NSZeroRect;
    return NSIntegralRect(NSMakeRect(left, bottom, right - left, top - bottom));
}

void KRPageView::redrawHighlightOf(KRPageElement *element)
{
    if (element && element->drawsHighlightBorder()) setNeedsDisplayInRect(highlightRectForElement(element));
}

bool KRPageView::validateDrag(NSDraggingInfo *info)
{
    KRBook *project = mPage ? mPage->parent() : nullptr;
    if (!info || !info->draggingSource() || !project) return false;
    return project->dropTargetElement() || mPage->emptyHoleCount() >= 1 || mPage->increasedHoleCountPage();
}

NSDragOperation KRPageView::draggingEntered(NSDraggingInfo *info)
{
    return validateDrag(info) ? NSDragOperationCopy : NSDragOperationNone;
}

NSDragOperation KRPageView::draggingUpdated(NSDraggingInfo *info)
{
    KRBook *project = mPage ? mPage->parent() : nullptr;
    if (!project || !offers(info, kPhotoKeysType.str())) return NSDragOperationNone;
    const NSPoint q = pagePointForViewPoint(convertPoint(info->draggingLocation(), nullptr));
    KRPageElement *hit = kr_cast<KRPageElement>(mPage->elementAtPoint(q, localDrawingScale(), true));
    Ref<KRPageElement> old(project->dropTargetElement());
    const bool morePhotos = mPage->increasedHoleCountPage() != nullptr;
    if (!hit && !mPage->hasEmptyHole() && !morePhotos) return NSDragOperationNone;
    if (hit != old.get()) {
        project->setDropTarget(isPhotoHolder(hit) ? hit : nullptr);
        redrawHighlightOf(hit);
        redrawHighlightOf(old.get());
    }
    if (KRPageElement *target = project->dropTargetElement())
        return refusesPhotos(target) ? NSDragOperationNone : NSDragOperationCopy;
    return morePhotos ? NSDragOperationCopy : NSDragOperationNone;
}

void KRPageView::draggingExited(NSDraggingInfo *)
{
    KRBook *project = mPage ? mPage->parent() : nullptr;
    Ref<KRPageElement> old(project ? project->dropTargetElement() : nullptr);
    if (!old) return;
    project->setDropTarget(nullptr);
    if (old->drawsHighlightBorder()) setNeedsDisplayInRect(highlightRectForElement(old.get()));
}

bool KRPageView::prepareForDragOperation(NSDraggingInfo *info) { return validateDrag(info); }

// ---- Dropping

bool KRPageView::performDragOperation(NSDraggingInfo *info)
{
    Ref<KRPageView> keep(this);
    Ref<KRPage> page(mPage);
    Ref<KRBook> project(page ? page->parent() : nullptr);
    if (!project) return false;
    if (offers(info, kPhotoKeysType.str())) {
        Ref<KRPageElement> source(project->dragSourceElement()), target(project->dropTargetElement());
        if (source && target) dropPhotoOntoElement(source.get(), target.get());
        else if (source) dropPhotoOntoPage(source.get());
        finishPhotoDrop(source.get(), target.get());
        return true;
    }
    if (offers(info, NSFilenamesPboardType.str())) {
        const id list = info->draggingPasteboard()->propertyListForType(NSFilenamesPboardType.str());
        if (auto *files = kr_cast<NSArray>(list.get()))
            page->addElementsForFiles(Ref<NSArray>(files), convertPoint(info->draggingLocation(), nullptr));
        setNeedsDisplay(true);
        return true;
    }
    return false;
}

void KRPageView::dropPhotoOntoElement(KRPageElement *s, KRPageElement *t)
{
    KRBookController *c = controller();
    KRBook *project = mPage->parent();
    KRPage *sp = dynamic_cast<KRPage *>(s->parent());
    KRPage *tp = dynamic_cast<KRPage *>(t->parent());
    const Ref<NSString> name = KRBookLocalized(t->hasEmptyHole() ? "BKMovePhoto" : "BKSwapPhoto");
    if (c && sp) c->registerUndoForPage(sp, name);
    if (c && tp && tp != sp) c->registerUndoForPage(tp, name);

    const bool otherPage = sp != tp;
    KRCalendarElementCell *cellS = dayCellOf(s), *cellT = dayCellOf(t);
    const id photoS = s->holeElement() ? s->holeElement()->photoInfo() : nullptr;
    const id photoT = t->holeElement() ? t->holeElement()->photoInfo() : nullptr;
    const Framing fs = framingOf(s, false), ft = framingOf(t, kr_cast<KRCalendarElementCell>(t) != nullptr);

    s->createHole();
    if (photoT) s->fillHole(photoT);
    t->createHole();
    if (photoS) {
        t->fillHole(photoS);
        if (cellS && !cellT) {
            if (s->hasEmptyHole() && s != cellS) {
                forgetCaption(cellS);
                cellS->removeDropZoneElement();
                project->setDragSource(nullptr);
            }
        } else if (cellS && cellT && cellS != cellT) {
            if (!photoT) {
                cellS->removeDropZoneElement();
                project->setDragSource(nullptr);
            }
            const Caption fromS = takeCaption(cellS), fromT = takeCaption(cellT);
            giveCaption(cellT, fromS);
            giveCaption(cellS, fromT);
        }
    }

    KRPageElement *holeS = s->holeElement(), *holeT = t->holeElement();
    if (!s->hasEmptyHole() && holeS && holeT) {
        holeS->setZoom(ft.zoom);
        holeS->setCenter(ft.center);
        holeS->setMirrorHorizontally(ft.mirrors);
        holeT->setZoom(fs.zoom);
    }
    if (holeT && !kr_cast<KRCalendarElementCell>(t)) {
        holeT->setCenter(fs.center);
        holeT->setMirrorHorizontally(fs.mirrors);
    }
    auto *imageS = kr_cast<KRImageElement>(s->holeElement()), *imageT = kr_cast<KRImageElement>(t->holeElement());
    if (imageS && imageT && (imageS->hasImageFilters() || imageT->hasImageFilters()))
        imageT->swapImageAdjustmentsWithElement(imageS);

    project->setDropTarget(nullptr);
    project->setDragSource(nullptr);
    settleAfterDrop(s, sp, otherPage);
    settleAfterDrop(t, tp, false);
    if (KRBookView *book = bookView()) book->havePageViewsRemoveEditors();
    if (otherPage && sp && !sp->isScrapAreaPage()) project->reflowPage(sp, true, false);
    if (tp) project->reflowPage(tp, true, !tp->hasEmptyHole());
    if (photoS) askAboutCardOrientation(KRPhotoInfoFromObject(photoS));

    if (sp && sp != tp) post(BookPageContentsChanged, sp);
    if (tp) post(BookPageContentsChanged, tp->enclosingPage() ? tp->enclosingPage() : tp);
    post(kBookContentsChanged, project);
}

// After a drop: an emptied holder of the unplaced photos leaves them; every
// other element draws afresh and updates the elements linked to it.
void KRPageView::settleAfterDrop(KRPageElement *e, KRPage *page, bool cameFromOtherPage)
{
    if (!page) return;
    if (cameFromOtherPage && page->isScrapAreaPage()) page->clearHoleElementCache();
    if (e->hasEmptyHole() && page->isScrapAreaPage()) {
        page->removeElement(Ref<KRPageElement>(e), true);
        return;
    }
    e->clearElementCache(true);
    e->updateLinkedElements();
}

void KRPageView::dropPhotoOntoPage(KRPageElement *s)
{
    KRBookController *c = controller();
    KRBook *project = mPage->parent();
    Ref<KRPage> sp(dynamic_cast<KRPage *>(s->parent()));
    if (!c || sp.get() == mPage.get() || mPage->isInsideCoverPage() || !project->canTraversePage(mPage.get(), 0))
        return;
    const Ref<NSString> name = KRBookLocalized("BKMovePhoto");
    if (sp) c->registerUndoForPage(sp.get(), name);
    c->registerUndoForPage(mPage.get(), name);
    s->clearElementCache(true);
    removeEditors();
    if (KRBookView *book = bookView())
        if (KRPageView *other = sp ? book->pageViewForPage(sp.get()) : nullptr) other->removeEditors();
    project->moveElement(s, sp.get(), mPage.get(), false, true);
    project->setDragSource(nullptr);
    if (sp) post(BookPageContentsChanged, sp.get());
    post(BookPageContentsChanged, mPage.get());
    post(kBookContentsChanged, project);
}

// A card's single photo that lies the other way than the card offers the
// theme of the other orientation; a "No" is kept in the project.
void KRPageView::askAboutCardOrientation(KRPhotoInfo *photo)
{
    KRBook *project = mPage->parent();
    if (!photo || !project->isCardProduct() || project->pageAtIndex(0) != mPage.get() || mPage->totalHoleCount() != 1 ||
        project->shouldHideProductRotationPrompt())
        return;
    const NSSize size = mPage->pageSize();
    const bool horizontal = project->isPostcardProduct() ? size.width > size.height : size.height > size.width;
    const bool wide = photo->aspectRatio(kFullSize, true) > 1.0f;
    KRTemplate *theme = project->bookTemplate();
    Ref<KRTemplate> sibling = theme && horizontal != wide ? theme->siblingTheme() : nullptr;
    if (!sibling || sibling.get() == theme) return;
    const NSInteger answer = NSRunAlertPanel(
        KRBookLocalized("CARDCardOrientationTitle"),
        KRBookLocalized(horizontal ? "CARDChangeToVerticalPrompt" : "CARDChangeToHorizontalPrompt"),
        KRBookLocalized("Yes"), KRBookLocalized("No"), nullptr);
    if (answer != NSAlertDefaultReturn) {
        project->setShouldHideProductRotationPrompt(true);
        return;
    }
    KRBookView *book = bookView();
    if (book) book->havePageViewsRemoveEditors();
    project->setIsSwitchingThemes(true);
    project->setTemplate(sibling.get());
    project->setIsSwitchingThemes(false);
    if (book) {
        book->resizePageViews(false);
        book->setNeedsDisplay(true);
    }
    if (KRBookController *c = controller()) c->updatePageOrientationSelection();
}

// Every photo drop ends here, taken or not: the HUD goes, the inspector
// follows the day cell the photo went to or came from, and the page becomes
// the current one with its selection cleared.
void KRPageView::finishPhotoDrop(KRPageElement *s, KRPageElement *t)
{
    Ref<KRPageView> keep(this);
    KRBookView *book = bookView();
    KRBookController *c = controller();
    if (book) book->removeHUD();
    if (KRBookInspector *inspector = c ? c->inspector() : nullptr; inspector && inspector->isVisible()) {
        KRCalendarElementCell *cell = t ? dayCellOf(t) : nullptr;
        if (!cell && s) cell = dayCellOf(s);
        if (cell) inspector->setTargetElement(cell->dropZoneElement() ? cell->dropZoneElement() : cell, true);
        else inspector->hideInspector();
    }
    if (c) c->setCurrentPage(mPage.get(), false, true);
    setNeedsDisplay(true);
    if (c) {
        c->clearSelection(false);
        c->selectionChanged(true);
    }
    if (book) book->installInstructionsForPageView(this);
}
