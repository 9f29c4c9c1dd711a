// What the search field and its pickers ask of the layers above them: the
// current library and the album the library window shows, the faces
// engine's name completions, and the person and place pickers. The program
// installs one host at start-up; without one every question gets the answer
// a message to nil gives (nil, NO, nothing done).
#pragma once

#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSControl.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <vector>

class AlbumInterface;
class KRLibraryStore;
class KeywordMgr;

class SearchHost {
public:
    virtual ~SearchHost() = default;

    static SearchHost &shared();
    static void setShared(SearchHost *host);  // not owned; null restores the neutral host

    // ---- The library (the application's current library document)
    virtual KRLibraryStore *currentLibrary() { return nullptr; }
    virtual KeywordMgr *keywordMgr() { return nullptr; }
    // The album the library window shows (not its represented album).
    virtual AlbumInterface *currentAlbum() { return nullptr; }
    // The album is one of the archive searcher's own filter albums (they
    // carry the searcher's special key).
    virtual bool isSearcherFilterAlbum(AlbumInterface *album) { return false; }

    // ---- The faces engine of the current library
    // Name completions for a partly typed name (the query {name, name, nil},
    // and-not-or NO, match type 1); nil for none.
    virtual Ref<NSArray> completionsForFaceName(const Ref<NSString> &name) { return nullptr; }
    // Fills in, for each completion, how many of the images show the person.
    virtual void computeCountsForCompletions(NSArray *completions, const std::vector<uint32_t> &imageKeys) {}

    // ---- The person picker (the people views' shared picker)
    virtual void showPeoplePicker(NSRect screenRect, NSObject *target, SEL action, NSArray *completions) {}
    virtual void hidePeoplePicker() {}
    // Whether the sender is the person picker, and the name chosen in it.
    virtual bool isPeoplePicker(const id &sender) { return false; }
    virtual Ref<NSString> selectedFaceName(const id &picker) { return nullptr; }
    // Whether the person picker is shown, and the completions it lists
    // (person completion items; nil for none).
    virtual bool peoplePickerIsVisible() { return false; }
    virtual Ref<NSArray> peoplePickerCompletions() { return nullptr; }

    // ---- The place picker (the places views' shared picker)
    virtual bool locationPickerIsVisible() { return false; }
    virtual void showLocationPicker(NSRect screenRect, NSObject *target, SEL action, NSObject *cancelTarget,
                                    SEL cancelAction) {}
    // Whether the sender is the place picker, and the map area it shows (as
    // its map reports it: longitudes across, latitudes up).
    virtual bool isLocationPicker(const id &sender) { return false; }
    virtual NSRect locationPickerMapRect() { return NSZeroRect; }
};
