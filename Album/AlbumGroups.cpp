// Album: the tree below an album, its visible children, the group tests and
// the reserved-key tests.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"

#include <algorithm>

namespace {

enum : Key { kFirstYearAlbumKey = 999009, kLastYearAlbumKey = 999019, kPlacesDetailKey = kPlacesDetailAlbumKey };

// The album's own key, or with the flag also its represented album's, is the reserved key.
bool hasReservedKey(const Album &album, Key key, bool throughRepresented) {
    if (album.key() == key) return true;
    const Album *represented = album.representedAlbumObject();
    return throughRepresented && represented && represented->key() == key;
}

const Album *topOf(const Album *album) {
    while (album->parent()) album = album->parent();
    return album;
}

}  // namespace

// ---- Tree ----------------------------------------------------------------------------------------

bool Album::hasChild(const Album *album) const {
    for (const auto &c : mChildren)
        if (c.get() == album || c->hasChild(album)) return true;
    return false;
}

std::vector<Album *> Album::namedChildren() const {
    std::vector<Album *> out;
    for (const auto &c : mChildren)
        if (c->hasName()) out.push_back(c.get());
    return out;
}

std::vector<Album *> Album::persistentChildren() const {
    std::vector<Album *> out;
    for (const auto &c : mChildren)
        if (c->isPersistent() && (!c->isInGroup(kRollGroup) || c->count() > 0)) out.push_back(c.get());
    return out;
}

void Album::_setChildren(const std::vector<Ref<Album>> &given) {
    if (mDeepsDeleteHACKFlag) return;
    // No album becomes its own descendant: the album itself, an album above
    // it and one that already holds it below are left out, as are repeats.
    std::vector<Ref<Album>> children;
    for (const auto &c : given)
        if (canAdopt(c.get()) && !c->hasChild(this) && std::find(children.begin(), children.end(), c) == children.end())
            children.push_back(c);
    if (children != mChildren) {
        for (const auto &c : mChildren) listenToChild(c.get(), false);
        mChildren = std::move(children);
        for (const auto &c : mChildren) listenToChild(c.get(), true);
        _setNeedsToRecomputeVisChildren();
    }
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->setOrder(int32_t(i + 1));
}

bool Album::hasNonLibraryPhotos() const {
    if (mDB)
        for (Key k : photoKeys())
            if (KRPhotoInfo *p = mDB->photoForKey(k); p && !p->showInLibrary()) return true;
    return std::any_of(mChildren.begin(), mChildren.end(), [](const Ref<Album> &c) { return c->hasNonLibraryPhotos(); });
}

// ---- Visible children ---------------------------------------------------------------------------

void Album::setVisibleIfNoChildren(bool visible) {
    if (mDB) mDB->requireWriteTransaction();
    if (mVisibleIfNoChildren == visible) return;
    mVisibleIfNoChildren = visible;
    AlbumMgr::albumListChanged();
}

void Album::_setNeedsToRecomputeVisChildren() {
    mVisibleChildrenCache.reset();
    AlbumMgr::albumListChanged();  // an album shown only for its children may hide or show with them
}

void Album::_recomputeVisChildren() {
    std::vector<Ref<Album>> visible;
    for (const auto &c : mChildren)
        if (c->isVisible()) visible.push_back(c);
    std::stable_sort(visible.begin(), visible.end(), [this](const Ref<Album> &a, const Ref<Album> &b) {
        return (mNameSort ? a->compareOrderName(*b) : a->compareOrder(*b)) == NSOrderedAscending;
    });
    bool increasing = true;
    for (size_t i = 1; i < visible.size(); ++i)
        if (visible[i - 1]->order() >= visible[i]->order()) increasing = false;
    if (!increasing)
        for (size_t i = 0; i < visible.size(); ++i) visible[i]->setOrder(int32_t(i + 1));
    mVisibleChildrenCache = std::move(visible);
}

std::vector<Album *> Album::visibleChildren() {
    if (mDB) mDB->beginTransaction();
    if (!mVisibleChildrenCache || mVisibleChildrenCache->empty()) _recomputeVisChildren();
    std::vector<Album *> out;
    for (const auto &c : *mVisibleChildrenCache) out.push_back(c.get());
    if (mDB) mDB->endTransaction();
    return out;
}

Album *Album::visibleChildAtIndex(int32_t index) {
    auto visible = visibleChildren();
    return index >= 0 && size_t(index) < visible.size() ? visible[size_t(index)] : nullptr;
}

std::vector<Album *> Album::visibleChildrenInGroup(uint64_t group) {
    std::vector<Album *> out;
    for (Album *c : visibleChildren())
        if (c->isInGroup(group)) out.push_back(c);
    return out;
}

// ---- Groups ---------------------------------------------------------------------------------------

bool Album::isDescendentInGroup(uint64_t group) const {
    for (const Album *a = this; a; a = a->parent())
        if (a->isInGroup(group)) return true;
    return false;
}

bool Album::isInSubscriptionGroup() const { return topOf(this)->isInGroup(kSubscriptionGroup); }
bool Album::isInDPAPGroup() const { return topOf(this)->isInGroup(kDPAPGroup); }
bool Album::isInImportGroup() const { return topOf(this)->isInGroup(kImportGroup); }

// ---- Reserved keys --------------------------------------------------------------------------------

bool Album::isYearAlbum() const { return mKey >= kFirstYearAlbumKey && mKey <= kLastYearAlbumKey; }
bool Album::isEventAlbum(bool through) const { return hasReservedKey(*this, kEventsAlbumKey, through); }
bool Album::isPeopleAlbum(bool through) const { return hasReservedKey(*this, kPeopleAlbumKey, through); }
bool Album::isPlacesAlbum(bool through) const { return hasReservedKey(*this, kPlacesAlbumKey, through); }
bool Album::isEventDetailAlbum(bool through) const { return hasReservedKey(*this, kEventDetailAlbumKey, through); }
bool Album::isPeopleDetailAlbum(bool through) const { return hasReservedKey(*this, kPeopleDetailAlbumKey, through); }
bool Album::isPlacesDetailAlbum(bool through) const { return hasReservedKey(*this, kPlacesDetailKey, through); }
