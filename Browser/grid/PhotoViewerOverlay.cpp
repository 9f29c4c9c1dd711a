// PhotoViewer: what floats over the grid for a while. The scroll overlay
// names what lies under the visible part while the scroller's knob is
// dragged; the info panel flips out of a cell; the magnifier grows out of a
// cell over the grid. The windows are their own classes; the grid chooses
// what they show and where they start.
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRDetailWindowController.h"

#include "Album/Album.h"
#include "Album/KeywordMgr.h"
#include "Browser/views/KRMagnifierController.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceRecords.h"
#include "Utils/KRInvoker.h"
#include "Utils/PhotoDate.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRToolbarView.h"
#include "ui/controls/KRViewController.h"
#include "ui/hud/flip/KRVezuzUzuz.h"
#include "ui/hud/windows/OverlayWindow.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

constexpr CGFloat kOverlayWidth = 292, kOverlayHeight = 132;
constexpr NSTimeInterval kOverlayCheckInterval = 0.1;
// Keys that keep the overlay up while held: page up, page down, down and up arrow.
constexpr unsigned short kOverlayKeys[] = {116, 121, 125, 126};
constexpr int32_t kSortNone = 0, kSortDate = 1, kSortKeyword = 3, kSortTitle = 4, kSortEventDate = 5,
                  kSortRating = 6, kSortPlace = 7;
constexpr uint16_t kTitleUnits = 8;  // code units a title zone holds

OverlayWindow *overlayOf(const Ref<NSObject> &object) { return kr_cast<OverlayWindow>(object.get()); }
KRVezuzUzuz *panelOf(const Ref<NSObject> &object) { return kr_cast<KRVezuzUzuz>(object.get()); }

Ref<NSArray> lines(std::initializer_list<Ref<NSString>> texts) {
    Ref<NSMutableArray> a = NSMutableArray::array();
    for (const Ref<NSString> &t : texts) a->addObject(t ? t : ""_ns);
    return a;
}

bool photoDateIsSet(PhotoDate date) { return std::isfinite(date) && date != DBL_MAX && date != -DBL_MAX; }

Ref<NSString> keywordName(ImageDB *db, uint32_t key) {
    DBKeywordManager *manager = db ? db->keywordMgr() : nullptr;
    if (!manager) return nullptr;
    id word = manager->keywordObjectWithKey(key);
    if (auto *keyword = kr_cast<Keyword>(word.get())) return keyword->stringValue();
    return nullptr;
}

}  // namespace

// ---- Scroll overlay

NSWindow *PhotoViewer::overlayWindow() const { return overlayOf(mOverlay); }

const MetaTrackingRecord *PhotoViewer::overlayZoneForSpan(float y, float h) const {
    const float bottom = y + h;
    for (const MetaTrackingRecord &zone : mZoneTracking) {
        const bool topInside = zone.top >= y && zone.top <= bottom;
        const bool bottomInside = zone.bottom >= y && zone.bottom <= bottom;
        const bool covers = zone.top <= y && zone.bottom >= bottom;
        if (topInside || bottomInside || covers) return &zone;
    }
    return nullptr;
}

Ref<NSArray> PhotoViewer::overlayLabelForZone(const MetaTrackingRecord *zone, int32_t sortOrder, bool eventGrouping) {
    if (eventGrouping) {
        if (!zone || zone->eventKey == kNoCell) return NSArray::array();
        Ref<NSString> date = ""_ns, name = ""_ns;
        if (ImageDB *db = mgCurrentDB.get()) {
            db->beginTransaction();
            if (KRRoll *roll = db->rollForKey(zone->eventKey)) {
                const PhotoDate earliest = roll->earliestDate();
                if (photoDateIsSet(earliest) && mMediumDateFormatter)
                    if (Ref<NSString> text =
                            mMediumDateFormatter->stringFromDate(PhotoDateToCalendarDate(earliest, nullptr)))
                        date = text;
                if (Ref<NSString> display = roll->displayName(true, true)) name = display;
            }
            db->endTransaction();
        }
        return lines({date, name});
    }
    switch (sortOrder) {
    case kSortDate:
    case kSortEventDate: {
        // Only the twelve months have names; a zone without a month shows nothing.
        if (!zone || zone->month < 1 || zone->month > 12) return NSArray::array();
        Ref<NSString> month = CalendarInfoMonthName(zone->month, nullptr);
        Ref<NSCalendarDate> first = NSCalendarDate::dateWithYear(zone->year, zone->month, 1, 0, 0, 0, nullptr);
        Ref<NSString> year = first ? first->descriptionWithCalendarFormat("%Y"_ns) : nullptr;
        return lines({month, year});
    }
    case kSortRating:
        if (!zone || zone->rating == -1) return NSArray::array();
        return lines({NSString::stringWithFormat("%d"_ns, int(zone->rating))});
    case kSortTitle: {
        if (!zone || zone->titleLength == 0) return NSArray::array();
        // The record holds at most eight code units, whatever its length says.
        const uint16_t n = std::min(zone->titleLength, kTitleUnits);
        return lines({NSString::stringWithCharacters(reinterpret_cast<const unichar *>(zone->title), n)});
    }
    case kSortKeyword: {
        if (!zone || zone->keywordKey == kNoCell || zone->keywordKey == 0) return lines({"---"_ns});
        Ref<NSString> name = keywordName(mgCurrentDB.get(), zone->keywordKey);
        if (!name) name = ""_ns;
        if (zone->keywordCount > 1)
            return lines({NSString::stringWithFormat("%@ + %d"_ns, name, int(zone->keywordCount) - 1)});
        return lines({name});
    }
    default:
        return nullptr;
    }
}

void PhotoViewer::updateOverlay(bool show, NSRect rect) {
    Album *album = mCurrentAlbum.get();
    int32_t order = album ? album->sortOrder() : kSortNone;
    const bool grouping = album && album->sortHonorRolls() != 0;
    if (grouping) order = kSortEventDate;
    if (album && (album->isDetailAlbum(true) || album->isPeopleDetailAlbum(true))) show = false;
    if (!show || order == kSortPlace || order == kSortNone) {
        if (mOverlay)
            KRInvoker::performOnMainThreadWithInvocationTarget(self())->call(&PhotoViewer::overlayCloser,
                                                                              static_cast<NSTimer *>(nullptr));
        return;
    }
    const NSRect visible = visibleRect();
    if (!mOverlay) {
        CGFloat width = kOverlayWidth;
        if (order == kSortKeyword || grouping) {
            const CGFloat m = grouping ? maxOverlayRollNamedWidth() : maxOverlayKeywordWidth();
            if (m + 36 > kOverlayWidth) width = std::min(CGFloat(0.65) * visible.size.width, m + 36);
        }
        const NSRect box = KRCenterRectInRect(NSMakeRect(0, 0, width, kOverlayHeight), visible);
        if (mOverlayCloseTimer) mOverlayCloseTimer->invalidate();
        mOverlayCloseTimer = nullptr;
        Ref<OverlayWindow> overlay = OverlayWindow::showForRect(box, this);
        if (!overlay) return;
        mOverlay = overlay;
        if (order == kSortRating) overlay->setStarMode(true);
        KRWeak<PhotoViewer> weak(this);
        KRWeak<OverlayWindow> shown(overlay.get());
        mOverlayCloseTimer = NSTimer::scheduledTimerWithTimeInterval(kOverlayCheckInterval, true, [weak, shown](NSTimer *t) {
            if (Ref<PhotoViewer> grid = weak.strong()) {
                grid->overlayCloser(t);
                return;
            }
            // The grid went first: its overlay goes with it.
            t->invalidate();
            if (Ref<OverlayWindow> window = shown.strong()) window->close();
        });
    }
    const MetaTrackingRecord *zone = overlayZoneForSpan(float(rect.origin.y), float(rect.size.height));
    Ref<NSArray> label = overlayLabelForZone(zone, order, grouping);
    if (!label) return;
    using SetLabel = void (OverlayWindow::*)(const Ref<NSArray> &);
    KRInvoker::performOnMainThreadWithInvocationTarget(mOverlay)->call(static_cast<SetLabel>(&OverlayWindow::setLabel),
                                                                        label);
}

float PhotoViewer::maxOverlayKeywordWidth() {
    DBKeywordManager *manager = mgCurrentDB ? mgCurrentDB->keywordMgr() : nullptr;
    if (!manager) return 0;
    CGFloat widest = 0;
    for (const DBKeywordEntry &entry : manager->keywords()) {
        Ref<NSString> name = keywordName(mgCurrentDB.get(), entry.key);
        if (!name) name = entry.title ? entry.title : ""_ns;
        widest = std::max(widest, OverlayView::largeStringWidth(NSString::stringWithFormat("%@ + 00"_ns, name)));
    }
    return float(widest);
}

float PhotoViewer::maxOverlayRollNamedWidth() {
    ImageDB *db = mgCurrentDB.get();
    if (!db) return 0;
    CGFloat widest = 0;
    db->beginTransaction();
    const uint32_t cells = uint32_t(std::min<size_t>(msCellCount, msPhotos.size()));
    for (uint32_t i = 0; i < cells; ++i) {
        if (!(msPhotos[i].kind & kViewStructRoll)) continue;
        if (KRRoll *roll = db->rollForKey(msPhotos[i].key))
            if (Ref<NSString> name = roll->displayName(true, true))
                widest = std::max(widest, OverlayView::largeStringWidth(name));
    }
    db->endTransaction();
    return float(widest);
}

void PhotoViewer::overlayCloser(NSTimer *) {
    if (NSEvent::pressedMouseButtons() != 0) return;
    for (unsigned short key : kOverlayKeys)
        if (KRKeyIsDown(key)) return;
    if (mBackgroundRequestHold) return;  // a background batch is under way
    if (mForceHUD && isScrollAnimating()) return;
    forceOverlayCloser();
}

void PhotoViewer::forceOverlayCloser() {
    if (mOverlayCloseTimer) mOverlayCloseTimer->invalidate();
    mOverlayCloseTimer = nullptr;
    if (OverlayWindow *overlay = overlayOf(mOverlay)) overlay->close();
    mOverlay = nullptr;
}

// ---- Info panel

bool PhotoViewer::validateFlip() { return mCurrentSelection && mCurrentSelection->count() > 0; }

void PhotoViewer::toggleFlip() {
    if (_flipInfoIsActive) {
        if (KRVezuzUzuz *panel = panelOf(_vezuzUzuzInfo)) panel->close(nullptr);
        return;
    }
    if (validateFlip()) showFlipInfoForPhotoAtIndex(uint32_t(mCurrentSelection->first()));
}

int32_t PhotoViewer::flipFaceIndexForSectionCell(const ViewStruct &cell, uint32_t index, uint32_t headerIndex,
                                                 const NSArray *similarFaces) {
    if (headerIndex == kNoCell || index <= headerIndex || !(cell.kind & kViewStructPhoto) || !cell.photo ||
        !similarFaces)
        return -1;
    if (cell.key >= similarFaces->count()) return -1;  // the list shrank since the cell was made
    auto *face = kr_cast<KRSimilarFace>(similarFaces->objectAtIndex(cell.key).get());
    if (!face || uint32_t(face->imageKey) != cell.photo->key()) return -1;
    return face->faceIndex;
}

Ref<NSImage> PhotoViewer::flipPictureForCell(uint32_t index) {
    if (index >= msCellCount || index >= msPhotos.size()) return nullptr;
    const ViewStruct &cell = msPhotos[index];
    if (!cell.photo) return nullptr;
    const NSSize size = cell.imageRect.size;
    if (!(size.width >= 1 && size.height >= 1) || size.width > 0x7fff || size.height > 0x7fff) return nullptr;
    Ref<NSImage> picture = NSImage::imageWithSize(size);
    picture->lockFocus();
    cell.photo->drawImage(kKRImageThumbnail, 0, 0, float(size.width), float(size.height), false, 1.0f, false);
    picture->unlockFocus();
    return picture;
}

void PhotoViewer::showFlipInfoForPhotoAtIndex(uint32_t index) {
    if (index >= msCellCount || index >= msPhotos.size() || !msPhotos[index].photo) return;
    KRViewController *display = mArchiveController ? mArchiveController->currentDisplay() : nullptr;
    if (display && display->magnifyController()) return;
    KRVezuzUzuz *panel = panelOf(_vezuzUzuzInfo);
    if (!panel) return;
    ensureImageIsVisible(index);
    panel->setPhotoViewer(this);
    KRPhotoInfo *photo = msPhotos[index].photo;
    Ref<NSImage> picture = flipPictureForCell(index);
    NSRect start = convertRectToView(msPhotos[index].imageRect, nullptr);
    if (NSWindow *w = window()) start.origin = w->convertBaseToScreen(start.origin);
    start.origin.y -= start.size.height;
    NSRect area = NSZeroRect;
    if (NSView *parent = display ? display->parentView() : nullptr) {
        const NSRect frame = parent->frame();
        const CGFloat bar = display->toolbar() ? display->toolbar()->frame().size.height : 0;
        NSPoint origin = NSMakePoint(frame.origin.x, frame.origin.y + bar);
        if (NSView *super = parent->superview()) origin = super->convertPointToView(origin, nullptr);
        if (NSWindow *w = parent->window()) origin = w->convertBaseToScreen(origin);
        area = NSMakeRect(origin.x, origin.y, frame.size.width, frame.size.height - bar);
    }
    const NSSize panelSize = panel->size();
    const NSRect end = KRCenterRectInRect(NSMakeRect(0, 0, panelSize.width, panelSize.height), area);
    if (!mCurrentSelection) mCurrentSelection = new UnsignedLongSet();
    if (!mCurrentSelection->contains(index)) {
        clearSelection();
        mCurrentSelection->add(index);
    }
    const int listState = flipListState();
    std::unique_ptr<KRPhotoList> list(selectedPhotos());
    if (!list || !list->contains(photo)) {
        list.reset(new KRPhotoList());
        list->insertPhoto(photo, true, -1, false, false);
    }
    if (_flipInfoIsActive) {
        panel->updateForPhotoList(list.get(), mgCurrentDB.get(), picture, start, end, listState);
    } else {
        _flipInfoIsActive = true;
        setNeedsDisplay(true);
        panel->showForPhotoList(list.get(), mgCurrentDB.get(), picture, start, end, listState, area);
    }
}

int PhotoViewer::flipListState() {
    const bool next = whatIsNextImage() != nullptr, previous = whatIsPrevImage() != nullptr;
    if (next && previous) return 3;
    if (next) return 0;
    return previous ? 1 : 2;
}

void PhotoViewer::updateUIToInfo(KRPhotoInfo *photo) {
    std::unique_ptr<KRSelectionList> list(new KRSelectionList());
    if (photo) list->insertSelectable(photo, true, -1);
    installSelection(list.get());
}

// ---- Magnifier

namespace {

// Opens the magnifier of the main area on the photo, growing out of the
// screen rectangle; the list steps through the album (and the faces-like-
// this section, whose photos are allowed as exceptions).
void showMagnifier(PhotoViewer *grid, KRPhotoInfo *photo, NSRect start) {
    Album *album = grid->mCurrentAlbum.get();
    KRRoll *roll = photo->roll();
    std::unique_ptr<KRPhotoList> list(
        album ? ((roll && roll->showHiddenPhotos()) ? album->unsortedArray() : album->visiblePhotos()) : nullptr);
    if (!list) list.reset(new KRPhotoList());
    std::unique_ptr<KRPhotoList> exceptions;
    const uint32_t cells = uint32_t(std::min<size_t>(grid->msCellCount, grid->msPhotos.size()));
    const uint32_t header = grid->_facesLikeThisHeaderIndex;
    if (grid->_facesLikeThisActive && header < cells && (grid->msPhotos[header].state & kViewStateFacesOpen)) {
        exceptions.reset(new KRPhotoList());
        for (uint32_t i = header + 1; i < cells; ++i) {
            KRPhotoInfo *p = grid->msPhotos[i].photo;
            if (!(grid->msPhotos[i].kind & kViewStructPhoto) || !p || p->isMovie()) continue;
            list->insertPhoto(p, false, -1, false, false);
            exceptions->insertPhoto(p, false, -1, false, false);
        }
    }
    // The detail window's own grid never gets here (it refuses the magnifier).
    if (auto *detail = kr_cast<KRDetailWindowController>(grid->detailWindowController().get())) {
        detail->showMagnifierForPhotoAtIndex(list->indexOf(photo), list.get(), start);
        return;
    }
    KRViewController *display = grid->mArchiveController ? grid->mArchiveController->currentDisplay() : nullptr;
    if (!display) return;
    display->showMagnifierForPhotoAtIndex(list->indexOf(photo), list.get(), start);
    if (KRMagnifierController *magnifier = KRMagnifierController::magnifier())
        magnifier->setExceptionList(exceptions.get());
}

}  // namespace

void PhotoViewer::_showMagnifierForPhoto(ViewStruct *cell) {
    if (!cell || !cell->photo || _flipInfoIsActive || isDetailView()) return;
    NSRect start = convertRectToView(cell->imageRect, nullptr);
    if (NSWindow *w = window()) start.origin = w->convertBaseToScreen(start.origin);
    showMagnifier(this, cell->photo, start);
}

void PhotoViewer::_showMagnifierForPhotoInfo(KRPhotoInfo *photo) {
    if (!photo || _flipInfoIsActive || isDetailView()) return;
    updateUIToInfo(photo);
    showMagnifier(this, photo, rectForPhotoInfo(photo));
}

float PhotoViewer::magnifyPaddingAmount() {
    CGFloat height = 0;
    for (NSView *bar : {_detailHeaderView.get(), _nimboHeaderView.get(), _peopleDetailHeaderView.get()})
        if (bar && !bar->isHidden()) height += bar->frame().size.height;
    return float(height);
}

NSRect PhotoViewer::globalRectForSelectedPhoto() {
    if (!mCurrentSelection || mCurrentSelection->count() == 0) return NSZeroRect;
    NSRect r = NSZeroRect;
    if (mCurrentSelection->count() > 1) {
        NSView *super = superview();
        if (!super) return NSZeroRect;
        r = super->convertRectToView(super->bounds(), nullptr);
    } else {
        const uint32_t index = mCurrentSelection->first();
        if (index >= msCellCount || index >= msPhotos.size() || !msPhotos[index].photo) return NSZeroRect;
        r = convertRectToView(msPhotos[index].frameRect, nullptr);
    }
    if (NSWindow *w = window()) r.origin = w->convertBaseToScreen(r.origin);
    return r;
}
