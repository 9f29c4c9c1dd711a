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
#include "platform/Graphics/NSFont.h"

class Album;
class NSEvent;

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
    NSButtonCell *showCheckbox() const { return _showCheckbox.get(); }
    void setShowCheckbox(const Ref<NSButtonCell> &cell) { _showCheckbox = cell; }
    NSButtonCell *cancelButton() const { return _cancelButton.get(); }
    void setCancelButton(const Ref<NSButtonCell> &cell) { _cancelButton = cell; }
    Ref<NSFont> sectionFont() const { return _sectionFont; }
    void setSectionFont(const Ref<NSFont> &font) { _sectionFont = font; }
    Ref<NSFont> albumFont() const { return _albumFont; }
    void setAlbumFont(const Ref<NSFont> &font) { _albumFont = font; }
    Ref<NSFont> selectedAlbumFont() const { return _selectedAlbumFont; }
    void setSelectedAlbumFont(const Ref<NSFont> &font) { _selectedAlbumFont = font; }
    // The copy the outline made last (the one it tracks); not retained.
    AlbumViewCell *lastCopy() const { return _lastCopy.get(); }
    // The button cells made when missing, their target, action and images (re)set.
    void resetShowCheckbox();
    void resetCancelButton();
    void setEnabled(bool flag) override;
    id copyWithZone(void *zone) const override;
    // Highlighted as drawn: while a shared library is being authenticated, only its row.
    bool isHighlightedInView(NSView *view) const;
    // The selected-text colour when highlighted, the disabled one when not enabled, else nil.
    Ref<NSColor> _alternateTextColor(NSView *view) const;
    // The cell paints its own selection: the table's highlight draws nothing.
    void _drawHighlightWithFrame(NSRect, NSView *) {}
    Ref<NSAttributedString> attributedStringValueInView(NSView *view) const;
    // The button cells' actions, applied to the copy being tracked.
    void _showCheckboxToggle(const id &sender);
    void _cancelHit(const id &sender);
    // Follows a press in the check box or the cancel button; always YES.
    bool trackMouse(NSEvent *event, NSRect cellFrame, NSView *controlView, bool untilMouseUp) override;
    void _trackButton(NSButtonCell *button, NSEvent *event, NSRect rect, NSView *view);
    static void cleanUpStatics();
    // The image the highlighted row draws its selection with.
    static Ref<NSString> selectionImageName(bool graphite, bool large, bool focused);
    static Ref<NSImage> selectionImage(bool graphite, bool large, bool focused);

    // -- Geometry of a cell with bounds B
    NSRect checkboxRectForBounds(NSRect bounds) const;
    NSRect cancelRectForBounds(NSRect bounds) const;
    NSRect imageRectForBounds(NSRect bounds) const override;
    NSRect titleRectForBounds(NSRect bounds) const override;
    // The section title's text rect inside the title rect for a text of the height.
    static NSRect sectionTextRect(NSRect titleRect, CGFloat textHeight);
    // Where the title's text actually lies (empty without a title).
    NSRect usedTitleRect(NSRect bounds) const;
    // Where the name is edited: the title rect, a point lower at each edge.
    NSRect editingRectForBounds(NSRect bounds) const;
    void selectWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate, NSInteger start,
                         NSInteger length) override;
    bool pointInEnabledControl(NSPoint point, NSRect bounds) const;

    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    Ref<NSString> description() const override;

    // The row of the line of a section titled "-" (y = floor(text y + h/2)).
    static CGFloat separatorY(NSRect textRect);
    // Fills the rect a line at a time from the top, blending start to end.
    static void drawVerticalGradientInRect(NSRect rect, NSColor *start, NSColor *end);

private:
    NSSize cancelImageSize() const;
    // The title rect narrowed by the list the cell draws in.
    NSRect titleRectInView(NSRect bounds, NSView *view) const;
    void drawSelection(NSRect rowRect, NSView *view) const;

    Ref<Album> mAlbum;
    Ref<NSButtonCell> _showCheckbox;
    bool _checked = false;
    bool _checkable = false;
    Ref<NSButtonCell> _cancelButton;
    bool _canCancel = false;
    bool _cancelled = false;
    bool _isSectionCell = false;
    Ref<NSFont> _sectionFont, _albumFont, _selectedAlbumFont;
    mutable KRWeak<AlbumViewCell> _lastCopy;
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
