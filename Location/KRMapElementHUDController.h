// The map element HUD: the small dark panel that points at the map element
// selected on a print-project page. In it the user types the map's title,
// turns the connector lines on or off, zooms the map, and keeps its places:
// adds, removes, renames, hides and reorders them, and gives a new place its
// position from the location completion menu under the row being typed.
// Every change registers an undo step for the page with the editor first.
//
// KRMapElementHUDTableView: the places table, with that completion menu.
// KRMapElementHUDTextField (and its cell): the panel's text fields, whose
// field editor is dark.
#pragma once

#include <utility>

#include "Location/BookMapServices.h"
#include "Location/LocationCompletionMenu.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRWeak.h"
#include "ui/hud/widgets/HUDButtons.h"
#include "ui/hud/widgets/HUDPointerView.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "ui/hud/windows/HUDWindow.h"

class KRMapElementMarker;
class LocationLookup;

inline constexpr NSStringConstant kMapMarkerPasteboardType{"MapMarkerPasteboardType"};
inline constexpr NSStringConstant kBookPageContentsChanged{"BookPageContentsChanged"};

class KRMapElementHUDTableView : public HUDTableView {
    KR_DECLARE_CLASS(KRMapElementHUDTableView, HUDTableView)
public:
    KRMapElementHUDTableView() : KRMapElementHUDTableView(NSZeroRect) {}
    explicit KRMapElementHUDTableView(NSRect frame) : HUDTableView(frame) {}

    // The selected row in white 0.5 (nothing without a selection).
    void highlightSelectionInClipRect(NSRect clipRect) override;
    // The cell editor's text: with the delegate's completion wanted, it
    // drives the completion menu under the edited row.
    void controlTextDidBeginEditing(NSNotification *notification) override { textDidBeginEditing(notification); }
    void controlTextDidChange(NSNotification *notification) override { textDidChange(notification); }
    void controlTextDidEndEditing(NSNotification *notification) override { textDidEndEditing(notification); }
    void textDidBeginEditing(NSNotification *notification);
    void textDidChange(NSNotification *notification);
    void textDidEndEditing(NSNotification *notification);
    // Takes the completion window off the table's window and redraws under it.
    bool completionMenuShouldHide(const id &sender);
    LocationCompletionMenu *completionMenu() const { return _locationCompletion.get(); }
    // The scroll view the table lies in (nullptr when none).
    NSScrollView *scrollView() const;
    NSWindow *completionWindow() const { return _locationCompletionWindow.get(); }
    bool autocompleteEnabled() const { return _autocompleteEnabled; }

protected:
    // A click on a check box cell selects its row and sends the cell's action.
    bool handleClickInRow(NSInteger row, NSInteger column, NSPoint point) override;

private:
    void makeCompletionWindow();

    Ref<LocationLookup> _locationLookup;  // kept for the panel's owner; this table makes no lookups
    Ref<LocationCompletionMenu> _locationCompletion;
    Ref<NSWindow> _locationCompletionWindow;
    bool _autocompleteEnabled = false;
};

class KRMapElementHUDTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(KRMapElementHUDTextFieldCell, NSTextFieldCell)
public:
    KRMapElementHUDTextFieldCell() = default;
    // A white caret on white 0.2118, the selected text on dark grey.
    KRFieldEditorAttributes &setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const override;
};

class KRMapElementHUDTextField : public NSTextField {
    KR_DECLARE_CLASS(KRMapElementHUDTextField, NSTextField)
public:
    KRMapElementHUDTextField() = default;
    explicit KRMapElementHUDTextField(NSRect frame) : NSTextField(frame) {}
    static Class cellClass();
    Ref<NSCell> makeCell() const override { return makeRef<KRMapElementHUDTextFieldCell>(); }
    // initWithCoder: as a layout step: the field's cell becomes one of the
    // dark class, keeping the decoded cell's text, font, colours and settings.
    void adoptCell(NSTextFieldCell *decoded);
};

class KRMapElementHUDController : public NSObject,
                                  public NSTableViewDataSource,
                                  public NSTableViewDelegate,
                                  public NSWindowDelegate,
                                  public LocationCompletionMenuOwner {
    KR_DECLARE_CLASS(KRMapElementHUDController, NSObject)
public:
    KRMapElementHUDController();  // init

    // Outlets and actions of the panel's layout are connected, then this.
    void awakeFromNib();
    void setBookController(BookMapEditor *editor);
    // The table scrolls with the HUD kit's dark scroller; the zoom slider
    // gets its segmented track and is reset.
    void initializeUI();
    void resetSliders();

    void showPanel(BookMapEditor *editor, NSWindow *window);
    void closeHUD(const id &sender);
    void closePanel();
    bool isVisible() const;
    void resetPanel();
    void setNormalMode();
    void setFullScreenMode();
    void reset(const id &) {}
    void windowDidMove(NSNotification *) override {}
    HUDPointerView *mainView() const { return mMainView.get(); }
    HUDSlider *zoomSlider() const { return mZoomSlider.get(); }
    void update();
    // The editor's observer of its book view's scrolling.
    void bookViewScrolled(const id &notification);
    NSPoint distanceSortingPoint() const;

    // Actions.
    void setMapTitle(const id &sender);
    void toggleMarkerConnectors(const id &sender);
    void toggleMarkerVisibility(const id &sender);
    void addNewMarker(const id &sender);
    void deleteSelectedMarker(const id &sender);

    // The places table.
    NSInteger numberOfRowsInTableView(NSTableView *tableView) override;
    id tableViewObjectValueForTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    bool tableViewShouldEditTableColumn(NSTableView *tableView, NSTableColumn *column, NSInteger row) override;
    void tableViewSetObjectValue(NSTableView *tableView, const id &value, NSTableColumn *column, NSInteger row) override;
    bool tableViewWriteRows(NSTableView *tableView, NSArray *rows, NSPasteboard *pasteboard) override;
    NSDragOperation tableViewValidateDrop(NSTableView *tableView, NSDraggingInfo *info, NSInteger row,
                                          NSTableViewDropOperation operation) override;
    bool tableViewAcceptDrop(NSTableView *tableView, NSDraggingInfo *info, NSInteger row,
                             NSTableViewDropOperation operation) override;

    // The completion menu.
    bool useAutocompletionForSelectedRow();
    bool handleCompletionMenuSelection(const Ref<NSDictionary> &place) override;
    bool completionMenuShouldHide(const id &sender) override;

    NSUndoManager *windowWillReturnUndoManager(NSWindow *window) override;

    BookMapElement *map() const { return mMap; }
    HUDWindow *panel() const { return mPanel.get(); }
    NSInteger windowLevel() const { return mWindowLevel; }

    // Outlets (connected by the layout).
    Ref<NSTextField> mTitleField;
    Ref<NSView> mMarkerControlView;
    Ref<HUDSlider> mZoomSlider;
    Ref<KRMapElementHUDTableView> mMarkerTable;
    Ref<HUDCheckboxButton> mMarkerConnectorCheckbox;

    // The zoom slider's place for a distance scale (kilometres across): 1
    // for the whole earth, 2 at 300 km.
    static float zoomValueForDistanceScale(CGFloat distanceScale);

private:
    void intializeMainView();
    void layoutMainView();
    BookMapElement *selectedMap() const;
    KRMapElementMarker *markerAtRow(NSInteger row) const;
    KRMapElementMarker *selectedMarker() const;
    // The undo step for the page before a change, under the localized name.
    void registerUndo(const char *actionName);
    // The page's view in the editor's book view, redrawn now or later.
    void redrawPageView(bool now);
    void postPageContentsChanged();
    // The latitude and longitude of the last place record the result names (0, 0 for none).
    std::pair<double, double> positionFromPlaceDatabases(const Ref<NSDictionary> &place);

    BookMapEditor *mBookController = nullptr;
    BookMapElement *mMap = nullptr;
    Ref<HUDPointerView> mMainView;
    Ref<HUDWindow> mPanel;
    int32_t mWindowLevel = NSFloatingWindowLevel;
    bool mFreePanel = false;
    bool mVisible = false;
    int32_t mMoveRow = -1;
};

// The panel's layout: the title field, the zoom slider, the connector check
// box, the places table with its "visibility" and "label" columns, and the
// add and remove buttons, in the marker control view; connected to the
// controller, which then gets awakeFromNib.
void KRMapElementHUDLayout(KRMapElementHUDController *owner);
