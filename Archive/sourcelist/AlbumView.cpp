#include "Archive/sourcelist/AlbumView.h"

#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AVSections.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/Alerts.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(AlbumView, NSOutlineView)

namespace {

// Bits of the album change mask: the list's structure, or one row's photos.
constexpr uint32_t kNeedsRebuildBits = 0x3f4;
constexpr uint32_t kRowPhotosBits = 0x7000;

constexpr Key kFlaggedAlbumKey = 999035;
constexpr Key kEventsKey = 999038, kEventDetailKey = 999039;
constexpr Key kPeopleKey = 999044, kPeopleDetailKey = 999045;
constexpr Key kPlacesKey = 999046, kPlacesDetailKey = 999047;

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

AlbumMgr *managerOf(DBDocument *doc) { return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr; }

// Whether an album's row opens: the data source's answer, which the outline
// keeps per row (asking the outline by item searches every row).
bool opens(AlbumView *view, Album *album) {
    AlbumViewController *c = view->controller();
    return album && c && c->outlineViewIsItemExpandable(view, id(album));
}

Album *albumForKeyIn(Album *like, Key key) {
    auto *db = like ? like->imageDB() : nullptr;
    return db ? dynamic_cast<Album *>(db->albumForKey(key)) : nullptr;
}

}  // namespace

AlbumView::AlbumView(NSRect frame) : NSOutlineView(frame) {
    MessageReceiverInit(&mAlbumMessageReceiver, albumMessageHandler, this);
    MessageReceiverInit(&mAlbumMgrMessageReceiver, albumMgrMessageHandler, this);
    _headerTextColor = kr::sourcelist::headerText(true);
    setIntercellSpacing(NSMakeSize(intercellSpacing().width, 0));
    setRowHeight(20);
}

AlbumView::~AlbumView() {
    mAlive->store(false);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
}

void AlbumView::setDocument(DBDocument *document) { mDocument = document; }

void AlbumView::setContextMenus(NSMenu *noSelection, NSMenu *album, NSMenu *published, NSMenu *disc, NSMenu *library,
                                NSMenu *trash) {
    mNoSelectionContext = Ref<NSMenu>(noSelection);
    mAlbumContext = Ref<NSMenu>(album);
    mPublishedAlbumContext = Ref<NSMenu>(published);
    mDiscContext = Ref<NSMenu>(disc);
    mLibraryContext = Ref<NSMenu>(library);
    mTrashContext = Ref<NSMenu>(trash);
}

void AlbumView::awakeFromNib() {
    if (NSTableColumn *column = outlineTableColumn()) {
        column->setEditable(true);
        auto cell = makeRef<AlbumViewCell>();
        cell->setFormatter(makeRef<AlbumViewCellFormatter>());
        column->setDataCell(cell);
    }
    setBackgroundColor(kr::sourcelist::listBackground(true));
    mRemovedAlbumRow = -1;
    _overrideClickedRow = -1;
    mInitialized = true;
}

void AlbumView::initialize() {
    AlbumViewController *c = controller();
    if (AlbumMgr *mgr = c ? c->albumMgr() : nullptr) MessageSenderAddReceiver(mgr->messageSender(), &mAlbumMgrMessageReceiver);
}

void AlbumView::prepareForRelease() {
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    MessageReceiverInit(&mAlbumMessageReceiver, albumMessageHandler, this);
    MessageReceiverInit(&mAlbumMgrMessageReceiver, albumMgrMessageHandler, this);
}

// ---- Model messages

void AlbumView::postToMain(std::function<void(AlbumView *)> work) {
    std::shared_ptr<std::atomic<bool>> alive = mAlive;
    AlbumView *self = this;
    if (NSThread::isMainThread()) {
        work(self);
        return;
    }
    KRPerformOnMainThread([alive, self, work = std::move(work)] {
        if (alive->load()) work(self);
    }, false);
}

void AlbumView::albumMessageHandler(uint32_t message, SupportWord data1, SupportWord data2, SupportWord, void *view) {
    auto *self = static_cast<AlbumView *>(view);
    if (message == kMsgAlbumChanged) {
        uint32_t mask = data2 ? uint32_t(*reinterpret_cast<const uint64_t *>(data2)) : 0;
        if (mask & kNeedsRebuildBits) self->setNeedsReload(true);
        if ((mask & kRowPhotosBits) && !self->needsReload()) {
            Ref<Album> album(reinterpret_cast<Album *>(data1));
            self->postToMain([album](AlbumView *v) { v->reloadItemWithoutReloadChildren(id(album)); });
        }
    } else if (message == kMsgDone && self->needsReload()) {
        self->postToMain([](AlbumView *v) { v->rebuild(); });
    }
}

void AlbumView::albumMgrMessageHandler(uint32_t message, SupportWord, SupportWord data2, SupportWord data3,
                                       void *view) {
    auto *self = static_cast<AlbumView *>(view);
    if (message == kMsgAlbumListChanged) {
        uint64_t mask = data2 ? *reinterpret_cast<const uint64_t *>(data2) : 0;
        Ref<Album> album(reinterpret_cast<Album *>(data3));
        if (mask & (kAlbumListAdded | kAlbumListMoved)) {
            bool makeCurrent = (mask & kAlbumListDeviceAdded) != 0;
            self->postToMain([album, makeCurrent](AlbumView *v) { v->_albumAdded(album, makeCurrent); });
        } else if (mask & kAlbumListRemoved) {
            self->postToMain([album](AlbumView *v) { v->_willRemoveAlbum(album); });
        }
    } else if (message == kMsgDone) {
        self->postToMain([](AlbumView *v) { v->_checkForRemovedRow(); });
    }
}

// The album is selected only if it still has a row when the step arrives.
void AlbumView::_albumAdded(const Ref<Album> &album, bool makeCurrent) {
    rebuild();
    AlbumViewController *c = controller();
    if (makeCurrent && album && c && rowForItem(id(album)) >= 0) c->selectAlbum(album.get());
}

void AlbumView::_willRemoveAlbum(const Ref<Album> &album) {
    if (!album) return;
    Album *selected = asAlbum(itemAtRow(selectedRow()));
    bool wasSelected = selected && (selected == album.get() || album->hasChild(selected));
    if (editedRow() != -1 || editedColumn() != -1) {
        if (window()) window()->makeFirstResponder(this);
    }
    mPreviouslySelectedAlbums = selectedAlbums();
    mRemovedAlbumRow = selectedRow();
    mRemovedAlbumGroup = wasSelected ? album->group() : 0;
}

void AlbumView::_checkForRemovedRow() {
    if (mRemovedAlbumRow >= 0) _didRemoveAlbum();
}

void AlbumView::_didRemoveAlbum() {
    Ref<AlbumView> keep(this);
    rebuild();
    noteNumberOfRowsChanged();
    AlbumViewController *c = controller();
    if (mRemovedAlbumGroup == 0) {
        setSelectedAlbums(mPreviouslySelectedAlbums, true);
    } else if (c) {
        NSInteger found = NSNotFound;
        if (mRemovedAlbumGroup != kPublishedGroup) {
            found = c->endRowOfGroup(mRemovedAlbumGroup);
            if (found == NSNotFound) found = c->startRowOfGroup(mRemovedAlbumGroup);
        }
        if (found != NSNotFound) {
            NSInteger row = mRemovedAlbumRow >= found ? found - 1 : mRemovedAlbumRow;
            if (Album *album = asAlbum(itemAtRow(row))) c->selectAlbum(album);
            mRemovedAlbumRow = -1;
        } else if (AlbumMgr *mgr = c->albumMgr()) {
            Album *detail = c->fauxAllEvents() ? mgr->detailAlbum()
                            : c->fauxPeople()  ? mgr->peopleDetailAlbum()
                            : c->fauxPlaces()  ? mgr->placesDetailAlbum()
                                               : nullptr;
            if (detail) c->selectAlbum(detail);
            else if (c->host()) c->host()->returnToEvents();
        }
        mRemovedAlbumGroup = 0;
    }
    mPreviouslySelectedAlbums = selectedAlbums();
    mRemovedAlbumRow = -1;
}

// ---- Loading

void AlbumView::attachReceivers() {
    MessageReceiverDispose(&mAlbumMessageReceiver);
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
    MessageReceiverInit(&mAlbumMessageReceiver, albumMessageHandler, this);
    MessageReceiverInit(&mAlbumMgrMessageReceiver, albumMgrMessageHandler, this);
    AlbumViewController *c = controller();
    if (AlbumMgr *mgr = c ? c->albumMgr() : nullptr) MessageSenderAddReceiver(mgr->messageSender(), &mAlbumMgrMessageReceiver);
}

void AlbumView::reloadData() {
    if (!mInitialized) {
        NSOutlineView::reloadData();
        return;
    }
    Ref<AlbumView> keep(this);
    attachReceivers();
    mSelecting = true;
    AlbumViewController *c = controller();
    if (AlbumMgr *mgr = c ? c->albumMgr() : nullptr) mgr->sortAlbums(true);
    if (c) c->reloadWillHappen(nullptr);
    NSOutlineView::reloadData();
    if (c) c->reloadHappened(nullptr);
    mLastRowCount = numberOfRows();
    mSelecting = false;
    mNeedsReload = false;
    int level = 0;
    AlbumMgr *previous = nullptr;
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        level = std::max(level, int(levelForRow(row)));
        Album *album = asAlbum(itemAtRow(row));
        if (!album) continue;
        if (opens(this, album)) level = std::max(level, 2);
        if (MessageSender *sender = album->messageSender()) MessageSenderAddReceiver(sender, &mAlbumMessageReceiver);
        AlbumMgr *mgr = album->imageDB() ? managerOf(album->imageDB()->document()) : nullptr;
        if (mgr && mgr != previous && mgr != (c ? c->albumMgr() : nullptr))
            MessageSenderAddReceiver(mgr->messageSender(), &mAlbumMgrMessageReceiver);
        previous = mgr;
        if (album->wasShowingChildrenWhenArchived()) {
            expandItem(id(album));
            if (ImageDB *db = album->imageDB()) {
                db->beginWriteTransaction();
                album->setWasShowingChildrenWhenArchived(false);
                db->endTransaction();
            }
        }
    }
    _maxLevel = level;
}

void AlbumView::updateMaxLevel() {
    int level = 0;
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        level = std::max(level, int(levelForRow(row)));
        if (opens(this, asAlbum(itemAtRow(row)))) level = std::max(level, 2);
    }
    _maxLevel = level;
}

void AlbumView::rebuild(const AVAlbums *selection) {
    if (mRebuilding) return;
    AVAlbums keepSelection = selection ? *selection : selectedAlbums();
    mRebuilding = true;
    Ref<AlbumView> keep(this);
    reloadData();
    setSelectedAlbums(keepSelection, false);
    mRebuilding = false;
}

void AlbumView::reloadItemWithoutReloadChildren(const id &item) {
    AlbumViewController *c = controller();
    if (c) c->reloadWillHappen(item);
    reloadItem(item, false);
    if (c) c->reloadHappened(item);
}

// ---- Selection

AVAlbums AlbumView::selectedAlbums() {
    AVAlbums albums;
    AlbumViewController *c = controller();
    bool organize = c && c->host() && c->host()->currentDisplayIsOrganizeView();
    Ref<NSIndexSet> rows = selectedRowIndexes();
    for (NSUInteger row : *rows) {
        Album *album = asAlbum(itemAtRow(NSInteger(row)));
        if (!album) continue;
        if (organize) {
            struct Sub {
                Key from, to;
                void (AlbumViewController::*raise)(bool);
            } subs[] = {{kEventsKey, kEventDetailKey, &AlbumViewController::setFauxAllEvents},
                        {kPeopleKey, kPeopleDetailKey, &AlbumViewController::setFauxPeople},
                        {kPlacesKey, kPlacesDetailKey, &AlbumViewController::setFauxPlaces}};
            for (const Sub &s : subs)
                if (album->key() == s.from)
                    if (Album *detail = albumForKeyIn(album, s.to)) {
                        (c->*s.raise)(true);
                        album = detail;
                        break;
                    }
        }
        albums.push_back(Ref<Album>(album));
    }
    return albums;
}

void AlbumView::setSelectedAlbums(const AVAlbums &given, bool notify) {
    AVAlbums albums = given;
    AlbumViewController *c = controller();
    AlbumMgr *mgr = c ? c->albumMgr() : nullptr;
    if (albums.empty() && mgr) {
        if (Album *launch = mgr->launchAlbum()) {
            launch->albumWillBeSelected();
            Album *mapped = launch;
            switch (launch->key()) {
            case kEventDetailKey: mapped = mgr->eventsAlbum(); break;
            case kPeopleDetailKey: mapped = mgr->peopleAlbum(); break;
            case kPlacesDetailKey: mapped = mgr->placesAlbum(); break;
            case 999040: mapped = mgr->lastNMonthsAlbum(); break;
            case 999041: mapped = mgr->lastImportAlbum(); break;
            case 999037: mapped = dynamic_cast<Album *>(launch->representedAlbum()); break;
            default: break;
            }
            if (mapped) albums.push_back(Ref<Album>(mapped));
        }
    }
    Ref<AlbumView> keep(this);
    mSelecting = true;
    auto rows = NSMutableIndexSet::indexSet();
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        Album *album = asAlbum(itemAtRow(row));
        if (!album) continue;
        bool in = std::any_of(albums.begin(), albums.end(), [&](const Ref<Album> &a) {
            return a.get() == album ||
                   (album->key() == kEventsKey && a->key() == kEventDetailKey && a->imageDB() == album->imageDB());
        });
        if (in) rows->addIndex(NSUInteger(row));
    }
    selectRowIndexes(rows.get(), false);
    mSelecting = false;
    if (notify && c) c->outlineViewSelectionDidChange(nullptr);
}

// ---- Rows and geometry

NSInteger AlbumView::numberOfRows() const {
    if (mShouldReturnZeroFromNumberOfRowsToAbortSuperMouseDownAfterAssignmentOfTrackingRow) {
        mShouldReturnZeroFromNumberOfRowsToAbortSuperMouseDownAfterAssignmentOfTrackingRow = false;
        return 0;
    }
    return NSOutlineView::numberOfRows();
}

NSInteger AlbumView::clickedRow() const {
    return _overrideClickedRow >= 0 ? _overrideClickedRow : NSOutlineView::clickedRow();
}

Album *AlbumView::albumAtRow(NSInteger row) const { return asAlbum(itemAtRow(row)); }

NSRect AlbumView::frameOfCellAtColumn(NSInteger column, NSInteger row) const {
    NSRect f = NSOutlineView::frameOfCellAtColumn(column, row);
    if (!(f.size.width > 0)) return f;
    id item = itemAtRow(row);
    if (auto *section = kr_cast<AVSection>(item.get())) {
        if (!section->canCollapse()) {
            CGFloat by = std::floor(indentationPerLevel() * 0.5) + 2;
            f.origin.x -= by;
            f.size.width += by;
        }
    } else if (asAlbum(item)) {
        if (_maxLevel > 1) {
            f.origin.x += 3;
            f.size.width -= 3;
        } else {
            f.origin.x -= 11;
            f.size.width += 11;
        }
    }
    return f;
}

NSRect AlbumView::frameOfOutlineCellAtRow(NSInteger row) const {
    NSRect f = NSOutlineView::frameOfOutlineCellAtRow(row);
    id item = itemAtRow(row);
    if (auto *section = kr_cast<AVSection>(item.get())) {
        if (!section->canCollapse()) f.size.width = 0;
        else {
            f.origin.y += 2;
            f.size.height -= 3;
        }
    } else if (asAlbum(item) && f.size.height != rectOfRow(row).size.height) {
        f.size.width = 0;
    }
    return f;
}

void AlbumView::setLargeAppearance(bool flag) {
    mUseLargeAppearance = flag;
    setRowHeight(flag ? 24 : 20);
}

void AlbumView::windowActive(NSNotification *) {
    setActive(true);
    setBackgroundColor(kr::sourcelist::listBackground(true));
    _headerTextColor = kr::sourcelist::headerText(true);
    setNeedsDisplay(true);
}

void AlbumView::windowInactive(NSNotification *) {
    setActive(false);
    setBackgroundColor(kr::sourcelist::listBackground(false));
    _headerTextColor = kr::sourcelist::headerText(false);
    setNeedsDisplay(true);
}

NSRect AlbumView::cellAdjustedTitleRect(AlbumViewCell *cell, NSRect rect) {
    Album *album = cell ? cell->album() : nullptr;
    CGFloat by = 0;
    if (!album) return rect;
    if (album->wantsProgress()) {
        by = 13 + 5;
    } else if (album->isEjectable()) {
        Ref<NSImage> icon = album->ejectIcon(false);
        by = (icon ? icon->size().width : 0) + 5;
        if (album->isAltEjectable()) {
            Ref<NSImage> alt = album->altEjectIcon(false);
            by += (alt ? alt->size().width : 0) + 5;
        }
    } else if (album->key() == kFlaggedAlbumKey) {
        NSInteger row = rowForItem(id(album));
        if (row >= 0) by = countClearRectForRow(row).size.width + 6;
    }
    rect.size.width = std::max<CGFloat>(0, rect.size.width - by);
    return rect;
}

NSRect AlbumView::recentEventRect() {
    AlbumViewController *c = controller();
    AlbumMgr *mgr = c ? c->albumMgr() : nullptr;
    Album *album = mgr ? mgr->emptyEventAlbum() : nullptr;
    const NSInteger row = album ? rowForItem(id(album)) : -1;
    NSTableColumn *column = row >= 0 ? outlineTableColumn() : nullptr;
    NSCell *cell = column ? column->dataCellForRow(row) : nullptr;
    NSRect icon = NSZeroRect;
    if (cell && cell->isMemberOfClass(AlbumViewCell::classObject()))
        icon = static_cast<AlbumViewCell *>(cell)->imageRectForBounds(frameOfCellAtColumn(0, row));
    NSWindow *shownIn = window();
    if (!shownIn) return NSZeroRect;
    // The view is flipped: the icon's bottom is its largest y.
    const NSPoint bottom = NSMakePoint(icon.origin.x, icon.origin.y + icon.size.height);
    const NSPoint onScreen = shownIn->convertBaseToScreen(convertPointToView(bottom, nullptr));
    return NSRect{onScreen, icon.size};
}

void AlbumView::tile() {
    if (mIsTiling) return;
    mIsTiling = true;
    NSOutlineView::tile();
    mIsTiling = false;
}

// ---- Eject, clear and hold buttons

namespace {
NSRect centredInRow(NSRect row, NSSize size, CGFloat rightEdge) {
    return NSMakeRect(std::floor(rightEdge - size.width), std::floor(row.origin.y + (row.size.height - size.height) * 0.5),
                      std::floor(size.width), std::floor(size.height));
}
}  // namespace

NSRect AlbumView::_ejectIconRectForRow(NSInteger row) {
    Album *album = albumAtRow(row);
    Ref<NSImage> icon = album ? album->ejectIcon(false) : nullptr;
    NSRect r = rectOfRow(row);
    if (!icon || icon->size().height > r.size.height) return NSZeroRect;
    return centredInRow(r, icon->size(), NSMaxX(bounds()) - 5);
}

NSRect AlbumView::_altEjectIconRectForRow(NSInteger row) {
    Album *album = albumAtRow(row);
    Ref<NSImage> icon = album ? album->altEjectIcon(false) : nullptr;
    Ref<NSImage> eject = album ? album->ejectIcon(false) : nullptr;
    NSRect r = rectOfRow(row);
    if (!icon || icon->size().height > r.size.height) return NSZeroRect;
    CGFloat ejectWidth = eject ? eject->size().width : 0;
    return centredInRow(r, icon->size(), NSMaxX(bounds()) - ejectWidth - 10);
}

namespace {
Ref<NSDictionary> badgeAttributes(CGFloat size, NSColor *colour) {
    return NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica Neue Bold"_ns, size),
                                                      NSFontAttributeName, Ref<NSColor>(colour),
                                                      NSForegroundColorAttributeName);
}
CGFloat textWidth(const Ref<NSString> &text, CGFloat size) {
    auto s = NSAttributedString::attributedStringWithString(text, badgeAttributes(size, NSColor::whiteColor().get()));
    return s->size().width;
}
}  // namespace

NSRect AlbumView::countClearRectForRow(NSInteger row) {
    Album *album = albumAtRow(row);
    NSRect r = rectOfRow(row);
    if (!album || NSIsEmptyRect(r)) return NSZeroRect;
    Ref<NSString> count = NSString::stringWithFormat("%i"_ns, int(album->visibleCount()));
    CGFloat width = std::max<CGFloat>(20, std::ceil(textWidth(count, 9)) + 4);
    return NSMakeRect(NSMaxX(r) - 3 - width, r.origin.y + std::floor((r.size.height - 14) * 0.5), width, 14);
}

NSRect AlbumView::holdRectForRow(NSInteger row) {
    NSRect r = rectOfRow(row);
    if (NSIsEmptyRect(r)) return NSZeroRect;
    CGFloat width = std::max<CGFloat>(20, std::ceil(textWidth(AVLocalized("HoldSourceLabel"_ns), 11)) + 10);
    return NSMakeRect(NSMaxX(r) - 3 - width, r.origin.y + std::floor((r.size.height - 14) * 0.5), width, 14);
}

void AlbumView::drawFlaggedBadge(NSRect rect, int32_t count, bool selected, int state) {
    Ref<NSColor> fill;
    if (state == 1) fill = NSColor::colorWithCalibratedRed(0.027, 0.16, 0.35, 0.55);
    else if (state == 2) fill = NSColor::colorWithCalibratedRed(0.027, 0.16, 0.35, 0.8);
    else if (selected) fill = NSColor::whiteColor();
    else fill = NSColor::colorWithCalibratedRed(0.533, 0.6, 0.74, 1);
    fill->setFill();
    NSBezierPath::bezierPathWithRoundedRect(rect, 7, 7)->fill();
    Ref<NSColor> ink = (state == 0 && selected) ? NSColor::colorWithCalibratedRed(0.533, 0.6, 0.74, 1) : NSColor::whiteColor();
    Ref<NSString> text = state == 0 ? NSString::stringWithFormat("%i"_ns, int(count)) : NSSTR("\u00d7");
    CGFloat size = state == 0 ? 11 : 13;
    auto s = NSAttributedString::attributedStringWithString(text, badgeAttributes(size, ink.get()));
    NSSize t = s->size();
    NSRect box = rect;
    box.size.height -= state == 0 ? 3 : 7;
    s->drawAtPoint(NSMakePoint(box.origin.x + std::floor((box.size.width - t.width) * 0.5), box.origin.y));
}

void AlbumView::_drawEjectIcons() {
    if (bounds().size.width < _minFrameWidthForEjectIcons()) return;
    // Icons of rows out of sight would be clipped away: only the rows the
    // visible part meets are looked at, however long the list.
    const NSRange rows = rowsInRect(visibleRect());
    const NSInteger end = std::min<NSInteger>(numberOfRows(), NSInteger(rows.location + rows.length));
    for (NSInteger row = NSInteger(rows.location); row < end; ++row) {
        Album *album = albumAtRow(row);
        if (!album) continue;
        bool selected = isRowSelected(row);
        if (!album->wantsProgress() && album->isEjectable())
            if (Ref<NSImage> icon = album->ejectIcon(selected)) {
                NSRect r = _ejectIconRectForRow(row);
                if (!NSIsEmptyRect(r)) icon->drawInRect(r, NSZeroRect, NSCompositeSourceOver, 1);
            }
        if (!album->wantsProgress() && album->isAltEjectable())
            if (Ref<NSImage> icon = album->altEjectIcon(selected)) {
                NSRect r = _altEjectIconRectForRow(row);
                if (!NSIsEmptyRect(r)) icon->drawInRect(r, NSZeroRect, NSCompositeSourceOver, 1);
            }
        if (album->key() == kFlaggedAlbumKey) {
            int32_t count = album->visibleCount();
            if (count > 0) drawFlaggedBadge(countClearRectForRow(row), count, selected, _drawCountClear);
        }
    }
}

void AlbumView::_ejectMouseDown(NSEvent *, bool alt) {
    NSInteger row = mActiveEjectIconRow & ~kAVAltEjectBit;
    mActiveEjectIconRow = kAVNoRow;
    if (row < 0 || row >= numberOfRows()) return;  // a row past the list (or none) presses nothing
    Ref<Album> album(albumAtRow(row));
    if (!album) return;
    Ref<AlbumView> keep(this);
    if (alt) album->altEject();
    else album->eject();  // may take the album out of the list: it is held until here
    setNeedsDisplay(true);
}

namespace {
constexpr const char *kClearShelfEnded = "_clearShelfConfirmSheetEnded:returnCode:contextInfo:";
const Ref<NSString> &dontAskKey() {
    static const Ref<NSString> key = "DontAskAboutClearFlagged"_ns;
    return key;
}
}  // namespace

void AlbumView::_clearMouseDown(NSEvent *, NSInteger row) {
    if (!albumAtRow(row)) return;
    Ref<AlbumView> keep(this);
    AlbumViewController *c = controller();
    AlbumMgr *mgr = c ? c->albumMgr() : nullptr;
    Album *shelf = mgr ? mgr->shelfAlbum() : nullptr;
    int32_t count = shelf ? shelf->visibleCount() : 0;
    AlbumViewControllerHost *host = c ? c->host() : nullptr;
    if (host && PreferenceKeys::optionKeyDown()) {
        host->clearShelf(id(this));
    } else if (host && count > 0) {
        if (NSUserDefaults::standardUserDefaults()->boolForKey(dontAskKey())) host->clearShelf(id(this));
        else if (window())
            OptionAlert::beginOptionAlertInWindow(window(), AVLocalized("ClearShelf_Title"_ns),
                                                  AVLocalized("ClearShelf_Message"_ns), AVLocalized("ClearShelf_Option"_ns),
                                                  false, AVLocalized("ClearShelf_OK"_ns), AVLocalized("ClearShelf_Cancel"_ns),
                                                  nullptr, -2, this, SEL(kClearShelfEnded), nullptr, nullptr);
    }
    _drawCountClear = 0;
    setNeedsDisplay(true);
}

void AlbumView::_clearShelfConfirmSheetEnded(NSObject *sheet, NSInteger returnCode) {
    auto *alert = kr_cast<OptionAlert>(sheet);
    bool dontAsk = alert && alert->option();
    if (alert) alert->close();
    if (returnCode != 1) return;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(dontAsk, dontAskKey());
    defaults->synchronize();
    AlbumViewController *c = controller();
    if (c && c->host()) c->host()->clearShelf(id(this));
}

void AlbumView::modalDidEnd(SEL didEndSelector, NSObject *, NSInteger returnCode, void *contextInfo) {
    if (didEndSelector == SEL(kClearShelfEnded))
        _clearShelfConfirmSheetEnded(static_cast<OptionAlert *>(contextInfo), returnCode);
}

// ---- Menus, commands and input

NSMenu *AlbumView::menuForAlbum(Album *album) {
    if (album->isInGroup(kTrashGroup)) return mTrashContext.get();
    if (album->ejectAction() == 1) return mDiscContext.get();
    if (album->ejectAction() == 2) return mLibraryContext.get();
    if (album->key() == kEventDetailKey) return nullptr;
    if (album->isInGroup(kPublishedGroup | kSubscriptionGroup)) return mPublishedAlbumContext.get();
    if (album->isRemovable()) return mAlbumContext.get();
    return nullptr;
}

NSMenu *AlbumView::menuForRow(NSInteger row) {
    if (row < 0) return mNoSelectionContext.get();
    Ref<Album> album(albumAtRow(row));
    if (!album) return nullptr;
    if (!isRowSelected(row))
        if (AlbumViewController *c = controller()) c->selectAlbum(album.get());
    return menuForAlbum(album.get());
}

NSMenu *AlbumView::menuForEvent(NSEvent *event) {
    if (!event) return nullptr;
    return menuForRow(rowAtPoint(convertPoint(event->locationInWindow(), nullptr)));
}

AVAlbums AlbumView::_removableSelectedAlbums() {
    AVAlbums albums;
    Ref<NSIndexSet> rows = selectedRowIndexes();
    for (NSUInteger row : *rows)
        if (Album *album = albumAtRow(NSInteger(row)); album && album->isRemovable()) albums.push_back(Ref<Album>(album));
    return albums;
}

namespace {
enum class Kind { Book, Card, Calendar, Slideshow, Folder, Album };
Kind kindOf(Album *album) {
    if (album->isInGroup(kBookGroup)) {
        if (auto *book = dynamic_cast<BookAlbum *>(album)) {
            if (book->isCardProduct()) return Kind::Card;
            if (book->isCalendarProduct()) return Kind::Calendar;
        }
        return Kind::Book;
    }
    if (album->isInGroup(kSlideshowGroup)) return Kind::Slideshow;
    if (album->isInGroup(kFolderGroup)) return Kind::Folder;
    return Kind::Album;
}
constexpr const char *kDeleteOne[] = {"DeleteBook", "DeleteCard", "DeleteCalendar", "DeleteSlideshow", "DeleteFolder",
                                      "DeleteAlbum"};
constexpr const char *kDeleteSeveral[] = {"DeleteBooks", "DeleteCards", "DeleteCalendars", "DeleteSlideshows",
                                          "DeleteFolders", "DeleteAlbums"};
}  // namespace

bool AlbumView::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    SEL action = item->action();
    AlbumViewController *c = controller();
    if (action == SEL("trashAction:")) {
        AVAlbums albums = _removableSelectedAlbums();
        if (albums.empty()) return false;
        Kind first = kindOf(albums.front().get());
        bool same = std::all_of(albums.begin(), albums.end(), [&](const Ref<Album> &a) { return kindOf(a.get()) == first; });
        const char *key = albums.size() == 1 ? kDeleteOne[int(first)] : same ? kDeleteSeveral[int(first)] : "DeleteItems";
        item->setTitle(AVLocalized(NSSTR(key)));
        return true;
    }
    if (action == SEL("duplicateAlbums:")) {
        AVAlbums albums = selectedAlbums();
        return std::all_of(albums.begin(), albums.end(), [](const Ref<Album> &a) {
            return a->isInGroup(kUserCreatedGroup | kSmartGroup | kBookGroup | kSlideshowGroup | kFolderGroup);
        });
    }
    if (action == SEL("showInspector:")) {
        Ref<NSString> title = AVLocalized("ShowSmartAlbumInfo"_ns);
        if (title && title->length() > 1) item->setTitle(title);
        AVAlbums albums = selectedAlbums();
        return albums.size() == 1 && albums[0]->isInGroup(kSmartGroup) && dynamic_cast<FilterAlbum *>(albums[0].get());
    }
    if (action == SEL("ejectAction:")) {
        AVAlbums albums = selectedAlbums();
        if (albums.size() != 1) return false;
        return albums[0]->isEjectable();
    }
    static const char *const kPassed[] = {"addAlbum:", "addSmartAlbum:", "altEjectAction:", "makeNewBook:",
                                          "editSmartAlbum:", "sortAlbums:", "selectAll:", "openAllStacksAction:",
                                          "closeAllStacksAction:", "showUserHiddenPhotos:", "hideUserHiddenPhotos:",
                                          "openStackAction:", "closeStackAction:", "stackPhotosAction:",
                                          "unstackPhotosAction:", "removePhotosFromStackAction:",
                                          "setStackKeyPhotoAction:", "showKeywordInspector:"};
    for (const char *name : kPassed)
        if (action == SEL(name)) return c && c->host() && c->host()->validateMenuItem(item);
    return false;
}

void AlbumView::trashAction(const id &) { promptAndDeleteAlbums(_removableSelectedAlbums()); }

void AlbumView::duplicateAlbums(const id &) {
    AlbumViewController *c = controller();
    if (!c || !c->host()) return;
    AVAlbums albums = selectedAlbums();
    Album *last = nullptr;
    for (size_t i = 0; i < albums.size(); ++i) last = c->host()->doDuplicateAlbum(albums[i].get(), i + 1 == albums.size());
    if (DBDocument *doc = document()) doc->setCurrentAlbum(last);
}

// The confirmation sheets belong to the window; the list deletes what it was handed.
void AlbumView::promptAndDeleteAlbums(const AVAlbums &albums) {
    if (albums.empty()) return;
    deleteAlbums(albums, true);
}

void AlbumView::deleteAlbums(const AVAlbums &albums, bool) {
    AlbumViewController *c = controller();
    if (!c || albums.empty()) return;
    Ref<AlbumView> keep(this);
    c->setFauxAllEvents(false);
    c->setFauxPeople(false);
    c->setFauxPlaces(false);
    bool published = std::any_of(albums.begin(), albums.end(), [](const Ref<Album> &a) { return a->isInGroup(kPublishedGroup); });
    std::vector<ImageDB *> dbs;
    for (const Ref<Album> &a : albums)
        if (ImageDB *db = a->imageDB(); db && std::find(dbs.begin(), dbs.end(), db) == dbs.end()) dbs.push_back(db);
    for (ImageDB *db : dbs) db->beginWriteTransaction();
    if (albums.size() == 1) c->removeAlbum(albums[0].get(), !published);
    else c->removeAlbums(albums, !published);
    for (ImageDB *db : dbs) db->endTransaction();
    if (AlbumMgr *mgr = c->albumMgr()) MessageSenderSend(mgr->messageSender(), kMsgDone, SupportWord(mgr), 0, 0);
}

void AlbumView::keyDown(NSEvent *event) {
    if (AlbumViewController *c = controller()) {
        c->setFauxAllEvents(false);
        c->setFauxPeople(false);
        c->setFauxPlaces(false);
    }
    NSOutlineView::keyDown(event);
}

// A press on a row's eject or alternate eject button or on the flagged badge is the button's;
// any other press is the outline's.
void AlbumView::mouseDown(NSEvent *event) {
    Ref<AlbumView> keep(this);
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSInteger row = rowAtPoint(p);
    Album *album = albumAtRow(row);
    if (album && bounds().size.width >= _minFrameWidthForEjectIcons() && !album->wantsProgress()) {
        if (album->isEjectable() && NSPointInRect(p, _ejectIconRectForRow(row))) {
            mActiveEjectIconRow = row;
            _ejectMouseDown(event, false);
            return;
        }
        if (album->isAltEjectable() && NSPointInRect(p, _altEjectIconRectForRow(row))) {
            mActiveEjectIconRow = row | kAVAltEjectBit;
            _ejectMouseDown(event, true);
            return;
        }
        if (album->key() == kFlaggedAlbumKey && album->visibleCount() > 0 && NSPointInRect(p, countClearRectForRow(row))) {
            _clearMouseDown(event, row);
            return;
        }
    }
    NSOutlineView::mouseDown(event);
}

void AlbumView::drawRect(NSRect dirtyRect) {
    NSOutlineView::drawRect(dirtyRect);
    _drawEjectIcons();
}
