// The place criterion of the filter bar: four columns (country, state,
// city, place) built from the places of a photo list, each beginning with
// an "all" entry; the deepest specific choice gives the condition.
#pragma once

#include "Browser/views/FilterCriteria.h"
#include "Location/LocationStats.h"
#include "platform/AppKit/NSTableView.h"

#include <array>

class NSScrollView;

class PlaceFilterCriteriaModel : public FilterCriteriaModel {
    KR_DECLARE_CLASS(PlaceFilterCriteriaModel, FilterCriteriaModel)
public:
    static constexpr int kLevels = 4;
    PlaceFilterCriteriaModel() = default;
    void initWithController(FilterController *controller) override;
    Ref<NSString> key() const override;
    LocationStats *stats() const { return _stats.get(); }

    // Index 0 to 3; nil when not built or, for a selection, the "all" row.
    NSArray *columnDataAtIndex(int index) const;
    NSArray *selectedLocationsAtIndex(int index) const;
    void setSelectedLocations(const Ref<NSArray> &locations, int index);

    void focusForPhotoList(KRPhotoList *photos) override;
    Ref<NSArray> filtersForCurrentState() override;
    void _updateColumnDataAtIndex(int index);

private:
    Ref<LocationStats> _stats;
    std::array<Ref<NSArray>, kLevels> _selectedLocations;
    std::array<Ref<NSArray>, kLevels> _columnData;
};

class PlaceFilterCriteriaTable : public NSTableView {
    KR_DECLARE_CLASS(PlaceFilterCriteriaTable, NSTableView)
public:
    using NSTableView::NSTableView;
    NSInteger tag() const override { return mTag; }
    void setTableTag(NSInteger tag) { mTag = tag; }
    void highlightSelectionInClipRect(NSRect clipRect) override;
    Ref<NSColor> _pfctHighlightColor() const;
    bool _pfctShouldUseSecondaryHighlightColor() const;
    bool _pfctHighlightColorDependsOnWindowState() const;

private:
    NSInteger mTag = 0;
};

class PlaceFilterCriteriaView : public FilterCriteriaView, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(PlaceFilterCriteriaView, FilterCriteriaView)
public:
    PlaceFilterCriteriaView() = default;
    void initWithController(FilterController *controller, FilterCriteriaModel *model) override;
    void modelChanged() override;
    void drawRect(NSRect rect) override {}
    void resizeSubviewsWithOldSize(NSSize oldSize) override;

    NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
    id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;
    NSInteger numberOfRowsForBrowserSlot(int slot) const;
    void tableClicked(const id &sender) {}

    PlaceFilterCriteriaTable *tableAtIndex(int index) const;
    PlaceFilterCriteriaModel *placeModel() const;

private:
    Ref<PlaceFilterCriteriaTable> _createTableView(Ref<NSScrollView> *scrollView);
    // Row 0 of each column is its "all" entry, whose choice is already the
    // model's state; selecting it ourselves rebuilds nothing.
    void selectAllRow(PlaceFilterCriteriaTable *table);
    bool mSelectingAllRow = false;

    std::array<Ref<PlaceFilterCriteriaTable>, PlaceFilterCriteriaModel::kLevels> _browser;
    std::array<Ref<NSScrollView>, PlaceFilterCriteriaModel::kLevels> _scrollViews;
};
