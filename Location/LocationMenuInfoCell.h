// LocationMenuInfoCell: a row of the place lists: the place's name over its
// description line, optionally a lettered icon, and an add or remove button
// at the right edge.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSCell.h"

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
    // The title line: 0.6 of the title rectangle's height, 5 points in, 10 narrower with a button.
    NSRect titleTextRectForFrame(NSRect frame) const;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

private:
    bool mIncludeIcon = true;
    bool mLightBackground = false;
    bool mShowsEmptyTitle = false;
    int mButtonType = kNoButton;
};
