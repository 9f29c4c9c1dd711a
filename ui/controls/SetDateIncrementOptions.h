// The view in which the user states by how much a batch change shifts the
// dates of photos: add or subtract, an amount, a unit, and whether the new
// dates are also written into the photos' files ("embed").
//
// Units are the tags of the unit pop-up's items: a positive tag is the unit's
// length in seconds, -1 months, -2 years; any other tag leaves dates alone.
// The amount is rounded half up to whole units. Amounts too large for any
// calendar are held at the calendar's reach (months and years) instead of
// wrapping; a non-number amount counts as 0.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"

class SetDateIncrementOptions : public NSView {
    KR_DECLARE_CLASS(SetDateIncrementOptions, NSView)
public:
    SetDateIncrementOptions() = default;
    explicit SetDateIncrementOptions(NSRect frame) : NSView(frame) {}

    // The view's layout: the direction and unit pop-ups, the amount field and
    // the embed check box, connected to the outlets.
    static Ref<SetDateIncrementOptions> build(NSRect frame);

    // Restores the last choice: each of "BatchDateIncSign",
    // "BatchDateIncQuanta", "BatchDateIncValue" and
    // "BatchEmbedIncrementSwitch" that the user defaults hold.
    void loadFromPrefs();
    void saveToPrefs();
    // Subtract for a negative increment, else add; the absolute value in
    // seconds.
    void setDateIncrement(double seconds, bool embed);
    // The photo date shifted by the chosen increment.
    double incrementedDateForDate(double date) const;
    bool embed() const;

    // Outlets (the layout connects them).
    NSPopUpButton *addSubtractSwitch() const { return mAddSubtractSwitch.get(); }
    NSPopUpButton *addTimeQuanta() const { return mAddTimeQuanta.get(); }
    NSTextField *addTimeValue() const { return mAddTimeValue.get(); }
    NSButton *embedSwitch() const { return mEmbedSwitch.get(); }
    void setOutlets(const Ref<NSPopUpButton> &addSubtract, const Ref<NSPopUpButton> &quanta,
                    const Ref<NSTextField> &value, const Ref<NSButton> &embedSwitch);

    // The units' tags.
    enum : NSInteger { kSeconds = 1, kMinutes = 60, kHours = 3600, kDays = 86400, kWeeks = 604800, kMonths = -1,
                       kYears = -2 };

private:
    NSInteger selectedTag(NSPopUpButton *popUp) const;
    Ref<NSPopUpButton> mAddSubtractSwitch;
    Ref<NSPopUpButton> mAddTimeQuanta;
    Ref<NSTextField> mAddTimeValue;
    Ref<NSButton> mEmbedSwitch;
};
