// The values of one photo that smart-album conditions test, and the library
// services that preparing a condition needs.
//
// FilterPhotoValues is filled once per photo by whoever walks the photos (the
// smart album from its KRPhotoInfo objects, tests and benchmarks from plain
// rows); the match functions read nothing else. The smart album reads each
// group only when a match function asks for it (need()), so that a condition
// decided by the photo's key alone leaves the photo object untouched.
// FilterLibrary is the library side of preparation: the album manager
// implements it; an unset library (or one that answers nothing) prepares
// empty state.
#pragma once

#include "Key/KeyMgr.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class KeywordMgr;
class SqDB;

// Indexes of FilterPhotoValues::placeNames, most specific first after the
// photo's own place name.
enum FilterPlaceName {
    kPlaceName = 0,
    kPlacePointOfInterest,
    kPlaceAreaOfInterest,
    kPlaceNeighbourhood,
    kPlaceCity,
    kPlaceCounty,
    kPlaceProvince,
    kPlaceCountry,
    kPlaceNameCount
};

struct FilterPhotoValues;

// Where values left for later come from (the photo a pass is at).
class FilterValueSource {
public:
    virtual void fill(FilterPhotoValues &values, uint32_t groups) const = 0;

protected:
    ~FilterValueSource() = default;
};

struct FilterPhotoValues {
    // Groups (FilterValueGroup) still to be read from the source: the match
    // functions that test them ask with need() first. None when every value
    // is given.
    mutable uint32_t pendingGroups = 0;
    const FilterValueSource *source = nullptr;
    void need(uint32_t groups) const {
        const uint32_t missing = pendingGroups & groups;
        if (!missing || !source) return;
        pendingGroups &= ~missing;
        // The values of a pass are its own (never const); the groups asked for arrive once.
        source->fill(const_cast<FilterPhotoValues &>(*this), missing);
    }

    Key key = 0;
    double date = 0;  // PhotoDate
    Ref<NSString> title;
    Ref<NSString> comments;
    Ref<NSString> fileName;
    Ref<NSString> cameraModel;
    std::vector<Key> keywordKeys;
    std::vector<Ref<NSString>> keywordTitles;  // in the order of keywordKeys
    int32_t rating = 0;
    double exposureTime = 0;
    double fNumber = 0;
    double focalLength = 0;
    int16_t iso = 0;
    int16_t flash = 0;
    Key eventKey = 0;
    Key originalEventKey = 0;
    int32_t editState = 0;
    bool visible = true;
    bool shownInLibrary = true;
    bool userHidden = false;
    bool isMovie = false;
    bool hasRevertableOriginal = false;
    bool eventShowsHidden = false;
    bool hasFaceInsidePhoto = false;  // a detected face whose unit rectangle lies inside the photo
    // Positions: latitude above 90 means none.
    double latitude = 999;
    double longitude = 999;
    double eventLatitude = 999;
    double eventLongitude = 999;
    double eventRadius = 0;
    std::array<Ref<NSString>, kPlaceNameCount> placeNames;  // localized; the event's when the photo has none
    // Ocean, country, province, county, city, neighbourhood, area and point of interest.
    std::array<Key, 8> placeKeys{};
    Key userPlaceKey = 0;
    std::array<Key, 8> eventPlaceKeys{};
    Key eventUserPlaceKey = 0;
    // The title, comments and file name in lower case, each that is ASCII
    // (bit i of foldedTexts; a missing text is empty): given with the key by
    // a pass over the library's search lists (FilterSearchLists).
    uint8_t foldedTexts = 0;
    std::array<std::string_view, 3> folded{};
};

// The groups of photo values; a filter pass fills only those its conditions
// test (the others keep their defaults). The photo's key is always there.
enum FilterValueGroup : uint32_t {
    kFilterValuesKeywords = 1,       // keywordKeys
    kFilterValuesPlaceNames = 2,     // placeNames
    kFilterValuesKeywordTitles = 4,  // keywordTitles (and keywordKeys, their order)
    kFilterValuesTexts = 8,          // title, comments, fileName
    kFilterValuesDate = 16,          // date
    kFilterValuesRating = 32,        // rating
    kFilterValuesCamera = 64,        // cameraModel, exposureTime, fNumber, focalLength, iso, flash
    kFilterValuesEvent = 128,        // eventKey, originalEventKey
    kFilterValuesState = 256,        // editState, visible, shownInLibrary, userHidden, isMovie,
                                     // hasRevertableOriginal, eventShowsHidden
    kFilterValuesPosition = 512,     // latitude, longitude and the event's latitude, longitude, radius
    kFilterValuesPlaceKeys = 1024,   // placeKeys, userPlaceKey and the event's
    kFilterValuesFaces = 2048,       // hasFaceInsidePhoto: only a pass's source reads it (from the face store)
    kFilterValuesAll = kFilterValuesKeywords | kFilterValuesPlaceNames | kFilterValuesKeywordTitles | kFilterValuesTexts |
                       kFilterValuesDate | kFilterValuesRating | kFilterValuesCamera | kFilterValuesEvent |
                       kFilterValuesState | kFilterValuesPosition | kFilterValuesPlaceKeys | kFilterValuesFaces
};

// The photo keys of one album an album condition names.
struct FilterAlbumKeys {
    Key albumKey = 0;
    Ref<KeyMgr> photoKeys;
};

// A face-name completion query kind: 1 begins with, 2 ends with, 3 equal, 4 contains.
class FilterLibrary {
public:
    virtual ~FilterLibrary() = default;

    virtual KeywordMgr *keywordMgr() { return nullptr; }
    // The library database for the SQL selections of photo actions and place
    // texts (nil: nothing selected), inside the library's transactions.
    virtual SqDB *sqDB() { return nullptr; }
    virtual void beginTransaction() {}
    virtual void endTransaction() {}

    // Events: the photo keys of each event chosen.
    virtual std::vector<Ref<KeyMgr>> lastNRollAlbums(int32_t n) { return {}; }
    virtual std::vector<Ref<KeyMgr>> firstNRollAlbums(int32_t n) { return {}; }
    virtual std::vector<Ref<KeyMgr>> rollNMinus(int32_t n) { return {}; }
    virtual std::vector<Ref<KeyMgr>> rollWithKey(Key key) { return {}; }
    virtual std::vector<Ref<KeyMgr>> rollAlbumsContainingText(const Ref<NSString> &text, bool useSpaceSeparators,
                                                              bool matchAll) {
        return {};
    }
    // The photo keys of the event with that key; nil when there is none.
    virtual Ref<KeyMgr> rollForKey(Key key) { return nullptr; }
    virtual std::vector<Ref<KeyMgr>> rollAlbumsWithLocationInRegion(NSRect region) { return {}; }

    // Albums (of the user-created, book and slideshow groups for group masks).
    virtual std::vector<FilterAlbumKeys> allVisibleLocalAlbumsInGroup(uint64_t mask) { return {}; }
    virtual std::optional<FilterAlbumKeys> albumForKey(Key key) { return std::nullopt; }
    // comparison: 1 begins with, 2 ends with, 3 contains.
    virtual std::vector<FilterAlbumKeys> findAlbums(const Ref<NSString> &text, int comparison, uint64_t mask) {
        return {};
    }
    // The localized "AnyAlbum" text.
    virtual Ref<NSString> anyAlbumText() { return nullptr; }

    // Faces (nullopt without a face detector).
    virtual std::optional<KeySet> photoKeysForNamedFaces() { return std::nullopt; }
    virtual std::optional<KeySet> photoKeysForUnnamedFaces() { return std::nullopt; }
    virtual std::optional<KeySet> photoKeysWithCorrelatedFaces() { return std::nullopt; }
    virtual std::optional<KeySet> photoKeysForFaceKeys(const Ref<KeyMgr> &faceKeys) { return std::nullopt; }
    virtual std::vector<Key> faceKeysForNameCompletions(const Ref<NSString> &name, int matchKind) { return {}; }
};
