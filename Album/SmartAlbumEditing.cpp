// Smart albums: editing their list of conditions.
#include "Album/Album.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"

namespace {

constexpr int32_t kHiddenPhotosArg = 1;
constexpr Key kLastReservedFreeKey = 998999;

}  // namespace

Ref<Filter> FilterAlbum::filterOfType(int32_t type, int32_t n) const {
    if (mDB) mDB->requireTransaction();
    for (NSUInteger i = 0; i < filterCount(); ++i)
        if (Ref<Filter> f = filterAtIndex(i); f && f->type() == type && n-- == 0) return f;
    return nullptr;
}

void FilterAlbum::setFilters(const Ref<NSArray> &filters) {
    if (mDB) mDB->requireWriteTransaction();
    notifyChangedFields(kAlbumChangedFilters);
    releaseFilters(true);
    if (filters)
        for (const id &o : *filters)
            if (auto f = kr_cast<Filter>(o)) addFilter(Filter::copyFilter(f));
    reobserveAllNotifications();
    _writeFilterArrayToSqDB();
}

void FilterAlbum::replaceFilterAtIndex(NSUInteger index, const Ref<Filter> &filter) {
    if (!filter) return;
    if (mDB) mDB->requireWriteTransaction();
    notifyChangedFields(kAlbumChangedFilters);
    _clearFilterSubsets();
    if (filterCount() == 0) {
        addFilter(filter);
        return;
    }
    Ref<Filter> target = filterAtIndex(index);
    if (!target) return;
    target->copyFromFilter(*filter);
    _writeFilterArrayToSqDB();
}

bool FilterAlbum::needsHiddenPhotosVisible() const {
    for (NSUInteger i = 0; i < filterCount(); ++i)
        if (Ref<Filter> f = filterAtIndex(i); f->type() == kFilterPhotoAttribute && f->intArg1() == kHiddenPhotosArg)
            return true;
    return false;
}

bool FilterAlbum::acceptsAdditionalPersonFilter() const { return mKey <= kLastReservedFreeKey && isInGroup(kSmartGroup); }
bool FilterAlbum::acceptsAdditionalPlaceFilter() const { return acceptsAdditionalPersonFilter(); }

bool FilterAlbum::activeFilterBar() const { return mSqFilterAlbum && mSqFilterAlbum->activeFilterBar; }

void FilterAlbum::setActiveFilterBar(bool active) {
    if (mDB) mDB->requireWriteTransaction();
    SqFilterAlbumSetActiveFilterBar(mSqFilterAlbum, active);
}

// ---- Name and year headers -----------------------------------------------------------------------

void FilterAlbum::setName(const Ref<NSString> &name) {
    if (name && name->length() > 0) setCoreName(name);
}

bool FilterAlbum::isYearOpen(int32_t year, int32_t month, int32_t day) const {
    if (mUseRepresentedAlbumYearHeaderState && mRepresentedAlbum)
        return mRepresentedAlbum->isYearOpen(year, month, day);
    return Album::isYearOpen(year, month, day);
}

void FilterAlbum::setYear(int32_t year, int32_t month, int32_t day, bool open) {
    if (mUseRepresentedAlbumYearHeaderState && mRepresentedAlbum) mRepresentedAlbum->setYear(year, month, day, open);
    else Album::setYear(year, month, day, open);
}
