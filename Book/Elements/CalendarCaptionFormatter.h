// Shows a day cell's caption text inside the phrase of its direction
// (above, below, left, right) from the "Book" strings; edits the bare text.
#pragma once

#include "platform/AppKit/NSFormatter.h"
#include "platform/Graphics/NSAttributedString.h"

class CalendarCaptionFormatter : public NSFormatter {
    KR_DECLARE_CLASS(CalendarCaptionFormatter, NSFormatter)
public:
    CalendarCaptionFormatter() = default;

    Ref<NSString> stringForObjectValue(const id &value) const override;
    Ref<NSAttributedString> attributedStringForObjectValue(const id &value, const Ref<NSDictionary> &attributes) const;
    Ref<NSString> editingStringForObjectValue(const id &value) const override;
    // The value becomes a copy of the string; always YES.
    bool getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *error) const override;

    int captionLocation() const { return _captionLocation; }
    void setCaptionLocation(int location) { _captionLocation = location; }

private:
    int _captionLocation = 0;
};
