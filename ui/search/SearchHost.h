// What the search field and its pickers ask of the layers above them: the
// current library and the album the library window shows, the faces
// engine's name completions, the person and place pickers, and the calendar
// the date picker carries. The program installs one host at start-up;
// without one every question gets the answer a message to nil gives (nil,
// NO, nothing done).
#pragma once

#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSControl.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <set>
#include <vector>

class AlbumInterface;
class KRLibraryStore;
class KeywordMgr;
class NSButton;

// The calendar of the date picker, adopted by a calendar control (an
// NSControl that sends its action, itself as sender, whenever its day
// selection changes). The picker's buttons send it "chooseToggleDays:",
// "choosePrevMonth:" and "chooseNextMonth:", so the control registers them.
class SearchCalendar {
public:
    virtual ~SearchCalendar() = default;
    virtual void showWeekTab(bool flag) = 0;
    virtual void setShowPartialMonths(bool flag) = 0;
    // The month/year toggle button whose art follows the calendar's view
    // (the calendar's return-to-years outlet).
    virtual void setReturnToYearsButton(NSButton *button) = 0;
    virtual void synchYearMonthToggleButton() = 0;
    // Clears the selection.
    virtual void chooseCancelSelection(const id &sender) = 0;
    virtual void clearPictureDays() = 0;
    virtual void setPictureDay(PhotoDate day) = 0;
    virtual void doneSetPictureDay() = 0;
    // The selected whole days in order; null when the calendar has no set.
    virtual const std::set<PhotoDate> *selectedDays() const = 0;
    // The selection means month and day in any year (held in 2004).
    virtual bool clickThroughSelection() const = 0;
};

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

    // ---- The place picker (the places views' shared picker)
    virtual bool locationPickerIsVisible() { return false; }
    virtual void showLocationPicker(NSRect screenRect, NSObject *target, SEL action, NSObject *cancelTarget,
                                    SEL cancelAction) {}

    // ---- The date picker's calendar: a new calendar control with the
    // frame, adopting SearchCalendar; nil when there is none.
    virtual Ref<NSControl> makeCalendarView(NSRect frame) { return nullptr; }
};
