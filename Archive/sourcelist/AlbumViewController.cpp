#include "Archive/sourcelist/AlbumViewController.h"

#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <utility>

KR_DEFINE_CLASS(AlbumViewController, NSObject)

namespace {

constexpr Key kEventsKey = 999038, kEventDetailKey = 999039;
constexpr Key kPeopleKey = 999044, kPeopleDetailKey = 999045;
constexpr Key kPlacesKey = 999046, kPlacesDetailKey = 999047;
constexpr Key kSearchAlbumKey = 999024;

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }
AVSection *asSection(const id &item) { return kr_cast<AVSection>(item.get()); }

AlbumMgr *managerOf(DBDocument *doc) { return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr; }

Album *albumForKeyLike(Album *like, Key key) {
    ImageDB *db = like ? like->imageDB() : nullptr;
    return db ? dynamic_cast<Album *>(db->albumForKey(key)) : nullptr;
}

void writeOpenState(AVSection *section, bool open) {
    NSUserDefaults::standardUserDefaults()->setBool(open, section->preferenceKey());
}

bool openStateIsYes(AVSection *section, bool absentMeans) {
    Ref<NSUserDefaults> d = NSUserDefaults::standardUserDefaults();
    return d->objectForKey(section->preferenceKey()) ? d->boolForKey(section->preferenceKey()) : absentMeans;
}

}  // namespace

AlbumViewController::AlbumViewController() { mSelectedAlbums.reserve(20); }

AlbumViewController::~AlbumViewController() {
    stopAnimator();
    auto centre = NSNotificationCenter::defaultCenter();
    for (const id &token : mObservers) centre->removeObserver(token.get());
    centre->removeObserver(this);
}

// ---- Set-up and documents

void AlbumViewController::awakeFromNib() {
    if (mInitialized) return;
    mSections = makeRef<AVSections>();
    mSections->addDefaultSections(mHost ? mHost->publishingServices() : std::vector<AVPublishingService>{});
    mNameWasEdited = false;
    if (AlbumView *view = albumView()) {
        view->setController(this);
        view->setDataSource(this);
        view->setDelegate(this);
        view->registerForDraggedTypes(NSArray::arrayWithObjects(AlbumListPboardType.str(),
                                                                "KeyMgrPboardType"_ns, NSFilenamesPboardType.str(),
                                                                "CorePasteboardFlavorType 0x4870666C"_ns));
    }
    _loadPreferences(nullptr);
    handDocsToSections();
    mSections->updateSections();
    if (AlbumView *view = albumView()) {
        view->reloadData();
        // Opening a section reloads the rows, which may change the visible sections: walk a copy.
        std::vector<Ref<AVSection>> visible = mSections->visibleSections();
        for (const Ref<AVSection> &section : visible) view->expandItem(id(section));
        if (AlbumMgr *mgr = mainAlbumMgr())
            if (Album *library = mgr->archiveAlbum()) {
                makeAlbumVisible(library);
                selectAlbum(library);
            }
    }
    KRWeak<AlbumViewController> weak(this);
    auto centre = NSNotificationCenter::defaultCenter();
    mObservers.push_back(centre->addObserverForName("DBCurrentAlbumDidSwitch"_ns, nullptr, [weak](NSNotification *n) {
        if (Ref<AlbumViewController> self = weak.strong()) self->_currentAlbumDidSwitch(n);
    }));
    mObservers.push_back(centre->addObserverForName("SASubscribeCanceled"_ns, nullptr, [weak](NSNotification *n) {
        Ref<AlbumViewController> self = weak.strong();
        if (self && n) self->_subscribeCancel(kr_cast<Album>(n->object().get()));
    }));
    mObservers.push_back(centre->addObserverForName("ICImportDone"_ns, nullptr, [weak](NSNotification *n) {
        if (Ref<AlbumViewController> self = weak.strong()) self->_importDone(n);
    }));
    mInitialized = true;
}

void AlbumViewController::handDocsToSections() {
    if (!mSections) return;
    mSections->setAlbumMgr(mainAlbumMgr());
    mSections->setDocs(mDocs);
}

void AlbumViewController::addDocument(DBDocument *document) {
    if (!document) return;
    if (std::any_of(mDocs.begin(), mDocs.end(), [&](const Ref<DBDocument> &d) { return d.get() == document; })) return;
    mDocs.push_back(Ref<DBDocument>(document));
    handDocsToSections();
    if (mSections) mSections->updateSections();
    if (mDocs.size() > 1) {
        if (AlbumView *view = albumView()) view->reloadData();
    } else {
        mNeedInitialSectionSetup = true;
    }
}

void AlbumViewController::removeDocument(DBDocument *document) {
    if (!document) return;
    auto at = std::find_if(mDocs.begin(), mDocs.end(), [&](const Ref<DBDocument> &d) { return d.get() == document; });
    if (at == mDocs.end() || at == mDocs.begin()) return;
    mDocs.erase(at);
    handDocsToSections();
    if (!mDocs.empty() && mSections) {
        mSections->updateSections();
        if (AlbumView *view = albumView()) view->reloadData();
    }
}

ImageDB *AlbumViewController::mainDB() const { return mDocs.empty() ? nullptr : mDocs.front()->db(); }
AlbumMgr *AlbumViewController::mainAlbumMgr() const { return mDocs.empty() ? nullptr : managerOf(mDocs.front().get()); }

NSUndoManager *AlbumViewController::undoManager() const { return mHost ? mHost->undoManager() : nullptr; }

// ---- Outline data source

NSInteger AlbumViewController::outlineViewNumberOfChildrenOfItem(NSOutlineView *, const id &item) {
    if (!mainDB() || !mSections) return 0;
    if (!item) {
        handDocsToSections();
        return mSections->childCount();
    }
    if (AVSection *section = asSection(item)) {
        section->setAlbumMgr(mainAlbumMgr());
        section->setDocs(mDocs);
        NSInteger count = section->childCount();
        if (section->needAutoExpand()) {
            section->setNeedAutoExpand(false);
            KRWeak<AlbumView> view(albumView());
            Ref<AVSection> keep(section);
            KRPerformOnMainThread([view, keep] {
                if (Ref<AlbumView> v = view.strong()) v->expandItem(id(keep));
            }, false);
        }
        return count;
    }
    if (Album *album = asAlbum(item)) return album->numberOfVisibleChildren();
    return 0;
}

id AlbumViewController::outlineViewChild(NSOutlineView *, NSInteger index, const id &item) {
    if (!mainDB() || !mSections) return nullptr;
    if (!item) return id(mSections->childAtIndex(index));
    if (AVSection *section = asSection(item)) return id(section->childAtIndex(index));
    if (Album *album = asAlbum(item)) {
        ImageDB *db = album->imageDB();
        if (db) db->beginTransaction();
        Album *child = index >= 0 && index <= 0x7fffffff ? album->visibleChildAtIndex(int32_t(index)) : nullptr;
        if (db) db->endTransaction();
        return id(child);
    }
    return nullptr;
}

bool AlbumViewController::outlineViewIsItemExpandable(NSOutlineView *, const id &item) {
    if (AVSection *section = asSection(item)) {
        section->setAlbumMgr(mainAlbumMgr());
        section->setDocs(mDocs);
        return true;
    }
    if (Album *album = asAlbum(item)) return album->hasVisibleChildren();
    return false;
}

id AlbumViewController::outlineViewObjectValueForTableColumn(NSOutlineView *, NSTableColumn *, const id &item) {
    if (AVSection *section = asSection(item)) return id(section->name());
    Album *album = asAlbum(item);
    Ref<NSString> name = album ? album->name() : nullptr;
    return id(name ? name : "???"_ns);
}

// ---- Outline delegate: display

void AlbumViewController::outlineViewWillDisplayCell(NSOutlineView *, NSCell *cell, NSTableColumn *, const id &item) {
    auto *row = kr_cast<AlbumViewCell>(cell);
    AlbumView *view = albumView();
    if (!row || !view) return;
    view->swapImageSource(false, asSection(item) != nullptr, view->active());  // only the window state counts
    if (AVSection *section = asSection(item)) {
        row->setStringValue(section->name());
        row->setAlbum(nullptr);
        row->NSCell::setImage(nullptr);
        row->setEnabled(true);
        row->setCheckable(false);
        row->setChecked(false);
        row->setCanCancel(false);
        row->setSectionCell(true);
        return;
    }
    Album *album = asAlbum(item);
    Ref<NSImage> icon = album ? album->iconUsingLargeAppearance(view->largeAppearance()) : nullptr;
    if (icon) {
        const CGFloat side = view->largeAppearance() ? 20 : 16;  // the icon fits its row
        icon->setSize(NSMakeSize(side, side));
        icon->setScalesWhenResized(false);
    }
    Ref<NSString> shown = album ? album->nameWithCount() : nullptr;
    Ref<NSString> plain = album ? album->name() : nullptr;
    row->setStringValue(shown ? shown : "?????"_ns);
    if (auto *formatter = kr_cast<AlbumViewCellFormatter>(row->formatter())) formatter->setEditString(plain ? plain : "?????"_ns);
    row->setAlbum(album);
    row->NSCell::setImage(icon);
    row->setEnabled(album ? album->isEnabled() : true);
    row->setSectionCell(false);
    bool maskable = album && album->isMaskable();
    row->setCheckable(maskable);
    row->setChecked(maskable && !album->isMasked());
    bool anyMasked = false;
    if (AlbumMgr *mgr = mainAlbumMgr())
        for (const Ref<Album> &year : mgr->yearAlbums()) anyMasked = anyMasked || year->isMasked();
    row->setCanCancel(album && album->group() == kArchiveAlbumGroup && anyMasked);
}

void AlbumViewController::outlineViewWillDisplayOutlineCell(NSOutlineView *, NSCell *, NSTableColumn *, const id &item) {
    if (AlbumView *view = albumView())
        view->swapImageSource(false, asSection(item) != nullptr, view->active());  // only the window state counts
}

// ---- Outline delegate: expanding and collapsing

bool AlbumViewController::outlineViewShouldExpandItem(NSOutlineView *, const id &item) {
    Album *album = asAlbum(item);
    if (!album || !album->isInGroup(kArchiveAlbumGroup)) return true;
    AlbumView *view = albumView();
    return !(view && view->isDuringDrag());
}

namespace {
id itemOf(NSNotification *note) {
    auto *info = note ? note->userInfo().get() : nullptr;
    return info ? info->objectForKey("NSObject"_ns) : nullptr;
}
}  // namespace

void AlbumViewController::outlineViewItemWillExpand(NSNotification *note) {
    if (AVSection *section = asSection(itemOf(note)))
        if (!openStateIsYes(section, false)) writeOpenState(section, true);
}

void AlbumViewController::outlineViewItemWillCollapse(NSNotification *note) {
    id item = itemOf(note);
    if (AVSection *section = asSection(item)) {
        if (openStateIsYes(section, false)) writeOpenState(section, false);
        return;
    }
    Album *collapsing = asAlbum(item);
    AlbumView *view = albumView();
    if (!collapsing || !view) return;
    AVAlbums selected = view->selectedAlbums();
    bool inside = std::all_of(selected.begin(), selected.end(), [&](const Ref<Album> &a) {
        for (Album *p = a->parent(); p; p = p->parent())
            if (p == collapsing) return true;
        return false;
    });
    if (inside) selectAlbum(collapsing);
}

// ---- Reload hooks

void AlbumViewController::reloadWillHappen(const id &) {
    handDocsToSections();
    if (mSections) mSections->updateAutoHide(false);
}

void AlbumViewController::reloadHappened(const id &item) {
    AlbumView *view = albumView();
    if (!mSections || !view) return;
    if (mNeedInitialSectionSetup) {
        mNeedInitialSectionSetup = false;
        if (mHost) mHost->determinePublishedSectionName(mainDB());
        mSections->updateAutoHide(true);
        std::vector<Ref<AVSection>> shown = mSections->visibleSections();
        for (const Ref<AVSection> &section : shown)
            if (openStateIsYes(section.get(), true)) view->expandItem(id(section));
        if (AlbumMgr *mgr = mainAlbumMgr())
            if (Album *library = mgr->archiveAlbum()) {
                makeAlbumVisible(library);
                selectAlbum(library);
            }
    }
    if (item) return;
    mSections->updateAutoHide(false);
    std::vector<Ref<AVSection>> visible = mSections->visibleSections();
    for (const Ref<AVSection> &section : visible)
        if (section->needAutoExpand()) {
            section->setNeedAutoExpand(false);
            view->expandItem(id(section));
        }
}

void AlbumViewController::_loadPreferences(NSNotification *notification) {
    AlbumMgr *main = mainAlbumMgr();
    AlbumView *view = albumView();
    bool hadCount = main && main->includeCountWithName();
    bool hadLarge = view && view->largeAppearance();
    Ref<NSUserDefaults> d = NSUserDefaults::standardUserDefaults();
    bool count = d->boolForKey("CountInAlbumNames"_ns);
    for (const Ref<DBDocument> &doc : mDocs)
        if (AlbumMgr *mgr = managerOf(doc.get())) mgr->setIncludeCountWithName(count);
    bool large = d->boolForKey("AlbumViewLargeAppearance"_ns);
    if (view) view->setLargeAppearance(large);
    float height = large ? 24.0f : 20.0f;
    if (mSections) {
        mSections->setDefaultRowHeight(height);
        handDocsToSections();
        mSections->updateSections();
    }
    mAnimationStepSize = height;
    if (view) view->reloadData();
    if (view && notification && (hadCount != count || hadLarge != large)) view->rebuild();
}

// ---- Helpers

Ref<NSArray> AlbumViewController::albumMasksForSections() {
    auto entries = NSMutableArray::array();
    if (!mSections) return entries;
    for (const Ref<AVSection> &section : mSections->visibleSections()) {
        auto entry = NSMutableDictionary::dictionary();
        entry->setObject(NSNumber::numberWithUnsignedLong(section->group()), "AMSectionEntryGroupMaskKey"_ns);
        if (section->subgroup()) entry->setObject(section->subgroup(), "AMSectionEntrySubgroupKey"_ns);
        entries->addObject(entry);
    }
    return entries;
}

NSInteger AlbumViewController::startIndexOfGroup(uint64_t group) {
    AlbumMgr *mgr = mainAlbumMgr();
    AlbumView *view = albumView();
    Album *album = mgr ? mgr->firstAlbumInGroup(group) : nullptr;
    return album && view ? view->rowForItem(id(album)) : -1;
}

NSInteger AlbumViewController::endIndexOfGroup(uint64_t group) {
    AlbumMgr *mgr = mainAlbumMgr();
    AlbumView *view = albumView();
    Album *album = mgr ? mgr->lastAlbumInGroup(group) : nullptr;
    return album && view ? view->rowForItem(id(album)) : -1;
}

NSInteger AlbumViewController::startRowOfGroup(uint64_t group) {
    AlbumView *view = albumView();
    for (NSInteger row = 0; view && row < view->numberOfRows(); ++row)
        if (Album *album = view->albumAtRow(row); album && !album->parent() && album->group() == group) return row;
    return NSNotFound;
}

NSInteger AlbumViewController::endRowOfGroup(uint64_t group) {
    AlbumView *view = albumView();
    bool inGroup = false;
    for (NSInteger row = 0; view && row < view->numberOfRows(); ++row) {
        id item = view->itemAtRow(row);
        Album *album = asAlbum(item);
        if (album && album->parent()) continue;
        bool member = album && album->isInGroup(group);
        if (inGroup && !member) return row;
        inGroup = inGroup || member;
    }
    return NSNotFound;
}

Album *AlbumViewController::albumWithName(const Ref<NSString> &name) {
    AlbumView *view = albumView();
    for (NSInteger row = 0; view && name && row < view->numberOfRows(); ++row)
        if (Album *album = view->albumAtRow(row); album && album->name() && album->name()->isEqualToString(name))
            return album;
    return nullptr;
}

void AlbumViewController::makeAlbumVisible(Album *album) {
    if (!album) return;
    _recursiveExpandAlbum(album->parent(), album->group(), album->subgroup() ? kr_cast<NSString>(album->subgroup()) : nullptr);
}

void AlbumViewController::_recursiveExpandAlbum(Album *parent, uint64_t group, const Ref<NSString> &subgroup) {
    AlbumView *view = albumView();
    if (!view) return;
    if (parent) {
        _recursiveExpandAlbum(parent->parent(), parent->group(), subgroup);
        view->expandItem(id(parent));
    } else if (group && mSections) {
        if (AVSection *section = mSections->sectionForGroup(group, subgroup)) view->expandItem(id(section));
    }
}

// ---- Selection and the current album

void AlbumViewController::selectAlbum(Album *album) {
    if (AlbumView *view = albumView()) {
        AVAlbums one;
        if (album) one.push_back(Ref<Album>(album));
        view->setSelectedAlbums(one, !_suspendNotify);
    }
}

void AlbumViewController::_setSelectedAlbums(const std::vector<id> &items) {
    if (&items != &mSelectedAlbums) mSelectedAlbums = items;
}

Album *AlbumViewController::selectedAlbum() const {
    return mSelectedAlbums.size() == 1 ? asAlbum(mSelectedAlbums.front()) : nullptr;
}

void AlbumViewController::outlineViewSelectionDidChange(NSNotification *) {
    AlbumView *view = albumView();
    if (!view || view->isSelecting()) return;
    Ref<AlbumViewController> keep(this);
    if (view->numberOfSelectedRows() > 1) {
        selectMultipleRows();
        return;
    }
    id item = view->itemAtRow(view->selectedRow());
    Album *album = asAlbum(item);
    if (album) {
        if (_fauxAllEvents && album->key() == kEventDetailKey) album = albumForKeyLike(album, kEventsKey);
        else if (_fauxPeople && album->key() == kPeopleDetailKey) album = albumForKeyLike(album, kPeopleKey);
        else if (_fauxPlaces && album->key() == kPlacesDetailKey) album = albumForKeyLike(album, kPlacesKey);
        if (album) item = id(album);
    }
    if (!item) return;
    for (const id &old : mSelectedAlbums)
        if (Album *a = asAlbum(old)) a->albumDeselected();
    mSelectedAlbums.clear();
    mSelectedAlbums.push_back(item);
    if (!album) return;
    Ref<Album> chosen(album);
    chosen->albumWillBeSelected();
    if (chosen->group() == kArchiveAlbumGroup)
        if (auto *library = dynamic_cast<ArchiveAlbum *>(chosen.get())) chosen = Ref<Album>(library->adjustForMaskedYears());
    DBDocument *doc = document();
    Album *current = doc ? dynamic_cast<Album *>(doc->currentAlbum()) : nullptr;
    if (current && current->key() == kSearchAlbumKey && current->representedAlbum() == chosen.get()) {
        _oneShotSkipAlbumChange = false;
        return;
    }
    if (!_oneShotSkipAlbumChange && doc) doc->setCurrentAlbum(chosen.get());
    _oneShotSkipAlbumChange = false;
}

void AlbumViewController::selectMultipleRows() {
    AlbumView *view = albumView();
    if (!view) return;
    for (const id &old : mSelectedAlbums)
        if (Album *a = asAlbum(old)) a->albumDeselected();
    mSelectedAlbums.clear();
    AVAlbums selected = view->selectedAlbums();
    if (selected.empty()) return;
    ImageDB *db = selected.front()->imageDB();
    if (!db) return;
    Ref<Album> combined = Album::initWithDB(db, db->nextTempKeyAndIncrement(), false);
    combined->setMultiSelectAlbum(true);
    combined->setGroup(kPredefinedGroup);
    for (const Ref<Album> &album : selected) {
        if (album->isInGroup(kArchiveAlbumGroup | kBookGroup | kSlideshowGroup)) continue;
        ImageDB *own = album->imageDB();
        if (own) own->beginTransaction();
        combined->addUniqueWithArray(album->photoKeys(), false);
        if (own) own->endTransaction();
        mSelectedAlbums.push_back(id(album));
        album->albumWillBeSelected();
    }
    Ref<Album> previous = std::exchange(mMultiSelectAlbum, combined);
    if (DBDocument *doc = document()) doc->setCurrentAlbum(combined.get());
    releaseInWriteTransaction(previous);
}

void AlbumViewController::_currentAlbumDidSwitch(NSNotification *notification) {
    auto *info = notification ? notification->userInfo().get() : nullptr;
    Album *album = info ? kr_cast<Album>(info->objectForKey("ADAlbum"_ns).get()) : nullptr;
    if (!album) return;
    if (album->sortOrder() != 0) album->resortIfNeeded();
    if (album->key() == kEventDetailKey && _fauxAllEvents) {
        album = albumForKeyLike(album, kEventsKey);
        _fauxAllEvents = false;
    } else if (album->key() == kPeopleDetailKey && _fauxPeople) {
        album = albumForKeyLike(album, kPeopleKey);
        _fauxPeople = false;
    } else if (album->key() == kPlacesDetailKey && _fauxPlaces) {
        album = albumForKeyLike(album, kPlacesKey);
        _fauxPlaces = false;
    }
    AlbumView *view = albumView();
    NSInteger row = album && view ? view->rowForItem(id(album)) : -1;
    if (row >= 0) view->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get(), false);
}

void AlbumViewController::delayedSelectForAlbum(Album *album) {
    mDelayedSelectForAlbumClickedRow = Ref<Album>(album);
    AlbumView *view = albumView();
    NSInteger row = album && view ? view->rowForItem(id(album)) : -1;
    if (row >= 0) view->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get(), false);
    mDelayedSelectForAlbumClickedRow = nullptr;
}

void AlbumViewController::delayedEditModeForAlbum(Album *album) {
    mDelayedEditModeForAlbumClickedRow = Ref<Album>(album);
    AlbumView *view = albumView();
    NSInteger row = album && view ? view->rowForItem(id(album)) : -1;
    if (row >= 0) {
        view->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get(), false);
        view->editColumn(0, row, nullptr, true);
        view->setDoingEdit(true);
    }
    mDelayedEditModeForAlbumClickedRow = nullptr;
}

void AlbumViewController::_importCancel(Album *destination, bool deleteAlbumOnCancel) {
    if (deleteAlbumOnCancel && destination && !destination->isInGroup(kArchiveAlbumGroup)) removeAlbum(destination, false);
}

void AlbumViewController::_subscribeCancel(Album *subscription) {
    if (subscription) removeAlbum(subscription, false);
}

void AlbumViewController::_importDone(NSNotification *) {
    DBDocument *doc = document();
    if (auto *smart = doc ? dynamic_cast<FilterAlbum *>(doc->currentAlbum()) : nullptr) smart->albumWillBeSelected();
}
