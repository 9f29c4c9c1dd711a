// LocationMenuInfoCell: a row of the place lists: the place's name over its
// description line, optionally a lettered icon, and an add or remove button
// at the right edge.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSCell.h"
#include "platform/Graphics/NSColor.h"

class LocationMenuInfoCell : public NSCell {
    KR_DECLARE_CLASS(LocationMenuInfoCell, NSCell)
public:
    enum ButtonType { kNoButton = 0, kAddButton = 1, kRemoveButton = 2 };

    LocationMenuInfoCell() = default;

    void includeIcon(bool flag) { mIncludeIcon = flag; }
    void setLightBackground(bool flag) { mLightBackground = flag; }
    void setShowsEmptyTitle(bool flag) { mShowsEmptyTitle = flag; }
    void setButtonType(int type) { mButtonType = type; }
    int buttonType() const { return mButtonType; }
    bool includesIcon() const { return mIncludeIcon; }
    bool hasLightBackground() const { return mLightBackground; }
    bool showsEmptyTitle() const { return mShowsEmptyTitle; }

    // The 12-point square of the button at the right edge of the cell frame.
    static NSRect buttonRectForFrame(NSRect frame);
    // The two lines a place row shows: its name over its description; one of
    // them alone in the title's font; without both the typed text over the
    // country (nothing with empty titles shown).
    struct Lines {
        Ref<NSString> title, subtitle;
    };
    Lines linesForPlace(const Ref<NSDictionary> &place) const;
    // The lines in their fonts (bold 13, plain 11), shortened to the rectangle less 4 points.
    static void _drawTitleText(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &color);
    static void _drawSubtitleText(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &color);
    // A click in the button square is the button's (its release inside it,
    // grown by 6 points, tells the table's data source); elsewhere the cell's.
    bool trackMouse(NSEvent *event, NSRect cellFrame, NSView *controlView, bool untilMouseUp) override;
    void trackMouseForButtonEvent(NSEvent *event, NSRect cellFrame, NSView *controlView);
    bool isTrackingButton() const { return mIsTrackingButton; }
    // The title line: 0.6 of the title rectangle's height, 5 points in, 10 narrower with a button.
    NSRect titleTextRectForFrame(NSRect frame) const;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

private:
    void drawIcon(const Ref<NSDictionary> &place, NSRect frame) const;
    void drawButton(NSRect frame, NSView *view) const;

    bool mIncludeIcon = true;
    bool mLightBackground = false;
    bool mShowsEmptyTitle = false;
    int mButtonType = kNoButton;
    bool mIsTrackingButton = false, mButtonClicked = false;
};
