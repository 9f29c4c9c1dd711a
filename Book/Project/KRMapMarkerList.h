// The places a project map offers: one marker a place name, a later photo of
// a name replacing the earlier one at its place in the list.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KRMapMarkerList {
public:
    void record(const Ref<NSString> &name, double latitude, double longitude, int32_t order);
    bool empty() const { return mEntries.empty(); }
    // The markers (KRMapElementMarker), sorted by the markers' comparison.
    Ref<NSMutableArray> markers() const;

private:
    struct Entry {
        double latitude, longitude;
        int32_t order;
    };
    std::vector<std::pair<std::string, Entry>> mEntries;  // by name, in first-seen order
};
