// The Adjust panel's layout builder: it makes the sections with their
// sliders, labels and buttons, connects them to a new controller and then
// sends it awakeFromNib.
#pragma once

#include "Edit/Adjust/EditHUDController.h"

// Each section's height: one row per slider, the histogram above the levels.
struct AdjustPanelMetrics {
    static constexpr CGFloat kWidth = 329;
    static constexpr CGFloat kRowHeight = 22;
    static constexpr CGFloat kHistogramHeight = 80;
    static constexpr CGFloat kButtonRowHeight = 34;
};

Ref<EditHUDController> KRBuildAdjustPanel();

class EditMgr;

// An edit mode controller with its Adjust panel made and bound (the panel
// lives as long as the controller).
Ref<EditMgr> KRMakeEditMgrWithAdjustPanel();
