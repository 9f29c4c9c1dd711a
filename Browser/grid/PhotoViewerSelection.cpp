// PhotoViewer: the selection of cells. The set of selected indexes and each
// cell's selected bit change together, and a photo cell whose selected state
// changes leaves the render cache so that it is drawn again with the new look.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSAccessibility.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"

#include <algorithm>

namespace {

bool isClassNamed(const NSObject *object, const char *name) {
    NSClass *cls = NSClassFromString(std::string_view(name));
    return object && cls && object->isKindOfClass(cls);
}

void forgetRendering(PhotoViewer *view, const ViewStruct &cell) {
    if (cell.photo && view->mRenderCache) view->mRenderCache->remove(RenderCacheKey(cell.photo->key()));
}

// Marks one cell selected (the index must be below the cell count).
void markSelected(PhotoViewer *view, uint32_t index) {
    ViewStruct &cell = view->msPhotos[index];
    cell.state |= kViewStateSelected;
    forgetRendering(view, cell);
    view->mCurrentSelection->add(index);
}

// Whether a photo is drawn by the grid under the current display options.
struct ShownRules {
    bool trash = false, libraryLike = false, hiddenShown = false, importedShown = false, eventsVisible = false;
    bool shows(KRPhotoInfo *p) const {
        if (!p->isVisible() && !trash) return false;
        if (!p->showInLibrary() && libraryLike) return false;
        if (!hiddenShown && p->isUserHidden()) {
            KRRoll *roll = eventsVisible ? p->roll() : nullptr;
            if (!roll || !roll->showHiddenPhotos()) return false;
        }
        if (!importedShown && p->alreadyImported()) return false;
        return true;
    }
};

}  // namespace

// The menu commands and notifications that reach the grid by name.
KR_METHODS(PhotoViewer) {
    cls.addMethod("selectAll:", &PhotoViewer::selectAll);
    cls.addMethod("selectNone:", &PhotoViewer::selectNone);
    cls.addMethod("ourWindowResigningKey:", &PhotoViewer::ourWindowResigningKey);
    cls.addMethod("_modifiersChanged:", &PhotoViewer::_modifiersChanged);
}

// ---- The set

void PhotoViewer::clearSelection() {
    RebuildLock hold(this);
    if (mCurrentSelection) {
        for (uint32_t i = 0; i < msCellCount && i < msPhotos.size(); ++i) {
            ViewStruct &cell = msPhotos[i];
            if (cell.state & kViewStateSelected) forgetRendering(this, cell);
            cell.state &= uint16_t(~(kViewStateSelected | kViewStateDropTarget));
        }
        mCurrentSelection->removeAll();
    } else {
        mCurrentSelection = new UnsignedLongSet();
    }
    mSelectionAnchor = kNoCell;
}

void PhotoViewer::selectAll(const id &) {
    clearSelection();
    if (msCellCount > 0) selectFromIndex(0, msCellCount - 1, false);
    setNeedsDisplay(true);
    selectionChanged();
}

void PhotoViewer::selectNone(const id &) {
    clearSelection();
    setNeedsDisplay(true);
    selectionChanged();
}

void PhotoViewer::selectFromIndex(uint32_t from, uint32_t to, bool inDisclosure) {
    if (!mCurrentSelection) clearSelection();
    const uint32_t count = std::min<uint32_t>(msCellCount, uint32_t(msPhotos.size()));
    uint32_t low = std::min(from, to), high = std::max(from, to);
    if (count == 0 || low >= count) return;
    high = std::min(high, count - 1);

    ImageDB *library = mgCurrentDB.get();
    if (library) library->beginWriteTransaction();
    ShownRules rules;
    showRolls(nullptr, &rules.trash, &rules.libraryLike);
    rules.hiddenShown = userHiddenVisible();
    rules.importedShown = mgViewState & kPVShowImported;
    rules.eventsVisible = _rollsVisible(false);
    const bool rollsShown = mgViewState & kPVShowRolls;

    for (uint32_t i = low; i <= high && i < msCellCount; ++i) {
        ViewStruct &cell = msPhotos[i];
        if (cell.photo && !rules.shows(cell.photo)) continue;
        if (cell.kind & kViewStructRoll) {
            if (!rollsShown) continue;
            const bool wasSelected = cell.state & kViewStateSelected;
            if (!wasSelected) markSelected(this, i);
            // The header's click selects the event's shown photos with it.
            handleMouseEventForRollWithIndex(i, wasSelected, inDisclosure, 0, false, 1);
        } else if ((cell.kind & kViewStructPhoto) && !(cell.state & kViewStateSelected)) {
            markSelected(this, i);
        }
    }
    if (library) library->endTransaction();
}

void PhotoViewer::installSelection(KRSelectionList *list) {
    clearSelection();
    if (list) {
        mCenterZoomIndex = mCenterZoomLowIndex = kNoCell;
        for (int32_t k = 0; k < list->count(); ++k) {
            KRSelectable *item = list->selectableAtIndex(k);
            if (!item || item->selectableKind() != kKRSelectablePhoto) continue;
            uint32_t index = indexOfPhoto(static_cast<KRPhotoInfo *>(item));
            if (index == kNoCell || index >= msCellCount) continue;
            if (mSelectionAnchor == kNoCell) mSelectionAnchor = index;
            markSelected(this, index);
        }
    }
    if (mCurrentSelection && !mCurrentSelection->isEmpty()) {
        const uint32_t low = *mCurrentSelection->values().begin();
        const uint32_t high = mCurrentSelection->last();
        float top = 0, bottom = 0;
        bool laidOut = false;
        {
            RebuildLock hold(this);
            if (high < msCellCount) {
                const NSRect a = msPhotos[low].imageRect, b = msPhotos[high].imageRect;
                top = NSMinY(a) - 24, bottom = NSMaxY(b) + 24;
                laidOut = a.origin.x >= 0 && b.origin.x >= 0;
            }
        }
        if (laidOut) {
            const NSRect v = visibleRect();
            float y = NSMinY(v);
            if (top >= NSMinY(v) && bottom > NSMaxY(v))
                y = std::min(float(bottom - v.size.height), top);
            else if (top < NSMinY(v) && bottom <= NSMaxY(v))
                y = std::max(float(bottom - v.size.height), top);
            scrollPoint(NSMakePoint(0, y));
        }
    }
    selectionChanged();
    if (NSWindow *w = window()) {
        NSResponder *first = w->firstResponder();
        bool editing = dynamic_cast<NSTextView *>(first) != nullptr;
        bool sourceList = isClassNamed(first, "AlbumView");
        if (!editing && !sourceList) w->makeFirstResponder(this);
    }
    setNeedsDisplay(true);
}

KRSelectionList *PhotoViewer::retrieveSelection() {
    KRSelectionList *list = KRSelectionListNew();
    RebuildLock hold(this);
    if (!mCurrentSelection || _personResetModeActive) return list;
    const uint32_t albumKey = mCurrentAlbum ? mCurrentAlbum->key() : 0;
    const bool eventsLeftOut = albumKey == kLastImportAlbumKey || albumKey == kNoEventsAlbumKey;
    ImageDB *library = mCurrentAlbum ? mCurrentAlbum->imageDB() : mgCurrentDB.get();
    for (uint32_t i : mCurrentSelection->values()) {
        if (i >= msCellCount || i >= msPhotos.size()) break;
        const ViewStruct &cell = msPhotos[i];
        if (cell.kind & kViewStructDateHeaderMask) continue;
        if (cell.kind & kViewStructRoll) {
            if (eventsLeftOut || !library) continue;
            if (KRRoll *roll = library->rollForKey(cell.key)) list->insertSelectable(roll, false, -1);
            continue;
        }
        if (cell.photo) list->insertSelectable(cell.photo, false, -1);
    }
    return list;
}

KRPhotoList *PhotoViewer::selectedPhotos() {
    auto *photos = new KRPhotoList();
    RebuildLock hold(this);
    if (!mCurrentSelection) return photos;
    for (uint32_t i : mCurrentSelection->values()) {
        if (i >= msCellCount || i >= msPhotos.size()) break;
        const ViewStruct &cell = msPhotos[i];
        if ((cell.kind & kViewStructPhoto) && cell.photo) photos->insertPhoto(cell.photo, false, -1, false, false);
    }
    return photos;
}

bool PhotoViewer::hasSelection() {
    return !_personResetModeActive && mCurrentSelection && mCurrentSelection->count() > 0;
}

uint32_t PhotoViewer::_selectionCount() { return mCurrentSelection ? mCurrentSelection->count() : 0; }

// ---- Telling the window

void PhotoViewer::selectionChanged() {
    static const SEL changed("selectionChanged");
    if (_detailWindowController) {
        if (_detailWindowController->respondsToSelector(changed)) _detailWindowController->performSelector(changed);
    } else if (mArchiveController) {
        mArchiveController->selectionChanged();
    }
}

void PhotoViewer::callUpdateStatus() {
    static const SEL update("updateStatus");
    if (_detailWindowController) {
        if (_detailWindowController->respondsToSelector(update)) _detailWindowController->performSelector(update);
    } else if (mArchiveController) {
        mArchiveController->updateStatus();
    }
}

// ---- Objects that stand for a cell

id PhotoViewer::proxyForCell(const ViewStruct *cell) {
    if (!cell) return nullptr;
    if ((cell->kind & kViewStructPhoto) && cell->photo) return KRPhotoObjCProxy::proxyWithPhotoInfo(cell->photo);
    if (cell->kind & kViewStructRoll) {
        KRRoll *roll = mgCurrentDB ? mgCurrentDB->rollForKey(cell->key) : nullptr;
        if (roll) return RollHolder::hold(roll);
    }
    return nullptr;
}

uint32_t PhotoViewer::indexForProxy(const id &proxy) {
    if (!proxy) return 0;
    uint32_t index = kNoCell;
    if (auto *photo = kr_cast<KRPhotoObjCProxy>(proxy.get())) index = indexOfPhoto(photo->photoInfo());
    if (auto *holder = kr_cast<RollHolder>(proxy.get())) index = indexOfRoll(holder->roll());
    return index;
}

ViewStruct *PhotoViewer::cellForProxy(const id &proxy) {
    if (!proxy) return nullptr;
    const uint32_t index = indexForProxy(proxy);
    return index < msCellCount && index < msPhotos.size() ? &msPhotos[index] : nullptr;
}

// ---- Accessibility

namespace {
bool isAttribute(const Ref<NSString> &attribute, const char *name) {
    return attribute && attribute->isEqualToString(NSString::stringWithUTF8String(std::string_view(name)));
}
Ref<NSString> organizeText() {
    return NSBundle::mainBundle()->localizedStringForKey("organize"_ns, ""_ns, nullptr);
}
}  // namespace

id PhotoViewer::accessibilityAttributeValue(const Ref<NSString> &attribute) {
    if (isAttribute(attribute, "AXRole")) return Ref<NSString>(NSAccessibilityGroupRole);
    if (isAttribute(attribute, "AXRoleDescription") || isAttribute(attribute, "AXDescription")) return organizeText();
    return NSView::accessibilityAttributeValue(attribute);
}

bool PhotoViewer::accessibilityIsAttributeSettable(const Ref<NSString> &attribute) {
    if (isAttribute(attribute, "AXRole") || isAttribute(attribute, "AXRoleDescription")) return false;
    return NSView::accessibilityIsAttributeSettable(attribute);
}

id PhotoViewer::accessibilityAttributeValueForParameter(const Ref<NSString> &attribute, const id &parameter) {
    return NSView::accessibilityAttributeValueForParameter(attribute, parameter);
}

void PhotoViewer::accessibilitySetValue(const id &value, const Ref<NSString> &forAttribute) {
    NSView::accessibilitySetValue(value, forAttribute);
}

// ---- Rectangle lists

PVRectList *PhotoViewer::PhotoViewerNewRectList() { return new PVRectList(); }

void PhotoViewer::PhotoViewerAddCellRect(PVRectList *list, const ViewStruct *cell) {
    if (list && cell) list->push_back(NSInsetRect(cell->frameRect, -2, -2));
}

void PhotoViewer::PhotoViewerAddSelectedCellRects(PVRectList *list, NSRect rect, PhotoViewer *view) {
    if (!list || !view) return;
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&view->mRowBreaks, rect, &first, &last, view, true);
    if (first == kNoCell || last == kNoCell) return;
    const uint32_t count = std::min<uint32_t>(view->msCellCount, uint32_t(view->msPhotos.size()));
    for (uint32_t i = first; i <= last && i < count; ++i)
        if (view->msPhotos[i].state & kViewStateSelected) PhotoViewerAddCellRect(list, &view->msPhotos[i]);
}

void PhotoViewer::PhotoViewerDeleteRectList(PVRectList *list) { delete list; }

void PhotoViewer::PhotoViewerRowAtY(PhotoViewer *view, float y, float *top, uint32_t *firstIndex, float *bottom,
                                    uint32_t *nextIndex) {
    PhotoViewerRowRangeInRect(view ? &view->mRowBreaks : nullptr, NSMakeRect(0, y, 0, 1), top, firstIndex, bottom,
                              nextIndex, view);
}

void PhotoViewer::PhotoViewerRowAtPoint(PhotoViewer *view, NSPoint point, float *top, uint32_t *firstIndex,
                                        float *bottom, uint32_t *nextIndex) {
    PhotoViewerRowRangeInRect(view ? &view->mRowBreaks : nullptr, NSMakeRect(point.x, point.y, 0, 1), top,
                              firstIndex, bottom, nextIndex, view);
}
