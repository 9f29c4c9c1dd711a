// How the events grid hands events to the rest of the window: the event
// detail album shown in the photo browser, the neighbouring event, the
// temporary album of the selection and its name, an event in a window of
// its own, and the event panel that flips over a cell.
#include "Browser/KREventView.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRDetailWindowController.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "images/ThumbnailManager.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSThread.h"
#include "ui/controls/ArchiveControllerHost.h"

namespace {

ArchiveControllerHost *mainWindow()
{
    ArchiveControllerApplication *application = ArchiveControllerGetApplication();
    return application ? application->archiveController() : nullptr;
}

// Albums at or above this key are temporary.
constexpr Key kFirstTemporaryAlbumKey = 0x6FFFFFFF;
constexpr Key kDetailSourceExcludedKey = 999023;

ImageDB *windowDatabase(ArchiveControllerHost *window)
{
    DBDocument *document = window ? window->document() : nullptr;
    return document ? document->db() : nullptr;
}

// The detail album's fixed settings.
void settleDetailAlbum(FilterAlbum &detail)
{
    detail.setUseRepresentedAlbumYearHeaderState(true);
    detail.setMatchAllFilters(true);
    detail.releaseFilters(true);
    detail.needsToResort(true);
    detail.setIconImageName("sl-icon-small_event"_ns);
    detail.setLargeIconImageName("sl-icon_event"_ns);
    detail.setIsRemovable(false);
    detail.setOrder(1);
    detail.setGroup(2);
    detail.setVisible(false);
}

}  // namespace

// ---- The event panel

bool KREventView::validateFlip() { return dayForSelectionAtIndex(0) != nullptr; }

void KREventView::toggleFlip()
{
    if (_eventInfoActive) {
        if (_eventInfo)
            _eventInfo->close(self());
        return;
    }
    DayRange *cell = dayForSelectionAtIndex(0);
    if (!cell || !cell->photos)
        return;
    if (KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->keyIndex))
        animateWindowForPhoto(photo);
}

void KREventView::currentAlbumWillSwitch(Album *)
{
    auto *album = dynamic_cast<Album *>(_album.get());
    if (album && _db) {
        const float y = float(visibleRect().origin.y);
        _db->beginWriteTransaction();
        album->setLastScrollFloat(y);
        _db->endTransaction();
    }
    if (_eventInfoActive && _eventInfo)
        _eventInfo->close(self());
}

// ---- The album of the selection and its name

Ref<Album> KREventView::albumForSelection()
{
    if (!hasSelection())
        return Ref<Album>(dynamic_cast<Album *>(_album.get()));
    return makeFilterAlbumForSelectedRolls();
}

Ref<Album> KREventView::makeFilterAlbumForSelectedRolls()
{
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    auto *source = dynamic_cast<Album *>(_album.get());
    if (!db)
        return nullptr;
    auto album = makeRef<FilterAlbum>();
    album->setKey(db->nextTempKeyAndIncrement());
    album->setDB(db);
    album->setPersistent(false);
    album->needsToResort(true);
    album->setRepresentedAlbum(Ref<Album>(source));
    album->setUseRepresentedAlbumYearHeaderState(true);
    album->setMatchAllFilters(false);
    album->releaseFilters(true);
    album->setGroup(kRollGroup);
    for (int32_t index : selectedIndices()) {
        const DayRange *cell = cellAtIndex(index);
        if (!cell)
            continue;
        album->addFilter(Filter::rollFilter(6, 1, Key(cell->key)));
        if (source) {
            album->setSortOrder(source->sortOrder());
            album->setSortDirection(source->sortDirection());
        }
        album->setShowRolls(true);
        album->setShowDates(true);
        album->reobserveAllNotifications();
        album->setPersistent(false);
        album->setVisible(false);
        album->resortIfNeeded();
    }
    return album;
}

bool KREventView::smartNameAlbum(Album *album, const KeyMgr *rollKeys)
{
    const NSUInteger count = rollKeys ? rollKeys->count() : 0;
    auto *db = album ? album->imageDB() : nullptr;
    if (!album)
        return count != 1;
    if (db)
        db->beginWriteTransaction();
    if (count != 1) {
        album->setName(StringUtil::localizedString("ACurrentlySelectedPlural"_ns));
    } else {
        album->setName(StringUtil::localizedString("ACurrentlySelected"_ns));
        if (KRRoll *event = db ? db->rollForKey(uint32_t(rollKeys->keyAtIndex(0))) : nullptr)
            album->setAttribute("AlbumPublishTitleOverride"_ns, id(event->displayName(true, true)));
    }
    if (db)
        db->endTransaction();
    // The album manager also names the album on the upgrade's threads,
    // where no window is shown: only the main thread updates the header.
    if (NSThread::isMainThread()) {
        ArchiveControllerHost *window = mainWindow();
        auto *display = window ? kr_cast<PhotoDisplay>(static_cast<NSObject *>(window->currentDisplay())) : nullptr;
        if (PhotoViewer *browser = display ? display->photoViewer() : nullptr)
            browser->updateFixedHeaderView();
    }
    return count != 1;
}

// ---- The detail view

void KREventView::updateDetailViewWithEvents(const KeyMgr *keys)
{
    ArchiveControllerHost *window = mainWindow();
    auto *source = window ? window->currentAlbum() : nullptr;
    ImageDB *db = source ? source->imageDB() : nullptr;
    auto *manager = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!keys || !manager)
        return;
    NSWindow *shownIn = this->window();
    if (shownIn)
        shownIn->disableScreenUpdatesUntilFlush();
    Album *events = manager->eventsAlbum();
    db->beginWriteTransaction();
    if (source->key() == kDetailSourceExcludedKey || source->key() >= kFirstTemporaryAlbumKey)
        source = events;
    Album *anchor = manager->albumWithKey(kEmptyEventAlbumKey);
    if (!anchor)
        anchor = events;
    Album *library = dynamic_cast<Album *>(manager->archiveAlbum());
    Ref<FilterAlbum> detail(dynamic_cast<FilterAlbum *>(manager->albumWithKey(kEventDetailAlbumKey)));
    if (!detail) {
        detail = makeRef<FilterAlbum>();
        detail->setKey(kEventDetailAlbumKey);
        detail->setDB(db);
        detail->setPersistent(true);
        detail->setParent(library);
        if (source) {
            detail->setSortOrder(source->sortOrder());
            detail->setSortDirection(source->sortDirection());
        }
    }
    const bool keepShowSettings =
        source && (source->key() == kEventDetailAlbumKey || source->isPeopleDetailAlbum(true));
    detail->setRepresentedAlbum(Ref<Album>(events));
    if (!keepShowSettings) {
        detail->setShowRolls(true);
        detail->setShowDates(false);
    }
    settleDetailAlbum(*detail);
    if (detail->parent() != library && db == windowDatabase(window))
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
    const bool mainLibrary = static_cast<KRLibraryStore *>(db) == _db.get() && db == windowDatabase(window);
    AlbumApp().setFauxAllEvents(mainLibrary);
    if (source != detail.get()) {
        _returnEmptySelection = true;
        if (DBDocument *document = window->document())
            document->_setCurrentAlbum(detail.get(), false, true);
        _returnEmptySelection = false;
    }
    const bool plural = smartNameAlbum(detail.get(), keys);
    detail->setKeyOfFirstVisibleImage(Key(-1));
    auto *display = kr_cast<PhotoDisplay>(static_cast<NSObject *>(window->currentDisplay()));
    if (display) {
        KRSelectionList empty;
        display->installSelection(&empty);
    }
    PhotoViewer *browser = display ? display->photoViewer() : nullptr;
    if (plural != window->showFilmRolls())
        window->setShowFilmRolls(plural, false);
    else if (browser && plural != browser->rollsVisible())
        browser->setRollsVisible(plural, false);
    AlbumApp().setFauxAllEvents(mainLibrary);
}

void KREventView::showDetailForNeighbor(int32_t offset, uint32_t key)
{
    const auto found = _rollKeyIndexMap.find(key);
    if (found == _rollKeyIndexMap.end() || found->second == -1)
        return;
    const int64_t index = int64_t(found->second) + offset;
    const DayRange *cell = index >= 0 && index < cellCount() ? cellAtIndex(int32_t(index)) : nullptr;
    if (!cell)
        return;
    auto keys = KeyMgr::keyMgrWithKey<DBKeyMgr>(Key(cell->key));
    keys->setDB(_album ? dynamic_cast<ImageDB *>(_album->db()) : nullptr);
    updateDetailViewWithEvents(keys.get());
}

void KREventView::hoverEventToDetail(NSEvent *event)
{
    auto keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(_album ? dynamic_cast<ImageDB *>(_album->db()) : nullptr);
    DayRange *hovered = event ? cellAtIndex(_lastHoverIndex) : nullptr;
    if (hovered) {
        const unsigned long flags = event->modifierFlags();
        if (flags & NSCommandKeyMask) {
            if (isCellSelected(hovered))
                unselectCell(hovered);
            else
                selectCell(hovered, false, false);
        } else if (flags & NSShiftKeyMask) {
            selectCell(hovered, false, true);
        } else if (!isCellSelected(hovered)) {
            selectCell(hovered, true, false);
        }
    }
    for (uint32_t key : _selection)
        keys->addUnique(Key(key));
    if (keys->count() == 0 && cellCount() > 0)
        keys->add(Key(cellAtIndex(0)->key));
    if (keys->count() > 0)
        updateLatestEvent(uint32_t(keys->keyAtIndex(0)));
    updateDetailViewWithEvents(keys.get());
}

void KREventView::openEventInOwnWindow(DayRange *cell)
{
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (event)
        KRDetailWindowController::showDetailWindowForEvent(event);
}

void KREventView::openEventInSeparateWindow(const id &)
{
    DayRange *cell = dayForSelectionAtIndex(0);
    KRRoll *event = cell && _db ? _db->rollForKey(cell->key) : nullptr;
    if (event)
        KRDetailWindowController::showDetailWindowForEvent(event);
}

void KREventView::drawPictureForWindow(KRPhotoInfo *photo, NSRect photoRect, CGContextRef context)
{
    AlbumInterface *current = KRApplicationServices::shared().currentAlbum();
    auto *db = dynamic_cast<ImageDB *>(current ? current->db() : nullptr);
    bool fill = true;
    const NSRect tile = tileRect(photo, photoRect, false, &fill);
    _drawThumbnail(photo, tile, photo->imageRotation(kKRImageThumbnail), db ? db->thumbnailManager() : nullptr, context,
                   true, photoRect, false, true, false, false, false);
}
