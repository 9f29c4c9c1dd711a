#include "Browser/events/KRContainerGridView.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "DB/ImageDB.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"
#include "ui/hud/HUDHost.h"

#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"

#include "platform/AppKit/NSMenu.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSThread.h"
#include "Utils/PreferenceKeys.h"

KR_DEFINE_CLASS(KRContainerGridView, NSView)

KR_METHODS(KRContainerGridView) {
    cls.addMethod("addGPSTrackingData:", &KRContainerGridView::addGPSTrackingData);
    KRContainerGridView::addSharedCommandMethods(cls);
}

KRContainerGridView::KRContainerGridView(NSRect frame) : GridComponent(frame) {
    applyPseudoConstants();
    makeTextStyles();
    _optionKeyWasDown = PreferenceKeys::optionKeyDown();
    std::shared_ptr<GridComponent *> self = _mainThreadSelf;
    _observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
        "EAModifiersChanged"_ns, nullptr, [self](NSNotification *n) {
            if (NSThread::isMainThread() && *self) static_cast<KRContainerGridView *>(*self)->_modifiersChanged(n);
        }));
}

void KRContainerGridView::_modifiersChanged(NSNotification *) {
    const bool option = PreferenceKeys::optionKeyDown();
    if (option == _optionKeyWasDown) return;
    _optionKeyWasDown = option;
    if (_lastHoverIndex >= 0 && _lastHoverIndex < cellCount()) setNeedsDisplayInRect(cellRectForIndex(_lastHoverIndex));
}

void KRContainerGridView::applyPseudoConstants() {
    setPseudoConstants();
    _photoDimension = storedTileSize();
}

// A subclass's contexts go while the subclass still stands: its destructor
// empties the cells; what is left here has none.
KRContainerGridView::~KRContainerGridView() {
    emptyCells();
    setLeftTextAttributes(nullptr);
    setRightTextAttributes(nullptr);
    setCenterTextAttributes(nullptr);
    setUntitledCenterTextAttributes(nullptr);
}

void KRContainerGridView::setPseudoConstants() { static_cast<ContainerGridNumbers &>(*this) = ContainerGridNumbers(); }

AlbumInterface *KRContainerGridView::getNewSourceAlbum() const { return KRApplicationServices::shared().currentAlbum(); }

void KRContainerGridView::rebuildCellDataVector(NSRect frame) {
    takeAlbum(getNewSourceAlbum());
    emptyCells();
    _lastToolTipConfigureRect = NSZeroRect;  // the next frame makes the tips of the new cells
    if (!_album) return;
    populateCellDataVector(frame);
}

bool KRContainerGridView::pressCellFields(CellData *cell, int32_t i, NSPoint p, NSEvent *event, bool plain) {
    const NSRect C = cellRectForIndex(i);
    if (NSPointInRect(p, flipInfoRectForCellRect(C))) {
        showFlipInfoForCell(cell);
        return true;
    }
    NSRect field = NSZeroRect;
    const int32_t f = fieldForInlineEditAtPoint(p, cell, i, C, &field);
    if (f != 0 && plain) {
        if (trackRect(field, event)) {
            updateInlineEditorForCellIndex(i, f, true);
            return true;
        }
    } else {
        closeInlineEditor();
    }
    return actionTrackCell(cell, i, C, event);
}

uint64_t KRContainerGridView::renderCacheKeyForPhoto(KRPhotoInfo *photo, const CellData *) const {
    return photo ? uint64_t(photo->key()) : 0;
}

Ref<NSString> KRContainerGridView::metaStringForCell(const CellData *, int32_t, bool, bool, bool, bool *) const {
    return NSString::string();
}

NSRect KRContainerGridView::metaRectForCell(const CellData *, int32_t, NSRect, int32_t) const { return NSZeroRect; }

int32_t KRContainerGridView::fieldForInlineEditAtPoint(NSPoint, const CellData *, int32_t, NSRect,
                                                        NSRect *fieldRect) const {
    if (fieldRect) *fieldRect = NSZeroRect;
    return 0;
}

Ref<NSString> KRContainerGridView::dateRangeStringForPhotos(KRPhotoList *photos, bool earlyDateOnly,
                                                           bool shortFormat) const {
    if (!photos || photos->count() == 0) return nullptr;
    PhotoDate earliest = 0, latest = 0;
    photos->dateRange(&earliest, &latest);
    return KRDateRangeString(earliest, latest, earlyDateOnly, shortFormat);
}

bool KRContainerGridView::shouldDrawSquareForPhoto(KRPhotoInfo *, bool isHover) const { return !isHover; }

// ---- Menus

bool KRContainerGridView::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    const SEL action = item->action();
    if (action == SEL("allowEditOrReview:")) return activeMagnifier() || !_selection.empty();
    if (action == SEL("addGPSTrackingData:") || action == SEL("showGPSTrackingData:")) return true;
    if (action == SEL("paste:")) return canPaste();
    bool enabled = false;
    return validateSharedMenuItem(item, &enabled) && enabled;
}

void KRContainerGridView::addGPSTrackingData(const id &) {
    std::unique_ptr<KRSelectionList> selection(retrieveSelection());
    if (selection) HUDHost::current().addGPSTrackingDataToEvents(selection.get());
}

// ---- The panel, the detail view and the album of the selection

void KRContainerGridView::setFlipInfoActive(bool active) {
    _flipInfoIsActive = active;
    if (!active && needsRelayout()) {
        handleDoneWithChanges(nullptr);
        ArchiveControllerHost *window = ArchiveControllerGetHost();
        if (KRViewController *display = window ? window->currentDisplay() : nullptr) display->updateStatus();
    }
    setNeedsDisplay(true);
}

Ref<Album> KRContainerGridView::albumForSelection() {
    if (!hasSelection()) return Ref<Album>(dynamic_cast<Album *>(_album.get()));
    return makeFilterAlbumForPhotosInSelectedCells();
}

Ref<Album> KRContainerGridView::makeFilterAlbumForPhotosInSelectedCells() {
    Ref<FilterAlbum> album = newSelectionAlbum();
    if (!album) return nullptr;
    Ref<KeyMgr> photoKeys = KeyMgr::keyMgr();
    for (int32_t index : selectedIndices()) {
        const CellData *cell = cellAtIndex(index);
        KRPhotoList *photos = cell ? cell->photos.get() : nullptr;
        for (int32_t i = 0; photos && i < photos->count(); ++i)
            if (KRPhotoInfo *photo = photos->photoAtIndex(i)) photoKeys->addUnique(Key(photo->key()));
    }
    album->addFilter(Filter::photoKeyFilterWithPhotoKeys(photoKeys));
    settleSelectionAlbum(*album);
    return album;
}

Ref<NSString> KRContainerGridView::cellDataVectorDescription() const {
    std::string text = NSString::stringWithFormat("CellDataVector (%d items)\n", int(_cellDataVector.size()))->UTF8String();
    auto line = [&text](const char *format, auto... values) {
        text += NSString::stringWithFormat(format, values...)->UTF8String();
    };
    for (const CellData &cell : _cellDataVector) {
        line("  Index:%i\n", cell.index);
        line("  Key:%i\n", int(cell.key));
        line("  keyIndex:%i\n", cell.keyIndex);
        line("  drawIndex:%i\n", cell.currentIndex);
        line("  selected:%i\n", int(cell.selected));
        line("  count:%i\n", cell.count);
        KRPhotoList *photos = cell.photos.get();
        for (int32_t i = 0; photos && i < photos->count(); ++i) {
            if (KRPhotoInfo *photo = photos->photoAtIndex(i))
                line("    index:%i Key:%i\n", i, int(photo->key()));
            else
                line("    index:%i Key:<missing>\n", i);
        }
    }
    text += "<<---\n";
    return NSString::stringWithUTF8String(text.c_str());
}

// ---- Inline editing

bool KRContainerGridView::controlTextViewDoCommandBySelector(NSControl *control, const id &, SEL command)
{
    if (!control || control != _inlineEditor.get())
        return false;
    if (command == SEL("insertTab:") || command == SEL("nextRecord:")) {
        updateInlineEditorForCellIndex(nextPrevInlineTarget(true), _inlineEditorField, true);
        return true;
    }
    if (command == SEL("insertBacktab:") || command == SEL("previousRecord:")) {
        updateInlineEditorForCellIndex(nextPrevInlineTarget(false), _inlineEditorField, true);
        return true;
    }
    if (command == SEL("cancelOperation:")) {
        updateInlineEditorForCellIndex(-1, 0, false);
        return true;
    }
    if (command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:")) {
        updateInlineEditorForCellIndex(-1, 0, true);
        return true;
    }
    return false;
}

bool KRContainerGridView::controlTextShouldBeginEditing(NSControl *control, const id &)
{
    if (control && control == _inlineEditor.get())
        inlineEditorShouldBeginEditing();
    return true;
}

bool KRContainerGridView::controlTextShouldEndEditing(NSControl *control, const id &)
{
    if (control && control == _inlineEditor.get())
        inlineEditorShouldEndEditing();
    return true;
}

void KRContainerGridView::controlTextDidChange(NSNotification *notification)
{
    if (!_inlineEditor || !notification || notification->object().get() != static_cast<NSObject *>(_inlineEditor.get()))
        return;
    scrollRectToVisible(NSInsetRect(_inlineEditor->frame(), -4, -4));
    inlineEditorTextChanged();
}

int32_t KRContainerGridView::nextPrevInlineTarget(bool next) const
{
    const int64_t target = int64_t(_inlineEditorCellIndex) + (next ? 1 : -1);
    return target >= 0 && target < cellCount() ? int32_t(target) : -1;
}

// A hovered cell whose record is gone leaves the selection as it is, and
// nothing happens without one.
void KRContainerGridView::hoverCellToDetail(NSEvent *event) {
    if (event && _lastHoverIndex != -1) {
        if (CellData *hovered = cellAtIndex(_lastHoverIndex))
            applyDetailClickRule(hovered, event->modifierFlags());
        else if (_selection.empty())
            return;
    }
    Ref<DBKeyMgr> keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(dynamic_cast<ImageDB *>(_db.get()));
    for (uint32_t key : _selection) keys->add(Key(key));
    if (keys->count() > 0) updateDetailViewWithCellKeys(keys.get());
}
