// How the grid component hands cells to the rest of the window: the event
// detail album shown in the photo browser and the neighbouring cell, the
// temporary album of the selection and the names of both, and the picture
// window of the selection, which the set-event animation flies to the
// source list.
#include "Browser/events/GridComponent.h"
#include "Browser/events/KRRecentEventRectSource.h"

#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/windows/DisappearingWindow.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSThread.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

namespace {

constexpr int kFloatingWindowLevelKey = 5;
constexpr int kSlideWindowType = 1;
constexpr CGFloat kPictureWindowAlpha = 0.999;
// Pictures beyond this side are not made (a corrupt layout).
constexpr CGFloat kLargestPicture = 1 << 14;

// Albums at or above this key are temporary.
constexpr Key kFirstTemporaryAlbumKey = 0x6FFFFFFF;
constexpr Key kDetailSourceExcludedKey = 999023;

// The library's detail album, made (with the source's sort) when missing.
Ref<FilterAlbum> detailAlbum(AlbumMgr *manager, ImageDB *db, Album *source) {
    Ref<FilterAlbum> detail(dynamic_cast<FilterAlbum *>(manager->albumWithKey(kEventDetailAlbumKey)));
    if (detail) return detail;
    detail = makeRef<FilterAlbum>();
    detail->setKey(kEventDetailAlbumKey);
    detail->setDB(db);
    detail->setPersistent(true);
    detail->setParent(dynamic_cast<Album *>(manager->archiveAlbum()));
    if (source) {
        detail->setSortOrder(source->sortOrder());
        detail->setSortDirection(source->sortDirection());
    }
    return detail;
}

PhotoDisplay *currentPhotoDisplay(ArchiveControllerHost *window) {
    return window ? kr_cast<PhotoDisplay>(static_cast<NSObject *>(window->currentDisplay())) : nullptr;
}

// Several cells are shown with event headers, one without.
void showHeadersForPlural(ArchiveControllerHost *window, bool plural) {
    PhotoDisplay *display = currentPhotoDisplay(window);
    PhotoViewer *browser = display ? display->photoViewer() : nullptr;
    if (plural != window->showFilmRolls())
        window->setShowFilmRolls(plural, false);
    else if (browser && plural != browser->rollsVisible())
        browser->setRollsVisible(plural, false);
}

bool usableSize(NSSize size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1 &&
           size.width <= kLargestPicture && size.height <= kLargestPicture;
}

// The picture of the window's size, drawn with the y axis running down.
Ref<NSImage> pictureOfSize(NSSize size, const std::function<void(CGContextRef)> &draw) {
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    if (CGContextRef context = current ? current->graphicsPort() : nullptr) {
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, 0, size.height);
        CGContextScaleCTM(context, 1, -1);
        draw(context);
        CGContextRestoreGState(context);
    }
    image->unlockFocus();
    return image;
}

}  // namespace

ImageDB *GridWindowDatabase(ArchiveControllerHost *window) {
    DBDocument *document = window ? window->document() : nullptr;
    return document ? document->db() : nullptr;
}

void GridSettleDetailAlbum(FilterAlbum &detail, const Ref<NSString> &smallIcon, const Ref<NSString> &largeIcon) {
    detail.setUseRepresentedAlbumYearHeaderState(true);
    detail.setMatchAllFilters(true);
    detail.needsToResort(true);
    detail.releaseFilters(true);
    detail.setIconImageName(smallIcon);
    detail.setLargeIconImageName(largeIcon);
    detail.setIsRemovable(false);
    detail.setOrder(1);
    detail.setGroup(2);
    detail.setVisible(false);
}

// ---- The detail view

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::updateDetailView(const KeyMgr *keys) {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    Album *source = window ? window->currentAlbum() : nullptr;
    ImageDB *db = source ? source->imageDB() : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!keys || !manager) return;
    NSDisableScreenUpdates();
    if (NSWindow *shownIn = this->window()) shownIn->disableScreenUpdatesUntilFlush();
    Album *events = manager->eventsAlbum();
    db->beginWriteTransaction();
    if (source->key() == kDetailSourceExcludedKey || source->key() >= kFirstTemporaryAlbumKey) source = events;
    Album *anchor = manager->albumWithKey(kEmptyEventAlbumKey);
    if (!anchor) anchor = events;
    Album *library = dynamic_cast<Album *>(manager->archiveAlbum());
    Ref<FilterAlbum> detail = detailAlbum(manager, db, source);
    const bool sourceIsDetail = source->key() == kEventDetailAlbumKey;
    if constexpr (kEventCells) {
        detail->setRepresentedAlbum(Ref<Album>(events));
        if (!sourceIsDetail && !source->isPeopleDetailAlbum(true)) {
            detail->setShowRolls(true);
            detail->setShowDates(false);
        }
    } else if (sourceIsDetail) {
        // The detail album keeps standing for what it stood for.
        if (Album *represented = source->representedAlbum(); represented != detail.get())
            detail->setRepresentedAlbum(Ref<Album>(represented));
    } else {
        detail->setRepresentedAlbum(Ref<Album>(source));
        detail->setShowRolls(true);
        detail->setShowDates(false);
    }
    GridSettleDetailAlbum(*detail, "sl-icon-small_event"_ns, "sl-icon_event"_ns);
    if (detail->parent() != library && db == GridWindowDatabase(window))
        detail->setParent(library);
    else if (manager->albumWithKey(kEventDetailAlbumKey) == detail.get())
        manager->moveAlbum(detail.get(), anchor);
    else
        manager->addAlbum(Ref<Album>(detail.get()), anchor);
    detail->setVisible(false);
    detail->addFilter(Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKeyMgr(Ref<KeyMgr>(const_cast<KeyMgr *>(keys)))));
    detail->reobserveAllNotifications();
    detail->resortIfNeeded();
    db->endTransaction();
    // The source list lists the album (invisible) once the write is over.
    if (auto *sourceList = dynamic_cast<NSTableView *>(window->albumView())) sourceList->reloadData();
    const bool mainLibrary = static_cast<KRLibraryStore *>(db) == _db.get() && db == GridWindowDatabase(window);
    if constexpr (kEventCells) AlbumApp().setFauxAllEvents(mainLibrary);
    if (source != detail.get()) {
        _returnEmptySelection = true;
        if (DBDocument *document = window->document()) document->_setCurrentAlbum(detail.get(), false, true);
        _returnEmptySelection = false;
    }
    const bool plural = nameDetailAlbum(detail.get(), keys);
    if (PhotoDisplay *display = currentPhotoDisplay(window)) {
        KRSelectionList empty;
        display->installSelection(&empty);
    }
    detail->setKeyOfFirstVisibleImage(Key(-1));
    showHeadersForPlural(window, plural);
    AlbumApp().setFauxAllEvents(mainLibrary);
    NSEnableScreenUpdates();
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::showDetailForNeighbor(int32_t offset, uint32_t key) {
    const auto found = mKeyIndexMap.find(key);
    if (found == mKeyIndexMap.end() || found->second == -1) return;
    const int64_t index = int64_t(found->second) + offset;
    const Cell *cell = index >= 0 && index < cellCount() ? cellAtIndex(int32_t(index)) : nullptr;
    if (!cell) return;
    auto keys = KeyMgr::keyMgrWithKey<DBKeyMgr>(Key(cell->key));
    keys->setDB(_album ? dynamic_cast<ImageDB *>(_album->db()) : nullptr);
    updateDetailView(keys.get());
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::nameSelectionAlbum(Album *album, const KeyMgr *keys, bool keysAreEvents) {
    const NSUInteger count = keys ? keys->count() : 0;
    ImageDB *db = album ? album->imageDB() : nullptr;
    if (!album) return count != 1;
    if (db) db->beginWriteTransaction();
    if (count != 1) {
        album->setName(StringUtil::localizedString("ACurrentlySelectedPlural"_ns));
    } else {
        album->setName(StringUtil::localizedString("ACurrentlySelected"_ns));
        if (KRRoll *event = db && keysAreEvents ? db->rollForKey(uint32_t(keys->keyAtIndex(0))) : nullptr)
            album->setAttribute("AlbumPublishTitleOverride"_ns, id(event->displayName(true, true)));
    }
    if (db) db->endTransaction();
    // The album manager also names the album on the upgrade's threads,
    // where no window is shown: only the main thread updates the header.
    if (NSThread::isMainThread()) {
        PhotoDisplay *display = currentPhotoDisplay(ArchiveControllerGetHost());
        if (PhotoViewer *browser = display ? display->photoViewer() : nullptr) browser->updateFixedHeaderView();
    }
    return count != 1;
}

// ---- The album of the selection

template <class Cell, class Numbers>
Ref<FilterAlbum> GridComponent<Cell, Numbers>::newSelectionAlbum() {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (!db) return nullptr;
    auto album = makeRef<FilterAlbum>();
    album->setKey(db->nextTempKeyAndIncrement());
    album->setDB(db);
    album->setPersistent(false);
    album->needsToResort(true);
    album->setRepresentedAlbum(Ref<Album>(dynamic_cast<Album *>(_album.get())));
    album->setUseRepresentedAlbumYearHeaderState(true);
    album->setMatchAllFilters(false);
    album->releaseFilters(true);
    album->setGroup(kRollGroup);
    return album;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::settleSelectionAlbum(FilterAlbum &album) {
    if (auto *source = dynamic_cast<Album *>(_album.get())) {
        album.setSortOrder(source->sortOrder());
        album.setSortDirection(source->sortDirection());
    }
    album.setShowRolls(true);
    album.setShowDates(true);
    album.reobserveAllNotifications();
    album.setPersistent(false);
    album.setVisible(false);
    album.resortIfNeeded();
}

// ---- The picture window

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawPictureForWindow(KRPhotoInfo *photo, NSRect photoRect, CGContextRef context) {
    CGImageRef thumbnail = photo ? photo->createImageSource(true) : nullptr;
    if (!thumbnail) return;
    const CGFloat w = CGFloat(CGImageGetWidth(thumbnail)), h = CGFloat(CGImageGetHeight(thumbnail));
    NSRect r = photoRect;
    if (w > 0 && h > 0) r = KRScaleRectToFillRect(KRFitAspectRatioInRect(photoRect, w / h), photoRect);
    CGContextSaveGState(context);
    CGContextClipToRect(context, NSRectToCGRect(photoRect));
    // Upright in a context whose y axis runs down.
    CGContextTranslateCTM(context, 0, 2 * r.origin.y + r.size.height);
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, NSRectToCGRect(r), thumbnail);
    CGContextRestoreGState(context);
    CGImageRelease(thumbnail);
}

template <class Cell, class Numbers>
Ref<DisappearingWindow> GridComponent<Cell, Numbers>::windowForSelectedEvent() {
    const std::vector<int32_t> selected = selectedIndices();
    NSWindow *shownIn = window();
    if (selected.empty() || selected.back() <= 0 || !shownIn) return nullptr;
    NSRect frame = photoRectFromCellRect(cellRectForIndex(selected.back()));
    frame.origin.x -= this->RENDER_PADDING_LEFT;
    frame.origin.y -= this->RENDER_PADDING_TOP;
    frame.size.width += this->RENDER_PADDING_LEFT + this->RENDER_PADDING_RIGHT;
    frame.size.height += this->RENDER_PADDING_TOP + this->RENDER_PADDING_BOTTOM;
    if (!usableSize(frame.size)) return nullptr;
    const NSRect local = NSMakeRect(0, 0, frame.size.width, frame.size.height);
    const NSRect onScreen = shownIn->convertRectToScreen(convertRectToView(frame, nullptr));

    auto picture = makeRef<DisappearingWindow>(onScreen, NSBorderlessWindowMask, NSBackingStoreBuffered, false,
                                               kSlideWindowType);
    picture->setReleasedWhenClosed(false);
    picture->setHasShadow(false);
    picture->setLevel(CGWindowLevelForKey(kFloatingWindowLevelKey) + 1);
    picture->setOpaque(false);
    picture->setAlphaValue(kPictureWindowAlpha);
    auto content = makeRef<TransparentView>(local);
    content->setColor(NSColor::clearColor());
    picture->setContentView(content);
    auto imageView = makeRef<NSImageView>(local);
    content->addSubview(imageView);

    Cell *first = dayForSelectionAtIndex(0);
    KRPhotoInfo *photo = first && first->photos && first->currentIndex != -1
                             ? first->photos->photoAtIndex(first->currentIndex)
                             : nullptr;
    if (photo) {
        const NSRect tile = NSMakeRect(this->RENDER_PADDING_LEFT, this->RENDER_PADDING_TOP,
                                       local.size.width - this->RENDER_PADDING_LEFT - this->RENDER_PADDING_RIGHT,
                                       local.size.height - this->RENDER_PADDING_TOP - this->RENDER_PADDING_BOTTOM);
        imageView->setImage(pictureOfSize(local.size, [&](CGContextRef context) {
            drawPictureForWindow(photo, tile, context);
        }));
    }
    return picture;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::animateSetEvent() {
    Ref<DisappearingWindow> picture = windowForSelectedEvent();
    if (!picture) return;
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    auto *sourceList = dynamic_cast<KRRecentEventRectSource *>(host ? host->albumView() : nullptr);
    const NSRect target = sourceList ? sourceList->recentEventRect() : NSZeroRect;
    picture->orderFront(nullptr);
    picture->flyToFinalRect(target);
    picture->orderOut(nullptr);
    picture->close();
}

#define KR_GRID_DETAIL_MEMBERS(C, N)                                                                        \
    template void GridComponent<C, N>::updateDetailView(const KeyMgr *);                                    \
    template void GridComponent<C, N>::showDetailForNeighbor(int32_t, uint32_t);                           \
    template bool GridComponent<C, N>::nameSelectionAlbum(Album *, const KeyMgr *, bool);                  \
    template Ref<FilterAlbum> GridComponent<C, N>::newSelectionAlbum();                                    \
    template void GridComponent<C, N>::settleSelectionAlbum(FilterAlbum &);                                \
    template void GridComponent<C, N>::drawPictureForWindow(KRPhotoInfo *, NSRect, CGContextRef);          \
    template Ref<DisappearingWindow> GridComponent<C, N>::windowForSelectedEvent();                        \
    template void GridComponent<C, N>::animateSetEvent();

KR_GRID_DETAIL_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_DETAIL_MEMBERS(CellData, ContainerGridNumbers)
