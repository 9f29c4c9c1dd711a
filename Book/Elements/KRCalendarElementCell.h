// One day of a calendar's month grid: the day number at the top and a
// content text below it (typed by the user or taken from the project's
// calendar data). A photo dropped into the cell is made from the cell's
// drop-zone prototype and stands on the page above the calendar; its caption
// can be lent to a neighbouring cell's content text.
//
// The cell's source element is the calendar that owns it. Main thread only.
#pragma once

#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"

#include "Utils/PhotoDate.h"
#include "platform/Graphics/NSAttributedString.h"

class KRCalendarElement;

class KRCalendarElementCell : public KRPageElement {
    KR_DECLARE_CLASS(KRCalendarElementCell, KRPageElement)
public:
    KRCalendarElementCell() = default;
    ~KRCalendarElementCell() override;

    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    // Shows the caption a stored cell had showing.
    void finishTakeValues() override;

    // ---- Date and events
    PhotoDate date() const { return mDate; }
    virtual void setDate(PhotoDate date);
    int dayInMonth() const;
    void populateCellWithEventData();

    // ---- Photos
    bool canCreateHole() const override;
    bool hasEmptyHole() const override;
    KRPageElement *holeElement() override { return this; }
    void fillHole(const id &photo) override;
    void removeDropZoneElement();
    KRPageElement *dropZoneElement() const { return mDropZoneElement.get(); }
    Ref<NSDictionary> dropZonePrototype() const { return mDropZonePrototype; }
    void setDropZonePrototype(const Ref<NSDictionary> &prototype) { mDropZonePrototype = prototype; }

    // ---- Captions
    void showCaptionText(bool show);
    void setCaptionLocation(int location, bool show);
    KRCalendarElementCell *captionDisplayCell() const;
    Ref<NSString> captionText() const { return mCaptionText; }
    void setCaptionText(const Ref<NSString> &text);
    void setCaptionTextQuiet(const Ref<NSString> &text) { mCaptionText = text; }
    Ref<NSAttributedString> captionPreservedText() const { return mCaptionPreservedText; }
    void setCaptionPreservedText(const Ref<NSAttributedString> &text) { mCaptionPreservedText = text; }
    int captionLocation() const { return mCaptionLocation; }
    bool captionTextIsShowing() const { return mCaptionShowing; }
    void _setCaptionTextIsShowing(bool flag) { mCaptionShowing = flag; }
    bool contentIsCaption() const { return mContentIsCaption; }
    void setContentIsCaption(bool flag) { mContentIsCaption = flag; }

    // ---- Flags
    bool contentIsExternal() const { return mContentIsExternal; }
    void setContentIsExternal(bool flag);
    virtual bool cellIsEmpty() const { return mCellIsEmpty; }
    void setCellIsEmpty(bool flag) { mCellIsEmpty = flag; }
    bool showDayText() const { return !mDropZoneElement && !cellIsEmpty(); }
    bool showDayContent() const { return showDayText(); }
    bool textIsClipped() const;

    // ---- Paddings, styles, texts
    float cellPaddingLeft() const { return mCellPaddingLeft; }
    float cellPaddingRight() const { return mCellPaddingRight; }
    float cellPaddingTop() const { return mCellPaddingTop; }
    float cellPaddingBottom() const { return mCellPaddingBottom; }
    void setCellPaddingLeft(float left, float right, float top, float bottom);
    KRTextElementStyle *dayTextStyle() const { return mDayTextStyle.get(); }
    KRTextElementStyle *eventDayTextStyle() const { return mEventDayTextStyle.get(); }
    KRTextElementStyle *userTextStyle() const { return mUserTextStyle.get(); }
    // These three answer the user style when unset.
    KRTextElementStyle *dataTextStyle() const;
    KRTextElementStyle *captionTextStyle() const;
    KRTextElementStyle *prevNextMonthTextStyle() const;
    void setDayTextStyle(KRTextElementStyle *s) { mDayTextStyle = s; }
    void setEventDayTextStyle(KRTextElementStyle *s) { mEventDayTextStyle = s; }
    void setUserTextStyle(KRTextElementStyle *s) { mUserTextStyle = s; }
    void setDataTextStyle(KRTextElementStyle *s) { mDataTextStyle = s; }
    void setCaptionTextStyle(KRTextElementStyle *s) { mCaptionTextStyle = s; }
    void setPrevNextMonthTextStyle(KRTextElementStyle *s) { mPrevNextMonthTextStyle = s; }
    KRTextElement *dayTextElement() const { return mDayText.get(); }
    KRTextElement *dayContentTextElement() const { return mDayContentText.get(); }
    void setDayTextElement(const Ref<KRTextElement> &t) { mDayText = t; }
    void setDayContentTextElement(const Ref<KRTextElement> &t) { mDayContentText = t; }

    // The calendar that owns the cell (null when none).
    KRCalendarElement *calendar();
    const KRCalendarElement *calendar() const;

    std::vector<KRPageElement *> embeddedTextElements() const override;
    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;
    void setLocation(NSPoint p) override;
    bool isCalendarCellElement() const override { return true; }
    bool drawsHighlightBorder() const override { return true; }
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

private:
    friend struct KRCalendarCellCoding;
    // The day is outside the calendar's month.
    bool isOutsideMonth() const;
    CGFloat dayTextHeight() const;
    Ref<KRTextElement> makeText(KRTextElementStyle *style) const;
    void hideCaptionFromDisplayCell();

    float mCellPaddingLeft = 0;
    float mCellPaddingRight = 0;
    float mCellPaddingTop = 0;
    float mCellPaddingBottom = 0;
    PhotoDate mDate = kPhotoDateMissing;
    Ref<KRTextElementStyle> mDayTextStyle;
    Ref<KRTextElementStyle> mEventDayTextStyle;
    Ref<KRTextElementStyle> mUserTextStyle;
    Ref<KRTextElementStyle> mDataTextStyle;
    Ref<KRTextElementStyle> mCaptionTextStyle;
    Ref<KRTextElementStyle> mPrevNextMonthTextStyle;
    Ref<KRTextElement> mDayText;
    Ref<KRTextElement> mDayContentText;
    Ref<NSDictionary> mDropZonePrototype;
    Ref<KRPageElement> mDropZoneElement;
    Ref<NSString> mCaptionText;
    Ref<NSAttributedString> mCaptionPreservedText;
    int mCaptionLocation = 0;
    bool mCaptionShowing = false;
    bool mContentIsCaption = false;
    bool mContentIsExternal = false;
    bool mCellIsEmpty = false;
};
