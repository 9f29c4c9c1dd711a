#include "Location/KRMapElementHUDController.h"

#include "Location/KRMapElementMarker.h"
#include "Location/LocationData.h"
#include "Location/LocationLookup.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "ui/hud/widgets/HUDScrollbar.h"

#include <cmath>
#include <tuple>

KR_DEFINE_CLASS(KRMapElementHUDTableView, HUDTableView)
KR_METHODS(KRMapElementHUDTableView) {}
KR_DEFINE_CLASS(KRMapElementHUDTextFieldCell, NSTextFieldCell)
KR_METHODS(KRMapElementHUDTextFieldCell) {}
KR_DEFINE_CLASS(KRMapElementHUDTextField, NSTextField)
KR_METHODS(KRMapElementHUDTextField) {}
KR_DEFINE_CLASS(KRMapElementHUDController, NSObject)
KR_METHODS(KRMapElementHUDController) {
    cls.addMethod("setMapTitle:", &KRMapElementHUDController::setMapTitle);
    cls.addMethod("toggleMarkerConnectors:", &KRMapElementHUDController::toggleMarkerConnectors);
    cls.addMethod("toggleMarkerVisibility:", &KRMapElementHUDController::toggleMarkerVisibility);
    cls.addMethod("addNewMarker:", &KRMapElementHUDController::addNewMarker);
    cls.addMethod("deleteSelectedMarker:", &KRMapElementHUDController::deleteSelectedMarker);
    cls.addMethod("closeHUD:", &KRMapElementHUDController::closeHUD);
    cls.addMethod("reset:", &KRMapElementHUDController::reset);
    cls.addMethod("bookViewScrolled:", &KRMapElementHUDController::bookViewScrolled);
    cls.addMethod("awakeFromNib", &KRMapElementHUDController::awakeFromNib);
}

namespace {

const Ref<NSString> kVisibilityColumn = "visibility"_ns;
const Ref<NSString> kLabelColumn = "label"_ns;
constexpr NSDragOperation kAnyDrop = NSDragOperation(15);

bool isColumn(NSTableColumn *column, const Ref<NSString> &name) {
    auto identifier = column ? kr_cast<NSString>(column->identifier()) : nullptr;
    return identifier && identifier->isEqualToString(name);
}

double numberFor(const Ref<NSDictionary> &place, const char *key) {
    auto number = place ? kr_cast<NSNumber>(place->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return number ? number->doubleValue() : 0;
}

}  // namespace

// -- The places table ----------------------------------------------------------------------------------

void KRMapElementHUDTableView::highlightSelectionInClipRect(NSRect) {
    if (selectedRow() < 0) return;
    NSColor::colorWithCalibratedWhite(0.5, 1.0)->setFill();
    NSRectFill(rectOfRow(selectedRow()));
}

void KRMapElementHUDTableView::textDidBeginEditing(NSNotification *notification) {
    auto *owner = kr_cast<KRMapElementHUDController>(delegate());
    _autocompleteEnabled = owner && owner->useAutocompletionForSelectedRow();
    if (!_autocompleteEnabled) return HUDTableView::controlTextDidBeginEditing(notification);
    if (!_locationCompletionWindow) makeCompletionWindow();
    _locationCompletion->setEditorField(cellEditor());
}

NSScrollView *KRMapElementHUDTableView::scrollView() const {
    NSView *clip = superview();
    return clip ? kr_cast<NSScrollView>(clip->superview()) : nullptr;
}

void KRMapElementHUDTableView::makeCompletionWindow() {
    auto *owner = kr_cast<KRMapElementHUDController>(delegate());
    NSView *scroll = scrollView() ? static_cast<NSView *>(scrollView()) : this;
    const NSSize size = NSMakeSize(scroll->frame().size.width - 2, scroll->frame().size.height);
    const NSRect row = convertRect(rectOfRow(editedRow() >= 0 ? editedRow() : selectedRow()), nullptr);
    const NSRect onScreen = window()->convertRectToScreen(row);
    const NSRect frame = NSMakeRect(onScreen.origin.x, onScreen.origin.y - size.height, size.width, size.height);
    _locationCompletionWindow =
        makeRef<NSWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    _locationCompletionWindow->setReleasedWhenClosed(false);
    _locationCompletionWindow->setOpaque(false);
    _locationCompletionWindow->setBackgroundColor(NSColor::clearColor());
    _locationCompletion = makeRef<LocationCompletionMenu>(NSMakeRect(0, 0, size.width, size.height), cellEditor());
    _locationCompletion->setAutocompletes(false);
    _locationCompletion->setResizesWindow(true, owner);
    _locationCompletion->setIncludeAddressBookData(false);
    if (owner) _locationCompletion->setDistanceSortingPoint(owner->distanceSortingPoint());
    _locationCompletion->setKey(0, LocationCompletionMenu::kOwnerSource);
    _locationCompletion->setWindowFrame(frame);
    _locationCompletionWindow->setContentView(_locationCompletion);
    window()->addChildWindow(_locationCompletionWindow.get(), NSWindowAbove);
}

void KRMapElementHUDTableView::textDidChange(NSNotification *notification) {
    if (!_autocompleteEnabled || !_locationCompletion) return HUDTableView::controlTextDidChange(notification);
    _locationCompletion->updateForText(cellEditor() ? cellEditor()->displayedString() : ""_ns, true);
}

void KRMapElementHUDTableView::textDidEndEditing(NSNotification *notification) {
    if (!_autocompleteEnabled) return HUDTableView::controlTextDidEndEditing(notification);
    completionMenuShouldHide(nullptr);
    _autocompleteEnabled = false;
}

bool KRMapElementHUDTableView::completionMenuShouldHide(const id &) {
    Ref<NSWindow> completion = _locationCompletionWindow;
    if (!completion) return true;
    _locationCompletionWindow = nullptr;
    _locationCompletion = nullptr;
    const NSRect former = NSInsetRect(completion->frame(), -10, -10);
    completion->orderOut(nullptr);
    if (NSWindow *w = window()) {
        w->removeChildWindow(completion.get());
        if (NSView *content = w->contentView()) {
            const NSRect base = NSOffsetRect(former, -w->frame().origin.x, -w->frame().origin.y);
            content->setNeedsDisplayInRect(content->convertRect(base, nullptr));
        }
    }
    return true;
}

bool KRMapElementHUDTableView::handleClickInRow(NSInteger row, NSInteger column, NSPoint) {
    Ref<NSTableColumn> col =
        column >= 0 ? kr_cast<NSTableColumn>(tableColumns()->objectAtIndex(NSUInteger(column))) : nullptr;
    auto *cell = col ? kr_cast<NSButtonCell>(col->dataCellForRow(row)) : nullptr;
    if (!cell) return false;
    selectRow(row, false);
    NSApplication::sharedApplication()->sendAction(cell->action(), cell->target(), id(this));
    return true;
}

// -- The dark text fields --------------------------------------------------------------------------------

KRFieldEditorAttributes &KRMapElementHUDTextFieldCell::setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const {
    NSTextFieldCell::setUpFieldEditorAttributes(editor);
    editor.insertionPointColor = NSColor::whiteColor();
    editor.drawsBackground = true;
    editor.backgroundColor = NSColor::colorWithCalibratedWhite(0.2118, 1.0);
    editor.selectedTextBackgroundColor = NSColor::darkGrayColor();
    return editor;
}

Class KRMapElementHUDTextField::cellClass() { return KRMapElementHUDTextFieldCell::classObject(); }

void KRMapElementHUDTextField::adoptCell(NSTextFieldCell *decoded) {
    auto c = makeRef<KRMapElementHUDTextFieldCell>();
    if (decoded) {
        c->setStringValue(decoded->stringValue());
        c->setFont(decoded->font());
        c->setTextColor(decoded->textColor());
        c->setBackgroundColor(decoded->backgroundColor());
        c->setDrawsBackground(decoded->drawsBackground());
        c->setAlignment(decoded->alignment());
        c->setEditable(decoded->isEditable());
        c->setBezeled(decoded->isBezeled());
        c->setBordered(decoded->isBordered());
    }
    setCell(c);
}

// -- The controller: set-up ---------------------------------------------------------------------------------

KRMapElementHUDController::KRMapElementHUDController() = default;

void KRMapElementHUDController::awakeFromNib() {
    if (!mMarkerTable) return;
    mMarkerTable->registerForDraggedTypes(NSArray::arrayWithObject(kMapMarkerPasteboardType.str()));
    mMarkerTable->setDataSource(this);
    mMarkerTable->setDelegate(this);
    if (NSTableColumn *column = mMarkerTable->tableColumnWithIdentifier(kVisibilityColumn)) {
        auto cell = makeRef<HUDButtonCell>(kr_cast<NSButtonCell>(column->dataCell()), NSSwitchButton);
        cell->setTarget(this);
        cell->setAction(SEL("toggleMarkerVisibility:"));
        cell->setImagePosition(NSImageRight);
        column->setDataCell(cell);
    }
}

void KRMapElementHUDController::setBookController(BookMapEditor *editor) {
    mBookController = editor;
    initializeUI();
    if (mZoomSlider) mZoomSlider->setTarget(BookMapObject(editor).get());
}

void KRMapElementHUDController::initializeUI() {
    NSScrollView *scroll = mMarkerTable ? mMarkerTable->scrollView() : nullptr;
    NSScroller *scroller = scroll ? scroll->verticalScroller() : nullptr;
    if (scroller && !kr_cast<HUDScrollbar>(scroller)) scroll->setVerticalScroller(makeRef<HUDScrollbar>(scroller->frame()));
    if (mZoomSlider) mZoomSlider->setUseSegmentedTrack(true);
    resetSliders();
}

void KRMapElementHUDController::resetSliders() {
    if (!mZoomSlider) return;
    mZoomSlider->setAction(SEL("adjustElementZoom:"));
    mZoomSlider->setMouseDownAction(SEL("beginAdjustElementZoom:"));
    mZoomSlider->setMouseUpAction(SEL("endAdjustElementZoom:"));
    mZoomSlider->setMinValue(1);
    mZoomSlider->setMaxValue(2);
    mZoomSlider->resetValue();
    mZoomSlider->setNeedsDisplay(true);
}

// -- Showing and closing ------------------------------------------------------------------------------------

void KRMapElementHUDController::showPanel(BookMapEditor *editor, NSWindow *window) {
    if (!mMainView) {
        intializeMainView();
        setBookController(editor);
    }
    mPanel->setCanBecomeKeyWindow(true);
    if (mMap && mBookController) mMainView->pointAtFrame(mBookController->screenRectForElement(mMap));
    update();
    if (window) window->addChildWindow(mPanel.get(), NSWindowAbove);
    mPanel->orderFront(nullptr);
    mVisible = true;
}

void KRMapElementHUDController::intializeMainView() {
    if (mMainView) return;
    if (!mMarkerControlView) KRMapElementHUDLayout(this);
    const NSSize size = mMarkerControlView ? mMarkerControlView->frame().size : NSMakeSize(240, 300);
    const NSRect visible = NSScreen::mainScreen()->visibleFrame();
    const NSRect frame = NSMakeRect(std::floor(visible.size.width / 2), std::floor(visible.size.height / 2),
                                    size.width, size.height);
    mPanel = makeRef<HUDWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    mPanel->setReleasedWhenClosed(false);
    mPanel->setHidesOnDeactivate(false);
    mPanel->setMovableByWindowBackground(false);
    mMainView = makeRef<HUDPointerView>(NSMakeRect(0, 0, size.width, size.height), this, false, false);
    mMainView->setDivideSubviews(false);
    mMainView->viewWillBeInstalledInWindow(mPanel.get());
    mMainView->setUseTransparency(false);
    mPanel->setContentView(mMainView);
    mPanel->setOpaque(false);
    mPanel->setAlphaValue(0.999);
    mPanel->setHasShadow(true);
    mPanel->setLevel(mWindowLevel);
    layoutMainView();
    initializeUI();
    mPanel->setDelegate(this);
}

void KRMapElementHUDController::layoutMainView() {
    if (mMap && mBookController) mMainView->pointAtFrame(mBookController->screenRectForElement(mMap));
    if (mZoomSlider) mZoomSlider->setSliderValue(mZoomSlider->floatValue(), false);
    if (!mMarkerControlView) return;
    mMarkerControlView->setFrameOrigin(mMainView->contentRect().origin);
    mMainView->addSubview(mMarkerControlView);
}

void KRMapElementHUDController::bookViewScrolled(const id &) {
    if (mMainView && mMap && mBookController) mMainView->pointAtFrame(mBookController->screenRectForElement(mMap));
}

void KRMapElementHUDController::resetPanel() {
    if (!mPanel || !mMainView) return;
    mMainView->setFrame(NSMakeRect(0, 0, mPanel->frame().size.width, mPanel->frame().size.height));
    mPanel->setContentView(mMainView);
}

void KRMapElementHUDController::setNormalMode() {
    mWindowLevel = NSFloatingWindowLevel;
    mFreePanel = true;
    if (mPanel) mPanel->setLevel(mWindowLevel);
}

void KRMapElementHUDController::setFullScreenMode() {
    mWindowLevel = int32_t(NSMainMenuWindowLevel - 1);
    mFreePanel = true;
    if (mPanel) mPanel->setLevel(mWindowLevel);
}

bool KRMapElementHUDController::isVisible() const { return mPanel && mPanel->isVisible(); }

void KRMapElementHUDController::closeHUD(const id &sender) {
    id editor = BookMapObject(mBookController);
    if (editor && editor->respondsToSelector(SEL("HUDWillClose:"))) editor->performSelector(SEL("HUDWillClose:"), id(this));
    closePanel();
}

void KRMapElementHUDController::closePanel() {
    if (mPanel) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSStringFromRect(mPanel->frame()), "HUD"_ns);
        defaults->synchronize();
    }
    if (mMarkerTable) mMarkerTable->completionMenuShouldHide(nullptr);
    if (mMap && mTitleField) mMap->setTitle(mTitleField->stringValue());
    mMap = nullptr;
    if (mPanel) {
        if (NSWindow *parent = mPanel->parentWindow()) parent->removeChildWindow(mPanel.get());
        mPanel->close();
    }
    mVisible = false;
}

// -- Refreshing ---------------------------------------------------------------------------------------------

BookMapElement *KRMapElementHUDController::selectedMap() const {
    BookMapPage *page = mBookController ? mBookController->currentPage() : nullptr;
    Ref<NSArray> selection = page ? page->selection() : nullptr;
    NSObject *first = selection && selection->count() > 0 ? selection->objectAtIndex(0).get() : nullptr;
    if (auto *map = dynamic_cast<BookMapElement *>(first)) return map;
    auto *compound = dynamic_cast<BookMapCompoundElement *>(first);
    return compound ? dynamic_cast<BookMapElement *>(compound->primaryElement()) : nullptr;
}

float KRMapElementHUDController::zoomValueForDistanceScale(CGFloat d) {
    return float(1 + (std::pow(10.0, (40075 - double(d)) / 39775) - 1) / 9);
}

void KRMapElementHUDController::update() {
    BookMapElement *map = selectedMap();
    if (map && map == mMap) {
        if (mTitleField) mMap->setTitle(mTitleField->stringValue());
    } else {
        mMap = map;
        if (mTitleField) mTitleField->setStringValue(map && map->title() ? map->title() : ""_ns);
    }
    if (!mMap) return;
    if (mMainView && mBookController) mMainView->pointAtFrame(mBookController->screenRectForElement(mMap));
    if (mMarkerConnectorCheckbox) mMarkerConnectorCheckbox->setState(mMap->connectMarkers() ? NSOnState : NSOffState);
    if (mMarkerTable && mMarkerTable->completionMenu())
        mMarkerTable->completionMenu()->setDistanceSortingPoint(mMap->centerCoordinates());
    if (mZoomSlider) mZoomSlider->setSliderValue(zoomValueForDistanceScale(mMap->distanceScale()), false);
    if (mMarkerTable) mMarkerTable->reloadData();
}

NSPoint KRMapElementHUDController::distanceSortingPoint() const {
    return mMap ? mMap->centerCoordinates() : NSMakePoint(0, 0);
}

// -- Changes ------------------------------------------------------------------------------------------------

void KRMapElementHUDController::registerUndo(const char *actionName) {
    if (mBookController && mMap)
        mBookController->registerUndoForPage(mMap->parent(),
                                             StringUtil::localizedString(NSString::stringWithUTF8String(actionName)));
}

void KRMapElementHUDController::redrawPageView(bool now) {
    NSView *view = mBookController && mBookController->currentPage()
                       ? mBookController->pageViewForPage(mBookController->currentPage())
                       : nullptr;
    if (!view) return;
    if (now) view->display();
    else view->setNeedsDisplay(true);
}

void KRMapElementHUDController::postPageContentsChanged() {
    NSObject *page = mMap ? dynamic_cast<NSObject *>(mMap->parent()) : nullptr;
    NSNotificationCenter::defaultCenter()->postNotificationName(kBookPageContentsChanged.str(), id(page));
}

KRMapElementMarker *KRMapElementHUDController::markerAtRow(NSInteger row) const {
    Ref<NSMutableArray> markers = mMap ? mMap->markers() : nullptr;
    if (!markers || row < 0 || NSUInteger(row) >= markers->count()) return nullptr;
    return kr_cast<KRMapElementMarker>(markers->objectAtIndex(NSUInteger(row))).get();
}

KRMapElementMarker *KRMapElementHUDController::selectedMarker() const {
    return mMarkerTable ? markerAtRow(mMarkerTable->selectedRow()) : nullptr;
}

void KRMapElementHUDController::setMapTitle(const id &) {
    if (!mMap || !mTitleField) return;
    registerUndo("BKChangeMapTitle");
    mMap->setTitle(mTitleField->stringValue());
    mMap->clearElementCache(true);
    redrawPageView(false);
    postPageContentsChanged();
}

void KRMapElementHUDController::toggleMarkerConnectors(const id &) {
    if (!mMap || !mMarkerConnectorCheckbox) return;
    const bool on = mMarkerConnectorCheckbox->state() == NSOnState;
    registerUndo(on ? "BKShowLines" : "BKHideLines");
    mMap->setConnectMarkers(on);
    redrawPageView(true);
    postPageContentsChanged();
}

void KRMapElementHUDController::toggleMarkerVisibility(const id &) {
    KRMapElementMarker *marker = selectedMarker();
    if (!marker) return;
    Ref<KRMapElementMarker> keep(marker);
    registerUndo(marker->hidden() ? "BKShowPlace" : "BKHidePlace");
    marker->setHidden(!marker->hidden());
    mMarkerTable->reloadData();
    mMap->clearElementCache(true);
    mMap->clearVisibleMarkerCache();
    redrawPageView(true);
    postPageContentsChanged();
}

void KRMapElementHUDController::addNewMarker(const id &) {
    if (!mMap) return;
    registerUndo("BKAddPlace");
    mMap->addMarker(KRMapElementMarker::placeholderWithName(StringUtil::localizedString("BKNewMapMarkerLabel"_ns)));
    update();
    if (mMarkerTable) {
        const NSInteger last = mMarkerTable->numberOfRows() - 1;
        mMarkerTable->selectRow(last, false);
        const NSInteger column = mMarkerTable->columnWithIdentifier(kLabelColumn);
        if (column >= 0) mMarkerTable->editColumn(column, last, nullptr, true);
    }
    postPageContentsChanged();
}

void KRMapElementHUDController::deleteSelectedMarker(const id &) {
    if (!mMap) return;
    registerUndo("BKRemovePlace");
    if (KRMapElementMarker *marker = selectedMarker()) {
        Ref<KRMapElementMarker> keep(marker);
        if (NSTextField *editing = mMarkerTable->editedRow() >= 0 ? mMarkerTable->cellEditor() : nullptr) {
            // Dropped without handing its text on, then taken off the table.
            editing->abortEditing();
            mMarkerTable->cellEditorAction(id(editing));
        }
        mMap->removeMarker(marker);
        mMarkerTable->reloadData();
        mMap->clearElementCache(true);
        redrawPageView(true);
    }
    postPageContentsChanged();
}

// -- The places table's data --------------------------------------------------------------------------------

NSInteger KRMapElementHUDController::numberOfRowsInTableView(NSTableView *) {
    return mMap ? NSInteger(mMap->markers()->count()) : 0;
}

id KRMapElementHUDController::tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *column, NSInteger row) {
    KRMapElementMarker *marker = markerAtRow(row);
    if (!marker) return nullptr;
    if (isColumn(column, kVisibilityColumn)) return NSNumber::numberWithInt(marker->hidden() ? 0 : 1);
    if (isColumn(column, kLabelColumn)) return marker->name();
    return nullptr;
}

bool KRMapElementHUDController::tableViewShouldEditTableColumn(NSTableView *, NSTableColumn *column, NSInteger) {
    return isColumn(column, kLabelColumn);
}

void KRMapElementHUDController::tableViewSetObjectValue(NSTableView *, const id &value, NSTableColumn *column,
                                                        NSInteger row) {
    registerUndo("BKRenamePlace");
    KRMapElementMarker *marker = markerAtRow(row);
    if (!marker || !isColumn(column, kLabelColumn)) return;
    marker->setName(kr_cast<NSString>(value) ? kr_cast<NSString>(value) : ""_ns);
    mMap->clearElementCache(true);
    redrawPageView(false);
}

bool KRMapElementHUDController::tableViewWriteRows(NSTableView *, NSArray *rows, NSPasteboard *pasteboard) {
    if (!mMap || mMap->markers()->count() < 2 || !rows || rows->count() == 0 || !pasteboard) return false;
    const Ref<NSString> type = kMapMarkerPasteboardType.str();
    pasteboard->declareTypes(NSArray::arrayWithObject(type), nullptr);
    pasteboard->setPropertyList(id(rows), type);
    mMoveRow = int32_t(kr_cast<NSNumber>(rows->objectAtIndex(0))->intValue());
    return true;
}

NSDragOperation KRMapElementHUDController::tableViewValidateDrop(NSTableView *, NSDraggingInfo *, NSInteger row,
                                                                 NSTableViewDropOperation operation) {
    return operation == NSTableViewDropAbove && row != mMoveRow ? kAnyDrop : NSDragOperationNone;
}

bool KRMapElementHUDController::tableViewAcceptDrop(NSTableView *, NSDraggingInfo *, NSInteger row,
                                                    NSTableViewDropOperation) {
    if (!mMap) return false;
    registerUndo("BKMovePlace");
    mMap->moveMarkerFrom(mMoveRow, row);
    mMarkerTable->reloadData();
    mMap->clearElementCache(true);
    redrawPageView(false);
    return true;
}

// -- The completion menu ------------------------------------------------------------------------------------

bool KRMapElementHUDController::useAutocompletionForSelectedRow() {
    KRMapElementMarker *marker = selectedMarker();
    return marker && marker->isPlaceholder();
}

std::pair<double, double> KRMapElementHUDController::positionFromPlaceDatabases(const Ref<NSDictionary> &place) {
    static constexpr std::pair<const char *, int32_t> kTypes[] = {
        {"country id", 1}, {"state id", 2}, {"county id", 4}, {"city id", 16}, {"aoi id", 45}};
    KRLibraryStore *library = mBookController ? mBookController->library() : nullptr;
    std::pair<double, double> position{0, 0};
    if (!library) return position;
    auto data = makeRef<LocationData>();
    library->beginWriteTransaction();
    for (const auto &[key, type] : kTypes) {
        const int32_t locator = int32_t(numberFor(place, key));
        if (locator <= 0) continue;
        if (SqPlace *record = data->ensurePlaceForLocator(locator, type, library))
            position = {record->latitude, record->longitude};
    }
    library->endTransaction();
    return position;
}

bool KRMapElementHUDController::handleCompletionMenuSelection(const Ref<NSDictionary> &place) {
    KRMapElementMarker *marker = place ? selectedMarker() : nullptr;
    if (marker) {
        Ref<KRMapElementMarker> keep(marker);
        registerUndo("BKRenamePlace");
        double latitude = numberFor(place, "latitude"), longitude = numberFor(place, "longitude");
        if ((latitude == 0 && longitude == 0) || (std::fabs(latitude) > 90 && std::fabs(longitude) > 180)) {
            std::tie(latitude, longitude) = positionFromPlaceDatabases(place);
        }
        auto name = kr_cast<NSString>(place->objectForKey("Person"_ns));
        marker->setName(name ? name : ""_ns);
        marker->setLatitude(latitude);
        marker->setLongitude(longitude);
        mMap->clearVisibleMarkerCache();
        mMap->recalculateTransposedLongitudes();
        mMap->centerMapOnMarkers();
        mMap->setLoadNewRegions(true);
        mMarkerTable->reloadData();
        mMarkerTable->deselectAll(nullptr);
        mMap->clearElementCache(true);
        update();
        redrawPageView(false);
    }
    postPageContentsChanged();
    return true;
}

bool KRMapElementHUDController::completionMenuShouldHide(const id &sender) {
    return mMarkerTable ? mMarkerTable->completionMenuShouldHide(sender) : false;
}

NSUndoManager *KRMapElementHUDController::windowWillReturnUndoManager(NSWindow *) {
    return mBookController ? mBookController->undoManager() : nullptr;
}
