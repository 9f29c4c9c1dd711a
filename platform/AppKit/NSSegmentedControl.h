// NSSegmentedCell and NSSegmentedControl: a row of segments, each with a
// label or an image, a width (0: an equal share of what the fixed widths
// leave), a tag and an enabled flag.
//
// A click that goes up on the segment where it went down (and that segment
// is enabled) acts per the tracking mode: select-one makes it the one
// selected segment, select-any toggles it, momentary selects it while the
// action is sent and clears it after. The action is sent once; a release
// elsewhere does nothing. selectedSegment is the last segment selected (-1
// for none).
#pragma once

#include "platform/AppKit/NSControl.h"

#include <vector>

enum NSSegmentSwitchTracking {
    NSSegmentSwitchTrackingSelectOne = 0,
    NSSegmentSwitchTrackingSelectAny = 1,
    NSSegmentSwitchTrackingMomentary = 2,
};

class NSSegmentedCell : public NSActionCell {
    KR_DECLARE_CLASS(NSSegmentedCell, NSActionCell)
public:
    NSSegmentedCell();
    using NSActionCell::setEnabled;
    using NSActionCell::setImage;
    using NSActionCell::setTag;
    NSInteger segmentCount() const { return static_cast<NSInteger>(mSegments.size()); }
    void setSegmentCount(NSInteger count);
    NSSegmentSwitchTracking trackingMode() const { return mMode; }
    void setTrackingMode(NSSegmentSwitchTracking mode) { mMode = mode; }

    Ref<NSString> labelForSegment(NSInteger segment) const;
    void setLabel(const Ref<NSString> &label, NSInteger segment);
    Ref<NSImage> imageForSegment(NSInteger segment) const;
    void setImage(const Ref<NSImage> &image, NSInteger segment);
    CGFloat widthForSegment(NSInteger segment) const;
    void setWidth(CGFloat width, NSInteger segment);
    NSInteger tagForSegment(NSInteger segment) const;
    void setTag(NSInteger tag, NSInteger segment);
    bool isEnabledForSegment(NSInteger segment) const;
    void setEnabled(bool flag, NSInteger segment);
    bool isSelectedForSegment(NSInteger segment) const;
    void setSelected(bool flag, NSInteger segment);
    NSInteger selectedSegment() const { return mSelected; }
    void setSelectedSegment(NSInteger segment);
    // Acts on a click on the segment per the tracking mode.
    void clickSegment(NSInteger segment);

    // The segment's rect in a frame; the segment under a point, or -1.
    NSRect rectForSegment(NSInteger segment, NSRect frame) const;
    NSInteger segmentAtPoint(NSPoint point, NSRect frame) const;
    // Named hook: draws one segment.
    virtual void drawSegment(NSInteger segment, NSRect frame, NSView *view);
    void drawWithFrame(NSRect frame, NSView *view) override;
    NSSize cellSize() const override;
    NSInteger trackedSegment() const { return mTracked; }
    void setTrackedSegment(NSInteger segment) { mTracked = segment; changed(); }
    id copyWithZone(void *zone) const override;

private:
    struct Segment {
        Ref<NSString> label = ""_ns;
        Ref<NSImage> image;
        CGFloat width = 0;
        NSInteger tag = 0;
        bool enabled = true;
        bool selected = false;
    };
    Segment *segmentAt(NSInteger segment);
    const Segment *segmentAt(NSInteger segment) const;
    std::vector<Segment> mSegments;
    NSSegmentSwitchTracking mMode = NSSegmentSwitchTrackingSelectOne;
    NSInteger mSelected = -1;
    NSInteger mTracked = -1;
};

class NSSegmentedControl : public NSControl {
    KR_DECLARE_CLASS(NSSegmentedControl, NSControl)
public:
    NSSegmentedControl() = default;
    explicit NSSegmentedControl(NSRect frame) : NSControl(frame) {}
    Ref<NSCell> makeCell() const override;
    NSSegmentedCell *segmentedCell() const;

    NSInteger segmentCount() const { return segmentedCell()->segmentCount(); }
    void setSegmentCount(NSInteger count) { segmentedCell()->setSegmentCount(count); }
    Ref<NSString> labelForSegment(NSInteger s) const { return segmentedCell()->labelForSegment(s); }
    void setLabel(const Ref<NSString> &label, NSInteger s) { segmentedCell()->setLabel(label, s); }
    Ref<NSImage> imageForSegment(NSInteger s) const { return segmentedCell()->imageForSegment(s); }
    void setImage(const Ref<NSImage> &image, NSInteger s) { segmentedCell()->setImage(image, s); }
    CGFloat widthForSegment(NSInteger s) const { return segmentedCell()->widthForSegment(s); }
    void setWidth(CGFloat width, NSInteger s) { segmentedCell()->setWidth(width, s); }
    bool isEnabledForSegment(NSInteger s) const { return segmentedCell()->isEnabledForSegment(s); }
    void setEnabled(bool flag, NSInteger s) { segmentedCell()->setEnabled(flag, s); }
    using NSControl::setEnabled;
    bool isSelectedForSegment(NSInteger s) const { return segmentedCell()->isSelectedForSegment(s); }
    void setSelected(bool flag, NSInteger s) { segmentedCell()->setSelected(flag, s); }
    NSInteger selectedSegment() const { return segmentedCell()->selectedSegment(); }
    void setSelectedSegment(NSInteger s) { segmentedCell()->setSelectedSegment(s); }

    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
};
