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

// The change a child brings or takes away: its counts, or one per photo.
PhotosCountMap contributionOf(const Album &child, int32_t sign) {
    PhotosCountMap change;
    if (const PhotosCountMap *counts = child.photosCountMap(); counts && !counts->empty()) {
        for (const auto &[k, n] : *counts) change[k] = sign * n;
    } else {
        PhotosCountMapAddPhotoList(change, child.photoKeys(), sign);
    }
    return change;
}

}  // namespace

FolderAlbum::FolderAlbum() {
    mSqAlbum->sortOrder = 1;
    setIconImageName("sl-icon-small_folder"_ns);
    setLargeIconImageName("sl-icon_folder"_ns);
}

void FolderAlbum::addChild(const Ref<Album> &child) {
    if (!child || child.get() == this) return;
    if (mDB) mDB->requireWriteTransaction();
    bool wasChild = std::find(mChildren.begin(), mChildren.end(), child) != mChildren.end();
    // Read before the child joins: a smart child's pending pass, which tells
    // its parent what it changed, then tells no one here.
    PhotosCountMap change;
    if (!wasChild) change = contributionOf(*child, +1);
    Album::addChild(child);
    if (!change.empty()) childChangedPhotos(child.get(), &change);
}

void FolderAlbum::removeChild(Album *child) {
    if (!child || std::find_if(mChildren.begin(), mChildren.end(), [&](const Ref<Album> &c) { return c.get() == child; }) ==
                      mChildren.end())
        return;
    if (mDB) mDB->requireWriteTransaction();
    PhotosCountMap change = contributionOf(*child, -1);
    if (!change.empty()) childChangedPhotos(child, &change);
    Album::removeChild(child);
}

void FolderAlbum::childChangedPhotos(Album *child, const PhotosCountMap *changes) {
    if (changes) {
        for (const auto &[photo, delta] : *changes) {
            int32_t now = std::max(0, PhotosCountMapAddPhoto(mPhotosMap, photo, delta));
            if (now == 0) std::erase(mPhotoList, photo);
            else if (now == delta) mPhotoList.push_back(photo);
        }
    }
    // The same change climbs to the root.
    Album::childChangedPhotos(child, changes);
}
