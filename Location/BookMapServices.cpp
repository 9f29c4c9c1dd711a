#include "Location/BookMapServices.h"

#include <atomic>

namespace {
BookMapRegions gNoRegions;
std::atomic<BookMapRegions *> gRegions{&gNoRegions};
}  // namespace

void BookMapSetRegions(BookMapRegions *regions) { gRegions.store(regions ? regions : &gNoRegions); }

BookMapRegions &BookMapRegionTable() { return *gRegions.load(); }
