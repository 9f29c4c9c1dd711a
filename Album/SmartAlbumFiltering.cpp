// Smart albums over the library's photos: the photo values the conditions
// test, and the filter pass of a smart album.
#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/FilterSet.h"
#include "Album/KeywordMgr.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"

FilterPhotoValues FilterPhotoValuesOfPhoto(KRPhotoInfo *photo, KeywordMgr *keywords) {
    FilterPhotoValues v;
    if (!photo) return v;
    v.key = photo->key();
    v.date = photo->photoDate();
    v.title = photo->caption();
    v.comments = photo->comments();
    v.fileName = photo->archiveFilename();
    v.cameraModel = photo->cameraModel();
    v.keywordKeys = FilterKeysOf(photo->keywords());
    for (Key k : v.keywordKeys) {
        auto kw = keywords ? keywords->keywordWithKey(k) : nullptr;
        v.keywordTitles.push_back(kw ? kw->stringValue() : nullptr);
    }
    v.rating = photo->rating();
    v.exposureTime = photo->shutterSpeed();
    v.fNumber = photo->aperture();
    v.focalLength = photo->focalLength();
    v.iso = static_cast<int16_t>(photo->isoSpeedRating());
    v.flash = photo->flash();
    v.eventKey = photo->eventKey();
    v.originalEventKey = photo->originalEventKey();
    v.editState = photo->editState();
    v.visible = photo->isVisible();
    v.shownInLibrary = photo->showInLibrary();
    v.userHidden = photo->isUserHidden();
    v.isMovie = photo->isMovie();
    v.hasRevertableOriginal = photo->hasRevertableOriginal();
    v.latitude = photo->gpsLatitude();
    v.longitude = photo->gpsLongitude();
    return v;
}

bool FilterAlbum::filterPhotos(AlbumMgr &mgr) {
    ImageDB *db = mgr.imageDB();
    if (!db || !mFilters || mFilters->count() == 0) return false;
    std::vector<Ref<Filter>> conditions;
    for (const id &o : *mFilters) conditions.push_back(kr_cast<Filter>(o));
    FilterSet set(conditions, matchAllFilters());
    if (set.isEmpty()) return false;
    db->beginTransaction();
    set.prepare(&mgr);
    auto result = KeyMgr::keyMgr();
    ImageDBPhotoIterator photos(db);
    KeywordMgr *keywords = mgr.keywordMgr();
    while (KRPhotoInfo *p = photos.next())
        if (set.matches(FilterPhotoValuesOfPhoto(p, keywords))) result->add(p->key());
    db->endTransaction();
    _setKeys(result);
    return true;
}
