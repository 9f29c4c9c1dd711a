// Small controls for dark panels and heads-up displays:
//
// - HUDPopUpButtonCell: a pop-up or pull-down cell drawn as a flat filled
//   rectangle with a one-point frame, an arrow image ("HUDPullDownArrow" or
//   "HUDPopUpArrows") and a title in its own text attributes.
// - HUDBeveledPopUpButton and its cell: an 18-point-high pop-up drawn from
//   three-part bevel art ("HUD2-Popup-N", "-P", "-D": left cap 8, middle 5,
//   right part 15 with the arrows) with a bold white, shadowed, truncated
//   title.
// - HUDTextField and HUDTextFieldCell: a field whose selection is dark grey.
// - HUDBoxView: a one-point white frame around its bounds.
#pragma once

#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSDictionary.h"

#include <array>

class HUDPopUpButtonCell : public NSPopUpButtonCell {
    KR_DECLARE_CLASS(HUDPopUpButtonCell, NSPopUpButtonCell)
public:
    HUDPopUpButtonCell() = default;
    HUDPopUpButtonCell(const Ref<NSString> &title, bool pullsDown) : NSPopUpButtonCell(title, pullsDown) {}
    ~HUDPopUpButtonCell() override;

    Ref<NSDictionary> titleAttributes() const { return _titleAttributes; }
    void setTitleAttributes(const Ref<NSDictionary> &attributes) { _titleAttributes = attributes; }
    Ref<NSColor> frameColor() const { return _frameColor; }
    void setFrameColor(const Ref<NSColor> &color) { _frameColor = color; }
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color) { mBackgroundColor = color; }

    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawBorderAndBackgroundWithFrame(NSRect frame, NSView *view);
    void drawTitleWithFrame(NSRect frame, NSView *view);
    // Where the arrow image of that size goes in the frame: in the square of
    // the frame's height at its right end, centred when it is smaller.
    static NSPoint arrowOrigin(NSRect frame, NSSize image, bool flipped);
    // The dimmed form of an image (half its opacity), for disabled cells.
    static Ref<NSImage> _dimmedImage(NSImage *image);

private:
    Ref<NSDictionary> _titleAttributes;
    Ref<NSColor> _frameColor;
    Ref<NSColor> mBackgroundColor;
};

class HUDBeveledPopUpButtonCell : public NSPopUpButtonCell {
    KR_DECLARE_CLASS(HUDBeveledPopUpButtonCell, NSPopUpButtonCell)
public:
    HUDBeveledPopUpButtonCell() = default;
    // initWithCell: takes title, font, target, action, menu and the pop-up
    // settings of the given cell.
    explicit HUDBeveledPopUpButtonCell(NSPopUpButtonCell *cell);

    bool showImagesInButton() const { return _showImagesInButton; }
    void setShowImagesInButton(bool flag);

    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawTitleWithFrame(NSRect frame, NSView *view);
    // The rect the title is drawn in (zero when nothing is drawn) and the
    // title truncated to it.
    NSRect titleDrawingRect(NSRect frame) const;
    Ref<NSString> truncatedTitle(NSRect rect) const;
    // The bevel art's three parts: destination and source rects for a control
    // of width w and art of height h.
    struct Piece {
        NSRect to, from;
    };
    static std::array<Piece, 3> bevelPieces(CGFloat w, CGFloat h);

private:
    bool _showImagesInButton = false;
};

class HUDBeveledPopUpButton : public NSPopUpButton {
    KR_DECLARE_CLASS(HUDBeveledPopUpButton, NSPopUpButton)
public:
    HUDBeveledPopUpButton() = default;
    // initWithFrame: always 18 high.
    explicit HUDBeveledPopUpButton(NSRect frame);
    Ref<NSCell> makeCell() const override;
    // What decoding does with a platform pop-up cell: a beveled cell made
    // from it takes its place.
    void adoptCell(NSPopUpButtonCell *decoded);
};

class HUDTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(HUDTextFieldCell, NSTextFieldCell)
public:
    HUDTextFieldCell() = default;
    // The field editor's selected text is set on the platform's dark grey.
    Ref<NSColor> selectedTextBackgroundColor() const override;
};

class HUDTextField : public NSTextField {
    KR_DECLARE_CLASS(HUDTextField, NSTextField)
public:
    HUDTextField() = default;
    explicit HUDTextField(NSRect frame) : NSTextField(frame) {}
    Ref<NSCell> makeCell() const override;
};

class HUDBoxView : public NSView {
    KR_DECLARE_CLASS(HUDBoxView, NSView)
public:
    HUDBoxView() = default;
    explicit HUDBoxView(NSRect frame) : NSView(frame) {}
    void drawRect(NSRect dirtyRect) override;
};
