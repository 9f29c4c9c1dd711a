// The commands on the selected map of the current page (from the contextual
// menus), the floating map panel that edits its places, and what that panel
// asks of the editor.
#include "Book/Editor/KRBookController.h"

#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSNotification.h"

KR_METHODS(KRBookController)
{
    cls.addMethod("centerMapElementOnMarkers:", &KRBookController::centerMapElementOnMarkers);
    cls.addMethod("resetMapElement:", &KRBookController::resetMapElement);
    cls.addMethod("addMarkerToMapElement:", &KRBookController::addMarkerToMapElement);
    cls.addMethod("removeSelectedMapMarker:", &KRBookController::removeSelectedMapMarker);
    cls.addMethod("moveSelectedMapMarkerLabel:", &KRBookController::moveSelectedMapMarkerLabel);
    cls.addMethod("moveSelectedRegionLabel:", &KRBookController::moveSelectedRegionLabel);
    cls.addMethod("toggleMarkerLinesForMapElement:", &KRBookController::toggleMarkerLinesForMapElement);
    cls.addMethod("toggleReturnToStartForMapElement:", &KRBookController::toggleReturnToStartForMapElement);
    cls.addMethod("toggleTitleForMapElement:", &KRBookController::toggleTitleForMapElement);
    cls.addMethod("toggleCompassForMapElement:", &KRBookController::toggleCompassForMapElement);
    cls.addMethod("toggleMarkerTextForMapElement:", &KRBookController::toggleMarkerTextForMapElement);
    cls.addMethod("toggleRegionTextForMapElement:", &KRBookController::toggleRegionTextForMapElement);
    cls.addMethod("toggleUseStraightLinesForMapElement:", &KRBookController::toggleUseStraightLinesForMapElement);
    cls.addMethod("toggleTextureAndShadowsForMapElement:", &KRBookController::toggleTextureAndShadowsForMapElement);
    // The map panel's zoom slider sends these to the editor.
    cls.addMethod("beginAdjustElementZoom:", &KRBookController::beginAdjustElementZoom);
    cls.addMethod("adjustElementZoom:", &KRBookController::adjustElementZoom);
    cls.addMethod("endAdjustElementZoom:", &KRBookController::endAdjustElementZoom);
    // The photo HUDs over a selected frame send these too.
    cls.addMethod("togglePanAndZoom:", &KRBookController::togglePanAndZoom);
    cls.addMethod("onAlphaChanged:", static_cast<void (KRBookController::*)(const id &)>(&KRBookController::onAlphaChanged));
}

namespace {

// The undo name of a switch: "show" while the feature is hidden, else "hide".
Ref<NSString> showOrHide(bool hiddenNow, const char *showKey, const char *hideKey)
{
    return KRBookLocalized(hiddenNow ? showKey : hideKey);
}

}  // namespace

void KRBookController::changeSelectedMap(const Ref<NSString> &undoName,
                                         const std::function<void(KRMapElement *)> &change, bool updatePanel,
                                         bool clearCache, MapRedraw redraw)
{
    KRPage *page = mCurrentPage.get();
    if (!page) return;
    registerUndoForPage(page, undoName);
    KRMapElement *map = selectedMapElement();
    if (!map) return;
    change(map);
    if (updatePanel && mMapHUD) mMapHUD->update();
    if (clearCache) map->clearElementCache(true);
    KRBookView *view = bookView();
    if (KRPageView *pageView = view ? view->pageViewForPage(page) : nullptr) {
        if (redraw == kRedrawNow) pageView->display();
        else pageView->setNeedsDisplay(true);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kBookPageContentsChanged, Ref<KRPage>(page));
}

void KRBookController::centerMapElementOnMarkers(const id &)
{
    changeSelectedMap(KRBookLocalized("BKCenterMap"), [](KRMapElement *map) { map->centerMapOnMarkers(); }, false,
                      false, kRedrawLater);
}

void KRBookController::resetMapElement(const id &)
{
    changeSelectedMap(KRBookLocalized("BKResetMap"), [](KRMapElement *map) { map->reset(); }, true, false,
                      kRedrawLater);
}

void KRBookController::addMarkerToMapElement(const id &)
{
    const NSPoint windowPoint = mContextualMenuMousePoint;
    changeSelectedMap(KRBookLocalized("BKAddPlace"),
                      [this, windowPoint](KRMapElement *map) {
                          map->setUserAltered(true);
                          NSPoint point;
                          CGFloat scale = 1;
                          if (pagePointForWindowPoint(windowPoint, point, scale))
                              map->addMarkerAtPixelPosition(point, scale);
                      },
                      true, true, kRedrawNow);
}

void KRBookController::removeSelectedMapMarker(const id &)
{
    changeSelectedMap(KRBookLocalized("BKRemovePlace"),
                      [](KRMapElement *map) {
                          if (KRMapElementMarker *marker = map->selectedMarker()) map->removeMarker(marker);
                      },
                      true, true, kRedrawNow);
}

void KRBookController::moveSelectedMapMarkerLabel(const id &)
{
    changeSelectedMap(KRBookLocalized("BKMovePlaceLabel"),
                      [](KRMapElement *map) {
                          if (KRMapElementMarker *marker = map->selectedMarker()) marker->incrementLabelPosition();
                      },
                      false, true, kRedrawNow);
}

void KRBookController::moveSelectedRegionLabel(const id &)
{
    const NSPoint windowPoint = mContextualMenuMousePoint;
    changeSelectedMap(KRBookLocalized("BKMoveRegionLabel"),
                      [this, windowPoint](KRMapElement *map) {
                          if (BookMapRegion *region = regionAtWindowPoint(map, windowPoint))
                              map->adjustLabelPositionForRegion(region);
                      },
                      false, true, kRedrawNow);
}

void KRBookController::toggleMarkerLinesForMapElement(const id &)
{
    KRMapElement *map = selectedMapElement();
    changeSelectedMap(showOrHide(!(map && map->connectMarkers()), "BKShowLines", "BKHideLines"),
                      [](KRMapElement *m) { m->setConnectMarkers(!m->connectMarkers()); }, true, true, kRedrawNow);
}

void KRBookController::toggleReturnToStartForMapElement(const id &)
{
    changeSelectedMap(KRBookLocalized("BKReturnToStart"),
                      [](KRMapElement *m) {
                          m->setReturnToStart(!m->returnToStart());
                          if (m->returnToStart()) m->setConnectMarkers(true);
                      },
                      true, true, kRedrawNow);
}

void KRBookController::toggleTitleForMapElement(const id &)
{
    KRMapElement *map = selectedMapElement();
    changeSelectedMap(showOrHide(map && map->titleIsHidden(), "BKShowMapTitle", "BKHideMapTitle"),
                      [](KRMapElement *m) { m->setTitleIsHidden(!m->titleIsHidden()); }, true, true, kRedrawNow);
}

void KRBookController::toggleCompassForMapElement(const id &)
{
    KRMapElement *map = selectedMapElement();
    changeSelectedMap(showOrHide(map && map->compassIsHidden(), "BKShowCompass", "BKHideCompass"),
                      [](KRMapElement *m) { m->setCompassIsHidden(!m->compassIsHidden()); }, true, true, kRedrawNow);
}

void KRBookController::toggleMarkerTextForMapElement(const id &)
{
    KRMapElement *map = selectedMapElement();
    changeSelectedMap(showOrHide(map && map->markerTextIsHidden(), "BKShowMarkerText", "BKHideMarkerText"),
                      [](KRMapElement *m) { m->setMarkerTextIsHidden(!m->markerTextIsHidden()); }, true, true,
                      kRedrawNow);
}

void KRBookController::toggleRegionTextForMapElement(const id &)
{
    KRMapElement *map = selectedMapElement();
    changeSelectedMap(showOrHide(map && map->regionTextIsHidden(), "BKShowRegionText", "BKHideRegionText"),
                      [](KRMapElement *m) { m->setRegionTextIsHidden(!m->regionTextIsHidden()); }, true, true,
                      kRedrawNow);
}

void KRBookController::toggleUseStraightLinesForMapElement(const id &)
{
    changeSelectedMap(KRBookLocalized("BKChangeLineStyle"), [](KRMapElement *m) { m->toggleStraightLines(); }, false,
                      true, kRedrawNow);
}

void KRBookController::toggleTextureAndShadowsForMapElement(const id &)
{
    KRMapElement *map = selectedMapElement();
    changeSelectedMap(showOrHide(map && map->highResDisabled(), "BKShowTexture", "BKHideTexture"),
                      [](KRMapElement *m) { m->setHighResDisabled(!m->highResDisabled()); }, false, true,
                      kRedrawNow);
}

// ---- The map panel

namespace {

NSClipView *bookClipView(KRBookView *view)
{
    NSScrollView *scroll = view ? view->enclosingScrollView() : nullptr;
    return scroll ? scroll->contentView() : nullptr;
}

}  // namespace

void KRBookController::showMapHUD()
{
    if (!mMapHUD) {
        mMapHUD = makeRef<KRMapElementHUDController>();
        KRMapElementHUDLayout(mMapHUD.get());
    }
    KRBookView *view = bookView();
    NSView *main = mMainView ? mMainView.get() : view;
    mMapHUD->showPanel(this, main ? main->window() : nullptr);
    if (NSClipView *clip = bookClipView(view)) {
        clip->setPostsBoundsChangedNotifications(true);
        NSNotificationCenter::defaultCenter()->addObserver(mMapHUD.get(), SEL("bookViewScrolled:"),
                                                           NSViewBoundsDidChangeNotification, clip);
    }
}

void KRBookController::hideMapHUD()
{
    if (!mMapHUD) return;
    mMapHUD->closePanel();
    if (NSClipView *clip = bookClipView(bookView())) clip->setPostsBoundsChangedNotifications(false);
    NSNotificationCenter::defaultCenter()->removeObserver(mMapHUD.get());
}

// ---- What the map panel asks

NSRect KRBookController::screenRectForElement(BookMapElement *element)
{
    return screenRectForElement(dynamic_cast<KRPageElement *>(element));
}

void KRBookController::registerUndoForPage(BookMapPage *page, const Ref<NSString> &actionName)
{
    if (auto *p = dynamic_cast<KRPage *>(page)) registerUndoForPage(p, actionName);
}

NSView *KRBookController::pageViewForPage(BookMapPage *page)
{
    KRBookView *view = bookView();
    auto *p = dynamic_cast<KRPage *>(page);
    return view && p ? view->pageViewForPage(p) : nullptr;
}

KRLibraryStore *KRBookController::library()
{
    KRBook *project = book();
    return project ? project->db() : nullptr;
}
