#include "Archive/search/KRArchiveSearcher.h"

#include "Album/AlbumKeywords.h"
#include "Album/Filter.h"
#include "Album/KeywordMgr.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/window/ArchiveController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/FacePeopleModel.h"
#include "FaceDetection/NewFaceDetector.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSValue.h"
#include "ui/search/PopupSearchField.h"
#include "ui/search/SearchHost.h"

#include <cmath>

KR_DEFINE_CLASS(KRArchiveSearcher, NSObject)
KR_METHODS(KRArchiveSearcher)
{
    cls.addMethod("searchChanged:", &KRArchiveSearcher::searchChanged);
    cls.addMethod("searchCanceled:", &KRArchiveSearcher::searchCanceled);
    cls.addMethod("cancelFiltering:", &KRArchiveSearcher::cancelFiltering);
    cls.addMethod("_handleProximitySearch:", &KRArchiveSearcher::_handleProximitySearch);
}

namespace {

constexpr Key kEventsKey = kEventsAlbumKey;
// Date conditions: days clicked in the calendar, or other calendar selections.
constexpr int32_t kDayRangeOperation = kFilterInRange, kOtherDatesOperation = kFilterInRange2004;
// The text condition's type (names of people and the rest of the words).
constexpr int32_t kWordType = 20;
// The person name completions: whole names only.
constexpr int kWholeNameMatch = 3;
// The smallest radius a proximity condition is given.
constexpr float kMinimumRadius = 0.1f;

Ref<NSString> trimmed(NSString *text)
{
    return text ? text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet()) : nullptr;
}

// The leading asterisks of a word (0 when it has none).
int32_t leadingStars(NSString *word)
{
    int32_t stars = 0;
    while (NSUInteger(stars) < word->length() && word->characterAtIndex(NSUInteger(stars)) == '*')
        ++stars;
    return stars;
}

// A day index as its day number: days before 2000 sit below the field's
// offset and come out negative.
double dayNumber(NSUInteger index)
{
    return double(int64_t(index) - int64_t(kSearchDayIndexOffset));
}

}  // namespace

KRArchiveSearcher::~KRArchiveSearcher() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

DBDocument *KRArchiveSearcher::document() const
{
    return _archiveController ? _archiveController->document() : nullptr;
}

Album *KRArchiveSearcher::currentAlbum() const
{
    DBDocument *doc = document();
    return doc ? dynamic_cast<Album *>(doc->currentAlbum()) : nullptr;
}

Album *KRArchiveSearcher::searchedAlbum(bool fromNoSearch) const
{
    Album *current = currentAlbum();
    if (!current || fromNoSearch)
        return current;
    return current->representedAlbum();
}

bool KRArchiveSearcher::prepareFilterAlbum(Album *searched, bool matchAll)
{
    ImageDB *db = searched ? searched->imageDB() : nullptr;
    if (!db)
        return false;
    // A search album of another library is not reused.
    if (_filterAlbum && _filterAlbum->imageDB() != db)
        _filterAlbum = nullptr;
    if (!_filterAlbum) {
        auto album = makeRef<FilterAlbum>();
        album->setPersistent(false);
        album->setKey(kKRSearchAlbumKey);
        album->setDB(db);
        album->setVisible(false);
        _filterAlbum = album;
    } else {
        _filterAlbum->releaseFilters(false);
    }
    if (searched != _filterAlbum.get())
        _filterAlbum->setRepresentedAlbumAndKey(Ref<Album>(searched));
    _filterAlbum->setMatchAllFilters(matchAll);
    _filterAlbum->setBasePhotos(std::nullopt);
    _filterAlbum->setBasePhotos(searched->_unsortedArrayNoCopy());
    return true;
}

void KRArchiveSearcher::finishFilterAlbum(Album *searched)
{
    _filterAlbum->setShowRolls(searched->showRolls());
    const int32_t order = searched->sortOrder();
    _filterAlbum->setSortOrder(order == 0 ? 1 : order);
    _filterAlbum->setSortDirection(searched->sortDirection());
    _filterAlbum->reobserveAllNotifications();
    // The album still holds the photos of the previous search: they are
    // found again now, which also tells a grid already showing the album.
    _filterAlbum->_filterPhotos();
    _filterAlbum->setPersistent(false);
    _filterAlbum->setVisible(false);
}

void KRArchiveSearcher::searchChanged(const id &sender)
{
    PopupSearchField *field = _archiveController ? _archiveController->searchField() : nullptr;
    const int32_t kind = field ? field->searchKind() : PopupSearchKindNone;
    if (field && sender.get() == static_cast<NSObject *>(field)) {
        searchForObject(field->searchObject(), kind);
        field->makeActive();
        return;
    }
    SearchHost &host = SearchHost::shared();
    if (kind != PopupSearchKindLocation || !host.isLocationPicker(sender))
        return;
    // A map-region search: every condition must hold, and no announcement.
    Album *searched = searchedAlbum(_searchState == KRSearchStateNone);
    ImageDB *db = searched ? searched->imageDB() : nullptr;
    if (!db)
        return;
    const NSRect region = host.locationPickerMapRect();
    Ref<Album> keep(searched);
    db->beginWriteTransaction();
    if (prepareFilterAlbum(searched, true)) {
        _filterAlbum->addFilter(Filter::rollLocationFilterForRegion(region));
        _filterAlbum->addFilter(Filter::gpsRegionFilter(region, true));
        if (DBDocument *doc = document())
            doc->setCurrentAlbum(_filterAlbum.get());
        _filterAlbum->scheduleRefiltering(nullptr);
    }
    db->endTransaction();
    _searchState = KRSearchStateBuilding;
}

void KRArchiveSearcher::searchCanceled(const id &sender)
{
    PopupSearchField *field = _archiveController ? _archiveController->searchField() : nullptr;
    if (field && sender.get() == static_cast<NSObject *>(field))
        searchForObject(field->searchObject(), field->searchKind());
}

void KRArchiveSearcher::searchForObject(const id &object, int32_t kind)
{
    const bool fromNoSearch = _searchState == KRSearchStateNone;
    DBDocument *doc = document();
    if (!object &&
        (kind == PopupSearchKindAll || kind == PopupSearchKindLocation || kind == PopupSearchKindPerson)) {
        if (!fromNoSearch && _filterAlbum && doc && doc->currentAlbum() == _filterAlbum.get()) {
            if (auto *list = kr_cast<AlbumViewController>(_archiveController->albumViewController().get())) {
                list->setFauxAllEvents(false);
                list->setFauxPeople(false);
                list->setFauxPlaces(false);
            }
            Ref<Album> searched(_filterAlbum->representedAlbumObject());
            if (searched)
                doc->setCurrentAlbum(searched.get());
        }
        _searchState = KRSearchStateNone;
        announce(object, kind);
        return;
    }
    Album *found = searchedAlbum(fromNoSearch);
    ImageDB *db = found ? found->imageDB() : nullptr;
    if (!db || !doc)
        return;
    Ref<Album> searched(found);
    _searchState = KRSearchStateBuilding;
    db->beginWriteTransaction();
    if (prepareFilterAlbum(searched.get(), false)) {
        addConditions(object, kind, db);
        finishFilterAlbum(searched.get());
        doc->setCurrentAlbum(_filterAlbum.get());
        if (fromNoSearch && searched->key() == kEventsKey && _archiveController)
            _archiveController->setShowFilmRolls(true, true);
    }
    _searchState = KRSearchStateShown;
    db->endTransaction();
    announce(object, kind);
}

void KRArchiveSearcher::addConditions(const id &object, int32_t kind, ImageDB *db)
{
    FilterAlbum &album = *_filterAlbum;
    if (!object && kind >= PopupSearchKindDate && kind <= PopupSearchKindRating) {
        album.addFilter(Filter::rankingFilterWithOperation(kFilterGreaterThanOrEqual, 0, 5));
        return;
    }
    switch (kind) {
    case PopupSearchKindRating: {
        auto *stars = kr_cast<NSNumber>(object.get());
        album.addFilter(Filter::rankingFilterWithOperation(kFilterGreaterThanOrEqual, stars ? stars->intValue() : 0, 5));
        return;
    }
    case PopupSearchKindKeywordAny:
    case PopupSearchKindKeywordAll: {
        auto *wanted = kr_cast<NSDictionary>(object.get());
        auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr());
        KeywordMgr *mgr = keywords ? keywords->manager() : nullptr;
        if (wanted && mgr) {
            Ref<NSArray> names = wanted->allKeys();
            for (const id &name : *names) {
                auto *text = kr_cast<NSString>(name.get());
                auto *has = kr_cast<NSNumber>(wanted->objectForKey(name).get());
                if (!text || !has)
                    continue;
                const NSUInteger index = mgr->findKeywordByString(Ref<NSString>(text));
                if (index == NSNotFound || index >= mgr->count())
                    continue;
                Ref<Keyword> keyword = mgr->keywordAtIndex(index);
                if (!keyword)
                    continue;
                Ref<NSArray> keys = NSArray::arrayWithObject(NSNumber::numberWithUnsignedInt(keyword->key()));
                if (Ref<Filter> f = Filter::keywordFilterWithOperation(has->boolValue() ? kFilterEqual : kFilterNotEqual, keys))
                    album.addFilter(f);
            }
        }
        album.setMatchAllFilters(kind == PopupSearchKindKeywordAll);
        return;
    }
    case PopupSearchKindDate:
    case PopupSearchKindDateAnyYear: {
        auto *days = kr_cast<NSIndexSet>(object.get());
        if (!days)
            return;
        const int32_t op = kind == PopupSearchKindDate ? kDayRangeOperation : kOtherDatesOperation;
        NSUInteger index = days->firstIndex();
        while (index != NSNotFound) {
            NSUInteger last = index;
            NSUInteger next = days->indexGreaterThanIndex(last);
            while (next != NSNotFound && next == last + 1) {
                last = next;
                next = days->indexGreaterThanIndex(last);
            }
            album.addFilter(Filter::dateFilterWithOperation(op, dayNumber(index), dayNumber(last)));
            index = next;
        }
        return;
    }
    case PopupSearchKindLocation:
        return;
    case PopupSearchKindPerson:
        addPersonCondition(kr_cast<NSString>(object.get()), db);
        return;
    default:
        addTextConditions(kr_cast<NSString>(object.get()));
        return;
    }
}

void KRArchiveSearcher::addTextConditions(NSString *text)
{
    if (!text)
        return;
    std::vector<Ref<Filter>> conditions;
    Ref<NSArray> words = text->componentsSeparatedByString(" "_ns);
    for (const id &w : *words)
        if (Ref<NSString> word = trimmed(kr_cast<NSString>(w.get())); word && word->length() > 0)
            conditions.push_back(Filter::textFilter(kWordType, kFilterInRange, word, true));
    Ref<NSString> whole(text);
    conditions.push_back(Filter::userTextFilter(whole, true));
    conditions.push_back(Filter::rollFilterText(kFilterRoll, kFilterInRange, whole, true, true));
    for (const id &w : *words) {
        auto *word = kr_cast<NSString>(w.get());
        if (const int32_t stars = word ? leadingStars(word) : 0; stars > 0)
            conditions.push_back(Filter::rankingFilterWithOperation(kFilterEqual, stars, stars));
    }
    // The album's row gets the whole list once.
    _filterAlbum->addFilters(conditions);
}

void KRArchiveSearcher::addPersonCondition(NSString *names, ImageDB *db)
{
    Ref<KeyMgr> faceKeys = KeyMgr::keyMgr();
    ImageDBFaceDetector *store = FaceDetectorOfStore(db);
    NewFaceDetector *faces = store ? store->detector() : nullptr;
    SearchHost &host = SearchHost::shared();
    auto collect = [&](NSArray *completions) {
        if (!completions)
            return;
        for (const id &item : *completions)
            if (auto *person = kr_cast<PersonCompletionItem>(item.get()))
                faceKeys->addUnique(Key(uint32_t(person->faceKey())));
    };
    Ref<NSArray> parts = names ? names->componentsSeparatedByString(","_ns) : nullptr;
    if (parts)
        for (const id &part : *parts) {
            Ref<NSString> name = trimmed(kr_cast<NSString>(part.get()));
            if (!name)
                continue;
            if (faces) {
                NewFaceDetector::FaceNameInfo info{name, name, nullptr};
                collect(faces->completionsForFaceNameInfo(&info, false, kWholeNameMatch).get());
            }
            if (host.peoplePickerIsVisible())
                collect(host.peoplePickerCompletions().get());
        }
    if (Ref<Filter> f = Filter::peopleFilterFaceKeys(true, faceKeys))
        _filterAlbum->addFilter(f);
}

void KRArchiveSearcher::clearSearch()
{
    if (_searchState != KRSearchStateShown)
        return;
    if (_archiveController) {
        if (PopupSearchField *field = _archiveController->searchField())
            field->cancelSearch();
        if (NSProgressIndicator *spinner = _archiveController->searchFieldSpinner())
            spinner->stopAnimation(nullptr);
    }
    if (_searchState == KRSearchStateShown)
        searchForObject(nullptr, PopupSearchKindAll);
}

void KRArchiveSearcher::cancelFiltering(const id &)
{
    if (_filterAlbum)
        _filterAlbum->cancelFiltering();
}

void KRArchiveSearcher::_handleProximitySearch(NSNotification *notification)
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    auto *info = notification ? notification->userInfo().get() : nullptr;
    Ref<NSArray> results(info ? kr_cast<NSArray>(info->objectForKey("search results"_ns).get()) : nullptr);
    if (_archiveController)
        if (NSProgressIndicator *spinner = _archiveController->searchFieldSpinner())
            spinner->stopAnimation(nullptr);
    Album *current = currentAlbum();
    Ref<Album> searched(current ? current->representedAlbum() : nullptr);
    ImageDB *db = searched ? searched->imageDB() : nullptr;
    if (!db)
        return;
    _searchState = KRSearchStateBuilding;
    db->beginWriteTransaction();
    if (prepareFilterAlbum(searched.get(), false)) {
        _createProximityFilterAlbumForResults(results.get());
        finishFilterAlbum(searched.get());
        if (DBDocument *doc = document())
            doc->setCurrentAlbum(_filterAlbum.get());
    }
    _searchState = KRSearchStateShown;
    db->endTransaction();
}

void KRArchiveSearcher::_createProximityFilterAlbumForResults(NSArray *results)
{
    if (!_filterAlbum)
        return;
    _filterAlbum->releaseFilters(false);
    if (!results)
        return;
    for (const id &entry : *results) {
        auto *result = kr_cast<NSDictionary>(entry.get());
        if (!result)
            continue;
        auto *radiusValue = kr_cast<NSNumber>(result->objectForKey("radius"_ns).get());
        float radius = radiusValue ? radiusValue->floatValue() : 0;
        if (!(radius > kMinimumRadius))  // also a radius that is not a number
            radius = kMinimumRadius;
        id latitude = result->objectForKey("latitude"_ns), longitude = result->objectForKey("longitude"_ns);
        Ref<NSString> where = NSString::stringWithFormat("%@,%@,%f", latitude, longitude, double(radius));
        _filterAlbum->addFilter(Filter::gpsProximityFilter(where, false, _locationInRange));
    }
}

void KRArchiveSearcher::announce(const id &object, int32_t kind)
{
    Ref<NSMutableDictionary> info = NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithInt(kind), "SearchField"_ns);
    info->setObject(NSNumber::numberWithInt(_searchState), "SearchState"_ns);
    if (object)
        info->setObject(object, "SearchObject"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName(kKRSearchStateChanged, id(Ref<KRArchiveSearcher>(this)),
                                                                info);
}
