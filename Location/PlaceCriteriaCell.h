// PlaceCriteriaCell: one place criterion of the photo views' place filter
// list: the criterion's name in white, shortened to fit.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSCell.h"
#include "ui/controls/Ellipsizer.h"

class PlaceCriteriaCell : public NSCell {
    KR_DECLARE_CLASS(PlaceCriteriaCell, NSCell)
public:
    PlaceCriteriaCell() = default;
    explicit PlaceCriteriaCell(const Ref<NSString> &title) : NSCell(title) {}
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // The title shortened to 4 points less than the rectangle's width, then drawn there.
    void drawTitleText(const Ref<NSString> &text, NSRect inRect, const Ref<NSColor> &textColor);
    // The text drawn for a title in a width.
    Ref<NSString> shortenedTitle(const Ref<NSString> &text, CGFloat width);
    id copyWithZone(void *zone) const override;

private:
    Ellipsizer *ellipsizer();
    Ref<Ellipsizer> _titleEllipsizer;  // shared with copies
};
