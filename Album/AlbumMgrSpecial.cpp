// AlbumMgr: the special albums of a library (library, trash, rotation,
// shelf, Events, People, Places, last months, empty event, recent events).
#include "Album/AlbumMgr.h"
#include "Album/RotationAlbum.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

Ref<NSString> localized(const char *key) {
    return StringUtil::stringFromTable("Album"_ns, NSString::stringWithUTF8String(key));
}

// Writes inside one write transaction of the store (none without a store).
template <class F>
void inWriteTransaction(ImageDB *db, F &&work) {
    if (db) db->beginWriteTransaction();
    work();
    if (db) db->endTransaction();
}

}  // namespace

void AlbumMgr::initializeLazyAlbums() { inWriteTransaction(mDB, [&] { archiveAlbum(); }); }

Ref<Album> AlbumMgr::oldOrNewSpecial(const char *fileKey, Key key, bool persistent, bool readOld,
                                     const std::function<Ref<Album>()> &make) {
    Ref<Album> album;
    if (!mDB) return album;
    // Older libraries kept the special albums in files of their own.
    if (readOld) album = readAlbum(albumFolder()->stringByAppendingPathComponent(
                     StringUtil::stringFromTable("Album"_ns, NSString::stringWithUTF8String(fileKey))));
    if (album) return album;
    album = make();
    album->setPersistent(persistent);
    inWriteTransaction(mDB, [&] {
        album->setKey(key);
        album->setDB(mDB);
    });
    return album;
}

Album *AlbumMgr::archiveAlbum() {
    Album *found = firstAlbumInGroup(kArchiveAlbumGroup);
    if (found && mArchiveAlbumInitialized) return found;
    Ref<Album> album(found);
    if (!album)
        album = oldOrNewSpecial("AMArchiveAlbumName", kLibraryAlbumKey, false, !mRebuildArchiveAlbum,
                                [] { return Ref<Album>(makeRef<ArchiveAlbum>()); });
    if (!album) return nullptr;
    inWriteTransaction(mDB, [&] {
        album->setPersistent(true);
        album->setGroup(kArchiveAlbumGroup);
        setSingletonAlbum(album, kArchiveAlbumGroup);
        album->setOrder(2);
    });
    mArchiveAlbumInitialized = true;
    return album.get();
}

Album *AlbumMgr::trashAlbum() {
    Album *found = firstAlbumInGroup(kTrashGroup);
    if ((found && mTrashInitialized) || !mHasSpecialAlbums) return found;
    Ref<Album> album(found);
    if (!album)
        album = oldOrNewSpecial("AMTrashAlbumName", kTrashAlbumKey, false, true,
                                [] { return Ref<Album>(makeRef<TrashAlbum>()); });
    if (!album) return nullptr;
    inWriteTransaction(mDB, [&] {
        album->setDropOperations(32, 0, 32);
        album->setPersistent(true);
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
    if (!mRotationAlbum)
        mRotationAlbum = oldOrNewSpecial("AMRotationAlbumName", kRotationAlbumKey, true, true,
                                         [] { return Ref<Album>(makeRef<RotationAlbum>()); });
    if (mRotationAlbum) inWriteTransaction(mDB, [&] { mRotationAlbum->setVisible(false); });
    if (auto *rotation = dynamic_cast<RotationAlbum *>(mRotationAlbum.get())) rotation->setDocument(mDocument);
    mRotationInitialized = true;
    return mRotationAlbum.get();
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
        album->setName(localized("ShelfAlbumName"));
        album->setGroup(kShelfGroup);
        album->setDropOperations(album->acceptsInternalDrop(), album->acceptsExternalDrop(), 0);
        album->setOrder(0);
        album->setIsRemovable(false);
        album->setIconImageName("sl-icon-small_flag"_ns);
        album->setLargeIconImageName("sl-icon_flag"_ns);
        setSingletonAlbum(album, kShelfGroup);
    });
    mShelfAlbum = album;
    return album.get();
}

Ref<FilterAlbum> AlbumMgr::makeFilterAlbum(Key key, uint64_t group, const char *nameKey, const Ref<Filter> &condition) {
    auto album = makeRef<FilterAlbum>();
    inWriteTransaction(mDB, [&] {
        album->setKey(key);
        album->setDB(mDB);
        album->setGroup(group);
        album->setDropOperations(album->acceptsInternalDrop(), album->acceptsExternalDrop(), 0);
        album->setIsRemovable(false);
        album->setRepresentedAlbum(Ref<Album>(archiveAlbum()));
        album->setOrder(1);
        if (condition) album->addFilter(condition);
        album->setCoreName(localized(nameKey));
    });
    return album;
}

FilterAlbum *AlbumMgr::eventsAlbum() {
    if (mEventsAlbum) return mEventsAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(firstAlbumInGroup(kAllEventsGroup))) return (mEventsAlbum = Ref<FilterAlbum>(found)).get();
    mEventsAlbum = makeFilterAlbum(kEventsAlbumKey, kAllEventsGroup, "AEvents",
                                   Filter::dateFilter(0, kFilterGreaterThan, NSDate::distantPast(), nullptr));
    mEventsAlbum->setAttribute("Type"_ns, "Roll"_ns);
    // The events show as the library's event sort says, grouped by event.
    if (mDB)
        inWriteTransaction(mDB, [&] {
            mEventsAlbum->setSortOrder(mDB->eventSortOrder());
            mEventsAlbum->setSortDirection(mDB->eventSortDirection());
            mEventsAlbum->setSortHonorRolls(mDB->eventSortHonorRolls());
        });
    addAlbum(mEventsAlbum, nullptr);
    return mEventsAlbum.get();
}

FilterAlbum *AlbumMgr::peopleAlbum() {
    if (mPeopleAlbum) return mPeopleAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(firstAlbumInGroup(kPeopleGroup))) return (mPeopleAlbum = Ref<FilterAlbum>(found)).get();
    if (mDocument && mDocument->isMounted()) return nullptr;
    mPeopleAlbum = makeFilterAlbum(kPeopleAlbumKey, kPeopleGroup, "APeople", Filter::namedPeopleFilter());
    mPeopleAlbum->setAttribute("Type"_ns, "People"_ns);
    addAlbum(mPeopleAlbum, nullptr);
    return mPeopleAlbum.get();
}

FilterAlbum *AlbumMgr::placesAlbum() {
    if (mPlacesAlbum) return mPlacesAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(firstAlbumInGroup(kPlacesGroup))) return (mPlacesAlbum = Ref<FilterAlbum>(found)).get();
    if (mDocument && mDocument->isMounted()) return nullptr;
    mPlacesAlbum = makeFilterAlbum(kPlacesAlbumKey, kPlacesGroup, "APlaces",
                                   Filter::dateFilter(0, kFilterGreaterThan, NSDate::distantPast(), nullptr));
    mPlacesAlbum->setAttribute("Type"_ns, "Places"_ns);
    addAlbum(mPlacesAlbum, nullptr);
    return mPlacesAlbum.get();
}

FilterAlbum *AlbumMgr::lastNMonthsAlbum() {
    if (!mShowLastNMonthsAlbum || mLastNMonthsAlbum) return mLastNMonthsAlbum.get();
    if (auto found = dynamic_cast<FilterAlbum *>(albumWithKey(kLastMonthsAlbumKey)))
        return (mLastNMonthsAlbum = Ref<FilterAlbum>(found)).get();
    mLastNMonthsAlbum = makeFilterAlbum(kLastMonthsAlbumKey, kPredefinedGroup, "ALastNMonths", nullptr);
    mLastNMonthsAlbum->setOrder(3);
    _updateLastNMonthsAlbum();
    if (mLastNMonthsAlbum) addAlbum(mLastNMonthsAlbum, archiveAlbum());
    return mLastNMonthsAlbum.get();
}

void AlbumMgr::_updateLastNMonthsAlbum() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    mShowLastNMonthsAlbum =
        defaults->objectForKey("ShowLastNMonthsAlbum"_ns) ? defaults->boolForKey("ShowLastNMonthsAlbum"_ns) : true;
    if (!mShowLastNMonthsAlbum) {
        if (mLastNMonthsAlbum) removeAlbum(mLastNMonthsAlbum, true, true);
        mLastNMonthsAlbum = nullptr;
        return;
    }
    if (!mLastNMonthsAlbum) return;
    NSInteger n = defaults->objectForKey("NumberOfMonths"_ns) ? defaults->integerForKey("NumberOfMonths"_ns) : 12;
    auto now = NSCalendarDate::calendarDate();
    auto start = now->dateByAddingYears(0, -n, 0, 0, 0, 0);
    inWriteTransaction(mDB, [&] {
        mLastNMonthsAlbum->releaseFilters(true);
        mLastNMonthsAlbum->addFilter(Filter::dateFilter(0, kFilterInRange, start, now));
        Ref<NSString> name = n == 1 ? localized("ALastMonth")
                                    : NSString::stringWithFormat(localized("ALastNMonths"), static_cast<int>(n));
        if (!name->isEqualToString(mLastNMonthsAlbum->name() ? mLastNMonthsAlbum->name() : ""_ns))
            mLastNMonthsAlbum->setCoreName(name);
    });
}

FilterAlbum *AlbumMgr::emptyEventAlbum() {
    if (mEmptyEventAlbum || !mDB || mDB->lastEmptyEventKey() == 0) return mEmptyEventAlbum.get();
    mEmptyEventAlbum = makeFilterAlbum(kEmptyEventAlbumKey, kPredefinedGroup, "AEmptyEvent",
                                       Filter::rollFilterWithRollsInKeyMgr(KeyMgr::keyMgrWithKey(mDB->lastEmptyEventKey())));
    mEmptyEventAlbum->setAttribute("Type"_ns, "Roll"_ns);
    addAlbum(mEmptyEventAlbum, archiveAlbum());
    return mEmptyEventAlbum.get();
}

void AlbumMgr::setNeedsRecentUpdate(bool needs) {
    if (!needs) return;
    for (const auto &album : mRecentRolls)
        if (auto *smart = dynamic_cast<FilterAlbum *>(album.get())) smart->_doFilterScheduling();
}

const std::vector<Ref<Album>> &AlbumMgr::recentRolls() {
    if (mRecentRollsMade) return mRecentRolls;
    mRecentRollsMade = true;
    for (int i = 0; i < 5; ++i) {
        auto album = makeRef<RecentAlbum>();
        inWriteTransaction(mDB, [&] {
            album->setKey(999025 + i);
            album->setDB(mDB);
            album->setGroup(kRecentGroup);
            album->setIsRemovable(false);
            album->setOrder(i + 1);
            album->addFilter(Filter::rollFilterStartRoll(kFilterRoll, kFilterLastNMinus, i, 0));
        });
        mRecentRolls.push_back(album);
    }
    return mRecentRolls;
}

std::vector<DBAlbum *> AlbumMgr::sharableAlbums() {
    std::vector<DBAlbum *> albums;
    for (const Ref<Album> &album : albumList())
        if (album && (album->isPersistent() || album->isInGroup(kPredefinedGroup)) &&
            !album->isInGroup(kSubscriptionGroup))
            albums.push_back(album.get());
    return albums;
}
