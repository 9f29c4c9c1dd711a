// LocationCompletionMenu: the small dark menu under a place-name field that
// offers matching places while the user types: first the saved places of the
// library, then the points of interest of the place database. Choosing a row
// assigns that place to an event or to photos, or hands it to the owner; the
// strip at the bottom opens the places manager with the typed text.
#pragma once

#include "Location/LocationEventBrowser.h"
#include "Location/LocationManagerController.h"
#include "Location/LocationMenuInfoCell.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "ui/controls/Ellipsizer.h"

class KRLibraryStore;
class KRPhotoList;
class KRRoll;
class LocationData;

// What the menu asks its owner; each answer is optional.
class LocationCompletionMenuOwner {
public:
    virtual ~LocationCompletionMenuOwner() = default;
    // True when the owner removed the menu itself.
    virtual bool completionMenuShouldHide(const id &) { return false; }
    // True when the owner took the chosen place (the menu writes nothing then).
    virtual bool handleCompletionMenuSelection(const Ref<NSDictionary> &) { return false; }
    // A new list the menu deletes after use; null for none.
    virtual KRPhotoList *photosForLocationCompletion() { return nullptr; }
    virtual void updatUIForCurrentInfo() {}
};

// The list of the menu: a click chooses the row and closes the menu.
class LocationCompletionTableView : public NSTableView {
    KR_DECLARE_CLASS(LocationCompletionTableView, NSTableView)
public:
    LocationCompletionTableView() = default;
    explicit LocationCompletionTableView(NSRect frame) : NSTableView(frame) {}
    void mouseDown(NSEvent *event) override;
    void highlightSelectionInClipRect(NSRect clipRect) override;
};

// The lookup strip: the typed text after a magnifying glass.
class LocationMenuActionCell : public NSButtonCell {
    KR_DECLARE_CLASS(LocationMenuActionCell, NSButtonCell)
public:
    LocationMenuActionCell() = default;
    // The text the strip shows for a title.
    static Ref<NSString> displayedTitle(const Ref<NSString> &title);
    // The same with the title shortened so that the text ends before the
    // magnifying glass at x.
    Ref<NSString> displayedTitle(const Ref<NSString> &title, CGFloat magnifierX);
    // Where the magnifying glass sits in a frame: 1.5 of its widths from the right, centred in height.
    static NSRect magnifierRectForFrame(NSRect frame);
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;

private:
    const Ref<NSDictionary> &attributes();

    Ref<NSDictionary> mAttributes;
    Ref<Ellipsizer> mEllipsizer;
};

class LocationCompletionMenu : public NSView,
                               public NSTableViewDataSource,
                               public NSTableViewDelegate,
                               public LocationManagerSheetDelegate {
    KR_DECLARE_CLASS(LocationCompletionMenu, NSView)
public:
    static constexpr CGFloat kLookupStripHeight = 26.5;
    static constexpr CGFloat kRowHeight = 36;
    enum Source { kEventSource = 0, kPhotosSource = 1, kOwnerSource = 2 };

    LocationCompletionMenu() = default;
    LocationCompletionMenu(NSRect frame, NSTextField *textField, const Ref<LocationData> &data = nullptr);
    // The same menu for a text view (the events grid's inline caption editor).
    LocationCompletionMenu(NSRect frame, NSTextView *textView, const Ref<LocationData> &data = nullptr);
    ~LocationCompletionMenu() override;

    void setEditorField(NSTextField *field) { mEditorField = field; }
    void setEditorView(NSTextView *view) { mEditorView = view; }
    void setDB(KRLibraryStore *db) { mDB = db; }
    void setKey(uint32_t key, int fromSource) { mKey = key, mLocSrcType = fromSource; }
    void setOwner(LocationCompletionMenuOwner *owner) { mMenuOwner = owner; }
    void setIncludeAddressBookData(bool flag) { mIncludeAddressBookData = flag; }
    void setDistanceSortingPoint(NSPoint point) { mDistanceSortingPoint = point; }
    void setResizesWindow(bool flag, LocationCompletionMenuOwner *owner) { mResizesWindow = flag, mMenuOwner = owner; }
    void setWindowFrame(NSRect frame) { mOriginalWindowFrame = frame; }
    void setAutocompletes(bool flag) { mAllowsAutocomplete = flag; }
    void setSuppressAutocomplete(bool flag) { mTempSupressAutocomplete = flag; }
    const Ref<NSString> &rootString() const { return mRootString; }

    // ---- Content
    void updateForText(const Ref<NSString> &text, bool forceLocalDatabaseUse);
    // The caption typed into an event's editor (the event is not used).
    void updateForRoll(KRRoll *event, const Ref<NSString> &caption);
    void clearItems(bool adjustSize);
    void addItems(const Ref<NSArray> &items);
    void addItemsWithMatchingString(const Ref<NSString> &text, bool forceLocalDatabaseUse);
    const Ref<NSMutableArray> &items() const { return mItems; }

    // ---- Choice
    void selectFirstItem();
    void selectNextItem();
    void selectPreviousItem();
    void setLocationFromSelection();
    void setEmptyLocation();
    void assignLocationDictionary(const Ref<NSDictionary> &place);
    void performLookupAction(const id &sender);
    void locationSheetDidEnd(LocationManagerController *sheet, NSInteger returnCode, void *contextInfo) override;
    void hideMenu(const id &sender);

    // ---- Table
    NSInteger numberOfRowsInTableView(NSTableView *) override { return NSInteger(mItems->count()); }
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override;
    Ref<NSString> tableViewToolTipForRow(NSInteger row) const;
    void tableViewSelectionDidChange(NSNotification *notification) override;

    // ---- Events, size and drawing
    void keyDown(NSEvent *event) override;
    void mouseMoved(NSEvent *event) override;
    void adjustViewSize();
    // The height the menu grows or shrinks to for the rows it has.
    CGFloat targetHeight() const;
    bool isAnimating() const { return mIsAnimating; }
    bool hasVerticalScroller() const;
    bool selectsFindOnMap() const { return mSelectFindOnMap; }
    NSTableView *tableView() const { return mTableView.get(); }
    NSButton *lookupButton() const { return mLookupButton.get(); }
    void drawRect(NSRect dirtyRect) override;

private:
    // The common set-up of both editor forms: the list, its scroller and the lookup strip.
    void initializeWithFrame(NSRect frame);
    bool hasEditor() const { return mEditorField || mEditorView; }
    Ref<NSString> editorText() const;
    void setEditorText(const Ref<NSString> &text);
    void setEditorSelection(NSRange range);
    void _animateMenuHeight();
    void selectRow(NSInteger row);
    void postLocationChanged();
    KRRoll *event() const;

    NSTextField *mEditorField = nullptr;
    NSTextView *mEditorView = nullptr;
    Ref<NSMutableArray> mItems = NSMutableArray::array();
    Ref<LocationCompletionTableView> mTableView;
    Ref<NSTableColumn> mTableColumn;
    Ref<NSScrollView> mScrollView;
    Ref<LocationData> mLocationData;
    Ref<NSString> mRootString;
    Ref<NSButton> mLookupButton;
    KRLibraryStore *mDB = nullptr;
    uint32_t mKey = 0;
    int mLocSrcType = kEventSource;
    Ref<NSTimer> mAnimator;
    CGFloat mStartingHeight = 0, mTargetHeight = 0;
    int mElapsedFrames = 0, mTotalFrames = 0;
    bool mIsAnimating = false, mNeedsToAnimate = false;
    bool mResizesWindow = false;
    NSRect mOriginalWindowFrame{};
    LocationCompletionMenuOwner *mMenuOwner = nullptr;
    bool mIncludeAddressBookData = true;
    NSPoint mDistanceSortingPoint = {-122.0, 37.0};
    bool mTempSupressAutocomplete = false, mAllowsAutocomplete = true;
    bool mSelectFindOnMap = false;
};
