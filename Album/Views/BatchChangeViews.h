// The settings views of the batch-change sheet: the title text (with an
// optional running number), the date and time as a title, a fixed date (with
// an optional step from photo to photo), the comments and the rating. Each
// loads its settings from the user defaults when a sheet opens and saves them
// when the sheet's OK runs the change; the layout builder connects the
// outlets.
#pragma once

#include "Utils/PhotoDate.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSDatePicker.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
#include "ui/controls/StarRatingControl.h"

class SetTitleText : public NSView {
    KR_DECLARE_CLASS(SetTitleText, NSView)
public:
    explicit SetTitleText(NSRect frame) : NSView(frame) {}
    Ref<NSString> text() const;
    bool addNumber() const;
    void setCanAddNumber(bool flag);
    NSTextField *titleText() const { return mTitleText; }
    void loadFromPrefs();
    void saveToPrefs();
    void switchChanged(const id &sender);

    NSTextField *mTitleText = nullptr;
    NSButton *mAddNumberSwitch = nullptr;
    bool mCanAddNumber = false;
};

class TitleDateTime : public NSView {
    KR_DECLARE_CLASS(TitleDateTime, NSView)
public:
    explicit TitleDateTime(NSRect frame) : NSView(frame) {}
    // The title text of a date by the current settings.
    Ref<NSString> formattedStringForDate(const Ref<NSDate> &date) const;
    void changeFormat(const id &sender);
    void showDateTimePreference(const id &sender);
    void loadFromPrefs();
    void saveToPrefs();
    void viewDidMoveToWindow() override;

    // Format codes and the tags of the radio clusters.
    static NSInteger dateFormatForTag(NSInteger tag) { return tag == 1 || tag == 2 ? tag : 0; }
    static NSInteger tagForDateFormat(NSInteger format) { return format == 1 || format == 2 ? format : 0; }
    static NSInteger timeFormatForTag(NSInteger tag, bool seconds) { return (tag == 1 ? 1 : 0) + (seconds ? 2 : 0); }
    static NSInteger tagForTimeFormat(NSInteger format) { return format == 1 || format == 3 ? 1 : 0; }
    static bool secondsForTimeFormat(NSInteger format) { return format == 2 || format == 3; }

    NSButton *mOKButton = nullptr;
    NSButton *mDateSwitch = nullptr;
    NSButton *mTimeSwitch = nullptr;
    NSMatrix *mDateFormatCluster = nullptr;
    NSMatrix *mTimeFormatCluster = nullptr;
    NSButton *mTimeSecondsSwitch = nullptr;
    NSTextField *mExampleText = nullptr;

private:
    bool anySwitchOn() const;
};

class SetDateOptions : public NSView {
    KR_DECLARE_CLASS(SetDateOptions, NSView)
public:
    explicit SetDateOptions(NSRect frame) : NSView(frame) {}
    ~SetDateOptions() override;
    PhotoDate date() const;
    bool addTime() const;
    int32_t addTimeValue() const;
    int32_t addTimeQuanta() const;
    bool embed() const;
    void setCanAddTime(bool flag);
    // Names the units in singular or plural for the value (after loading,
    // after the value changes and when the unit pop-up is about to open).
    void addTimeValueChanged(const id &sender);
    void switchChanged(const id &sender);
    void loadFromPrefs();
    void saveToPrefs();

    NSDatePicker *mDatePicker = nullptr;
    NSButton *mAddTimeSwitch = nullptr;
    NSTextField *mAddTimeValue = nullptr;
    NSPopUpButton *mAddTimeQuanta = nullptr;
    NSTextField *mAddTimePrompt = nullptr;
    NSButton *mEmbedSwitch = nullptr;
    bool mCanAddTime = false;

private:
    void enableStep();
};

class SetCommentText : public NSView {
    KR_DECLARE_CLASS(SetCommentText, NSView)
public:
    explicit SetCommentText(NSRect frame) : NSView(frame) {}
    Ref<NSString> text() const;
    bool append() const;
    NSTextView *commentText() const { return mCommentText; }
    void switchChanged(const id &sender);
    void loadFromPrefs();
    void saveToPrefs();

    NSTextView *mCommentText = nullptr;
    NSButton *mAppendSwitch = nullptr;
};

class SetRating : public NSView {
    KR_DECLARE_CLASS(SetRating, NSView)
public:
    explicit SetRating(NSRect frame) : NSView(frame) {}
    int16_t rating() const;
    void loadFromPrefs();
    void saveToPrefs();

    StarRatingControl *mRatingText = nullptr;
};
