// PersonCompletionMenuCell: one candidate of a name completion list drawn as
// a row: a face thumbnail in a polaroid frame (or an icon) at the left, the
// name in bold over a second line (the e-mail, or a command's detail), and
// an address book badge on entries from the address book. The cell's object
// value is the PersonCompletionItem it draws.
#pragma once

#include "FaceDetection/FacePeopleModel.h"

#include "ui/controls/Ellipsizer.h"

#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"

class NSFont;

// Draws the text in the font and colour, shortened to the rect's width less
// the margin; the ellipsizer of the font is made on first use.
void drawEllipsizedText(const Ref<NSString> &text, NSRect rect, NSColor *color, const Ref<NSFont> &font,
                        Ref<Ellipsizer> &ellipsizer, CGFloat margin);

class PersonCompletionMenuCell : public NSCell {
    KR_DECLARE_CLASS(PersonCompletionMenuCell, NSCell)
public:
    PersonCompletionMenuCell() = default;
    explicit PersonCompletionMenuCell(const Ref<NSString> &title) : NSCell(title) {}

    // What a row shows for an item (none: a library person without data).
    struct Row {
        Ref<NSString> title, subtitle;
        Ref<NSImage> icon;          // an art image, when there is no thumbnail
        CGImageRef face = nullptr;  // the item's thumbnail (not retained)
        Ref<NSImage> badge;
    };
    static Row rowForItem(const PersonCompletionItem *item);
    // The title's and the second line's rects in a cell frame.
    void textRectsForRow(const Row &row, NSRect frame, NSRect *title, NSRect *subtitle) const;

    bool flipped() const { return _flipped; }
    void setFlipped(bool flag) { _flipped = flag; }
    bool lightBackground() const { return _lightBackground; }
    void setLightBackground(bool flag) { _lightBackground = flag; }

    id copyWithZone(void *zone) const override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // The selection art under the row, then the row; nothing when not `flag`.
    void highlight(bool flag, NSRect frame, NSView *view);
    void drawTitleText(const Ref<NSString> &text, NSRect rect, NSColor *color);
    void drawSubtitleText(const Ref<NSString> &text, NSRect rect, NSColor *color);

private:
    void drawText(const Ref<NSString> &text, NSRect rect, NSColor *color, bool title);
    void drawFace(CGImageRef face, NSRect frame);

    Ref<Ellipsizer> _titleEllipsizer, _subtitleEllipsizer;
    bool _lightBackground = false;
    bool _flipped = true;
};
