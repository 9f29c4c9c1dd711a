// Photo lists the library window's commands make and hand on.
#pragma once

#include "Album/Album.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <memory>
#include <vector>

namespace archive_commands {

struct PhotoListDeleter {
    void operator()(KRPhotoList *list) const { KRPhotoListDelete(list); }
};
// A photo list the command owns.
using PhotoListPtr = std::unique_ptr<KRPhotoList, PhotoListDeleter>;

// A copy of the album's visible photos, the album's own new list let go
// (none for no album).
inline PhotoListPtr visibleCopyOf(Album *album) {
    PhotoListPtr visible(album ? album->visiblePhotos() : nullptr);
    return PhotoListPtr(visible ? visible->newVisibleCopy(false) : nullptr);
}

// The keys of a list's photos, in its order (none for no list).
inline std::vector<Key> keysOf(const KRPhotoList *photos) {
    std::vector<Key> keys;
    if (photos)
        for (KRPhotoInfo *photo : photos->photos()) keys.push_back(photo->key());
    return keys;
}

}  // namespace archive_commands
