// Event membership changes of the events grid: the automatic split of
// photos into events by date (and its dry run that picks what an upgrade
// does with unnamed events), coalescing small events into their
// neighbours, splitting the hovered event at its current photo and merging
// the selected events, each with its undo and redo.
#include "Browser/KREventView.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/KRRollInfoCache.h"
#include "Browser/events/KREventMergeSheet.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Key/KeyMgr.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "ui/controls/Alerts.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"
#include "ui/controls/ProgressController.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr double kBurst = 300.0 / 86400;  // five minutes
constexpr double kSlack = 1e-9;           // of a day: dates a whole number of seconds apart compare exactly
constexpr double kProgressAfter = 0.75;   // seconds before a progress panel is worth showing
constexpr uint32_t kNoEventKey = 4294967295u;

// Deletes a photo list when it goes out of scope.
struct ListHold {
    explicit ListHold(KRPhotoList *l) : list(l) {}
    ~ListHold() { KRPhotoListDelete(list); }
    ListHold(const ListHold &) = delete;
    ListHold &operator=(const ListHold &) = delete;
    KRPhotoList *list;
};

// The two manual event orders of an album (ascending, descending).
bool isManualOrder(AlbumInterface *album) {
    auto *a = dynamic_cast<Album *>(album);
    return a && (a->sortHonorRolls() == 4 || a->sortHonorRolls() == 7);
}

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// Opens the sheet that asks before a merge; the sheet object keeps the keys.
void beginMergeSheet(NSWindow *window, const Ref<NSString> &message, const Ref<KREventMergeSheet> &sheet) {
    OptionAlert::beginOptionAlertInWindow(window, localized("DragMergeEvents_Title"), message,
                                          localized("DragMergeEvents_Option"), localized("DragMergeEvents_OK"),
                                          localized("DragMergeEvents_Cancel"), sheet.get(), SEL("sheetEnded:"), sheet,
                                          "OptionAlert_Merge.nib"_ns);
}

// The sheet's answer: on OK its check box decides whether later merges ask.
bool acceptMergeSheet(OptionAlert *alert, NSInteger returnCode) {
    const bool dontAsk = alert && alert->option();
    if (alert) alert->close();
    if (returnCode != 1) return false;
    if (alert) {
        NSUserDefaults::standardUserDefaults()->setBool(dontAsk, "DontAskAboutDragMerge"_ns);
        NSUserDefaults::standardUserDefaults()->synchronize();
    }
    return true;
}

bool exceeds(double difference, double limit) { return difference > limit + kSlack; }

// The day number of a date, or the date itself when it has no day (not a
// number, missing or beyond any calendar).
bool hasDay(PhotoDate t) { return std::isfinite(t) && std::fabs(t) < 1e8; }

// Where the event that a photo at `t` starts ends; week mode may move `t`
// on by a day (a Monday counts as the Tuesday).
PhotoDate nextBoundary(PhotoDate *t, int32_t mode) {
    if (!hasDay(*t)) return *t;
    if (mode == 0) return std::floor(*t) + 1 + 3.0 / 24;
    if (PhotoDateDayOfWeek(*t) == 1) *t += 1;
    const int32_t weekday = PhotoDateDayOfWeek(*t);
    return std::floor(*t) + double((1 - weekday + 7) % 7);
}

ImageDB *libraryOf(KRPhotoInfo *photo) {
    return KRPhotoInfo::isValid(photo) ? dynamic_cast<ImageDB *>(photo->database()) : nullptr;
}

AlbumMgr *albumsOf(ImageDB *db) {
    return db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
}

// A new event of the library, held by it.
KRRoll *newEvent(ImageDB *db) {
    const uint32_t key = db->nextKeyAndIncrement();
    auto *event = new KRRoll();
    event->setKey(key);
    event->setDatabase(db);
    event->release();  // the store holds it
    return db->rollForKey(key);
}

void chooseKeyPhoto(KRRoll *event) {
    if (!event) return;
    const bool hidden = NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns);
    if (KRPhotoInfo *best = event->pickKeyPhoto(hidden ? 1 : 0)) event->setKeyPhotoKey(best->key());
}

void movePhoto(ImageDB *db, KRPhotoInfo *photo, KRRoll *to) {
    if (KRRoll *from = db->rollForKey(photo->eventKey())) KRPhotoListRemove(from, photo);
    to->addPhoto(photo, true);
}

// Keeps the interface alive through a long operation: a panel after 0.75 s,
// and one look at the event queue per photo.
class SplitProgress {
public:
    SplitProgress(NSWindow *window, const char *text) : mWindow(window), mText(text), mStart(NSDate::currentTime()) {}
    ~SplitProgress() {
        if (mPanel) mPanel->stop();
    }
    void step(int32_t i, int32_t count) {
        if (!mPanel && NSDate::currentTime() - mStart > kProgressAfter) {
            mPanel = makeRef<ProgressController>(mWindow);
            mPanel->startWithMin(0, float(count), StringUtil::localizedString(NSString::stringWithUTF8String(mText)));
        }
        if (mPanel && count > 0) mPanel->setPercentDone(float(double(i) / double(count)));
        if (NSApp) NSApp->nextEventMatchingMask(0, nullptr, NSEventTrackingRunLoopMode, false);
    }

private:
    NSWindow *mWindow;
    const char *mText;
    double mStart;
    Ref<ProgressController> mPanel;
};

// The grid as the library store's upgrade asks it (the store holds no
// reference to the grid: a grid gone answers "leave them").
class KREventUpgradeSplitter : public NSObject, public DBEventView {
public:
    explicit KREventUpgradeSplitter(KREventView *grid) : mGrid(grid) {}
    int upgradeSplitModePicker(KRPhotoList *photos) override {
        Ref<KREventView> grid = mGrid.strong();
        return grid ? grid->upgradeSplitModePicker(photos) : 2;
    }
    void autoSplitPhotos(KRPhotoList *photos, bool selectResult, bool showResultInDetail, bool allowAutoNaming,
                         bool preflightOnly, int32_t moveAfterEvent) override {
        if (Ref<KREventView> grid = mGrid.strong())
            grid->autoSplitPhotos(photos, selectResult, showResultInDetail, allowAutoNaming, preflightOnly,
                                  moveAfterEvent);
    }
    void coalescePhotos(KRPhotoList *photos) override {
        if (Ref<KREventView> grid = mGrid.strong()) grid->coalescePhotos(photos);
    }

private:
    KRWeak<KREventView> mGrid;
};

}  // namespace

DBEventView *KREventView::upgradeEventView() {
    if (!_upgradeEventView) _upgradeEventView = makeRef<KREventUpgradeSplitter>(this);
    return dynamic_cast<KREventUpgradeSplitter *>(_upgradeEventView.get());
}

// ---- Grouping by date

std::vector<uint32_t> KREventView::autoSplitGroupNumbers(const std::vector<PhotoDate> &dates, int32_t mode) {
    std::vector<uint32_t> groups;
    groups.reserve(dates.size());
    const bool gapMode = mode == 1 || mode == 2;
    const double gap = mode == 1 ? 2.0 / 24 : 8.0 / 24;
    PhotoDate previous = kPhotoDateMissing, boundary = kPhotoDateMissing;
    bool started = false;
    uint32_t group = 1;
    for (PhotoDate date : dates) {
        PhotoDate t = date;
        if (gapMode) {
            if (!started || exceeds(t - previous, gap)) ++group;
        } else if (!started || !(t < boundary || !exceeds(t - previous, kBurst))) {
            if (started) ++group;
            boundary = nextBoundary(&t, mode);
        }
        started = true;
        groups.push_back(group);
        previous = t;
    }
    return groups;
}

int KREventView::upgradeVerdict(size_t n, size_t a, size_t b, size_t all) {
    if (n == 0) return 2;  // nothing of the library among the photos: nothing to judge
    if (a + b > 0 && double(n) / double(a + b) > 20.0) return 1;
    if (all == 0 || double(n) / double(all) > 20.0) return 2;
    return 3;
}

// ---- The automatic split

void KREventView::autoSplitPhotos(KRPhotoList *photos, bool selectResult, bool showResultInDetail,
                                  bool allowAutoNaming, bool preflightOnly, int32_t moveAfterEvent) {
    KRPhotoInfo *first = KRPhotoListCount(photos) > 0 ? photos->at(0) : nullptr;
    ImageDB *db = libraryOf(first);
    if (!db) return;
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    const int32_t mode = int32_t(defaults->integerForKey("AutoSplitGranularity"_ns));
    if (defaults->boolForKey("DEPLOY_DEBUG"_ns)) {
        static const char *const names[] = {"one event per day", "two hour gap", "eight hour gap", "one event per week"};
        NSLog("Autosplit granularity: %s", names[mode >= 0 && mode <= 2 ? mode : 3]);
    }
    KRPhotoList *sorted = KRPhotoListNewCopy(photos);
    ListHold hold(sorted);
    db->beginTransaction();
    const uint32_t firstEventKey = first->eventKey();
    sorted->sortByKind(1, false, 0);
    std::vector<PhotoDate> dates;
    for (KRPhotoInfo *p : sorted->photos()) dates.push_back(KRPhotoInfo::isValid(p) ? p->photoDate() : kPhotoDateMissing);
    const std::vector<uint32_t> groups = autoSplitGroupNumbers(dates, mode);
    for (int32_t i = 0; i < sorted->count(); ++i) sorted->at(i)->setNewEventKey(groups[size_t(i)]);
    db->endTransaction();
    if (preflightOnly) return;

    const std::vector<uint32_t> selectionBefore = _selection;
    Ref<KeyMgr> newKeys = KeyMgr::keyMgr(), former = KeyMgr::keyMgr();
    Ref<KeyMgr> formerPerPhoto = KeyMgr::keyMgr(), groupPerPhoto = KeyMgr::keyMgr();
    db->beginWriteTransaction();
    KRRoll *firstEvent = db->rollForKey(firstEventKey);
    if (!firstEvent) {
        db->endTransaction();
        return;
    }
    KRPhotoInfo *keyPhoto = firstEvent->effectiveKeyPhoto();
    if (!keyPhoto && firstEvent->count() > 0) keyPhoto = firstEvent->at(0);
    const uint32_t firstKeyPhotoKey = keyPhoto ? keyPhoto->key() : 0;
    const bool naming = allowAutoNaming && !firstEvent->hasDefaultName();
    Ref<NSString> baseName = naming ? firstEvent->displayName(true, false) : nullptr;
    Ref<NSString> comment = naming ? firstEvent->comment(true) : nullptr;
    Ref<NSString> format = naming ? StringUtil::localizedString("SplitName"_ns) : nullptr;
    int32_t counter = 1;
    newKeys->add(firstEventKey);
    KRRoll *current = firstEvent;
    bool firstNeedsKey = true, keySet = true, dateSet = false, haveGroup = false;
    uint32_t currentGroup = 0;
    SplitProgress progress(window(), "AutoSplitProgress");
    for (int32_t i = 0; i < sorted->count(); ++i) {
        KRPhotoInfo *p = sorted->at(i);
        const uint32_t g = KRPhotoInfo::isValid(p) ? p->newEventKey() : 0;
        former->addUnique(p->eventKey());
        formerPerPhoto->add(p->eventKey());
        groupPerPhoto->add(g);
        if (!haveGroup) {
            currentGroup = g;
            haveGroup = true;
        } else if (g != currentGroup) {
            if (!keySet) chooseKeyPhoto(current);
            current = newEvent(db);
            if (naming) {
                current->setName(NSString::stringWithFormat(format, baseName.get(),
                                                            thousandSeparatorFormattedNumber(uint64_t(counter++)).get()));
                current->setComment(comment);
            }
            newKeys->add(current->key());
            dateSet = keySet = false;
            currentGroup = g;
        }
        if (p->eventKey() != current->key()) {
            movePhoto(db, p, current);
            if (p->key() == firstKeyPhotoKey) {
                current->setKeyPhotoKey(p->key());
                keySet = true;
            }
        } else if (p->key() == firstKeyPhotoKey) {
            current->setKeyPhotoKey(p->key());
            keySet = true;
            firstNeedsKey = false;
        }
        if (!dateSet) {
            current->setRollDate(p->photoDate());
            current->invalidateDateRange();
            dateSet = true;
        }
        progress.step(i, sorted->count());
    }
    if (!keySet) chooseKeyPhoto(current);
    if (firstNeedsKey) chooseKeyPhoto(firstEvent);
    db->setNeedUpgradeAutoSplit(false);
    if (moveAfterEvent != -1)
        moveEventsWithKeys(std::vector<uint32_t>(newKeys->keys().begin(), newKeys->keys().end()), moveAfterEvent + 1);
    db->endTransaction();

    if (NSUndoManager *undo = eventUndoManager()) {
        Ref<PLHolder> held = PLHolder::hold(sorted);
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong())
                g->_undoAutoSplitEventsForPhotos(held, formerPerPhoto, groupPerPhoto, firstEventKey, firstKeyPhotoKey,
                                                 undo, selectionBefore);
        });
        undo->setActionName(StringUtil::localizedString("CommandAutoSplitEvents"_ns));
    }
    if (selectResult) selectSplitResult(sorted, newKeys.get());
    if (showResultInDetail) {
        updateDetailViewWithEvents(newKeys.get());
        return;
    }
    AlbumMgr *albums = albumsOf(db);
    if (!albums) return;
    db->beginWriteTransaction();
    for (Key key : std::vector<Key>(newKeys->keys())) albums->addKeyToDetailFilter(key, former);
    db->endTransaction();
}

// The window's selection becomes the split photos (the grid shows their
// events selected); without a window the grid selects the new events.
void KREventView::selectSplitResult(KRPhotoList *photos, const KeyMgr *newKeys) {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    KRViewController *shown = window ? window->currentDisplay() : nullptr;
    if (!shown || !photos) {
        _selectEventKeys(std::vector<uint32_t>(newKeys->keys().begin(), newKeys->keys().end()));
        return;
    }
    KRSelectionList selection;
    for (KRPhotoInfo *photo : photos->photos()) selection.insertSelectable(photo, true, selection.count());
    NSDisableScreenUpdates();
    shown->installSelection(&selection);
    NSEnableScreenUpdates();
}

void KREventView::_undoAutoSplitEventsForPhotos(const Ref<PLHolder> &photos, const Ref<KeyMgr> &originalRolls,
                                                const Ref<KeyMgr> &newRolls, uint32_t firstRollKey,
                                                uint32_t firstKeyPhotoKey, NSUndoManager *undoManager,
                                                const std::vector<uint32_t> &selection) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong())
                g->_redoAutoSplitEventsForPhotos(photos, originalRolls, newRolls, firstRollKey, firstKeyPhotoKey,
                                                 undoManager, selection);
        });
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOf(KRPhotoListCount(list) > 0 ? list->at(0) : nullptr);
    if (!db || !originalRolls) return;
    SplitProgress progress(window(), "UndoAutoSplitProgress");
    db->beginWriteTransaction();
    const int32_t n = std::min<int32_t>(list->count(), int32_t(originalRolls->count()));
    for (int32_t i = 0; i < n; ++i) {
        KRPhotoInfo *p = list->at(i);
        KRRoll *to = db->rollForKey(originalRolls->keyAtIndex(NSUInteger(i)));
        if (to && p->eventKey() != to->key()) movePhoto(db, p, to);
        progress.step(i, n);
    }
    db->endTransaction();
    _selectEventKeys(selection);
}

void KREventView::_redoAutoSplitEventsForPhotos(const Ref<PLHolder> &photos, const Ref<KeyMgr> &originalRolls,
                                                const Ref<KeyMgr> &newRolls, uint32_t firstRollKey,
                                                uint32_t firstKeyPhotoKey, NSUndoManager *undoManager,
                                                const std::vector<uint32_t> &selection) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong())
                g->_undoAutoSplitEventsForPhotos(photos, originalRolls, newRolls, firstRollKey, firstKeyPhotoKey,
                                                 undoManager, selection);
        });
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    ImageDB *db = libraryOf(KRPhotoListCount(list) > 0 ? list->at(0) : nullptr);
    if (!db || !newRolls) return;
    SplitProgress progress(window(), "RedoAutoSplitProgress");
    db->beginWriteTransaction();
    KRRoll *current = db->rollForKey(firstRollKey);
    bool haveGroup = false, dateSet = true;
    uint32_t currentGroup = 0;
    const int32_t n = std::min<int32_t>(list->count(), int32_t(newRolls->count()));
    for (int32_t i = 0; current && i < n; ++i) {
        KRPhotoInfo *p = list->at(i);
        const uint32_t g = newRolls->keyAtIndex(NSUInteger(i));
        if (haveGroup && g != currentGroup) {
            current = newEvent(db);
            dateSet = false;
        }
        haveGroup = true;
        currentGroup = g;
        if (p->eventKey() != current->key()) movePhoto(db, p, current);
        if (p->key() == firstKeyPhotoKey) current->setKeyPhotoKey(p->key());
        if (!dateSet) {
            current->setRollDate(p->photoDate());
            current->invalidateDateRange();
            dateSet = true;
        }
        progress.step(i, n);
    }
    db->endTransaction();
}

// ---- The upgrade's verdict and coalescing

int KREventView::upgradeSplitModePicker(KRPhotoList *photos) {
    if (NSUserDefaults::standardUserDefaults()->boolForKey("DEPLOY_DEBUG"_ns))
        NSLog("upgradeSplitModePicker> autosplit threshold: %g coalesce threshold: %g", 20.0, 5.0);
    KRPhotoInfo *first = KRPhotoListCount(photos) > 0 ? photos->at(0) : nullptr;
    ImageDB *db = libraryOf(first);
    if (!db) return 1;
    AlbumMgr *albums = albumsOf(db);
    Album *libraryAlbum = albums ? albums->archiveAlbum() : nullptr;
    KRPhotoList *library = nullptr;
    db->beginTransaction();
    library = libraryAlbum ? libraryAlbum->unsortedArray() : KRPhotoListNew();
    for (KRPhotoInfo *p : library->photos()) p->setNewEventKey(0);
    db->endTransaction();
    ListHold hold(library);
    autoSplitPhotos(photos, false, false, false, true, -1);
    std::set<uint32_t> untouched, groups, all;
    db->beginTransaction();
    for (KRPhotoInfo *p : library->photos()) {
        if (!KRPhotoInfo::isValid(p)) continue;
        (p->newEventKey() == 0 ? untouched : groups).insert(p->newEventKey() == 0 ? p->eventKey() : p->newEventKey());
        all.insert(p->eventKey());
    }
    db->endTransaction();
    return upgradeVerdict(size_t(library->count()), untouched.size(), groups.size(), all.size());
}

void KREventView::coalescePhotos(KRPhotoList *photos) {
    KRPhotoInfo *first = KRPhotoListCount(photos) > 0 ? photos->at(0) : nullptr;
    ImageDB *db = libraryOf(first);
    if (!db) return;
    AlbumMgr *albums = albumsOf(db);
    Album *libraryAlbum = albums ? albums->archiveAlbum() : nullptr;
    db->beginWriteTransaction();
    KRPhotoList *library = libraryAlbum ? libraryAlbum->unsortedArray() : KRPhotoListNew();
    ListHold libraryHold(library);
    library->sortByKind(1, false, 1);
    KRPhotoList *work = KRPhotoListNewCopy(photos);
    ListHold workHold(work);
    int32_t i = 0;
    while (i < work->count()) {
        KRPhotoInfo *p = work->at(i);
        KRRoll *event = KRPhotoInfo::isValid(p) ? db->rollForKey(p->eventKey()) : nullptr;
        if (!event || event->count() >= 5) {
            ++i;
            continue;
        }
        const int32_t at = library->indexOf(p);
        KRRoll *target = nullptr;
        for (int32_t j = at; j >= 0 && !target; --j)
            if (library->at(j)->eventKey() != event->key()) target = db->rollForKey(library->at(j)->eventKey());
        for (int32_t j = at; at >= 0 && j < library->count() && !target; ++j)
            if (library->at(j)->eventKey() != event->key()) target = db->rollForKey(library->at(j)->eventKey());
        if (!target || target->count() == 0) {
            ++i;
            continue;
        }
        KRPhotoList *targets = KRPhotoListNewCopy(target);
        movePhoto(db, p, target);
        const int32_t before = work->count();
        work->removeList(targets);
        KRPhotoListDelete(targets);
        // The target's own photos leave the pass; where they stood before
        // this one, the list moved up under it (look at the same place again).
        if (work->count() == before) ++i;
        else i = std::max(0, work->indexOf(p) + 1);
    }
    db->setNeedUpgradeAutoSplit(false);
    db->endTransaction();
}

// ---- Splitting and merging from the grid

void KREventView::autoSplitSelectedEvents(const id &) {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || _selection.empty()) return;
    KRPhotoList *photos = KRPhotoListNew();
    ListHold hold(photos);
    int32_t last = -1;
    db->beginTransaction();
    for (uint32_t key : std::vector<uint32_t>(_selection)) {
        DayRange *cell = dayForRollWithKey(key);
        KRRoll *event = cell ? db->rollForKey(cell->key) : nullptr;
        if (!event) continue;
        KRPhotoListAddList(photos, event);
        last = cell->index;
    }
    db->endTransaction();
    autoSplitPhotos(photos, true, false, false, false, last);
}

void KREventView::splitEventAction(const id &sender) {
    DayRange *cell = cellAtIndex(_lastHoverIndex);
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (sender.get() != static_cast<NSObject *>(this) || !cell || !db || cell->count <= 0) return;
    db->beginWriteTransaction();
    KRRoll *made = newEvent(db);
    const int32_t from = std::max(cell->currentIndex, 0), count = cell->photos->count();
    KRPhotoList *moved = KRPhotoListNewRange(cell->photos.get(), std::min(from, count), std::max(0, count - from));
    ListHold hold(moved);
    Ref<KRRollInfoCache> before = KRRollInfoCache::cacheForPhotoList(moved);
    for (KRPhotoInfo *p : moved->photos()) movePhoto(db, p, made);
    if (moved->count() > 0) {
        made->setRollDate(moved->at(0)->photoDate());
        made->invalidateDateRange();
    }
    const uint32_t madeKey = made->key();
    if (isManualOrder(_album.get())) moveEventsWithKeys({madeKey}, _lastHoverIndex + 1);
    Ref<KRRollInfoCache> after = KRRollInfoCache::cacheForPhotoList(moved);
    db->endTransaction();
    if (NSUndoManager *undo = eventUndoManager()) {
        Ref<PLHolder> held = PLHolder::hold(moved);
        KRWeak<KREventView> weak(this);
        undo->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoScrubSplit(held, before, after, undo);
        });
        undo->setActionName(StringUtil::localizedString("CommandSplitEvents"_ns));
    }
    _selectEventKeys({madeKey});
}

void KREventView::undoRedoScrubSplit(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                     const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager) {
    KRWeak<KREventView> weak(this);
    if (undoManager)
        undoManager->registerUndo(this, [=] {
            if (Ref<KREventView> g = weak.strong()) g->undoRedoScrubSplit(photos, endState, beginState, undoManager);
        });
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
}

void KREventView::mergeEventsAction(const id &sender) {
    if (_selection.size() < 2) return;
    const std::vector<uint32_t> keys = _selection;
    NSWindow *w = window();
    if (NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutDragMerge"_ns) || !w) {
        _mergeSelectedConfirmSheetEnded(nullptr, 1, keys);
        return;
    }
    beginMergeSheet(w, localized("MergeSelectedEvents_Message"), makeRef<KREventMergeSheet>(this, keys));
}

void KREventView::_mergeSelectedConfirmSheetEnded(OptionAlert *alert, NSInteger returnCode,
                                                  const std::vector<uint32_t> &eventKeys) {
    if (!acceptMergeSheet(alert, returnCode)) return;
    // The events chosen when the sheet opened: those still in the grid.
    std::vector<uint32_t> keys;
    for (uint32_t key : eventKeys)
        if (dayForRollWithKey(key)) keys.push_back(key);
    if (keys.size() < 2 || keys.front() != eventKeys.front()) return;
    mergeEventsAndReveal(std::vector<uint32_t>(keys.begin() + 1, keys.end()), keys.front());
}

void KREventView::_doMergeEventsAction(const id &) {
    if (_selection.empty() || _selection.front() == kNoEventKey) return;
    std::vector<uint32_t> others;
    for (size_t i = 1; i < _selection.size(); ++i)
        if (std::find(others.begin(), others.end(), _selection[i]) == others.end()) others.push_back(_selection[i]);
    mergeEventsAndReveal(others, _selection.front());
}

void KREventView::mergeEventsAndReveal(const std::vector<uint32_t> &keys, uint32_t targetKey) {
    mergeEvents(keys, targetKey);
    scrollSelectionIntoView();
}

std::vector<uint32_t> KREventView::selectedEventKeysWithoutEmpty() {
    std::vector<uint32_t> keys;
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return keys;
    db->beginTransaction();
    for (uint32_t key : _selection)
        if (KRRoll *event = db->rollForKey(key); event && !event->isEmptyRoll()) keys.push_back(key);
    db->endTransaction();
    return keys;
}

void KREventView::mergeEvents(const std::vector<uint32_t> &eventKeys, uint32_t targetKey) {
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (!db || targetKey == kNoEventKey) return;
    db->beginTransaction();
    KRRoll *target = db->rollForKey(targetKey);
    KRPhotoList *photos = KRPhotoListNew();
    ListHold hold(photos);
    KRSelectionList emptied;
    for (uint32_t key : eventKeys) {
        KRRoll *event = key == targetKey ? nullptr : db->rollForKey(key);
        if (!event) continue;
        KRPhotoListAddList(photos, event);
        if (event->isEmptyRoll()) emptied.insertSelectable(event, true, emptied.count());
    }
    if (target) KRPhotoListAddList(photos, target);
    db->endTransaction();
    if (!target) return;
    const std::vector<uint32_t> beginSelection = selectedEventKeysWithoutEmpty();
    Ref<KRRollInfoCache> before = KRRollInfoCache::cacheForPhotoList(photos, &emptied);
    Ref<KeyMgr> base = KeyMgr::keyMgr(), added = KeyMgr::keyMgr(), removed = KeyMgr::keyMgr();
    for (uint32_t key : eventKeys) base->addUnique(key);
    base->addUnique(targetKey);
    AlbumMgr *albums = albumsOf(db);
    db->beginWriteTransaction();
    KRPhotoList *moving = KRPhotoListNewCopy(photos);
    db->makeEventWithPhotos(moving, target, nullptr, true);
    KRPhotoListDelete(moving);
    std::vector<KRRoll *> gone;
    for (int32_t i = 0; i < emptied.count(); ++i)
        if (auto *event = dynamic_cast<KRRoll *>(emptied.selectableAtIndex(i)); event && event->count() == 0) {
            event->retain();
            db->removeRollFromDB(event);
            gone.push_back(event);
        }
    for (uint32_t key : eventKeys) {
        if (key == targetKey) continue;
        if (albums) albums->removeKeyFromDetailFilter(key, base);
        removed->addUnique(key);
    }
    db->endTransaction();
    for (KRRoll *event : gone) event->release();
    _selectEventKeys({targetKey});
    Ref<KRRollInfoCache> after = KRRollInfoCache::cacheForPhotoList(photos);
    registerSplitMergeUndo(PLHolder::hold(photos), before, after, beginSelection, {targetKey}, base, added, removed,
                           eventUndoManager());
    if (NSUndoManager *undo = eventUndoManager()) undo->setActionName(StringUtil::localizedString("CommandMergeEvents"_ns));
}

void KREventView::registerSplitMergeUndo(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                         const Ref<KRRollInfoCache> &endState,
                                         const std::vector<uint32_t> &beginSelection,
                                         const std::vector<uint32_t> &endSelection, const Ref<KeyMgr> &baseFilterKeys,
                                         const Ref<KeyMgr> &addedFilterKeys, const Ref<KeyMgr> &removedFilterKeys,
                                         NSUndoManager *undoManager) {
    if (!undoManager) return;
    KRWeak<KREventView> weak(this);
    undoManager->registerUndo(this, [=] {
        if (Ref<KREventView> g = weak.strong())
            g->undoRedoSplitMergePhotos(photos, beginState, endState, beginSelection, endSelection, baseFilterKeys,
                                        addedFilterKeys, removedFilterKeys, undoManager);
    });
}

void KREventView::undoRedoSplitMergePhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                           const Ref<KRRollInfoCache> &endState,
                                           const std::vector<uint32_t> &beginSelection,
                                           const std::vector<uint32_t> &endSelection,
                                           const Ref<KeyMgr> &baseFilterKeys, const Ref<KeyMgr> &addedFilterKeys,
                                           const Ref<KeyMgr> &removedFilterKeys, NSUndoManager *undoManager) {
    registerSplitMergeUndo(photos, endState, beginState, endSelection, beginSelection, baseFilterKeys,
                           removedFilterKeys, addedFilterKeys, undoManager);
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
    auto *db = dynamic_cast<ImageDB *>(_db.get());
    if (AlbumMgr *albums = albumsOf(db)) {
        db->beginWriteTransaction();
        if (addedFilterKeys)
            for (Key key : std::vector<Key>(addedFilterKeys->keys())) albums->removeKeyFromDetailFilter(key, baseFilterKeys);
        if (removedFilterKeys)
            for (Key key : std::vector<Key>(removedFilterKeys->keys())) albums->addKeyToDetailFilter(key, baseFilterKeys);
        db->endTransaction();
    }
    _selectEventKeys(beginSelection);
}

void KREventView::copyEventOrderToManual() {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return;
    db->beginWriteTransaction();
    int32_t order = 0;
    for (const DayRange &cell : _dayRanges)
        if (KRRoll *event = db->rollForKey(cell.key)) event->setDisplayOrder(order++);
    db->endTransaction();
}

// The grid's selection becomes these events: selected cells where they
// have one, kept by key for the next rebuild where they have none yet.
void KREventView::_selectEventKeys(const std::vector<uint32_t> &keys) {
    selectNone();
    for (uint32_t key : keys) {
        if (std::find(_selection.begin(), _selection.end(), key) != _selection.end()) continue;
        if (DayRange *cell = dayForRollWithKey(key)) selectCell(cell, false, false);
        else _selection.push_back(key);
    }
}

// ---- Drops: merging onto an event, and the manual order

void KREventView::_dragMergeOntoEvent(const std::vector<uint32_t> &photoKeys, const std::vector<uint32_t> &eventKeys,
                                      size_t eventKeyCount, uint32_t targetKey) {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db || !dayForRollWithKey(targetKey)) return;
    if (eventKeyCount == 1 && eventKeys.size() == 1 && eventKeys.front() == targetKey) return;
    // The dropped photos' events, then the dropped events: the keys stay
    // what was dropped whatever the grid shows when the sheet ends.
    std::vector<uint32_t> keys;
    auto addUnique = [&keys, targetKey](uint32_t key) {
        if (key != targetKey && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    db->beginTransaction();
    for (uint32_t key : photoKeys)
        if (KRPhotoInfo *photo = db->photoForKey(key)) addUnique(photo->eventKey());
    // The target's title as its cell shows it selected.
    Ref<NSString> title = labelForDay(dayForRollWithKey(targetKey), false, true, nullptr);
    db->endTransaction();
    for (uint32_t key : eventKeys) addUnique(key);
    NSWindow *w = window();
    if (NSUserDefaults::standardUserDefaults()->boolForKey("DontAskAboutDragMerge"_ns) || !w) {
        _dragMergeWithContext(keys, targetKey);
        return;
    }
    Ref<NSString> shown = _truncatedTitleForSheet(title);
    Ref<NSString> message = eventKeyCount <= 1
        ? NSString::stringWithFormat(localized("DragMergeEvents_Message"), shown.get())
        : NSString::stringWithFormat(localized("DragMergeEvents_MultiMessage"), int(eventKeyCount), shown.get());
    beginMergeSheet(w, message, makeRef<KREventMergeSheet>(this, keys, targetKey));
}

void KREventView::_dragMergeConfirmSheetEnded(OptionAlert *alert, NSInteger returnCode,
                                              const std::vector<uint32_t> &eventKeys, uint32_t targetKey) {
    if (acceptMergeSheet(alert, returnCode)) _dragMergeWithContext(eventKeys, targetKey);
}

void KREventView::_dragMergeWithContext(const std::vector<uint32_t> &eventKeys, uint32_t targetKey) {
    if (!dayForRollWithKey(targetKey)) return;  // the target went meanwhile
    mergeEventsAndReveal(eventKeys, targetKey);
}

void KREventView::moveEventsWithKeys(const std::vector<uint32_t> &keys, int32_t index) {
    Ref<KRLibraryStore> db = _db.strong();
    if (!db) return;
    db->beginWriteTransaction();
    auto *album = dynamic_cast<Album *>(_album.get());
    if (album && !isManualOrder(album)) {
        const int32_t old = album->sortHonorRolls();
        copyEventOrderToManual();
        album->sortBy(1, album->sortDirection(), old == 5 || old == 6 ? 7 : 4, false);
    }
    const bool hasTarget = index >= 0 && index < cellCount();
    const uint32_t target = hasTarget ? _dayRanges[size_t(index)].key : 0;
    const std::set<uint32_t> moved(keys.begin(), keys.end());
    int32_t position = 0;
    auto placeMoved = [&] {
        for (uint32_t key : keys) {
            if (KRRoll *event = db->rollForKey(key)) event->setDisplayOrder(position);
            ++position;  // a missing event still takes its place
        }
    };
    for (const DayRange &cell : _dayRanges) {
        if (hasTarget && cell.key == target) placeMoved();
        if (moved.count(cell.key)) continue;
        if (KRRoll *event = db->rollForKey(cell.key)) event->setDisplayOrder(position);
        ++position;
    }
    if (!hasTarget) placeMoved();
    db->endTransaction();
}
