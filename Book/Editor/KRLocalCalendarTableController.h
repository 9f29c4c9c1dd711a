// KRLocalCalendarTableController: the table of the user's local calendars in
// the calendar settings, one row per calendar name with a check column
// ("selection") and the name ("title"); the ticked names form a set.
#pragma once

#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSSet.h"

class KRLocalCalendarTableController : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(KRLocalCalendarTableController, NSObject)
public:
    KRLocalCalendarTableController() = default;

    NSMutableSet *selectedCalendarTitles() const { return mSelectedCalendarTitles.get(); }
    void setSelectedCalendarTitles(const Ref<NSMutableSet> &titles) { mSelectedCalendarTitles = titles; }

    // One row per local calendar name, in the calendar store's order.
    NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
    // "selection": whether the row's name is ticked; "title": the name; nil otherwise.
    id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    // Ticks (a true value) or unticks the row's name, making the set when there is none.
    void tableViewSetObjectValue(NSTableView *tableView, const id &value, NSTableColumn *column,
                                 NSInteger row) override;

private:
    Ref<NSMutableSet> mSelectedCalendarTitles;
};
