// The beveled controls of tool strips and inspectors: a grooved box, a push
// button and a pop-up button drawn from three-piece art (left end, fill
// tiled to the right end, right end), tab buttons with caps or dividers, a
// tab view whose background is a nine-piece well and a scroll view with a
// beveled frame. Art is looked up by name once per class and kept.
#pragma once

#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/Graphics/NSImage.h"

#include <array>

// Left, fill and right pieces of one state.
struct KRThreePieceArt {
    Ref<NSImage> left, fill, right;
};

// Draws the pieces unscaled with their lower-left corners on the frame's
// base line (its top in a flipped view): the left piece at x, the right
// piece at x + w - right width - rightInset, and the fill tiled between them,
// the last tile cut at the right piece.
void KRDrawThreePieces(const KRThreePieceArt &art, NSRect frame, NSView *view, CGFloat rightInset = 0);

class BeveledBox : public NSBox {
    KR_DECLARE_CLASS(BeveledBox, NSBox)
public:
    BeveledBox() : BeveledBox(NSZeroRect) {}
    explicit BeveledBox(NSRect frame);
    void awakeFromNib() override;
    // 5 high: a two-line horizontal groove; 5 wide: one upright line;
    // otherwise the bevel.
    void drawRect(NSRect dirtyRect) override;
};

class BeveledButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(BeveledButtonCell, NSButtonCell)
public:
    BeveledButtonCell();                                  // initTextCell: with an empty title
    explicit BeveledButtonCell(const Ref<NSString> &title);  // initTextCell:
    explicit BeveledButtonCell(const Ref<NSImage> &image);   // initImageCell:
    // initWithCell: borderless, with the other cell's type, control size,
    // image position, images, title, font, target and action; momentary change.
    static Ref<BeveledButtonCell> cellFromCell(const NSButtonCell *cell);
    void drawWithFrame(NSRect frame, NSView *view) override;
    void _drawRegularButtonWithFrame(NSRect frame, NSView *view);
    // The art of a state (0 N, 1 P, 2 D) for the regular or the smaller sizes.
    static const KRThreePieceArt &art(int state, bool small);
    // The state the cell draws: pressed when highlighted, else normal or disabled.
    int artState() const { return isHighlighted() ? 1 : isEnabled() ? 0 : 2; }
};

class BeveledTabButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(BeveledTabButtonCell, NSButtonCell)
public:
    BeveledTabButtonCell();
    explicit BeveledTabButtonCell(const Ref<NSString> &title);
    explicit BeveledTabButtonCell(const Ref<NSImage> &image);
    static Ref<BeveledTabButtonCell> cellFromCell(const NSButtonCell *cell);
    int endCaps() const { return mEndCaps; }
    void setEndCaps(int caps);
    void drawWithFrame(NSRect frame, NSView *view) override;
    // The names of the pieces drawn for the cell's state: left, fill, right.
    std::array<const char *, 3> pieceNames() const;

private:
    int mEndCaps = 3;
};

class BeveledButton : public NSButton {
    KR_DECLARE_CLASS(BeveledButton, NSButton)
public:
    BeveledButton() : BeveledButton(NSZeroRect) {}
    explicit BeveledButton(NSRect frame) : NSButton(frame) {}
    Ref<NSCell> makeCell() const override;
    void awakeFromNib() override {}
    // Forwarded to a tab button cell; 0 and nothing set with another cell.
    int endCaps() const;
    void setEndCaps(int caps);
    // With an image the button tracks as any button; without one it follows
    // the mouse itself: inside means within the bounds and above y 4.
    void mouseDown(NSEvent *event) override;
};

class BeveledTabView : public NSTabView {
    KR_DECLARE_CLASS(BeveledTabView, NSTabView)
public:
    BeveledTabView() = default;
    explicit BeveledTabView(NSRect frame) : NSTabView(frame) {}
    void awakeFromNib() override {}
    // Only the nine-piece well; the tabs are not drawn.
    void drawRect(NSRect dirtyRect) override;
};

class BeveledScrollView : public NSScrollView {
    KR_DECLARE_CLASS(BeveledScrollView, NSScrollView)
public:
    BeveledScrollView() : BeveledScrollView(NSZeroRect) {}
    explicit BeveledScrollView(NSRect frame);
    void awakeFromNib() override;
    void drawRect(NSRect dirtyRect) override;
};

class BeveledPopUpButtonCell : public NSPopUpButtonCell {
    KR_DECLARE_CLASS(BeveledPopUpButtonCell, NSPopUpButtonCell)
public:
    BeveledPopUpButtonCell();  // initTextCell: with an empty title
    // initWithCell: the other cell's title, font, target, action, menu and
    // pop-up flags; title offset 4.
    static Ref<BeveledPopUpButtonCell> cellFromCell(const NSPopUpButtonCell *cell);
    void _initImages();
    // Nine images: left, right, fill of N, then of P, then of D.
    void setImages(const std::array<Ref<NSImage>, 9> &images) { mImages = images; }
    const std::array<Ref<NSImage>, 9> &images() const { return mImages; }
    float titleOffset() const { return mTitleOffset; }
    void setTitleOffset(float offset) { mTitleOffset = offset; }
    void setTitleSizeDiff(float diff) { mTitleSizeDiff = diff; }
    Ref<NSColor> color() const { return mColor; }
    void setColor(const Ref<NSColor> &color) { mColor = color; }
    NSRect titleRectForBounds(NSRect bounds) const override;
    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawBorderAndBackgroundWithFrame(NSRect frame, NSView *view);
    void drawTitleWithFrame(NSRect frame, NSView *view);
    // The title drawn: the selected item's, shortened to the width.
    Ref<NSString> shownTitle(CGFloat width) const;
    int artState() const { return isHighlighted() ? 1 : isEnabled() ? 0 : 2; }

private:
    float mTitleOffset = 1.0f;
    float mTitleSizeDiff = 0;
    std::array<Ref<NSImage>, 9> mImages;
    Ref<NSColor> mColor;
};

class BeveledPopUpButton : public NSPopUpButton {
    KR_DECLARE_CLASS(BeveledPopUpButton, NSPopUpButton)
public:
    BeveledPopUpButton() : BeveledPopUpButton(NSZeroRect) {}
    // Always 18 high, whatever the frame's height.
    explicit BeveledPopUpButton(NSRect frame);
    Ref<NSCell> makeCell() const override { return makeRef<BeveledPopUpButtonCell>(); }
    BeveledPopUpButtonCell *beveledCell() const { return kr_cast<BeveledPopUpButtonCell>(cell()); }
};
