// PlaceCombinations: how many distinct place combinations a library's photos
// and events hold (the Places count), kept per library until a transaction
// that changed places invalidates it.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <cstdint>
#include <map>
#include <mutex>

class KRLibraryStore;

class PlaceCombinations {
public:
    // Mode 1 counts hidden photos, mode 0 follows "ShowUserHidden", any other leaves them out.
    NSUInteger count(KRLibraryStore *library, int32_t mode);
    void invalidate(KRLibraryStore *library);

    // Counts afresh: distinct non-zero (ocean ... point of interest, named place)
    // combinations of the visible photos (hidden ones when asked) and of every event.
    static NSUInteger countCombinations(KRLibraryStore *library, bool includeHidden);

    // The counts the program keeps.
    static PlaceCombinations &shared();

private:
    struct Counts {
        const void *database = nullptr;  // the library's database: a new library at the same address counts afresh
        long includingHidden = -1, excludingHidden = -1;
    };
    std::mutex mLock;
    std::map<const KRLibraryStore *, Counts> mCounts;  // per library: each counts its own places
};
