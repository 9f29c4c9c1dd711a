// The row cell of the source list: the album icon, an optional check box at
// the left and cancel button at the right, and the name; for section rows
// an etched title or, for the title "-", a separator line. The cell paints
// the row's own selection. AlbumViewCellFormatter lets the name be edited as
// a plain string that may differ from the shown one (a name with a count).
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSFormatter.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSColor.h"

class Album;

class AlbumViewCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(AlbumViewCell, NSTextFieldCell)
public:
    AlbumViewCell();

    Album *album() const { return mAlbum.get(); }
    void setAlbum(Album *album);
    bool checked() const { return _checked; }
    void setChecked(bool flag) { _checked = flag; }
    bool checkable() const { return _checkable; }
    void setCheckable(bool flag) { _checkable = flag; }
    bool canCancel() const { return _canCancel; }
    void setCanCancel(bool flag) { _canCancel = flag; _cancelled = false; }
    bool cancelled() const { return _cancelled; }
    void setCancelled(bool flag) { _cancelled = flag; }
    bool isSectionCell() const { return _isSectionCell; }
    void setSectionCell(bool flag) { _isSectionCell = flag; }
    // The size of the cancel image (the cell has no image of its own here).
    NSSize cancelImageSize() const { return _cancelImageSize; }
    void setCancelImageSize(NSSize size) { _cancelImageSize = size; }

    // -- Geometry of a cell with bounds B
    NSRect checkboxRectForBounds(NSRect bounds) const;
    NSRect cancelRectForBounds(NSRect bounds) const;
    NSRect imageRectForBounds(NSRect bounds) const override;
    NSRect titleRectForBounds(NSRect bounds) const override;
    // The section title's text rect inside the title rect for a text of the height.
    static NSRect sectionTextRect(NSRect titleRect, CGFloat textHeight);
    bool pointInEnabledControl(NSPoint point, NSRect bounds) const;

    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    Ref<NSString> description() const override;

    // The row of the line of a section titled "-" (y = floor(text y + h/2)).
    static CGFloat separatorY(NSRect textRect);
    // Fills the rect a line at a time from the top, blending start to end.
    static void drawVerticalGradientInRect(NSRect rect, NSColor *start, NSColor *end);

private:
    Ref<Album> mAlbum;
    bool _checked = false;
    bool _checkable = false;
    bool _canCancel = false;
    bool _cancelled = false;
    bool _isSectionCell = false;
    NSSize _cancelImageSize{14, 14};
};

class AlbumViewCellFormatter : public NSFormatter {
    KR_DECLARE_CLASS(AlbumViewCellFormatter, NSFormatter)
public:
    Ref<NSString> editString() const { return mEditString; }
    void setEditString(const Ref<NSString> &text) { mEditString = text; }
    Ref<NSString> stringForObjectValue(const id &value) const override;
    Ref<NSString> editingStringForObjectValue(const id &value) const override;
    bool getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *error) const override;

private:
    Ref<NSString> mEditString;
};

// The source list's colours (calibrated RGB).
namespace kr::sourcelist {
Ref<NSColor> listBackground(bool active);
Ref<NSColor> headerText(bool active);
Ref<NSColor> separatorLine();
}  // namespace kr::sourcelist
