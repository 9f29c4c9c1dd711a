// AlbumMgr as the library of smart-album conditions.
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <cmath>

namespace {

FilterAlbumKeys keysOf(Album *album) { return {album->key(), KeyMgr::keyMgrWithKeyMgr(album->keys() ? album->keys() : KeyMgr::keyMgr())}; }

}  // namespace

// ---- Events ------------------------------------------------------------------------------------------

namespace {

Ref<KeyMgr> photoKeysOf(KRRoll *roll) {
    auto keys = KeyMgr::keyMgr();
    for (int32_t i = 0; roll && i < roll->count(); ++i)
        if (KRPhotoInfo *p = roll->photoAtIndex(i)) keys->add(p->key());
    return keys;
}

// Up to n events with photos, walking from the lowest or the highest key.
template <class It>
std::vector<Ref<KeyMgr>> eventsWithPhotos(It begin, It end, int32_t n) {
    std::vector<Ref<KeyMgr>> out;
    for (It it = begin; it != end && int32_t(out.size()) < n; ++it)
        if (it->second && it->second->count() > 0) out.push_back(photoKeysOf(it->second));
    return out;
}

}  // namespace

std::vector<Ref<KeyMgr>> AlbumMgr::firstNRollAlbums(int32_t n) {
    if (!mDB) return {};
    const auto &rolls = mDB->rollsNoCopy();
    return eventsWithPhotos(rolls.begin(), rolls.end(), n);
}

std::vector<Ref<KeyMgr>> AlbumMgr::lastNRollAlbums(int32_t n) {
    if (!mDB) return {};
    const auto &rolls = mDB->rollsNoCopy();
    return eventsWithPhotos(rolls.rbegin(), rolls.rend(), n);
}

std::vector<Ref<KeyMgr>> AlbumMgr::rollNMinus(int32_t n) {
    if (!mDB || n < 0) return {};
    int32_t position = 0;
    for (auto it = mDB->rollsNoCopy().rbegin(); it != mDB->rollsNoCopy().rend(); ++it) {
        if (!it->second || it->second->countVisiblePhotos(true) <= 0) continue;
        if (position++ == n) return {photoKeysOf(it->second)};
    }
    return {};
}

std::vector<Ref<KeyMgr>> AlbumMgr::rollWithKey(Key key) {
    auto keys = rollForKey(key);
    return keys ? std::vector<Ref<KeyMgr>>{keys} : std::vector<Ref<KeyMgr>>{};
}

Ref<KeyMgr> AlbumMgr::rollForKey(Key key) {
    KRRoll *roll = mDB ? mDB->rollForKey(key) : nullptr;
    return roll ? photoKeysOf(roll) : nullptr;
}

std::vector<Ref<KeyMgr>> AlbumMgr::rollAlbumsContainingText(const Ref<NSString> &text, bool split, bool all) {
    std::vector<Ref<KeyMgr>> out;
    if (!mDB) return out;
    Ref<NSArray> terms = split && text ? text->componentsSeparatedByString(" "_ns) : NSArray::arrayWithObject(text ? text : ""_ns);
    Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    const KRRollNaming naming = KRRollNaming::current();
    const std::shared_ptr<const ImageDB::RollOrder> events = mDB->rollsInKeyOrder();
    for (size_t i = 0; i < events->size(); ++i) {
        ImageDB::prefetchRollsAhead(*events, i);
        KRRoll *roll = (*events)[i].second;
        if (!roll) continue;
        // An event without a name or a place has nothing there to match.
        Ref<NSString> texts[] = {roll->displayName(naming), roll->name(false, false), roll->placeName(false, language)};
        bool any = false, every = true;
        for (const id &o : *terms) {
            auto term = kr_cast<NSString>(o);
            if (!term || term->length() == 0) continue;
            bool found = false;
            for (const auto &t : texts) found = found || (t && t->rangeOfString(term, NSCaseInsensitiveSearch).location != NSNotFound);
            any = any || found;
            every = every && found;
        }
        if (all ? every : any) out.push_back(photoKeysOf(roll));
    }
    return out;
}

namespace {

// A latitude or longitude is usable when it is a number within its range.
bool usable(double value, double limit) { return !std::isnan(value) && std::fabs(value) <= limit; }

}  // namespace

std::vector<Ref<KeyMgr>> AlbumMgr::rollAlbumsWithLocationInRegion(NSRect region) {
    std::vector<Ref<KeyMgr>> out;
    if (!mDB) return out;
    for (const auto &[key, roll] : mDB->rollsNoCopy()) {
        if (!roll) continue;
        const double latitude = roll->locationLatitude(), longitude = roll->locationLongitude();
        const float radius = roll->locationRadius();
        if (!usable(latitude, 90) && !usable(longitude, 180)) continue;
        const NSPoint center = NSMakePoint(longitude, latitude);
        bool taken = radius > 0 ? NSIntersectsRect(AlbumMapRectCenteredOnCoordinate(center, radius), region)
                                : NSPointInRect(center, region);
        if (taken) out.push_back(photoKeysOf(roll));
    }
    return out;
}

// ---- Faces -----------------------------------------------------------------------------------------------

std::optional<KeySet> AlbumMgr::photoKeysForNamedFaces() { return AlbumFaces().photoKeysForNamedFaces(mDB); }
std::optional<KeySet> AlbumMgr::photoKeysForUnnamedFaces() { return AlbumFaces().photoKeysForUnnamedFaces(mDB); }
std::optional<KeySet> AlbumMgr::photoKeysWithCorrelatedFaces() { return AlbumFaces().photoKeysWithCorrelatedFaces(mDB); }
std::optional<KeySet> AlbumMgr::photoKeysForFaceKeys(const Ref<KeyMgr> &faceKeys) {
    return AlbumFaces().photoKeysForFaceKeys(mDB, faceKeys);
}
std::vector<Key> AlbumMgr::faceKeysForNameCompletions(const Ref<NSString> &name, int matchKind) {
    return AlbumFaces().faceKeysForNameCompletions(mDB, name, matchKind);
}

std::shared_ptr<const FilterSearchLists> AlbumMgr::searchLists(bool rebuild) {
    const std::optional<FilterSearchToken> token = FilterSearchLists::tokenOf(mDB);
    if (!token) return nullptr;
    std::lock_guard<std::mutex> guard(mSearchListsLock);
    if (mSearchLists && mSearchLists->token() == *token) return mSearchLists;
    if (!rebuild) return nullptr;
    mSearchLists = FilterSearchLists::build(mDB, *token);
    return mSearchLists;
}

KeywordMgr *AlbumMgr::keywordMgr() {
    auto *mgr = mDB ? dynamic_cast<AlbumKeywordManager *>(mDB->keywordMgr()) : nullptr;
    return mgr ? mgr->manager() : nullptr;
}

SqDB *AlbumMgr::sqDB() { return mDB ? mDB->sqDB() : nullptr; }

void AlbumMgr::beginTransaction() {
    if (mDB) mDB->beginTransaction();
}

void AlbumMgr::endTransaction() {
    if (mDB) mDB->endTransaction();
}

std::optional<FilterAlbumKeys> AlbumMgr::albumForKey(Key key) {
    auto *album = mDB ? dynamic_cast<Album *>(mDB->albumForKey(key)) : nullptr;
    if (!album) return std::nullopt;
    return keysOf(album);
}

std::vector<FilterAlbumKeys> AlbumMgr::allVisibleLocalAlbumsInGroup(uint64_t mask) {
    std::vector<FilterAlbumKeys> out;
    for (Album *a : allLocalAlbumsInGroup(mask))
        if (a->isVisible()) out.push_back(keysOf(a));
    return out;
}

std::vector<FilterAlbumKeys> AlbumMgr::findAlbums(const Ref<NSString> &text, int comparison, uint64_t mask) {
    std::vector<FilterAlbumKeys> out;
    for (Album *a : findAlbumObjects(text, comparison, mask)) out.push_back(keysOf(a));
    return out;
}

Ref<NSString> AlbumMgr::anyAlbumText() { return StringUtil::stringFromTable("Album"_ns, "AnyAlbum"_ns); }

// ---- Names ------------------------------------------------------------------------------------------

Album *AlbumMgr::find(const Ref<NSString> &name) const {
    if (!name) return nullptr;
    for (Album *a : allAlbumsInGroup(kAllGroups))
        if (a->imageDB() == mDB && a->name() && a->name()->caseInsensitiveCompare(name) == NSOrderedSame) return a;
    return nullptr;
}

bool AlbumMgr::_findDupes(const Ref<NSString> &name) const {
    constexpr uint64_t kNamedGroups = 0x7fcfc03;  // albums whose names the user sees side by side
    constexpr uint64_t kDeviceGroups = kMountedDiscGroup | kCameraGroup | kPhotoCDGroup | kDPAPGroup;
    for (Album *a : allAlbumsInGroup(kNamedGroups)) {
        if (a->imageDB() != mDB || !a->name() || a->name()->caseInsensitiveCompare(name) != NSOrderedSame) continue;
        for (Album *up = a->parent(); up; up = up->parent())
            if (up->isInGroup(kDeviceGroups)) return false;
        return true;
    }
    return false;
}

Ref<NSString> AlbumMgr::uniqueNameFrom(Ref<NSString> candidate) const {
    while (_findDupes(candidate)) candidate = StringUtil::incrementTrailingCount(candidate, " "_ns, false);
    return candidate;
}

Ref<NSString> AlbumMgr::uniqueNameFromString(const Ref<NSString> &name) const {
    return uniqueNameFrom(NSString::stringWithFormat("%@ 2", name ? name : ""_ns));
}

Ref<NSString> AlbumMgr::uniqueNameFromStringIfNeeded(const Ref<NSString> &name) const {
    return uniqueNameFrom(name ? name->copy() : ""_ns);
}
