// Asking the memory system ahead for the photos a long walk will read.
#pragma once

#include "model/KRPhotoInfo.h"
#include "support/Prefetch.h"

#include <cstddef>
#include <vector>

// A walk over many photos reading their records waits on memory at every
// photo: this asks ahead for the photo eight entries on and for the record
// of the one four entries on (whose photo was asked for four steps ago).
// `photoAt(i)` is the walk's photo at entry i of `count` (null for none).
template <class PhotoAt>
inline void KRPrefetchPhotosAhead(size_t count, size_t at, PhotoAt photoAt) {
    constexpr size_t kPhotosAhead = 8, kRecordsAhead = 4;
    if (at + kPhotosAhead < count)
        if (const KRPhotoInfo *photo = photoAt(at + kPhotosAhead)) SupportPrefetch(photo, sizeof(KRPhotoInfo));
    if (at + kRecordsAhead < count)
        if (const KRPhotoInfo *photo = photoAt(at + kRecordsAhead)) SupportPrefetch(photo->record(), sizeof(SqPhotoInfo));
}

inline void KRPrefetchPhotosAhead(const std::vector<KRPhotoInfo *> &photos, size_t at) {
    KRPrefetchPhotosAhead(photos.size(), at, [&](size_t i) { return photos[i]; });
}
