// Small controls of the place windows: the segmented control drawn with the
// places sheet's tab art, an image view that never takes the keyboard, and
// the field that edits a print map marker's name in place.
#pragma once

#include "Location/KRMapElementMarker.h"

#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSSegmentedControl.h"
#include "platform/AppKit/NSTextField.h"

class LocationSegmentedCell : public NSSegmentedCell {
    KR_DECLARE_CLASS(LocationSegmentedCell, NSSegmentedCell)
public:
    LocationSegmentedCell() = default;
    // The segments' frames from the left of the view's bounds.
    std::vector<NSRect> segmentFrames(NSRect bounds) const;
    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawSegment(NSInteger segment, NSRect frame, NSView *view) override;
};

class LocationSegmentedControl : public NSSegmentedControl {
    KR_DECLARE_CLASS(LocationSegmentedControl, NSSegmentedControl)
public:
    LocationSegmentedControl() = default;
    explicit LocationSegmentedControl(NSRect frame) : NSSegmentedControl(frame) {}
    Ref<NSCell> makeCell() const override { return makeRef<LocationSegmentedCell>(); }
    // A control from a layout that stored a plain segmented cell: the cell
    // becomes the tab-art cell, keeping its segments, labels, widths and selection.
    void adoptCell(NSSegmentedCell *stored);
    void drawRect(NSRect dirtyRect) override;
};

class ClickThroughImageView : public NSImageView {
    KR_DECLARE_CLASS(ClickThroughImageView, NSImageView)
public:
    ClickThroughImageView() = default;
    explicit ClickThroughImageView(NSRect frame) : NSImageView(frame) {}
    bool acceptsFirstResponder() const override { return false; }
};

class KRMapElementMarkerEditor : public NSTextField {
    KR_DECLARE_CLASS(KRMapElementMarkerEditor, NSTextField)
public:
    KRMapElementMarkerEditor() = default;
    KRMapElementMarkerEditor(NSRect frame, KRMapElementMarker *forMarker, const Ref<NSFont> &withFont, int32_t position);
    KRMapElementMarker *marker() const { return mMarker; }
    int32_t position() const { return mPosition; }

private:
    KRMapElementMarker *mMarker = nullptr;
    int32_t mPosition = 0;
};
