// The conditions of one smart album, grouped for a filter pass: location
// conditions (types 22, 25, 26, 27), people conditions (type 20) and the
// others. Each group short-circuits: an any-match group stops at the first
// match, an all-match group at the first failure.
//
// With match all a photo needs: some location condition (when there are
// any), the people conditions (all of them when they are the only kind,
// else any one), and every other condition. With match any a photo needs a
// match in a non-empty group.
#pragma once

#include "Album/Filter.h"

#include <vector>

class FilterSet {
public:
    // Splits the conditions by kind, each kind in the given order.
    FilterSet(const std::vector<Ref<Filter>> &filters, bool matchAll);

    // Gives each condition the library, prepares it and fetches its match
    // function; due before matching, and again for each pass.
    void prepare(FilterLibrary *library);
    void setMatchAll(bool matchAll) { mMatchAll = matchAll; }
    // No condition at all: nothing can be installed.
    bool isEmpty() const;
    size_t locationCount() const { return mLocationFilters.size(); }
    size_t peopleCount() const { return mPeopleFilters.size(); }
    size_t otherCount() const { return mOtherFilters.size(); }
    bool matches(const FilterPhotoValues &photo) const;
    // A people condition is among them (their photos' faces must be looked at).
    bool hasPeopleConditions() const { return !mPeopleFilters.empty(); }
    // The groups of photo values (FilterValueGroup) the conditions test; after
    // prepare, a condition's words decide whether keyword titles are read.
    uint32_t valueGroups() const;

    static bool isLocationType(int32_t type);

private:
    struct Prepared {
        Filter *filter;
        FilterMatchFunc func;
    };
    static bool any(const std::vector<Prepared> &group, const FilterPhotoValues &photo);
    static bool all(const std::vector<Prepared> &group, const FilterPhotoValues &photo);

    std::vector<Ref<Filter>> mFilters;
    bool mMatchAll;
    std::vector<Prepared> mLocationFilters, mPeopleFilters, mOtherFilters;
};
