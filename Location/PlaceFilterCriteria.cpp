#include "Location/PlaceFilterCriteria.h"

#include "Browser/views/FilterController.h"
#include "Key/KeyMgr.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSScroller.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "Location/PlaceCriteriaCell.h"

#include <map>
#include <string>

KR_DEFINE_CLASS(PlaceFilterCriteriaModel, FilterCriteriaModel)
KR_DEFINE_CLASS(PlaceFilterCriteriaView, FilterCriteriaView)
KR_DEFINE_CLASS(PlaceFilterCriteriaTable, NSTableView)

namespace {
void sortByPlaceOrder(NSMutableArray *column) {
    column->sortUsingComparator([](const id &a, const id &b) {
        return kr_cast<LocationIdentifier>(a.get())->compare(kr_cast<LocationIdentifier>(b.get()));
    });
}

LocationIdentifier *entryAt(NSArray *list, NSUInteger i) { return kr_cast<LocationIdentifier>(list->objectAtIndex(i).get()); }

bool inRange(int index) { return index >= 0 && index < PlaceFilterCriteriaModel::kLevels; }
}  // namespace

// ---- Model

void PlaceFilterCriteriaModel::initWithController(FilterController *controller) {
    FilterCriteriaModel::initWithController(controller);
    setName(StringUtil::localizedString(NSString::stringWithUTF8String("FilterName_Place")));
    _stats = makeRef<LocationStats>();
    _selectedLocations = {};
    _columnData = {};
}

Ref<NSString> PlaceFilterCriteriaModel::key() const { return NSString::stringWithUTF8String(kPlaceFilterCriteriaKey); }

NSArray *PlaceFilterCriteriaModel::columnDataAtIndex(int index) const {
    return inRange(index) ? _columnData[index].get() : nullptr;
}

NSArray *PlaceFilterCriteriaModel::selectedLocationsAtIndex(int index) const {
    return inRange(index) ? _selectedLocations[index].get() : nullptr;
}

void PlaceFilterCriteriaModel::setSelectedLocations(const Ref<NSArray> &locations, int index) {
    if (!inRange(index) || index >= LocationStats::numberOfLocationLevels()) return;
    if (locations.get() == _selectedLocations[index].get()) return;
    _selectedLocations[index] = locations;
    if (!locations)
        for (int i = index + 1; i < kLevels; ++i) _selectedLocations[i] = nullptr;
    _updateColumnDataAtIndex(index);
}

void PlaceFilterCriteriaModel::focusForPhotoList(KRPhotoList *photos) {
    if (!_stats) _stats = makeRef<LocationStats>();
    _stats->gatherDataForPhotos(photos);
    Ref<NSArray> top = _stats->topLevelLocationIdentifiers();
    Ref<NSMutableArray> column = top ? top->mutableCopy() : NSMutableArray::array();
    sortByPlaceOrder(column.get());
    _columnData[0] = column;
    _updateColumnDataAtIndex(0);
}

void PlaceFilterCriteriaModel::_updateColumnDataAtIndex(int index) {
    if (index < 0 || index >= LocationStats::numberOfLocationLevels() - 1 || index >= kLevels - 1) return;
    NSArray *source = _selectedLocations[index] ? _selectedLocations[index].get() : _columnData[index].get();
    std::map<std::string, bool> taken;
    Ref<NSMutableArray> column = NSMutableArray::array();
    std::vector<LocationIdentifier *> aggregates, others;
    for (NSUInteger i = 0; source && i < source->count(); ++i) {
        LocationIdentifier *entry = entryAt(source, i);
        if (!entry) continue;
        if (entry->childCount() == 0) {
            if (entry->type() == LocationIdentifier::kOtherType2) others.push_back(entry);
            continue;
        }
        for (NSUInteger c = 0; c < entry->childCount(); ++c) {
            LocationIdentifier *child = entry->childAtIndex(c);
            if (!child) continue;
            if (child->isAggregateLocation()) {
                aggregates.push_back(child);
            } else if (child->type() == LocationIdentifier::kOtherType) {
                others.push_back(child);
            } else if (taken.emplace(child->key(), true).second) {
                column->addObject(Ref<LocationIdentifier>(child));
            }
        }
    }
    const int32_t level = index + 2;
    const int32_t type = LocationStats::typeAtLevel(level);
    Ref<LocationIdentifier> all = LocationIdentifier::initWithLevelType(level, type, nullptr);
    all->setIsAggregateLocation(true);
    for (LocationIdentifier *a : aggregates)
        if (a->children()) all->addChildren(a->children());
    all->setName(LocationStats::aggregateNameForType(type, column->count()));
    column->addObject(all);
    if (!others.empty()) {
        Ref<LocationIdentifier> other = LocationIdentifier::initWithLevelType(level, LocationIdentifier::kOtherType2, nullptr);
        other->setIsAggregateLocation(false);
        for (LocationIdentifier *item : others) {
            if (item->childCount() > 0) other->addChildren(item->children());
            KeyMgr *keys = item->photoKeys().get();
            for (NSUInteger k = 0; keys && k < keys->count(); ++k) other->addPhotoKey(keys->keyAtIndex(k));
        }
        other->setName(StringUtil::localizedString(NSString::stringWithUTF8String("OtherPlaces")));
        all->setName(LocationStats::aggregateNameForType(type, column->count()));
        column->addObject(other);
    }
    sortByPlaceOrder(column.get());
    _columnData[index + 1] = column;
    _selectedLocations[index + 1] = nullptr;
    _updateColumnDataAtIndex(index + 1);
}

Ref<NSArray> PlaceFilterCriteriaModel::filtersForCurrentState() {
    LocationIdentifier *chosen = nullptr;
    for (int i = kLevels - 1; i >= 0 && !chosen; --i) {
        NSArray *picked = _selectedLocations[i].get();
        if (!picked || picked->count() == 0) continue;
        LocationIdentifier *first = entryAt(picked, 0);
        if (first && !first->isAggregateLocation()) chosen = first;
    }
    Ref<Filter> condition = chosen ? chosen->filter() : nullptr;
    if (!condition) condition = Filter::placesFilter(true);
    Ref<NSMutableArray> result = NSMutableArray::array();
    if (condition) result->addObject(condition);
    return result;
}

// ---- Table

bool PlaceFilterCriteriaTable::_pfctHighlightColorDependsOnWindowState() const {
    NSWindow *w = window();
    return w && w->firstResponder() == static_cast<const NSResponder *>(this);
}

bool PlaceFilterCriteriaTable::_pfctShouldUseSecondaryHighlightColor() const {
    if (!_pfctHighlightColorDependsOnWindowState()) return true;
    NSWindow *w = window();
    return !w->isKeyWindow() && w->canBecomeKeyWindow();
}

Ref<NSColor> PlaceFilterCriteriaTable::_pfctHighlightColor() const {
    if (_pfctShouldUseSecondaryHighlightColor()) return NSColor::colorWithCalibratedWhite(0.33984375, 1);
    return NSColor::colorWithCalibratedRed(0.19921875, 0.40625, 0.75, 1);
}

void PlaceFilterCriteriaTable::highlightSelectionInClipRect(NSRect clipRect) {
    NSInteger row = selectedRow();
    if (row < 0 || row >= numberOfRows()) return;
    _pfctHighlightColor()->set();
    NSRectFill(rectOfRow(row));
}

// ---- View

void PlaceFilterCriteriaView::initWithController(FilterController *controller, FilterCriteriaModel *model) {
    FilterCriteriaView::initWithController(controller, model);
    setFrame(NSMakeRect(0, 0, 2000, 200));
    if (PlaceFilterCriteriaModel *m = placeModel()) m->setSelectedLocations(nullptr, 0);
    for (int i = 0; i < PlaceFilterCriteriaModel::kLevels; ++i) {
        Ref<NSScrollView> scroll;
        _browser[i] = _createTableView(&scroll);
        _browser[i]->setTableTag(i);
        _scrollViews[i] = scroll;
        scroll->setHidden(true);
        scroll->setAutoresizesSubviews(true);
        scroll->setFrame(NSMakeRect(500.0 * i, 0, 500, 200));
        addSubview(scroll);
    }
    setAutoresizesSubviews(true);
}

Ref<PlaceFilterCriteriaTable> PlaceFilterCriteriaView::_createTableView(Ref<NSScrollView> *scrollView) {
    const NSRect f = NSMakeRect(0, 0, 100, 100);
    auto scroll = makeRef<NSScrollView>(f);
    scroll->setDrawsBackground(false);
    scroll->setBorderType(NSNoBorder);
    scroll->setHasHorizontalScroller(false);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(false);
    scroll->setVerticalScroller(makeRef<NSScroller>(f));

    auto table = makeRef<PlaceFilterCriteriaTable>(f);
    table->setDataSource(this);
    table->setDelegate(this);
    table->setTarget(this);
    table->setAction(NSSelectorFromString("tableClicked:"));
    table->setRowHeight(17);
    table->setBackgroundColor(NSColor::colorWithCalibratedWhite(0.1796875, 1));
    table->setHeaderView(nullptr);
    table->setAllowsMultipleSelection(false);
    table->setAllowsEmptySelection(false);
    auto column = makeRef<NSTableColumn>(id(NSString::stringWithUTF8String("primary")));
    column->setWidth(100);
    column->setEditable(false);
    column->setDataCell(makeRef<PlaceCriteriaCell>(NSString::stringWithUTF8String("")));
    table->addTableColumn(column);
    scroll->setDocumentView(table);
    table->sizeLastColumnToFit();
    if (scrollView) *scrollView = scroll;
    return table;
}

PlaceFilterCriteriaModel *PlaceFilterCriteriaView::placeModel() const { return kr_cast<PlaceFilterCriteriaModel>(model()); }

PlaceFilterCriteriaTable *PlaceFilterCriteriaView::tableAtIndex(int index) const {
    return inRange(index) ? _browser[index].get() : nullptr;
}

void PlaceFilterCriteriaView::modelChanged() {
    PlaceFilterCriteriaModel *m = placeModel();
    if (m) m->setSelectedLocations(nullptr, 0);
    for (int i = 0; i < PlaceFilterCriteriaModel::kLevels; ++i) {
        bool shown = i < LocationStats::numberOfLocationLevels();
        _scrollViews[i]->setHidden(!shown);
        if (!shown) continue;
        _browser[i]->reloadData();
        selectAllRow(_browser[i].get());
    }
}

void PlaceFilterCriteriaView::selectAllRow(PlaceFilterCriteriaTable *table) {
    const bool was = mSelectingAllRow;
    mSelectingAllRow = true;
    table->selectRowIndexes(NSIndexSet::indexSetWithIndex(0).get(), false);
    mSelectingAllRow = was;
}

void PlaceFilterCriteriaView::resizeSubviewsWithOldSize(NSSize oldSize) {
    const long w = static_cast<long>(frame().size.width);
    const long q = w / 4, r = w % 4;
    const CGFloat d = frame().size.height - oldSize.height;
    for (int i = 0; i < PlaceFilterCriteriaModel::kLevels; ++i) {
        NSScrollView *scroll = _scrollViews[i].get();
        if (!scroll) continue;
        NSRect f = scroll->frame();
        f.origin.x = CGFloat(i * q);
        f.size.width = CGFloat(q + (i == PlaceFilterCriteriaModel::kLevels - 1 ? r : 0));
        f.size.height += d;
        scroll->setFrame(f);
    }
}

NSInteger PlaceFilterCriteriaView::numberOfRowsForBrowserSlot(int slot) const {
    PlaceFilterCriteriaModel *m = placeModel();
    NSArray *column = m ? m->columnDataAtIndex(slot) : nullptr;
    return column ? NSInteger(column->count()) : 0;
}

NSInteger PlaceFilterCriteriaView::numberOfRowsInTableView(NSTableView *tableView) {
    return numberOfRowsForBrowserSlot(int(tableView->tag()));
}

id PlaceFilterCriteriaView::tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column,
                                                                NSInteger row) {
    PlaceFilterCriteriaModel *m = placeModel();
    NSArray *data = m ? m->columnDataAtIndex(int(tableView->tag())) : nullptr;
    if (!data || row < 0 || NSUInteger(row) >= data->count()) return nullptr;
    return data->objectAtIndex(NSUInteger(row));
}

void PlaceFilterCriteriaView::tableViewSelectionDidChange(NSNotification *notification) {
    auto *table = kr_cast<NSTableView>(notification->object().get());
    PlaceFilterCriteriaModel *m = placeModel();
    if (!table || !m || mSelectingAllRow) return;
    const int c = int(table->tag());
    if (!inRange(c)) return;
    NSTableColumn *column = table->tableColumnWithIdentifier(id(NSString::stringWithUTF8String("primary")));
    Ref<NSMutableArray> picked = NSMutableArray::array();
    bool metAggregate = false;
    Ref<NSIndexSet> rows = table->selectedRowIndexes();
    for (NSUInteger row : *rows) {
        Ref<LocationIdentifier> entry = kr_cast<LocationIdentifier>(tableViewObjectValueForTableColumn(table, column, NSInteger(row)));
        if (!entry) continue;
        if (entry->isAggregateLocation()) {
            metAggregate = true;
            break;
        }
        picked->addObject(entry);
    }
    Ref<PlaceFilterCriteriaView> keep(this);
    m->setSelectedLocations(metAggregate ? Ref<NSArray>() : Ref<NSArray>(picked), c);
    for (int i = c + 1; i < PlaceFilterCriteriaModel::kLevels; ++i) {
        _browser[i]->reloadData();
        selectAllRow(_browser[i].get());
    }
    if (FilterController *controller = filterController()) {
        controller->setSkipSetAlbum(true);
        controller->modelUpdatedForKey(m->key());
    }
}
