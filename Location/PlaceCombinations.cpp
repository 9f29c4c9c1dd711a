#include "Location/PlaceCombinations.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <array>
#include <set>
#include <vector>

namespace {

using Combination = std::array<uint32_t, 9>;

template <class Record>
Combination combinationOf(const Record *r) {
    return {r->ocean, r->country, r->province, r->county, r->city, r->neighborhood, r->aoi, r->poi, r->namedPlace};
}

bool isEmpty(const Combination &c) {
    for (uint32_t v : c)
        if (v) return false;
    return true;
}

}  // namespace

NSUInteger PlaceCombinations::countCombinations(KRLibraryStore *library, bool includeHidden) {
    SqDB *sq = library ? library->sqDB() : nullptr;
    if (!sq) return 0;
    std::set<Combination> combinations;
    std::vector<SqPhotoInfo *> photos;
    sq->allPhotoInfos(photos);
    for (const SqPhotoInfo *p : photos)
        if (p->isVisible && (includeHidden || !p->isUserHidden) && !isEmpty(combinationOf(p)))
            combinations.insert(combinationOf(p));
    std::vector<SqEvent *> events;
    sq->allEvents(events);
    for (const SqEvent *e : events)
        if (!isEmpty(combinationOf(e))) combinations.insert(combinationOf(e));
    return combinations.size();
}

NSUInteger PlaceCombinations::count(KRLibraryStore *library, int32_t mode) {
    if (!library || !library->sqDB()) return 0;
    bool includeHidden = mode == 1 || (mode == 0 && NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns));
    library->beginTransaction();
    long known;
    {
        std::lock_guard<std::mutex> guard(mLock);
        Counts &c = mCounts[library];
        if (c.database != library->sqDB()) c = Counts{library->sqDB()};
        known = includeHidden ? c.includingHidden : c.excludingHidden;
    }
    if (known < 0) {
        known = long(countCombinations(library, includeHidden));
        std::lock_guard<std::mutex> guard(mLock);
        (includeHidden ? mCounts[library].includingHidden : mCounts[library].excludingHidden) = known;
    }
    library->endTransaction();
    return NSUInteger(known);
}

void PlaceCombinations::invalidate(KRLibraryStore *library) {
    std::lock_guard<std::mutex> guard(mLock);
    mCounts.erase(library);
}

PlaceCombinations &PlaceCombinations::shared() {
    static PlaceCombinations instance;
    return instance;
}
