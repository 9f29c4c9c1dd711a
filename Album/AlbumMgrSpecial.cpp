// AlbumMgr: the special albums of a library (library, trash, rotation,
// shelf, Events, People, Places, last months, empty event, recent events).
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumStrings.h"
#include "Album/RotationAlbum.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

// Set on the library album once the event photos' open states were fixed up.
constexpr NSStringConstant kFixedRollsAttribute{"AFixedRolls"};

// Writes inside one write transaction of the store (none without a store).
template <class F>
void inWriteTransaction(ImageDB *db, F &&work) {
    if (db) db->beginWriteTransaction();
    work();
    if (db) db->endTransaction();
}

}  // namespace

void AlbumMgr::initializeLazyAlbums() {
    inWriteTransaction(mDB, [&] { initializeYearAlbumsForArchive(firstAlbumInGroup(kArchiveAlbumGroup)); });
}

void AlbumMgr::initializeYearAlbumsForArchive(Album *) { archiveAlbum(); }

Ref<Album> AlbumMgr::oldOrNewSpecial(const Ref<NSString> &oldPath, Key key, bool persistent, bool readOld,
                                     const std::function<Ref<Album>()> &make,
                                     const std::function<void(Album &)> &setUpNew) {
    Ref<Album> album;
    if (!mDB) return album;
    // Older libraries kept the special albums in files of their own.
    if (readOld) album = readAlbum(oldPath);
    if (album) return album;
    album = make();
    album->setPersistent(persistent);
    inWriteTransaction(mDB, [&] {
        album->setKey(key);
        album->setDB(mDB);
        if (setUpNew) setUpNew(*album);
    });
    return album;
}

Album *AlbumMgr::archiveAlbum() {
    Album *found = firstAlbumInGroup(kArchiveAlbumGroup);
    if (found && mArchiveAlbumInitialized) return found;
    Ref<Album> album(found);
    if (!album)
        album = oldOrNewSpecial(
            mDB ? archiveAlbumPath() : nullptr, kLibraryAlbumKey, false, !mRebuildArchiveAlbum,
            [] { return Ref<Album>(makeRef<ArchiveAlbum>()); },
            [this](Album &made) { static_cast<ArchiveAlbum &>(made).recreateFromDB(mDB); });
    if (!album) return nullptr;
    inWriteTransaction(mDB, [&] {
        album->setPersistent(true);
        album->setGroup(kArchiveAlbumGroup);
        setSingletonAlbum(album, kArchiveAlbumGroup);
        album->setOrder(2);
        fixRollsOpenState(album.get());
    });
    mArchiveAlbumInitialized = true;
    return album.get();
}

// Once per library: the photo standing for each event of the older format
// is open exactly when its event album is not collapsed.
void AlbumMgr::fixRollsOpenState(Album *library) {
    if (library->attribute(kFixedRollsAttribute)) return;
    for (const Ref<Album> &child : library->children())
        if (auto *roll = dynamic_cast<RollAlbum *>(child.get()))
            if (KRPhotoInfo *photo = roll->photoInfo()) photo->setIsOpen(!roll->isCollapsed(), true);
    library->setAttribute(kFixedRollsAttribute, NSNumber::numberWithBool(true));
}

Album *AlbumMgr::trashAlbum() {
    Album *found = firstAlbumInGroup(kTrashGroup);
    if ((found && mTrashInitialized) || !mHasSpecialAlbums) return found;
    Ref<Album> album(found);
    if (!album)
        album = oldOrNewSpecial(mDB ? trashAlbumPath() : nullptr, kTrashAlbumKey, false, true,
                                [] { return Ref<Album>(makeRef<TrashAlbum>()); });
    if (!album) return nullptr;
    inWriteTransaction(mDB, [&] {
        album->setDropOperations(32, 0, 32);
        album->setPersistent(true);
        if (auto *trash = dynamic_cast<TrashAlbum *>(album.get())) trash->setTrashState(TrashAlbum::kComputed);
        else NSLog("Trash album appears to be corrupt");
        setSingletonAlbum(album, kTrashGroup);
    });
    mTrashInitialized = true;
    return album.get();
}

Album *AlbumMgr::rotationAlbum() {
    if (!mRotationAlbum) {
        mRotationAlbum = Ref<Album>(firstAlbumInGroup(kRotationGroup));
        setSingletonAlbum(nullptr, kRotationGroup);
    }
    if ((mRotationAlbum && mRotationInitialized) || !mHasSpecialAlbums) return mRotationAlbum.get();
    Ref<Album> album = mRotationAlbum;
    if (!album)
        album = oldOrNewSpecial(mDB ? rotationAlbumPath() : nullptr, kRotationAlbumKey, true, true,
                                [] { return Ref<Album>(makeRef<RotationAlbum>()); });
    if (album) inWriteTransaction(mDB, [&] { album->setVisible(false); });
    if (auto *rotation = dynamic_cast<RotationAlbum *>(album.get())) rotation->setDocument(mDocument);
    _setRotationAlbum(album);
    mRotationInitialized = true;
    return mRotationAlbum.get();
}

void AlbumMgr::_setRotationAlbum(const Ref<Album> &album) {
    if (album != mRotationAlbum) mRotationAlbum = album;
}

void AlbumMgr::addNeedThumbRegen(KRPhotoList *photos) {
    Album *rotation = photos ? rotationAlbum() : nullptr;
    if (!rotation) return;
    inWriteTransaction(mDB, [&] {
        for (int32_t i = 0; i < photos->count(); ++i)
            if (KRPhotoInfo *photo = photos->photoAtIndex(i)) rotation->add(photo);
    });
}

KRPhotoInfo *AlbumMgr::photoBeingRotated() {
    auto *rotation = dynamic_cast<RotationAlbum *>(mRotationAlbum.get());
    return rotation ? rotation->currentPhoto() : nullptr;
}

Album *AlbumMgr::shelfAlbum() {
    if (mShelfAlbum) return mShelfAlbum.get();
    Ref<Album> album(firstAlbumInGroup(kShelfGroup));
    if (!album && mDB) album = Ref<Album>(dynamic_cast<Album *>(mDB->albumForKey(kShelfAlbumKey)));
    inWriteTransaction(mDB, [&] {
        if (!album) {
            album = makeRef<Album>();
            album->setKey(kShelfAlbumKey);
            album->setDB(mDB);
            album->setPersistent(true);
        }
        album->setName(KRAlbumString("ShelfAlbumName"));
        album->setGroup(kShelfGroup);
        album->setAcceptsAlbumDrop(0);
        album->setIgnoresRolls(true);
        album->setShowRolls(false);
        album->setOrder(0);
        album->setIsRemovable(false);
        album->setAllowsReorder(false);
        album->setIconImageName("sl-icon-small_flag"_ns);
        album->setLargeIconImageName("sl-icon_flag"_ns);
        setSingletonAlbum(album, kShelfGroup);
    });
    mShelfAlbum = album;
    return album.get();
}

// How each special smart album looks and what it shows.
struct AlbumSpecialLook {
    Key key;
    uint64_t group;
    const char *nameKey, *smallIcon, *largeIcon;
    const char *type;  // the "Type" attribute, or none
    bool showRolls;
    int32_t order;
    const char *observed;  // the notification it refilters on, or none
};

namespace {

constexpr AlbumSpecialLook kEventsLook{kEventsAlbumKey, kAllEventsGroup, "AEvents", "sl-icon-small_events", "sl-icon_events",
                                       "Roll", true, 1, "FALastNRollCountChanged"};
constexpr AlbumSpecialLook kPeopleLook{kPeopleAlbumKey, kPeopleGroup, "APeople", "sl-icon-small_people", "sl-icon_people",
                                       "People", false, 1, "FALastNRollCountChanged"};
constexpr AlbumSpecialLook kPlacesLook{kPlacesAlbumKey, kPlacesGroup, "APlaces", "sl-icon-small_places", "sl-icon_places",
                                       "Places", false, 1, "FALastNRollCountChanged"};
constexpr AlbumSpecialLook kLastMonthsLook{kLastMonthsAlbumKey, kPredefinedGroup, "ALastNMonths", "sl-icon-small_cal",
                                           "sl-icon_cal", nullptr, false, 3, "FALastNMonthCountChanged"};
constexpr AlbumSpecialLook kEmptyEventLook{kEmptyEventAlbumKey, kPredefinedGroup, "AEmptyEvent", "sl-icon-small_event",
                                           "sl-icon_event", "Roll", true, 1, nullptr};

// A condition every dated photo meets: the album shows the whole library.
Ref<Filter> everyDateCondition() { return Filter::dateFilter(0, kFilterGreaterThan, NSDate::distantPast(), nullptr); }

void setSort(Album &album, int32_t order, int32_t direction, int32_t honorRolls) {
    album.setSortOrder(order);
    album.setSortDirection(direction);
    album.setSortHonorRolls(honorRolls);
}

}  // namespace

Ref<FilterAlbum> AlbumMgr::makeFilterAlbum(const AlbumSpecialLook &look, const Ref<Filter> &condition,
                                           const std::function<void(FilterAlbum &)> &settings, Ref<FilterAlbum> album) {
    if (!album) album = makeRef<FilterAlbum>();
    inWriteTransaction(mDB, [&] {
        album->setKey(look.key);
        album->setDB(mDB);
        album->setGroup(look.group);
        album->setAcceptsAlbumDrop(0);
        album->setIsRemovable(false);
        album->setAllowsReorder(false);
        album->setRepresentedAlbumAndKey(Ref<Album>(archiveAlbum()));
        album->setIconImageName(NSString::stringWithUTF8String(look.smallIcon));
        album->setLargeIconImageName(NSString::stringWithUTF8String(look.largeIcon));
        if (look.type) album->setAttribute("Type"_ns, NSString::stringWithUTF8String(look.type));
        album->setShowRolls(look.showRolls);
        album->setOrder(look.order);
        if (settings) settings(*album);
        if (look.observed) album->observeNotifications({NSString::stringWithUTF8String(look.observed)});
        if (!condition) return;  // the album's update gives it its condition and name
        album->replaceFilterAtIndex(0, condition);
        album->reobserveAllNotifications();
        album->setCoreName(KRAlbumString(look.nameKey));
        album->scheduleRefiltering(nullptr);
    });
    return album;
}

Album *AlbumMgr::lastImportAlbum() {
    DBDocument *main = AlbumApp().archiveDocument();
    if (!mLastImportAlbum && mDB && main && main->db() == mDB) _initializeLastImportAlbum();
    return mLastImportAlbum.get();
}

void AlbumMgr::_initializeLastImportAlbum() {
    auto album = makeRef<Album>();
    inWriteTransaction(mDB, [&] {
        album->setPersistent(false);
        album->setKey(kLastImportAlbumKey);
        album->setDB(mDB);
        album->setGroup(kPredefinedGroup);
        mLastImportAlbum = album;
        _fixUpLastImportAlbum();
        album->setShowRolls(true);
        album->setAllowsReorder(false);
        album->setRepresentedAlbumAndKey(Ref<Album>(archiveAlbum()));
        album->setIconImageName("sl-icon-small_roll"_ns);
        album->setLargeIconImageName("sl-icon_lastImport"_ns);
        album->setAttribute("Type"_ns, "Roll"_ns);
        album->setOrder(4);
        setSort(*album, 1, album->sortDirection(), 1);
        album->setName(KRAlbumString("ALastImport"));
        album->setPersistent(true);
        // Stored with the library: its place in the album tree is written too.
        addSpecialAlbum(album, nullptr);
    });
}

void AlbumMgr::_fixUpLastImportAlbum() {
    if (!mLastImportAlbum) return;
    mLastImportAlbum->setDropOperations(0, 0, 0);
    mLastImportAlbum->setIsRemovable(false);
}

void AlbumMgr::addSpecialAlbum(const Ref<Album> &album, Album *afterAlbum) {
    addAlbum(album, afterAlbum);
    broadcastListChange(kAlbumListAdded, album.get(), true);
}

FilterAlbum *AlbumMgr::eventsAlbum() {
    if (mEventsAlbum) return mEventsAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(firstAlbumInGroup(kAllEventsGroup))) return (mEventsAlbum = Ref<FilterAlbum>(found)).get();
    _initializeEventsAlbum();
    return mEventsAlbum.get();
}

void AlbumMgr::_initializeEventsAlbum() {
    // The events show as the library's event sort says.
    mEventsAlbum = makeFilterAlbum(kEventsLook, everyDateCondition(), [&](FilterAlbum &a) {
        if (mDB) setSort(a, mDB->eventSortOrder(), mDB->eventSortDirection(), mDB->eventSortHonorRolls());
    });
    addSpecialAlbum(mEventsAlbum, nullptr);
}

FilterAlbum *AlbumMgr::peopleAlbum() {
    if (mPeopleAlbum) return mPeopleAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(firstAlbumInGroup(kPeopleGroup))) return (mPeopleAlbum = Ref<FilterAlbum>(found)).get();
    _initializePeopleAlbum();
    return mPeopleAlbum.get();
}

void AlbumMgr::_initializePeopleAlbum() {
    if (mDocument && mDocument->isMounted()) return;
    mPeopleAlbum = makeFilterAlbum(kPeopleLook, Filter::namedPeopleFilter(), [&](FilterAlbum &a) {
        if (mDB) setSort(a, mDB->peopleSortOrder(), mDB->peopleSortDirection(), 0);
    });
    addSpecialAlbum(mPeopleAlbum, nullptr);
}

AlbumMgr *AlbumMgr::ofLibrary(ImageDB *db) {
    DBDocument *doc = db ? db->document() : nullptr;
    return doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
}

AlbumInterface *AlbumMgr::viewAlbumAtSwitch(AlbumInterface *current, uint32_t key,
                                            FilterAlbum *(AlbumMgr::*view)()) {
    if (!current || current->key() == key) return current;
    AlbumMgr *mgr = ofLibrary(dynamic_cast<ImageDB *>(current->db()));
    return mgr ? (mgr->*view)() : nullptr;
}

FilterAlbum *AlbumMgr::placesAlbum() {
    if (mPlacesAlbum) return mPlacesAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(firstAlbumInGroup(kPlacesGroup))) return (mPlacesAlbum = Ref<FilterAlbum>(found)).get();
    _initializePlacesAlbum();
    return mPlacesAlbum.get();
}

void AlbumMgr::_initializePlacesAlbum() {
    if (mDocument && mDocument->isMounted()) return;
    mPlacesAlbum = makeFilterAlbum(kPlacesLook, everyDateCondition(), [](FilterAlbum &a) { setSort(a, 1, 0, 0); });
    addSpecialAlbum(mPlacesAlbum, nullptr);
}

FilterAlbum *AlbumMgr::lastNMonthsAlbum() {
    if (!mShowLastNMonthsAlbum || mLastNMonthsAlbum) return mLastNMonthsAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(albumWithKey(kLastMonthsAlbumKey)))
        return (mLastNMonthsAlbum = Ref<FilterAlbum>(found)).get();
    _initializeLastNMonthsAlbum();
    return mLastNMonthsAlbum.get();
}

void AlbumMgr::_initializeLastNMonthsAlbum() {
    mLastNMonthsAlbum = makeFilterAlbum(kLastMonthsLook, nullptr, [](FilterAlbum &a) {
        a.setKeepRollsTogether(true);
        a.setSortOrder(1);
    });
    _updateLastNMonthsAlbum();
    if (!mLastNMonthsAlbum) return;  // not shown: the update let it go
    Album *detail = mDB ? dynamic_cast<Album *>(mDB->albumForKey(kEventDetailAlbumKey)) : nullptr;
    addAlbum(mLastNMonthsAlbum, detail ? detail : archiveAlbum());
}

void AlbumMgr::_updateLastNMonthsAlbum() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    mShowLastNMonthsAlbum =
        defaults->objectForKey("ShowLastNMonthsAlbum"_ns) ? defaults->boolForKey("ShowLastNMonthsAlbum"_ns) : true;
    if (!mShowLastNMonthsAlbum) {
        if (mLastNMonthsAlbum) {
            mLastNMonthsAlbum->prepareForRelease();
            removeAlbum(mLastNMonthsAlbum, true, true);
        }
        mLastNMonthsAlbum = nullptr;
        return;
    }
    if (!mLastNMonthsAlbum) return;
    NSInteger n = defaults->objectForKey("NumberOfMonths"_ns) ? defaults->integerForKey("NumberOfMonths"_ns) : 12;
    auto now = NSCalendarDate::calendarDate();
    auto start = now->dateByAddingYears(0, -n, 0, 0, 0, 0);
    inWriteTransaction(mDB, [&] {
        // The album's one condition takes the new span: it stays the same condition.
        mLastNMonthsAlbum->replaceFilterAtIndex(0, Filter::dateFilter(0, kFilterInRange, start, now));
        Ref<NSString> name = n == 1 ? KRAlbumString("ALastMonth")
                                    : NSString::stringWithFormat(KRAlbumString("ALastNMonths"), static_cast<int>(n));
        if (!name->isEqualToString(mLastNMonthsAlbum->name() ? mLastNMonthsAlbum->name() : ""_ns))
            mLastNMonthsAlbum->setCoreName(name);
        mLastNMonthsAlbum->scheduleRefiltering(nullptr);
    });
}

bool AlbumMgr::emptyEventAlbumVisible() const { return mDB && mDB->lastEmptyEventKey() != 0; }

bool AlbumMgr::hasEmptyEventAlbumNotUpdating() {
    auto *latest = dynamic_cast<LatestEventAlbum *>(mEmptyEventAlbum.get());
    return latest && !latest->updateEnabled();
}

FilterAlbum *AlbumMgr::emptyEventAlbum() {
    if (!mEmptyEventAlbum && emptyEventAlbumVisible()) _initializeEmptyEventAlbum();
    return mEmptyEventAlbum.get();
}

void AlbumMgr::_initializeEmptyEventAlbum() {
    auto latest = makeRef<LatestEventAlbum>();
    Ref<Album> events(eventsAlbum());
    mEmptyEventAlbum = makeFilterAlbum(
        kEmptyEventLook, Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(mDB->lastEmptyEventKey())),
        [&](FilterAlbum &a) {
            latest->setUpdateEnabled(mDB->latestEventUpdateEnabled());
            a.setAcceptsInternalDrop(16);
            a.setRepresentedAlbumAndKey(events);
            a.setKeepRollsTogether(true);
            setSort(a, 1, a.sortDirection(), 1);
        },
        latest);
    _updateEmptyEventAlbum();
    if (mEmptyEventAlbum) addSpecialAlbum(mEmptyEventAlbum, archiveAlbum());
}

void AlbumMgr::_updateEmptyEventAlbum() {
    if (!mEmptyEventAlbum || !mDB) return;
    if (!emptyEventAlbumVisible()) {
        Ref<FilterAlbum> gone = std::exchange(mEmptyEventAlbum, nullptr);
        removeAlbum(gone, true, true);
        inWriteTransaction(mDB, [&] { mDB->setLatestEventUpdateEnabled(true); });
        return;
    }
    inWriteTransaction(mDB, [&] {
        mEmptyEventAlbum->replaceFilterAtIndex(
            0, Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(mDB->lastEmptyEventKey())));
        mEmptyEventAlbum->scheduleRefiltering(nullptr);  // named after the event there
        mEmptyEventAlbum->visiblePhotoKeys();
    });
}

const std::vector<Ref<Album>> &AlbumMgr::recentRolls() {
    if (!mRecentRollsMade) _initializeRecentRollsAlbums();
    return mRecentRolls;
}

void AlbumMgr::_initializeRecentRollsAlbums() {
    mRecentRollsMade = true;
    Ref<Album> library(archiveAlbum());
    for (int i = 0; i < 5; ++i) {
        auto album = makeRef<RecentAlbum>();
        inWriteTransaction(mDB, [&] {
            album->setKey(999025 + i);
            album->setDB(mDB);
            album->setGroup(kRecentGroup);
            album->setDropOperations(album->acceptsInternalDrop(), album->acceptsExternalDrop(), 0);
            album->setRepresentedAlbumAndKey(library);
            album->setIgnoresRolls(true);
            album->setShowRolls(false);
            album->setIsRemovable(false);
            album->setAllowsReorder(false);
            album->setIconImageName("sl-icon-small_roll"_ns);
            album->setLargeIconImageName("sl-icon_lastImport"_ns);
            album->setAttribute("Type"_ns, "Roll"_ns);
            album->setOrder(i + 1);
            album->setSortOrder(1);
            album->setSortHonorRolls(1);
        });
        mRecentRolls.push_back(album);
    }
    _updateRecentRollsAlbums();
}

void AlbumMgr::_updateRecentRollsAlbums() {
    if (mRecentRolls.empty() || !mDB) return;
    inWriteTransaction(mDB, [&] {
        for (size_t i = 0; i < mRecentRolls.size(); ++i) {
            auto *album = dynamic_cast<RecentAlbum *>(mRecentRolls[i].get());
            if (!album) continue;
            album->replaceFilterAtIndex(0, Filter::rollFilterStartRoll(kFilterRoll, kFilterLastNMinus, int32_t(i), 0));
            KRRoll *event = rollObjectNMinus(int32_t(i));
            const bool listed = albumWithKey(album->key()) == album;
            if (!event) {
                if (listed) removeAlbum(mRecentRolls[i], true, true);
                continue;
            }
            // Named while it stands for no event, so the event keeps its own name.
            album->setRollID(0);
            Ref<NSString> name = event->displayName(true, true);
            if (name && !name->isEqualToString(album->name() ? album->name() : ""_ns)) album->setName(name);
            album->setRollID(event->key());
            if (!listed) {
                addAlbum(mRecentRolls[i], nullptr);
                broadcastListChange(kAlbumListAdded, album, true);
            }
            album->scheduleRefiltering(nullptr);
        }
    });
    AlbumApp().rebuildSourceList(false);
}

void AlbumMgr::resetOrganizeAlbums() {
    _updateLastNMonthsAlbum();
    _updateEmptyEventAlbum();
    _updateRecentRollsAlbums();
}

std::vector<DBAlbum *> AlbumMgr::sharableAlbums() {
    std::vector<DBAlbum *> albums;
    for (const Ref<Album> &album : albumList())
        if (album && (album->isPersistent() || album->isInGroup(kPredefinedGroup)) &&
            !album->isInGroup(kSubscriptionGroup))
            albums.push_back(album.get());
    return albums;
}
