// Asking the memory system ahead for the photos a long walk will read.
#pragma once

#include "model/KRPhotoInfo.h"
#include "support/Prefetch.h"

#include <cstddef>
#include <vector>

// A walk over many photos reading their records waits on memory at every
// photo: this asks ahead for the photo eight entries on and for the record
// of the one four entries on (whose photo was asked for four steps ago).
inline void KRPrefetchPhotosAhead(const std::vector<KRPhotoInfo *> &photos, size_t at) {
    constexpr size_t kPhotosAhead = 8, kRecordsAhead = 4;
    if (at + kPhotosAhead < photos.size()) SupportPrefetch(photos[at + kPhotosAhead], sizeof(KRPhotoInfo));
    if (at + kRecordsAhead < photos.size())
        if (const KRPhotoInfo *photo = photos[at + kRecordsAhead]) SupportPrefetch(photo->record(), sizeof(SqPhotoInfo));
}
