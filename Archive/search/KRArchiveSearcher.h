// KRArchiveSearcher: what the library window's search field asks for becomes
// one temporary smart album (key 999024, never stored, not in the source
// list) over the photos of the album being searched, shown in its place.
// Each search replaces the album's conditions; clearing the search shows the
// searched album again. Every change of the album happens inside a write
// transaction of the searched album's library. Main thread only.
//
// After a search built or cleared from the field the searcher posts
// "KRSearchStateChanged" (object: the searcher; user info: "SearchField",
// "SearchState" and, with a search object, "SearchObject").
#pragma once

#include "Album/Album.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSObject.h"

#include <cstdint>

class ArchiveController;
class ImageDB;

inline constexpr NSStringConstant kKRSearchStateChanged{"KRSearchStateChanged"};

// The search album's reserved key.
inline constexpr Key kKRSearchAlbumKey = 999024;

enum KRSearchState : int32_t {
    KRSearchStateNone = 0,      // no search shown
    KRSearchStateBuilding = 1,  // a search being built, or a map-region search shown
    KRSearchStateShown = 2,     // a search shown
};

class KRArchiveSearcher : public NSObject {
    KR_DECLARE_CLASS(KRArchiveSearcher, NSObject)
public:
    KRArchiveSearcher() = default;
    ~KRArchiveSearcher() override;
    // The window's controller, not retained (it owns the searcher).
    void initWithArchiveController(ArchiveController *controller) { _archiveController = controller; }

    int32_t searchState() const { return _searchState; }
    // nil before the first search.
    FilterAlbum *filterAlbum() const { return _filterAlbum.get(); }

    // The search field's action and the place picker's report.
    void searchChanged(const id &sender);
    // The search field's cancel action: the field has gone back to its empty
    // search, which clears the one shown.
    void searchCanceled(const id &sender);
    // Builds the search for the object of the kind, or clears it (nil under
    // the text, place and person kinds).
    void searchForObject(const id &object, int32_t kind);
    // A shown search (state 2) is cleared through the field.
    void clearSearch();
    // The place picker's cancel action: a running refilter stops.
    void cancelFiltering(const id &sender);

    // A proximity search's answer (user info "search results": dictionaries
    // of "latitude", "longitude" and "radius").
    void _handleProximitySearch(NSNotification *notification);
    void _createProximityFilterAlbumForResults(NSArray *results);

    float searchLimit() const { return _searchLimit; }
    bool locationInRange() const { return _locationInRange; }
    id locationController() const { return mLocationController; }

private:
    DBDocument *document() const;
    Album *currentAlbum() const;
    // The album a search works on: the current album when no search is
    // shown, else the album the current one stands for.
    Album *searchedAlbum(bool fromNoSearch) const;
    // The search album in the searched album's library, made when missing
    // and emptied otherwise, pointing at the searched album's photos.
    bool prepareFilterAlbum(Album *searched, bool matchAll);
    // The searched album's grouping and sort go to the search album, which
    // observes anew and stays out of the library and the source list.
    void finishFilterAlbum(Album *searched);
    void addConditions(const id &object, int32_t kind, ImageDB *db);
    void addTextConditions(NSString *text);
    void addPersonCondition(NSString *names, ImageDB *db);
    void announce(const id &object, int32_t kind);

    ArchiveController *_archiveController = nullptr;
    Ref<FilterAlbum> _filterAlbum;
    int32_t _searchState = KRSearchStateNone;
    float _searchLimit = 0;
    bool _locationInRange = false;
    id mLocationController;
};
