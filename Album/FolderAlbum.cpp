// FolderAlbum: the union of its children's photos, counted per photo.
#include "Album/Album.h"

#include "DB/ImageDB.h"

#include <algorithm>

KR_DEFINE_CLASS(FolderAlbum, Album)
KR_CODING_CLASS(FolderAlbum, 9)

int32_t PhotosCountMapCountForPhoto(const PhotosCountMap &map, Key photo) {
    auto it = photo ? map.find(photo) : map.end();
    return it == map.end() ? 0 : it->second;
}

int32_t PhotosCountMapAddPhoto(PhotosCountMap &map, Key photo, int32_t delta) {
    if (photo == 0 || delta == 0) return 0;
    int32_t sum = (map[photo] += delta);
    if (sum == 0) map.erase(photo);
    return sum;
}

void PhotosCountMapAddPhotoList(PhotosCountMap &map, const std::vector<Key> &photos, int32_t delta) {
    for (Key k : photos) PhotosCountMapAddPhoto(map, k, delta);
}

namespace {

// The change a child brings or takes away: its counts, or one per photo
// (a child waiting to compute gives what it holds, without computing).
PhotosCountMap contributionOf(const Album &child, int32_t sign) {
    PhotosCountMap change;
    if (const PhotosCountMap *counts = child.photosCountMap(); counts && !counts->empty()) {
        for (const auto &[k, n] : *counts) change[k] = sign * n;
    } else {
        PhotosCountMapAddPhotoList(change, child.photosAreComputed() ? child.photoKeys() : child.Album::photoKeys(),
                                   sign);
    }
    return change;
}

}  // namespace

AlbumReadTransaction::AlbumReadTransaction(ImageDB *db) : mDB(db) {
    if (mDB) mDB->beginTransaction();
}

AlbumReadTransaction::~AlbumReadTransaction() {
    if (mDB) mDB->endTransaction();
}

namespace {

// What every folder is, made or decoded.
void setFolderProperties(FolderAlbum &folder) {
    folder.setIconImageName("sl-icon-small_folder"_ns);
    folder.setLargeIconImageName("sl-icon_folder"_ns);
    folder.setDropOperations(1, 1, 16);
    folder.setShowsChildren(true);
}

}  // namespace

FolderAlbum::FolderAlbum() {
    mSqAlbum->sortOrder = 1;
    setFolderProperties(*this);
}

void FolderAlbum::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    Album::initWithDictionary(dictionary);
    setFolderProperties(*this);
}

void FolderAlbum::addChild(const Ref<Album> &child) {
    if (!canAdopt(child.get())) return;
    if (mDB) mDB->requireWriteTransaction();
    bool wasChild = std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end();
    // Read before the child joins: a smart child's pending pass, which tells
    // its parent what it changed, then tells no one here.
    PhotosCountMap change;
    if (!wasChild) change = contributionOf(*child, +1);
    Album::addChild(child);
    if (!change.empty()) childChangedPhotos(child.get(), &change);
    if (!child->photosAreComputed()) _photoListOutOfSynch(child.get());
}

void FolderAlbum::removeChild(Album *child) {
    if (!child || std::find_if(mChildren.begin(), mChildren.end(), [&](const Ref<Album> &c) { return c.get() == child; }) ==
                      mChildren.end())
        return;
    if (mDB) mDB->requireWriteTransaction();
    PhotosCountMap change = contributionOf(*child, -1);
    if (!change.empty()) childChangedPhotos(child, &change);
    mChildrenNeedingSynch.erase(child);
    Album::removeChild(child);
    _checkPhotoListSynch();
}

void FolderAlbum::childChangedPhotos(Album *child, const PhotosCountMap *changes) {
    AlbumReadTransaction read(mDB);
    if (!changes) {
        _photoListOutOfSynch(child);
    } else {
        for (const auto &[photo, delta] : *changes) {
            int32_t now = std::max(0, PhotosCountMapAddPhoto(mPhotosMap, photo, delta));
            mChildChanged = true;
            if (now == 0) std::erase(mPhotoList, photo);
            else if (now == delta) mPhotoList.push_back(photo);
        }
        clearSort();
        if (child && child->photosAreComputed()) {
            mChildrenNeedingSynch.erase(child);
            if (mChildrenNeedingSynch.empty() && mChildChanged) announceRefiltered();
        }
    }
    // The same change climbs to the root.
    Album::childChangedPhotos(child, changes);
}

void FolderAlbum::_photoListOutOfSynch(Album *child) {
    if (!child) return;
    _requireTransaction();
    bool wasEmpty = mChildrenNeedingSynch.empty();
    mChildrenNeedingSynch.insert(child);
    if (wasEmpty) clearSort();
}

bool FolderAlbum::_checkPhotoListSynch() const {
    for (Album *child : mChildrenNeedingSynch)
        if (!child->photosAreComputed()) return false;
    if (mChildChanged) announceRefiltered();
    return true;
}

void FolderAlbum::announceRefiltered() const {
    mChildChanged = false;
    if (mDB) mDB->albumRefiltered(const_cast<FolderAlbum *>(this));
}

void FolderAlbum::_synch() const {
    if (mChildrenNeedingSynch.empty()) return;  // nothing waits: no transaction needed
    AlbumReadTransaction read(mDB);
    // Each answer may take its child out of the set: step on before asking.
    for (auto it = mChildrenNeedingSynch.begin(); it != mChildrenNeedingSynch.end();) {
        Album *child = *it++;
        child->photoKeys();
    }
}

std::vector<Key> FolderAlbum::photoKeys() const {
    _synch();
    return mPhotoList;
}

bool FolderAlbum::hasPhoto(Key key) const {
    AlbumReadTransaction read(mDB);
    _synch();
    return mPhotosMap.count(key) != 0;
}
