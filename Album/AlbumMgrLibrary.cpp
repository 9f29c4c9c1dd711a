// AlbumMgr as the library of smart-album conditions.
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"

#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"

namespace {

FilterAlbumKeys keysOf(Album *album) { return {album->key(), KeyMgr::keyMgrWithKeyMgr(album->keys() ? album->keys() : KeyMgr::keyMgr())}; }

}  // namespace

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
    for (Album *a : allAlbumsInGroup(mask, true))
        if (a->imageDB() == mDB) out.push_back(keysOf(a));
    return out;
}

std::vector<FilterAlbumKeys> AlbumMgr::findAlbums(const Ref<NSString> &text, int comparison, uint64_t mask) {
    std::vector<FilterAlbumKeys> out;
    if (!text) return out;
    Ref<NSString> t = text->lowercaseString();
    for (Album *a : allAlbumsInGroup(mask, false)) {
        if (a->imageDB() != mDB || !a->name()) continue;
        Ref<NSString> n = a->name()->lowercaseString();
        bool hit = comparison == 0   ? n->isEqualToString(t)
                   : comparison == 1 ? n->hasPrefix(t)
                   : comparison == 2 ? n->hasSuffix(t)
                   : comparison == 3 ? n->rangeOfString(t).location != NSNotFound
                                     : false;
        if (!hit) continue;
        out.push_back(keysOf(a));
        if (comparison == 0) break;
    }
    return out;
}

Ref<NSString> AlbumMgr::anyAlbumText() { return StringUtil::stringFromTable("Album"_ns, "AnyAlbum"_ns); }

// ---- Names ------------------------------------------------------------------------------------------

Album *AlbumMgr::find(const Ref<NSString> &name) const {
    if (!name) return nullptr;
    for (Album *a : allAlbumsInGroup(kAllGroups, false))
        if (a->imageDB() == mDB && a->name() && a->name()->caseInsensitiveCompare(name) == NSOrderedSame) return a;
    return nullptr;
}

bool AlbumMgr::_findDupes(const Ref<NSString> &name) const {
    constexpr uint64_t kNamedGroups = 0x7fcfc03;  // albums whose names the user sees side by side
    constexpr uint64_t kDeviceGroups = kMountedDiscGroup | kCameraGroup | kPhotoCDGroup | kDPAPGroup;
    for (Album *a : allAlbumsInGroup(kNamedGroups, false)) {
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
