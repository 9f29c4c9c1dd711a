#include "Book/Project/KRMapMarkerList.h"

#include "Location/KRMapElementMarker.h"

#include <algorithm>

void KRMapMarkerList::record(const Ref<NSString> &name, double latitude, double longitude, int32_t order) {
    const std::string key = name->UTF8String();
    auto at = std::find_if(mEntries.begin(), mEntries.end(), [&](const auto &e) { return e.first == key; });
    if (at != mEntries.end()) at->second = {latitude, longitude, order};
    else mEntries.push_back({key, {latitude, longitude, order}});
}

Ref<NSMutableArray> KRMapMarkerList::markers() const {
    std::vector<Ref<KRMapElementMarker>> made;
    for (const auto &[name, e] : mEntries)
        made.push_back(makeRef<KRMapElementMarker>(NSString::stringWithUTF8String(name.c_str()), e.latitude,
                                                   e.longitude, e.order));
    std::stable_sort(made.begin(), made.end(),
                     [](const auto &a, const auto &b) { return a->sort(b.get()) == NSOrderedAscending; });
    auto markers = NSMutableArray::array();
    for (const auto &m : made) markers->addObject(m);
    return markers;
}
