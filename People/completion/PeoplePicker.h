// PeoplePicker: the program's one small floating list of people, shown
// beside a control (the search field's person mode): each row a face, a
// name and a photo count; one click on a row reports the person's name to
// the caller's target and closes the list. Main thread only.
#pragma once

#include "FaceDetection/FacePeopleModel.h"
#include "ui/controls/Ellipsizer.h"

#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSTableView.h"

class FloatingPickerWindow;

// The list: takes the first click; the selected row on the selected-control
// colour.
class PeoplePickerTableView : public NSTableView {
    KR_DECLARE_CLASS(PeoplePickerTableView, NSTableView)
public:
    using NSTableView::NSTableView;
    bool acceptsFirstMouse(NSEvent *) override { return true; }
    void highlightSelectionInClipRect(NSRect clipRect) override;
};

// A row: the face (or the unknown-person picture), the name over the count
// of photos. The cell's object value is the row's PersonCompletionItem.
class PeoplePickerCell : public NSCell {
    KR_DECLARE_CLASS(PeoplePickerCell, NSCell)
public:
    PeoplePickerCell() = default;
    explicit PeoplePickerCell(const Ref<NSString> &title) : NSCell(title) {}  // initTextCell:

    // The two texts of an item's row.
    static Ref<NSString> titleForItem(const PersonCompletionItem *item);
    static Ref<NSString> countTextForItem(const PersonCompletionItem *item);
    // The title's and the second line's rects in a cell frame.
    void textRectsInFrame(NSRect frame, NSRect *title, NSRect *subtitle) const;

    id copyWithZone(void *zone) const override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    void drawTitleText(const Ref<NSString> &text, NSRect rect, NSColor *color);
    void drawSubtitleText(const Ref<NSString> &text, NSRect rect, NSColor *color);

private:
    void drawText(const Ref<NSString> &text, NSRect rect, NSColor *color, Ref<Ellipsizer> &ellipsizer,
                  const Ref<NSFont> &font);
    static void drawFace(CGImageRef face, NSRect frame);

    Ref<Ellipsizer> _titleEllipsizer, _subtitleEllipsizer;
};

class PeoplePicker : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
    KR_DECLARE_CLASS(PeoplePicker, NSObject)
public:
    PeoplePicker();
    ~PeoplePicker() override;

    static PeoplePicker *sharedPicker();

    // Shows the rows in the window beside a screen rectangle, without
    // taking the keyboard.
    void showPointingAtRect(NSRect rect, NSObject *target, SEL action, const Ref<NSArray> &completions);
    void hide();
    bool isVisible() const { return _visible; }
    Ref<NSString> selectedFaceName() const { return _selectedFaceName; }
    void setSelectedFaceName(const Ref<NSString> &name) { _selectedFaceName = name; }
    NSArray *completions() const { return _completions.get(); }
    void setCompletions(const Ref<NSArray> &completions) { _completions = completions; }

    FloatingPickerWindow *window() const { return mWindow.get(); }
    PeoplePickerTableView *peopleTable() const { return _peopleTable; }

    NSInteger numberOfRowsInTableView(NSTableView *) override;
    id tableViewObjectValueForTableColumn(NSTableView *, NSTableColumn *, NSInteger row) override;
    Ref<NSString> tableViewToolTipForCell(NSTableView *, NSCell *, NSRect *, NSTableColumn *, NSInteger row,
                                          NSPoint) override;
    void tableViewSelectionDidChange(NSNotification *notification) override;

private:
    PersonCompletionItem *itemAt(NSInteger row) const;

    Ref<FloatingPickerWindow> mWindow;
    SEL mAction;
    NSObject *mTarget = nullptr;  // not retained
    PeoplePickerTableView *_peopleTable = nullptr;  // held by the window's content view
    Ref<NSArray> _completions;
    Ref<NSString> _selectedFaceName;
    bool _visible = false;
};
