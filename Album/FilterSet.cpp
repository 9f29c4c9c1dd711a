#include "Album/FilterSet.h"

FilterSet::FilterSet(const std::vector<Ref<Filter>> &filters, bool matchAll) : mFilters(filters), mMatchAll(matchAll) {
    for (const auto &f : mFilters) {
        if (!f) continue;
        Prepared p{f.get(), nullptr};
        if (isLocationType(f->type())) mLocationFilters.push_back(p);
        else if (f->type() == kFilterPeople) mPeopleFilters.push_back(p);
        else mOtherFilters.push_back(p);
    }
}

bool FilterSet::isEmpty() const { return mLocationFilters.empty() && mPeopleFilters.empty() && mOtherFilters.empty(); }

bool FilterSet::isLocationType(int32_t type) {
    return type == kFilterPlaces || type == kFilterPlaceText || type == kFilterPlace || type == kFilterCustomPlace;
}

void FilterSet::prepare(FilterLibrary *library) {
    for (auto *group : {&mLocationFilters, &mPeopleFilters, &mOtherFilters})
        for (Prepared &p : *group) {
            p.filter->setAlbumMgr(library);
            p.filter->initializeFilter();
            p.func = p.filter->filterFuncForFilter();
        }
}

namespace {

// The values each kind of condition reads besides the photo's key (kinds
// that test only the key, such as events, albums and photo lists, read
// none). A kind missing here gets every value.
constexpr std::pair<int32_t, uint32_t> kValueGroupsOfType[] = {
    {kFilterDateOld, kFilterValuesDate},
    {kFilterAnyText, kFilterValuesTexts | kFilterValuesKeywords | kFilterValuesPlaceNames},
    {kFilterTitle, kFilterValuesTexts},
    {kFilterComments, kFilterValuesTexts},
    {kFilterFilename, kFilterValuesTexts},
    {kFilterKeyword, kFilterValuesKeywords},
    {kFilterRoll, 0},
    {kFilterRanking, kFilterValuesRating},
    {kFilterAlbum, 0},
    {kFilterPhotoDate, kFilterValuesDate},
    {kFilterShutterSpeed, kFilterValuesCamera},
    {kFilterISO, kFilterValuesCamera},
    {kFilterAperture, kFilterValuesCamera},
    {kFilterFocalLength, kFilterValuesCamera},
    {kFilterCameraModel, kFilterValuesCamera},
    {kFilterFlash, kFilterValuesCamera},
    {kFilterLastImport, kFilterValuesEvent},
    {kFilterPhotoAttribute, kFilterValuesState | kFilterValuesPosition},
    {kFilterLocation, kFilterValuesPosition},
    {kFilterRegion, kFilterValuesPosition},
    {kFilterPeople, kFilterValuesState | kFilterValuesEvent | kFilterValuesFaces},
    {kFilterRollLocation, 0},
    {kFilterPlaces, kFilterValuesPlaceNames | kFilterValuesPosition},
    {kFilterPhotos, 0},
    {kFilterPhotoAction, 0},
    {kFilterPlaceText, kFilterValuesPlaceKeys},
    {kFilterPlace, kFilterValuesPlaceKeys},
    {kFilterCustomPlace, kFilterValuesPlaceKeys},
};

uint32_t valueGroupsOfType(int32_t type) {
    for (const auto &[kind, groups] : kValueGroupsOfType)
        if (kind == type) return groups;
    return kFilterValuesAll;
}

// Whether an any-text condition reads the photos' keyword titles: only one
// that looks for every one of several words does, for the words after the
// first. Before its preparation a condition that looks for every word counts.
bool readsKeywordTitles(const Filter &f) {
    if (f.type() != kFilterAnyText) return false;
    if (Ref<NSArray> words = f.textMultiSearch()) return words->count() > 1;
    if (f.textSearchString()) return false;
    Ref<NSDictionary> info = f.userInfo();
    return info && info->objectForKey(kFilterQueryMatchAll);
}

}  // namespace

uint32_t FilterSet::valueGroups() const {
    uint32_t groups = 0;
    for (const auto &f : mFilters) {
        if (!f) continue;
        groups |= valueGroupsOfType(f->type());
        if (readsKeywordTitles(*f)) groups |= kFilterValuesKeywordTitles;
    }
    return groups;
}

bool FilterSet::any(const std::vector<Prepared> &group, const FilterPhotoValues &photo) {
    for (const auto &p : group)
        if (p.func(*p.filter, photo)) return true;
    return false;
}

bool FilterSet::all(const std::vector<Prepared> &group, const FilterPhotoValues &photo) {
    for (const auto &p : group)
        if (!p.func(*p.filter, photo)) return false;
    return true;
}

bool FilterSet::matches(const FilterPhotoValues &photo) const {
    if (mMatchAll) {
        if (!mOtherFilters.empty() && !all(mOtherFilters, photo)) return false;
        if (!mLocationFilters.empty() && !any(mLocationFilters, photo)) return false;
        if (mPeopleFilters.empty()) return true;
        bool peopleOnly = mLocationFilters.empty() && mOtherFilters.empty();
        return peopleOnly ? all(mPeopleFilters, photo) : any(mPeopleFilters, photo);
    }
    return (!mOtherFilters.empty() && any(mOtherFilters, photo)) || (!mLocationFilters.empty() && any(mLocationFilters, photo)) ||
           (!mPeopleFilters.empty() && any(mPeopleFilters, photo));
}
