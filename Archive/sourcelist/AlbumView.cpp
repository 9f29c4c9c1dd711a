#include "Archive/sourcelist/AlbumView.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPublishing.h"
#include "Import/ImportAlbum.h"
#include "Archive/sourcelist/AVSections.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSTableColumn.h"
#include "model/KRLibraryStore.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/AppKit/NSAlert.h"
#include "Archive/sourcelist/AlbumViewRulerView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "ui/controls/Alerts.h"
#include "ui/controls/Scrollers.h"
#include "ui/search/KRHProgressIndicator.h"
#include "model/KRPhotoInfo.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(AlbumView, NSOutlineView)

namespace {
// The commands the list hands to the library window unchanged.
constexpr const char *kForwardedCommands[] = {
    "addAlbum:", "addSmartAlbum:", "editSmartAlbum:", "sortAlbums:", "ejectAction:", "altEjectAction:",
    "openAllStacksAction:", "closeAllStacksAction:", "openStackAction:", "closeStackAction:", "stackPhotosAction:",
    "unstackPhotosAction:", "removePhotosFromStackAction:", "setStackKeyPhotoAction:", "selectAll:", "selectNone:"};
}  // namespace

KR_METHODS(AlbumView) {
    cls.addMethod("trashAction:", &AlbumView::trashAction);
    cls.addMethod("duplicateAlbums:", &AlbumView::duplicateAlbums);
    cls.addMethod("albumCheckToggled:", &AlbumView::albumCheckToggled);
    cls.addMethod("repairFirstResponder", &AlbumView::repairFirstResponder);
    for (const char *name : kForwardedCommands) {
        SEL action(name);
        cls.addMethod(action, [action](NSObject *self, const id &sender, const id &) -> id {
            auto *view = static_cast<AlbumView *>(self);
            AlbumViewController *c = view->controller();
            if (c && c->host()) c->host()->performCommand(action, sender);
            return id();
        });
    }
    cls.addMethod(SEL("showInspector:"), [](NSObject *self, const id &, const id &) -> id {
        auto *view = static_cast<AlbumView *>(self);
        AlbumViewController *c = view->controller();
        if (c && c->host()) c->host()->performCommand(SEL("showInspector:"), id(view));
        return id();
    });
}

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
    auto centre = NSNotificationCenter::defaultCenter();
    for (const id &token : mObservers) centre->removeObserver(token.get());
    if (mWillCloseObserver) centre->removeObserver(mWillCloseObserver.get());
    DVThread::mainThread()->removeSubscriber(this);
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
    NSTableColumn *column = outlineTableColumn();
    if (column) {
        column->setEditable(true);
        auto cell = makeRef<AlbumViewCell>();
        cell->setEditable(true);
        cell->setFormatter(makeRef<AlbumViewCellFormatter>());
        cell->setTarget(this);
        cell->setAction(SEL("albumCheckToggled:"));
        column->setDataCell(cell);
    }
    NSScrollView *scroll = enclosingScrollView();
    if (scroll) scroll->setVerticalScroller(makeRef<SonvoScroller>());
    if (NSTableHeaderView *header = headerView(); header && !kr_cast<AlbumViewRulerView>(header)) {
        Ref<AlbumViewRulerView> ruler = AlbumViewRulerView::initWithScrollView(scroll, 0, this, controller());
        ruler->setSplitView(slimSplitter());
        ruler->setRuleThickness(header->frame().size.height);
        Ref<NSString> title = column && column->headerCell() ? column->headerCell()->stringValue() : nullptr;
        ruler->setAttributedStringValue(NSAttributedString::attributedStringWithString(title ? title : ""_ns));
        setHeaderView(ruler);
        ruler->setTableView(this);
    }
    // The kit is past the version whose inactive window kept the active colours.
    _useLeopardStyle = true;
    setBackgroundColor(kr::sourcelist::listBackground(true));
    _headerTextColor = kr::sourcelist::headerText(true);
    _hbis1 = kr::sourcelist::headerText(true);
    _hbis2 = NSColor::colorWithCalibratedRed(0.2, 0.23, 0.28, 1);
    _hbisin1 = kr::sourcelist::headerText(false);
    _hbisin2 = NSColor::colorWithCalibratedWhite(0.25, 1);
    swapImageSource(false, false, true);
    KRWeak<AlbumView> weak(this);
    DVThread::mainThread()->addSubscriber(
        this,
        [weak](const Ref<DVMessage> &message) {
            Ref<AlbumView> self = weak.strong();
            if (!self || !message) return;
            auto info = NSMutableDictionary::dictionary();
            for (NSStringConstant key : {Album::kAlbumTargetKey, kAlbumProgressWantedKey})
                if (id value = message->valueForKey(key.str())) info->setObject(value, key.str());
            self->_albumProgressMsg(info.get());
        },
        Album::messageCategory(), Album::kAlbumProgressUpdateTask);
    mRemovedAlbumRow = -1;
    _overrideClickedRow = -1;
    mInitialized = true;
}

AlbumMgr *AlbumView::albumMgr() const {
    AlbumViewController *c = controller();
    return c ? c->albumMgr() : nullptr;
}

void AlbumView::initialize() {
    AlbumViewController *c = controller();
    if (AlbumMgr *mgr = albumMgr()) MessageSenderAddReceiver(mgr->messageSender(), &mAlbumMgrMessageReceiver);
    if (mWillCloseObserver) {  // readied again: the document is heard once
        NSNotificationCenter::defaultCenter()->removeObserver(mWillCloseObserver.get());
        mWillCloseObserver = nullptr;
    }
    if (DBDocument *doc = c ? c->document() : nullptr) {
        KRWeak<AlbumView> weak(this);
        mWillCloseObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            kDBDocumentWillClose.str(), doc, [weak](NSNotification *n) {
                if (Ref<AlbumView> self = weak.strong()) self->_appWillQuit(n);
            });
    }
    buildTextStyles();
}

void AlbumView::prepareForRelease() {
    MessageReceiverDispose(&mAlbumMgrMessageReceiver);
    MessageReceiverDispose(&mAlbumMessageReceiver);
    MessageReceiverInit(&mAlbumMessageReceiver, albumMessageHandler, this);
    MessageReceiverInit(&mAlbumMgrMessageReceiver, albumMgrMessageHandler, this);
}

// ---- Model messages

void AlbumView::postToMain(std::function<void(AlbumView *)> work, bool later) {
    std::shared_ptr<std::atomic<bool>> alive = mAlive;
    AlbumView *self = this;
    if (NSThread::isMainThread() && !later) {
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

// An album to be made current is chosen through the controller also when it
// has no row (gone before the step arrived, or not shown): the list keeps
// its rows and tells its choice again.
void AlbumView::_albumAdded(const Ref<Album> &album, bool makeCurrent) {
    rebuild();
    AlbumViewController *c = controller();
    if (makeCurrent && album && c) c->selectAlbum(album.get());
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
    if (AlbumMgr *mgr = albumMgr()) MessageSenderAddReceiver(mgr->messageSender(), &mAlbumMgrMessageReceiver);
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
    if (AlbumMgr *mgr = albumMgr()) mgr->sortAlbums(true);
    if (c) c->reloadWillHappen(nullptr);
    NSOutlineView::reloadData();
    if (c) c->reloadHappened(nullptr);
    _resetEjectIconTrackingRects();
    mLastRowCount = numberOfRows();
    mSelecting = false;
    mNeedsReload = false;
    rebuildToolTips();
    _checkProgressFrames(nullptr);
    int level = 0;
    AlbumMgr *previous = nullptr;
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        level = std::max(level, int(levelForRow(row)));
        Album *album = asAlbum(itemAtRow(row));
        if (!album) continue;
        if (opens(this, album)) level = std::max(level, 2);
        if (MessageSender *sender = album->messageSender()) MessageSenderAddReceiver(sender, &mAlbumMessageReceiver);
        AlbumMgr *mgr = album->imageDB() ? managerOf(album->imageDB()->document()) : nullptr;
        if (mgr && mgr != previous && mgr != albumMgr())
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
    AlbumMgr *mgr = albumMgr();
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
    // Albums none of which has a row (a person's page, an album the list
    // does not show) leave the rows chosen as they are.
    if (rows->count() > 0) selectRowIndexes(rows.get(), false);
    mSelecting = false;
    if (notify && c) c->outlineViewSelectionDidChange(nullptr);
}

void AlbumView::selectRowIndexes(NSIndexSet *indexes, bool extend) {
    for (const Ref<Album> &album : _albumsWithProgressFrames) {
        auto *indicator = kr_cast<KRHProgressIndicator>(album->progressIndicator());
        const NSInteger row = rowForItem(id(album));
        if (!indicator || row < 0) continue;
        const bool chosen = indexes && indexes->containsIndex(NSUInteger(row));
        if (chosen || !extend) indicator->setIsHighlighted(chosen);
    }
    NSOutlineView::selectRowIndexes(indexes, extend);
}

// ---- Expanding and collapsing

void AlbumView::expandItem(const id &item, bool expandChildren) {
    Ref<AlbumView> keep(this);
    NSOutlineView::expandItem(item, expandChildren);
    didExpandOrCollapse(item);
}

void AlbumView::collapseItem(const id &item, bool collapseChildren) {
    Ref<AlbumView> keep(this);
    NSOutlineView::collapseItem(item, collapseChildren);
    if (numberOfSelectedRows() == 0)
        if (Album *library = albumMgr() ? albumMgr()->archiveAlbum() : nullptr)
            setSelectedAlbums({Ref<Album>(library)}, true);
    didExpandOrCollapse(item);
}

// The album records the state the outline left it in (a delegate may have
// kept it as it was).
void AlbumView::didExpandOrCollapse(const id &item) {
    rebuildToolTips();
    updateMaxLevel();
    _checkProgressFrames(nullptr);
    _autohideScroller();
    Album *album = asAlbum(item);
    if (!album) return;
    ImageDB *db = album->imageDB();
    if (db) db->beginWriteTransaction();
    album->setShowingChildren(isItemExpanded(item));
    if (db) db->endTransaction();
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

NSRect AlbumView::editorRectOfCell(NSInteger column, NSInteger row, NSRect content) {
    Ref<NSCell> cell = preparedCellAtColumn(column, row);
    auto *albumCell = kr_cast<AlbumViewCell>(cell.get());
    if (!albumCell) return content;
    albumCell->setControlView(this);  // the list narrows the title around its own buttons
    const NSRect rect = albumCell->editingRectForBounds(content);
    albumCell->setControlView(nullptr);
    albumCell->setHighlighted(false);
    return rect;
}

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

void AlbumView::windowActive(NSNotification *) { showActiveLook(true); }

void AlbumView::windowInactive(NSNotification *) { showActiveLook(false); }

void AlbumView::showActiveLook(bool active) {
    setActive(active);
    if (!_useLeopardStyle) return;
    setBackgroundColor(kr::sourcelist::listBackground(active));
    NSTableColumn *column = outlineTableColumn();
    if (auto *cell = column ? kr_cast<NSTextFieldCell>(column->dataCell()) : nullptr)
        cell->setBackgroundColor(kr::sourcelist::listBackground(active));
    _headerTextColor = kr::sourcelist::headerText(active);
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
    const NSInteger row = rowOfManagerAlbum(&AlbumMgr::emptyEventAlbum);
    AlbumViewCell *cell = albumCellAtRow(row);
    const NSRect icon = cell ? cell->imageRectForBounds(frameOfCellAtColumn(0, row)) : NSZeroRect;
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
CGFloat textWidth(const Ref<NSString> &text, NSDictionary *style) {
    return NSAttributedString::attributedStringWithString(text, Ref<NSDictionary>(style))->size().width;
}
}  // namespace

NSRect AlbumView::countClearRectForRow(NSInteger row) {
    Album *album = albumAtRow(row);
    NSRect r = rectOfRow(row);
    if (!album || NSIsEmptyRect(r)) return NSZeroRect;
    Ref<NSString> count = NSString::stringWithFormat("%i"_ns, int(album->visibleCount()));
    if (!_bubbleAttributes) buildTextStyles();
    CGFloat width = std::max<CGFloat>(20, std::ceil(textWidth(count, _bubbleAttributes.get())) + 4);
    return NSMakeRect(NSMaxX(r) - 3 - width, r.origin.y + std::floor((r.size.height - 14) * 0.5), width, 14);
}

NSRect AlbumView::holdRectForRow(NSInteger row) {
    NSRect r = rectOfRow(row);
    if (NSIsEmptyRect(r)) return NSZeroRect;
    if (!_countAttributes) buildTextStyles();
    CGFloat width = std::max<CGFloat>(20, std::ceil(textWidth(AVLocalized("HoldSourceLabel"_ns), _countAttributes.get())) + 10);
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
    if (!_countAttributes) buildTextStyles();
    NSDictionary *style = state != 0 ? _clearAttributes.get() : selected ? _countAttributesDark.get() : _countAttributes.get();
    Ref<NSString> text = state == 0 ? NSString::stringWithFormat("%i"_ns, int(count)) : NSSTR("\u00d7");
    NSRect box = rect;
    box.size.height -= state == 0 ? 3 : 7;
    NSAttributedString::attributedStringWithString(text, Ref<NSDictionary>(style))->drawInRect(box);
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
        bool selected = isRowSelected(row) || album == mAuthenticatingDPAPDatabaseAlbum.get();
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

bool AlbumView::trackPress(NSEvent *down, NSRect rect, const std::function<void(bool inside)> &show) {
    if (!down) return true;
    NSWindow *w = window();
    bool inside = NSPointInRect(convertPoint(down->locationInWindow(), nullptr), rect);
    show(inside);
    while (w) {
        Ref<NSEvent> e = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!e) break;
        bool now = NSPointInRect(convertPoint(e->locationInWindow(), nullptr), rect);
        if (now != inside) show(inside = now);
        if (e->type() == NSLeftMouseUp) return inside;
    }
    return inside;
}

void AlbumView::_immediatelyDrawEjectIcon(NSImage *image, NSInteger row, bool alt) {
    NSRect r = alt ? _altEjectIconRectForRow(row) : _ejectIconRectForRow(row);
    if (!image || NSIsEmptyRect(r) || !lockFocus()) return;
    NSGraphicsContext::saveGraphicsState();
    NSRectClip(r);
    drawRow(row, r);
    image->drawInRect(r, NSZeroRect, NSCompositeSourceOver, 1);
    NSGraphicsContext::restoreGraphicsState();
    unlockFocus();  // shows it
}

void AlbumView::_ejectMouseDown(NSEvent *event, bool alt) {
    NSInteger row = mActiveEjectIconRow & ~kAVAltEjectBit;
    if (row < 0 || row >= numberOfRows()) {  // a row past the list (or none) presses nothing
        mActiveEjectIconRow = kAVNoRow;
        return;
    }
    Ref<Album> album(albumAtRow(row));
    if (!album) {
        mActiveEjectIconRow = kAVNoRow;
        return;
    }
    Ref<AlbumView> keep(this);
    const bool selected = isRowSelected(row);
    NSRect button = alt ? _altEjectIconRectForRow(row) : _ejectIconRectForRow(row);
    bool released = trackPress(event, button, [&](bool inside) {
        Ref<NSImage> icon = inside ? (alt ? album->altEjectClickedIcon(selected) : album->ejectClickedIcon(selected))
                                   : (alt ? album->altEjectIcon(selected) : album->ejectIcon(selected));
        _immediatelyDrawEjectIcon(icon.get(), row, alt);
    });
    if (released) {
        setNeedsDisplayInRect(button);
        if (alt) album->altEject();
        else album->eject();  // may take the album out of the list: it is held until here
        _resetEjectIconTrackingRects();
    }
    mActiveEjectIconRow = kAVNoRow;
    setNeedsDisplay(true);
}

void AlbumView::_holdMouseDown(NSEvent *event, NSInteger row, Album *given) {
    if (row < 0 || row >= numberOfRows() || !given) return;
    Ref<Album> album(given);
    Ref<AlbumView> keep(this);
    NSRect hold = holdRectForRow(row);
    _holdHover = 1;
    displayRect(hold);
    bool released = trackPress(event, hold, [&](bool inside) {
        _holdHover = inside ? 1 : 0;
        displayRect(hold);
    });
    _holdHover = 0;
    setNeedsDisplayInRect(hold);
    if (released) {
        album->eject();
        _resetEjectIconTrackingRects();
    }
}

// ---- Tracking rectangles of the buttons

void AlbumView::_addEjectIconTrackingRects() {
    if (bounds().size.width < _minFrameWidthForEjectIcons()) return;
    NSWindow *w = window();
    NSPoint mouse = w ? convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr) : NSMakePoint(-1, -1);
    auto track = [&](NSRect r, intptr_t data) {
        bool in = NSPointInRect(mouse, r);
        NSTrackingRectTag tag = addTrackingRect(r, this, reinterpret_cast<void *>(data), in);
        if (in) mActiveEjectIconRow = NSInteger(data);
        return tag;
    };
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        Album *album = albumAtRow(row);
        if (!album) continue;
        if (!album->wantsProgress() && album->isEjectable())
            mEjectIconTrackingRectTags.push_back(track(_ejectIconRectForRow(row), row));
        if (!album->wantsProgress() && album->isAltEjectable())
            mEjectIconTrackingRectTags.push_back(track(_altEjectIconRectForRow(row), row | kAVAltEjectBit));
        if (album->key() == kFlaggedAlbumKey) {
            NSRect r = countClearRectForRow(row);
            mClearFlaggedRectTag = addTrackingRect(r, this, reinterpret_cast<void *>(intptr_t(row)), NSPointInRect(mouse, r));
        }
    }
}

void AlbumView::_removeEjectIconTrackingRects() {
    for (NSTrackingRectTag tag : mEjectIconTrackingRectTags) removeTrackingRect(tag);
    mEjectIconTrackingRectTags.clear();
    if (mClearFlaggedRectTag) removeTrackingRect(mClearFlaggedRectTag);
    if (mHoldRectTag) removeTrackingRect(mHoldRectTag);
    mClearFlaggedRectTag = mHoldRectTag = 0;
    _holdHover = 0;
}

void AlbumView::_resetEjectIconTrackingRects() {
    if (inLiveResize() || mIsAnimating) return;
    _removeEjectIconTrackingRects();
    _addEjectIconTrackingRects();
}

void AlbumView::setIsAnimating(bool flag) {
    if (flag == mIsAnimating) return;
    mIsAnimating = flag;
    if (flag) _removeEjectIconTrackingRects();
    else _addEjectIconTrackingRects();
}

void AlbumView::resetCursorRects() {
    NSOutlineView::resetCursorRects();
    _resetEjectIconTrackingRects();
}

void AlbumView::viewWillStartLiveResize() {
    NSOutlineView::viewWillStartLiveResize();
    _removeEjectIconTrackingRects();
}

void AlbumView::viewDidEndLiveResize() {
    NSOutlineView::viewDidEndLiveResize();
    _addEjectIconTrackingRects();
}

void AlbumView::mouseEntered(NSEvent *event) { hover(event, true); }

void AlbumView::mouseExited(NSEvent *event) { hover(event, false); }

void AlbumView::hover(NSEvent *event, bool entering) {
    if (!event || !window() || !window()->isKeyWindow()) return;
    const intptr_t data = reinterpret_cast<intptr_t>(event->userData());
    const bool alt = (data & kAVAltEjectBit) != 0;
    const NSInteger row = NSInteger(data & ~intptr_t(kAVAltEjectBit));
    if (row < 0 || row >= numberOfRows()) return;
    Ref<Album> album(albumAtRow(row));
    if (!album) return;
    const bool selected = isRowSelected(row);
    if (alt && album->isAltEjectable()) {
        mActiveEjectIconRow = entering ? NSInteger(data) : kAVNoRow;
        Ref<NSImage> icon = entering ? album->altEjectHighlightedIcon(selected) : album->altEjectIcon(selected);
        _immediatelyDrawEjectIcon(icon.get(), row, true);
    } else if (mClearFlaggedRectTag && event->trackingNumber() == mClearFlaggedRectTag) {
        _drawCountClear = entering ? 1 : 0;
        displayRect(countClearRectForRow(row));
    } else if (mHoldRectTag && event->trackingNumber() == mHoldRectTag) {
        if (!entering) {
            _holdHover = 0;
            displayRect(holdRectForRow(row));
        }
    } else if (album->isEjectable()) {
        mActiveEjectIconRow = entering ? row : kAVNoRow;
        Ref<NSImage> icon = entering ? album->ejectHighlightedIcon(selected) : album->ejectIcon(selected);
        _immediatelyDrawEjectIcon(icon.get(), row, false);
    }
}

namespace {
constexpr const char *kClearShelfEnded = "_clearShelfConfirmSheetEnded:returnCode:contextInfo:";
const Ref<NSString> &dontAskKey() {
    static const Ref<NSString> key = "DontAskAboutClearFlagged"_ns;
    return key;
}
}  // namespace

void AlbumView::_clearMouseDown(NSEvent *event, NSInteger row) {
    if (row < 0 || row >= numberOfRows() || !albumAtRow(row)) return;
    Ref<AlbumView> keep(this);
    NSRect badge = countClearRectForRow(row);
    _drawCountClear = 2;
    displayRect(badge);
    bool released = trackPress(event, badge, [&](bool inside) {
        _drawCountClear = inside ? 2 : 1;
        displayRect(badge);
    });
    if (!released) {
        _resetEjectIconTrackingRects();
        _drawCountClear = 0;
        setNeedsDisplayInRect(badge);
        return;
    }
    AlbumViewController *c = controller();
    AlbumMgr *mgr = albumMgr();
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
    _resetEjectIconTrackingRects();
    _drawCountClear = 0;
    setNeedsDisplayInRect(badge);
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

void AlbumView::modalDidEnd(SEL didEndSelector, NSObject *sheet, NSInteger returnCode, void *contextInfo) {
    if (didEndSelector == SEL(kClearShelfEnded))
        _clearShelfConfirmSheetEnded(static_cast<OptionAlert *>(contextInfo), returnCode);
    else if (didEndSelector == SEL("_removeSheetEnded:returnCode:contextInfo:"))
        _removeSheetEnded(sheet, returnCode, static_cast<NSObject *>(contextInfo));
    else if (didEndSelector == SEL("_removeSubscriptionSheetEnded:returnCode:contextInfo:"))
        _removeSubscriptionSheetEnded(sheet, returnCode, static_cast<NSObject *>(contextInfo));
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
        Album *album = albums[0].get();
        if (album->ejectAction() == 2) {
            auto *camera = dynamic_cast<CameraAlbum *>(album);
            return !camera || camera->isUnmountable();
        }
        if (dynamic_cast<ImportAlbum *>(album) || album->publication()) return album->isEjectable();
        return false;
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

// ---- Deleting albums

namespace {

constexpr const char *kRemoveSheetEnded = "_removeSheetEnded:returnCode:contextInfo:";
constexpr const char *kRemoveSubscriptionSheetEnded = "_removeSubscriptionSheetEnded:returnCode:contextInfo:";

// The albums a confirmation sheet is about; the sheet's context while it is up.
class AVDeletionHolder : public NSObject {
    KR_DECLARE_CLASS(AVDeletionHolder, NSObject)
public:
    AVAlbums albums;
};
KR_DEFINE_CLASS(AVDeletionHolder, NSObject)

struct PlainTexts {
    uint64_t group;
    const char *title, *message, *titles, *messages;
};
// By the first album's kind; the last row is every other album.
constexpr PlainTexts kPlainTexts[] = {
    {kBookGroup, "RemoveBook", "RemoveBookMsg", "RemoveBooks", "RemoveBooksMsg"},
    {kSlideshowGroup, "RemoveSlideshow", "RemoveSlideshowMsg", "RemoveSlideshows", "RemoveSlideshowsMsg"},
    {kFolderGroup, "RemoveFolder", "RemoveFolderMsg", "RemoveFolders", "RemoveFoldesrMsg"},
    {0, "RemoveAlbum", "RemoveAlbumMsg", "RemoveAlbums", "RemoveAlbumsMsg"},
};

const PlainTexts &plainTextsFor(Album *album) {
    for (const PlainTexts &t : kPlainTexts)
        if (t.group == 0 || album->isInGroup(t.group)) return t;
    return kPlainTexts[std::size(kPlainTexts) - 1];
}

Ref<NSString> titled(const char *key, Album *album) {
    Ref<NSString> name = album->name() ? album->name() : ""_ns;
    return NSString::stringWithFormat(AVLocalized(NSSTR(key)), name.get());
}

bool isSubscription(Album *album) { return album->isInGroup(kSubscriptionGroup); }

// A subscription's photo in another album, or a published album's photo not shown in the library.
bool photosInUse(Album *album, AlbumMgr *mgr) {
    ImageDB *db = album->imageDB();
    if (!db) return false;
    db->beginTransaction();
    bool inUse = false;
    for (Key key : album->_unsortedArrayNoCopy()) {
        if (isSubscription(album)) {
            Album *other = mgr ? mgr->firstAlbumContainingPhoto(key) : nullptr;
            inUse = other && other != album;
        } else if (KRPhotoInfo *photo = db->photoForKey(uint32_t(key))) {
            inUse = !photo->showInLibrary();
        }
        if (inUse) break;
    }
    db->endTransaction();
    return inUse;
}

struct OptionTexts {
    Ref<NSString> title, message, option;
};

OptionTexts optionTextsForOne(Album *album, AlbumMgr *mgr) {
    const bool inUse = photosInUse(album, mgr);
    if (isSubscription(album))
        return {titled("RemoveSubscription", album), AVLocalized(inUse ? "RemoveInUseSubscriptionMsg"_ns : "RemoveSubscriptionMsg"_ns),
                AVLocalized("RemoveSubscriptionImport"_ns)};
    if (inUse)
        return {titled("RemovePublishedAlbum", album), AVLocalized("RemovePublishedAlbumWithSyncedPhotosMsg"_ns),
                AVLocalized("RemovePublishedAlbumImport"_ns)};
    return {titled("RemovePublishedAlbum", album), AVLocalized("RemovePublishedAlbumMsg"_ns), nullptr};
}

// Several: the first album found in use picks the in-use texts; with none in
// use, the plain plural texts of the first album's kind.
OptionTexts optionTextsForSeveral(const AVAlbums &albums, AlbumMgr *mgr) {
    for (const Ref<Album> &a : albums)
        if (photosInUse(a.get(), mgr)) {
            if (isSubscription(a.get()))
                return {titled("RemoveSubscriptions", a.get()), AVLocalized("RemoveInUseSubscriptionsMsg"_ns),
                        AVLocalized("RemoveSubscriptionsImport"_ns)};
            return {titled("RemovePublishedAlbums", a.get()), AVLocalized("RemovePublishedAlbumsWithSyncedPhotosMsg"_ns),
                    AVLocalized("RemovePublishedAlbumsImport"_ns)};
        }
    Album *first = albums.front().get();
    if (isSubscription(first))
        return {titled("RemoveSubscriptions", first), AVLocalized("RemoveSubscriptionsMsg"_ns),
                AVLocalized("RemoveSubscriptionsImport"_ns)};
    return {titled("RemovePublishedAlbums", first), AVLocalized("RemovePublishedAlbumMsg"_ns), nullptr};
}

const Ref<NSString> &keepPhotosKey(bool subscription) {
    static const Ref<NSString> subscribe = "PKSubscribeImportOnDelete"_ns, publish = "PKPublishImportOnDelete"_ns;
    return subscription ? subscribe : publish;
}

}  // namespace

void AlbumView::promptAndDeleteAlbums(const AVAlbums &albums) {
    if (PreferenceKeys::commandKeyDown()) {
        deleteAlbums(albums, true);
        return;
    }
    if (albums.empty()) return;
    Album *first = albums.front().get();
    // An empty album goes without asking; a folder holding albums is not empty.
    if (albums.size() == 1 && first->count() == 0 && first->children().empty() && !dynamic_cast<FilterAlbum *>(first)) {
        deleteAlbums(albums, true);
        return;
    }
    NSWindow *w = window();
    if (!w || w->attachedSheet()) return;  // one sheet at a time on the window
    auto holder = makeRef<AVDeletionHolder>();
    holder->albums = albums;
    AlbumMgr *mgr = albumMgr();
    if (first->isInGroup(kSubscriptionGroup | kPublishedGroup) && !first->isInGroup(kBookGroup | kSlideshowGroup | kFolderGroup)) {
        OptionTexts t = albums.size() == 1 ? optionTextsForOne(first, mgr) : optionTextsForSeveral(albums, mgr);
        bool preset = NSUserDefaults::standardUserDefaults()->boolForKey(keepPhotosKey(isSubscription(first)));
        OptionAlert::beginOptionAlertInWindow(w, t.title, t.message, t.option, preset, AVLocalized("Delete"_ns),
                                              AVLocalized("Cancel"_ns), this, SEL(kRemoveSubscriptionSheetEnded),
                                              id(holder), nullptr);
        return;
    }
    const PlainTexts &t = plainTextsFor(first);
    const bool one = albums.size() == 1;
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(titled(one ? t.title : t.titles, first), AVLocalized("Delete"_ns),
                                                       AVLocalized("Cancel"_ns), nullptr,
                                                       AVLocalized(NSSTR(one ? t.message : t.messages)));
    mDeletionHolder = holder;
    alert->beginSheetModalForWindow(w, this, SEL(kRemoveSheetEnded), holder.get());
}

void AlbumView::_removeSheetEnded(NSObject *, NSInteger returnCode, NSObject *context) {
    Ref<AVDeletionHolder> holder(kr_cast<AVDeletionHolder>(context));
    if (holder.get() == mDeletionHolder.get()) mDeletionHolder = nullptr;
    if (holder && returnCode == NSAlertDefaultReturn) _deleteAlbums(holder->albums, false);
}

void AlbumView::_removeSubscriptionSheetEnded(NSObject *sheet, NSInteger returnCode, NSObject *) {
    Ref<OptionAlert> alert(kr_cast<OptionAlert>(sheet));
    if (!alert) return;
    Ref<AVDeletionHolder> holder(kr_cast<AVDeletionHolder>(alert->contextInfo().get()));
    const bool keep = alert->option();
    alert->close();
    if (returnCode != 1 || !holder || holder->albums.empty()) return;
    NSUserDefaults::standardUserDefaults()->setBool(keep, keepPhotosKey(isSubscription(holder->albums.front().get())));
    _deleteAlbums(holder->albums, !keep);
}

void AlbumView::_deleteAlbums(const AVAlbums &albums, bool trashOnRemove) {
    for (const Ref<Album> &a : albums)
        if (AlbumPublication *published = a->publication()) published->setTrashPhotosOnRemove(trashOnRemove);
    deleteAlbums(albums, true);
}

void AlbumView::deleteAlbums(const AVAlbums &given, bool unpublishIfNeeded) {
    AlbumViewController *c = controller();
    if (!c || given.empty()) return;
    Ref<AlbumView> keep(this);
    c->setFauxAllEvents(false);
    c->setFauxPeople(false);
    c->setFauxPlaces(false);
    // Albums that went while a sheet was up are left out.
    AVAlbums albums;
    for (const Ref<Album> &a : given) {
        AlbumMgr *owner = a->imageDB() ? managerOf(a->imageDB()->document()) : nullptr;
        if (owner && owner->hasAlbum(a.get())) albums.push_back(a);
    }
    AVAlbums toUnpublish;
    if (unpublishIfNeeded)
        for (auto it = albums.begin(); it != albums.end();) {
            AlbumPublication *published = (*it)->isInGroup(kPublishedGroup) ? (*it)->publication() : nullptr;
            if (published && (*it)->isPublished() && published->publishedAlbum()) {
                toUnpublish.push_back(*it);
                it = albums.erase(it);
            } else {
                ++it;
            }
        }
    if (!albums.empty()) {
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
    for (const Ref<Album> &a : toUnpublish) a->publication()->unpublish();
}

// ---- Year check boxes

void AlbumView::albumCheckToggled(const id &sender) {
    auto *cell = kr_cast<AlbumViewCell>(sender.get());
    if (!cell) return;
    Ref<AlbumView> keep(this);
    Ref<Album> album(albumAtRow(clickedRow()));
    bool changed = false;
    if (cell->checkable() && album) {
        album->setIsMasked(!cell->checked());
        changed = true;
    }
    AlbumMgr *mgr = albumMgr();
    if (cell->canCancel() && cell->cancelled() && mgr) {
        for (const Ref<Album> &year : mgr->yearAlbums()) year->setIsMasked(false);
        changed = true;
    }
    if (!changed) return;
    reloadData();
    displayIfNeeded();
    DBDocument *doc = document();
    Album *current = doc ? dynamic_cast<Album *>(doc->currentAlbum()) : nullptr;
    if (current && mgr && (current->isInGroup(kArchiveAlbumGroup) || current->key() == 999000 || current->key() == 999022))
        if (auto *library = dynamic_cast<ArchiveAlbum *>(mgr->archiveAlbum())) doc->setCurrentAlbum(library->adjustForMaskedYears());
}

// ---- Editing and focus

void AlbumView::textDidBeginEditing(NSNotification *notification) {
    _doingEdit = true;
    NSOutlineView::controlTextDidBeginEditing(notification);
}

void AlbumView::textDidEndEditing(NSNotification *notification) {
    _doingEdit = false;
    Ref<AlbumView> keep(this);
    Ref<NSNotification> passed(notification);
    if (notification && notification->userInfo() && notification->userInfo()->objectForKey("NSTextMovement"_ns)) {
        // Ending with Return or Tab must not start editing the next row.
        auto info = NSMutableDictionary::dictionaryWithDictionary(notification->userInfo());
        info->removeObjectForKey("NSTextMovement"_ns);
        passed = NSNotification::notificationWithName(notification->name(), notification->object(), info);
    }
    NSOutlineView::controlTextDidEndEditing(passed.get());
    postToMain([](AlbumView *v) { v->repairFirstResponder(); }, true);
}

void AlbumView::repairFirstResponder() {
    NSWindow *w = window();
    if (!w || w->firstResponder() != w) return;
    AlbumViewController *c = controller();
    AlbumViewControllerHost *host = c ? c->host() : nullptr;
    if (host && host->currentDisplayIsEventView()) host->focusOnEventView(nullptr);
    else w->makeFirstResponder(this);
}

bool AlbumView::becomeFirstResponder() {
    bool done = NSOutlineView::becomeFirstResponder();
    if (AlbumViewController *c = controller(); done && c && c->scrollView()) c->scrollView()->setNeedsDisplay(true);
    return done;
}

bool AlbumView::resignFirstResponder() {
    bool done = NSOutlineView::resignFirstResponder();
    if (AlbumViewController *c = controller(); done && c && c->scrollView()) c->scrollView()->setNeedsDisplay(true);
    return done;
}

// ---- Dragging

// Inside the program the rows go only where the list's own drops take them
// (reorders move, albums dropped on albums copy); other programs get copies.
NSDragOperation AlbumView::draggingSourceOperationMaskForLocal(bool isLocal) {
    return isLocal ? static_cast<NSDragOperation>(NSDragOperationMove | NSDragOperationCopy) : NSDragOperationCopy;
}

NSDragOperation AlbumView::draggingEntered(NSDraggingInfo *info) {
    _duringDrag = true;
    return NSOutlineView::draggingEntered(info);
}

void AlbumView::draggingExited(NSDraggingInfo *info) {
    _duringDrag = false;
    NSOutlineView::draggingExited(info);
}

bool AlbumView::prepareForDragOperation(NSDraggingInfo *info) {
    _duringDrag = false;
    return NSOutlineView::prepareForDragOperation(info);
}

void AlbumView::resetTrashLook() {
    AlbumMgr *mgr = albumMgr();
    if (auto *trash = mgr ? dynamic_cast<TrashAlbum *>(mgr->trashAlbum()) : nullptr) trash->setTrashState(0);
}

bool AlbumView::performDragOperation(NSDraggingInfo *info) {
    Ref<AlbumView> keep(this);
    resetTrashLook();
    return NSOutlineView::performDragOperation(info);
}

void AlbumView::draggedImageEndedAt(NSImage *image, NSPoint screenPoint, NSDragOperation operation) {
    Ref<AlbumView> keep(this);
    resetTrashLook();
    NSOutlineView::draggedImageEndedAt(image, screenPoint, operation);
}

// ---- Input

bool AlbumView::trackRect(NSRect rect, NSEvent *event, bool *didTrack) {
    if (!event || !NSPointInRect(convertPoint(event->locationInWindow(), nullptr), rect)) return false;
    if (didTrack) *didTrack = true;
    return trackPress(event, rect, [&](bool) { displayRect(rect); });
}

void AlbumView::mouseMoved(NSEvent *event) {
    AlbumViewController *c = controller();
    AlbumViewControllerHost *host = c ? c->host() : nullptr;
    if (host && host->currentDisplayIsOrganizeView()) {
        host->photoViewerMouseMoved(event);
        return;
    }
    NSOutlineView::mouseMoved(event);
    if (host) host->shownModeMouseMoved(event);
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
    if (album && pressRowCellControl(event, row, p)) return;
    NSOutlineView::mouseDown(event);
}

bool AlbumView::pressRowCellControl(NSEvent *event, NSInteger row, NSPoint p) {
    NSTableColumn *column = outlineTableColumn();
    auto *prototype = column ? kr_cast<AlbumViewCell>(column->dataCell()) : nullptr;
    if (!prototype) return false;
    willDisplayCell(prototype, column, row);
    NSRect frame = frameOfCellAtColumn(0, row);
    if (!prototype->pointInEnabledControl(p, frame)) return false;
    Ref<AlbumViewCell> tracked(kr_cast<AlbumViewCell>(prototype->copy().get()));
    if (!tracked) return false;
    _overrideClickedRow = row;
    tracked->trackMouse(event, frame, this, true);
    _overrideClickedRow = -1;
    return true;
}

void AlbumView::drawRect(NSRect dirtyRect) {
    if (applicationIsQuitting()) return;
    // One read of the library for the frame: what the rows' albums read of
    // it nests inside instead of being a transaction of its own each.
    DBDocument *doc = document();
    AlbumReadTransaction read(doc ? doc->db() : nullptr);
    NSOutlineView::drawRect(dirtyRect);
    _drawEjectIcons();
}
