#include "Album/Views/BatchChangeViews.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

KR_DEFINE_CLASS(SetTitleText, NSView)
KR_METHODS(SetTitleText) { cls.addMethod("switchChanged:", &SetTitleText::switchChanged); }
KR_DEFINE_CLASS(TitleDateTime, NSView)
KR_METHODS(TitleDateTime) {
    cls.addMethod("changeFormat:", &TitleDateTime::changeFormat);
    cls.addMethod("showDateTimePreference:", &TitleDateTime::showDateTimePreference);
}
KR_DEFINE_CLASS(SetDateOptions, NSView)
KR_METHODS(SetDateOptions) {
    cls.addMethod("addTimeValueChanged:", &SetDateOptions::addTimeValueChanged);
    cls.addMethod("switchChanged:", &SetDateOptions::switchChanged);
}
KR_DEFINE_CLASS(SetCommentText, NSView)
KR_METHODS(SetCommentText) { cls.addMethod("switchChanged:", &SetCommentText::switchChanged); }
KR_DEFINE_CLASS(SetRating, NSView)

namespace {

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

bool isOn(const NSButton *b) { return b && b->state() == NSOnState; }
void setOn(NSButton *b, bool flag) {
    if (b) b->setState(flag ? NSOnState : NSOffState);
}

NSInteger selectedTagOf(const NSMatrix *m) {
    NSCell *c = m ? m->selectedCell() : nullptr;
    return c ? c->tag() : -1;
}

// A switch ends the editing of the view's text: the window takes the keys.
void endEditing(NSView *view) {
    if (NSWindow *w = view->window()) w->makeFirstResponder(w);
}

// Text that passes through a calendar format unchanged.
Ref<NSString> escapedForCalendarFormat(const Ref<NSString> &text) {
    return text ? text->stringByReplacingOccurrencesOfString("%"_ns, "%%"_ns) : ""_ns;
}

}  // namespace

// ---- SetTitleText

Ref<NSString> SetTitleText::text() const { return mTitleText ? mTitleText->stringValue() : ""_ns; }

bool SetTitleText::addNumber() const { return mCanAddNumber && isOn(mAddNumberSwitch); }

void SetTitleText::setCanAddNumber(bool flag) {
    mCanAddNumber = flag;
    if (!mAddNumberSwitch) return;
    mAddNumberSwitch->setEnabled(flag);
    setOn(mAddNumberSwitch, flag && defaults()->boolForKey("BatchTitleAddsNumber"_ns));
}

void SetTitleText::loadFromPrefs() { setCanAddNumber(mCanAddNumber); }

void SetTitleText::saveToPrefs() {
    if (mCanAddNumber) defaults()->setBool(isOn(mAddNumberSwitch), "BatchTitleAddsNumber"_ns);
}

void SetTitleText::switchChanged(const id &) { endEditing(this); }

// ---- TitleDateTime

bool TitleDateTime::anySwitchOn() const { return isOn(mDateSwitch) || isOn(mTimeSwitch); }

Ref<NSString> TitleDateTime::formattedStringForDate(const Ref<NSDate> &date) const {
    if (!date) return ""_ns;
    auto text = NSMutableString::string();
    if (isOn(mDateSwitch)) {
        static const NSDateFormatterStyle kStyles[] = {NSDateFormatterShortStyle, NSDateFormatterLongStyle,
                                                       NSDateFormatterFullStyle};
        auto formatter = makeRef<NSDateFormatter>();
        formatter->setDateStyle(kStyles[dateFormatForTag(selectedTagOf(mDateFormatCluster))]);
        formatter->setTimeStyle(NSDateFormatterNoStyle);
        text->appendString(escapedForCalendarFormat(formatter->stringFromDate(date)));
    }
    if (isOn(mDateSwitch) && isOn(mTimeSwitch))
        text->appendString(escapedForCalendarFormat(StringUtil::localizedString("DateTimeSeparator"_ns)));
    if (isOn(mTimeSwitch)) {
        static const char *const kKeys[] = {"Time12HourFormat", "Time24HourFormat", "Time12HourFormatWithSeconds",
                                            "Time24HourFormatWithSeconds"};
        const NSInteger format = timeFormatForTag(selectedTagOf(mTimeFormatCluster), isOn(mTimeSecondsSwitch));
        text->appendString(StringUtil::localizedString(NSSTR(kKeys[format])));
    }
    return date->descriptionWithCalendarFormat(text, nullptr, defaults()->dictionaryRepresentation());
}

void TitleDateTime::changeFormat(const id &) {
    if (mDateFormatCluster) mDateFormatCluster->setEnabled(isOn(mDateSwitch));
    if (mTimeFormatCluster) mTimeFormatCluster->setEnabled(isOn(mTimeSwitch));
    if (mTimeSecondsSwitch) mTimeSecondsSwitch->setEnabled(isOn(mTimeSwitch));
    if (mOKButton) mOKButton->setEnabled(anySwitchOn());
    if (mExampleText)
        mExampleText->setStringValue(anySwitchOn() ? formattedStringForDate(NSDate::date())
                                                   : StringUtil::localizedString("DateFormatNotSet"_ns));
}

void TitleDateTime::viewDidMoveToWindow() {
    if (window() && mOKButton) mOKButton->setEnabled(anySwitchOn());
}

void TitleDateTime::showDateTimePreference(const id &) {
    NSWorkspace::sharedWorkspace()->openFile(StringUtil::stringFromTable("Archive"_ns, "LocalizationPrefs"_ns));
}

void TitleDateTime::loadFromPrefs() {
    setOn(mDateSwitch, defaults()->boolForKey("BatchIncludeDate"_ns));
    setOn(mTimeSwitch, defaults()->boolForKey("BatchIncludeTime"_ns));
    if (mDateFormatCluster)
        mDateFormatCluster->selectCellWithTag(tagForDateFormat(defaults()->integerForKey("BatchDateFormat"_ns)));
    const NSInteger time = defaults()->integerForKey("BatchTimeFormat"_ns);
    if (mTimeFormatCluster) mTimeFormatCluster->selectCellWithTag(tagForTimeFormat(time));
    setOn(mTimeSecondsSwitch, secondsForTimeFormat(time));
    changeFormat(nullptr);
}

void TitleDateTime::saveToPrefs() {
    defaults()->setBool(isOn(mDateSwitch), "BatchIncludeDate"_ns);
    defaults()->setBool(isOn(mTimeSwitch), "BatchIncludeTime"_ns);
    defaults()->setInteger(dateFormatForTag(selectedTagOf(mDateFormatCluster)), "BatchDateFormat"_ns);
    defaults()->setInteger(timeFormatForTag(selectedTagOf(mTimeFormatCluster), isOn(mTimeSecondsSwitch)),
                           "BatchTimeFormat"_ns);
}

// ---- SetDateOptions

SetDateOptions::~SetDateOptions() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

PhotoDate SetDateOptions::date() const {
    Ref<NSDate> d = mDatePicker ? mDatePicker->dateValue() : nullptr;
    if (!d) return PhotoDateNow();
    Ref<NSTimeZone> zone = mDatePicker->timeZone() ? mDatePicker->timeZone() : NSTimeZone::defaultTimeZone();
    return PhotoDateFromAbsoluteTime(d->timeIntervalSinceReferenceDate(), zone);
}

bool SetDateOptions::addTime() const { return mCanAddTime && isOn(mAddTimeSwitch); }

int32_t SetDateOptions::addTimeValue() const { return mAddTimeValue ? mAddTimeValue->intValue() : 0; }

int32_t SetDateOptions::addTimeQuanta() const {
    NSMenuItem *item = mAddTimeQuanta ? mAddTimeQuanta->selectedItem() : nullptr;
    const NSInteger tag = item ? item->tag() : 0;
    return tag >= 1 && tag <= 3 ? int32_t(tag) : 0;
}

bool SetDateOptions::embed() const { return isOn(mEmbedSwitch); }

void SetDateOptions::enableStep() {
    const bool on = addTime();
    if (mAddTimeValue) mAddTimeValue->setEnabled(on);
    if (mAddTimeQuanta) mAddTimeQuanta->setEnabled(on);
    if (mAddTimePrompt) mAddTimePrompt->setEnabled(on);
}

void SetDateOptions::setCanAddTime(bool flag) {
    mCanAddTime = flag;
    if (mAddTimeSwitch) {
        mAddTimeSwitch->setEnabled(flag);
        setOn(mAddTimeSwitch, flag && defaults()->boolForKey("BatchAddTimeSwitch"_ns));
    }
    enableStep();
}

void SetDateOptions::switchChanged(const id &) {
    endEditing(this);
    enableStep();
}

void SetDateOptions::addTimeValueChanged(const id &) {
    static const char *const kUnits[] = {"AddTimeSeconds", "AddTimeMinutes", "AddTimeHours", "AddTimeDays"};
    if (!mAddTimeQuanta) return;
    const int32_t value = addTimeValue();
    const uint64_t count = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
    for (NSInteger i = 0; i < mAddTimeQuanta->numberOfItems(); ++i) {
        NSMenuItem *item = mAddTimeQuanta->itemAtIndex(i);
        if (item && item->tag() >= 0 && item->tag() <= 3)
            item->setTitle(StringUtil::localizedCountString(NSSTR(kUnits[item->tag()]), count));
    }
}

void SetDateOptions::loadFromPrefs() {
    auto stored = kr_cast<NSDate>(defaults()->objectForKey("BatchDateValue2"_ns));
    const double seconds = stored ? stored->timeIntervalSinceReferenceDate() : NSDate::timeIntervalSinceReferenceDateNow();
    if (mDatePicker)
        mDatePicker->setDateValue(NSDate::dateWithTimeIntervalSinceReferenceDate(
            std::isfinite(seconds) ? std::floor(seconds) : std::floor(NSDate::timeIntervalSinceReferenceDateNow())));
    if (mAddTimeValue) mAddTimeValue->setIntegerValue(defaults()->integerForKey("BatchAddTimeValue"_ns));
    if (mAddTimeQuanta) mAddTimeQuanta->selectItemWithTag(defaults()->integerForKey("BatchAddTimeQuanta"_ns));
    setOn(mEmbedSwitch, defaults()->boolForKey("BatchEmbedSwitch"_ns));
    setCanAddTime(mCanAddTime);
    addTimeValueChanged(nullptr);
}

void SetDateOptions::saveToPrefs() {
    if (mDatePicker && mDatePicker->dateValue()) defaults()->setObject(mDatePicker->dateValue(), "BatchDateValue2"_ns);
    if (mCanAddTime) defaults()->setBool(isOn(mAddTimeSwitch), "BatchAddTimeSwitch"_ns);
    defaults()->setInteger(addTimeValue(), "BatchAddTimeValue"_ns);
    defaults()->setInteger(addTimeQuanta(), "BatchAddTimeQuanta"_ns);
    defaults()->setBool(embed(), "BatchEmbedSwitch"_ns);
}

// ---- SetCommentText

Ref<NSString> SetCommentText::text() const { return mCommentText ? mCommentText->string() : ""_ns; }

bool SetCommentText::append() const { return isOn(mAppendSwitch); }

void SetCommentText::switchChanged(const id &) { endEditing(this); }

void SetCommentText::loadFromPrefs() { setOn(mAppendSwitch, defaults()->boolForKey("BatchAppendComments"_ns)); }

void SetCommentText::saveToPrefs() { defaults()->setBool(append(), "BatchAppendComments"_ns); }

// ---- SetRating

int16_t SetRating::rating() const { return int16_t(mRatingText ? mRatingText->rankingValue() : 0); }

void SetRating::loadFromPrefs() {
    const bool stored = defaults()->objectForKey("BatchRatingValue"_ns) != nullptr;
    if (mRatingText) mRatingText->setRankingValue(stored ? int(defaults()->integerForKey("BatchRatingValue"_ns)) : 5);
}

void SetRating::saveToPrefs() { defaults()->setInteger(rating(), "BatchRatingValue"_ns); }
