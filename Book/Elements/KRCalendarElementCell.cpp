#include "Book/Elements/KRCalendarElementCell.h"

#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSLog.h"

KR_DEFINE_CLASS(KRCalendarElementCell, KRPageElement)

using namespace kr::elements;

namespace {

// Where a caption shows, by location 1 to 4: the raw text type of the
// display cell's content and the one alignment the caption style changes.
struct CaptionPlace {
    const char *rawTextType;
    bool vertical;
    uint32_t alignment;
};
constexpr CaptionPlace kCaptionPlaces[] = {
    {"Caption Above", true, KRTextElementStyle::kBottom},
    {"Caption Below", true, KRTextElementStyle::kTop},
    {"Caption Left", false, KRTextElementStyle::kRight},
    {"Caption Right", false, KRTextElementStyle::kLeft},
};

KRTextElementStyle *lookUpStyle(KRPageElementPage *page, const Ref<NSString> &name) {
    if (!page || !name || name->length() == 0) return nullptr;
    return kr_cast<KRTextElementStyle>(page->textStyleWithName(name).get());
}

// An empty or absent name gives the default style.
KRTextElementStyle *styleOrDefault(KRPageElementPage *page, const Ref<NSString> &name) {
    if (!name || name->length() == 0) return KRTextElementStyle::defaultStyle();
    return lookUpStyle(page, name);
}

void setStyleName(const Ref<NSMutableDictionary> &d, const char *key, const KRTextElementStyle *style) {
    if (style && style->name() && style->name()->length() > 0) setString(d, key, style->name());
}

Ref<NSDictionary> encoded(const KRPageElement &element) {
    auto d = NSMutableDictionary::dictionary();
    element.encodeWithDictionary(d);
    return d;
}

}  // namespace

KRCalendarElementCell::~KRCalendarElementCell() = default;

// ---- Coding ------------------------------------------------------------------------------

void KRCalendarElementCell::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(d, page);
    for (auto [key, text] : {std::pair{"DayText", &mDayText}, std::pair{"DayContent", &mDayContentText}}) {
        Ref<NSDictionary> td = tableValue(d, key);
        if (!td) continue;
        auto t = makeRef<KRTextElement>();
        t->initWithDictionary(td, page);
        t->setSourceElement(this);
        *text = t;
    }
    if (auto external = boolValue(d, "ExternalData")) mContentIsExternal = *external;
    if (auto all = floatValue(d, "CellPadding")) {
        mCellPaddingLeft = mCellPaddingRight = mCellPaddingTop = mCellPaddingBottom = *all;
    } else {
        mCellPaddingLeft = floatValue(d, "CellPaddingLeft").value_or(0);
        mCellPaddingRight = floatValue(d, "CellPaddingRight").value_or(0);
        mCellPaddingTop = floatValue(d, "CellPaddingTop").value_or(0);
        mCellPaddingBottom = floatValue(d, "CellPaddingBottom").value_or(0);
    }
    mDate = number(d, "Date").value_or(kPhotoDateMissing);
    mDayTextStyle = styleOrDefault(page, stringValue(d, "DayTextStyle"));
    mUserTextStyle = styleOrDefault(page, stringValue(d, "UserTextStyle"));
    if (mDayText) mDayText->setTextStyle(mDayTextStyle.get());
    if (mDayContentText) mDayContentText->setTextStyle(mUserTextStyle.get());
    struct Optional {
        const char *key;
        Ref<KRTextElementStyle> *style;
    } optional[] = {{"EventDayTextStyle", &mEventDayTextStyle},
                    {"DataTextStyle", &mDataTextStyle},
                    {"CaptionTextStyle", &mCaptionTextStyle},
                    {"PrevNextMonthTextStyle", &mPrevNextMonthTextStyle}};
    for (const Optional &o : optional)
        if (KRTextElementStyle *s = lookUpStyle(page, stringValue(d, o.key))) *o.style = s;
    if (Ref<NSDictionary> prototype = tableValue(d, "DropZonePrototype")) mDropZonePrototype = prototype;
    if (Ref<NSDictionary> zone = tableValue(d, "DropZoneElement")) {
        auto element = loadElementFromDict(zone, page, page ? page->templateThemeName() : nullptr,
                                           "Drop Zone Element"_ns);
        if (element) {
            element->setSourceElement(this);
            mDropZoneElement = element;
            if (page) page->queueAddElement(element);
        }
    }
    if (Ref<NSString> caption = stringValue(d, "CaptionText")) mCaptionText = caption;
    id preserved = d->objectForKey("CaptionPreservedText"_ns);
    if (auto text = kr_cast<NSAttributedString>(preserved)) mCaptionPreservedText = text;
    else if (auto plain = kr_cast<NSString>(preserved))
        mCaptionPreservedText = NSAttributedString::attributedStringWithString(plain);
    if (auto location = intValue(d, "CaptionLocation")) mCaptionLocation = *location;
    if (auto showing = boolValue(d, "CaptionShowing")) {
        mCaptionShowing = *showing;
        if (*showing) setNeedFinishTakeValues(true);
    }
    if (auto empty = boolValue(d, "EmptyCell")) mCellIsEmpty = *empty;
}

void KRCalendarElementCell::finishTakeValues() {
    if (mCaptionShowing) showCaptionText(true);
    KRPageElement::finishTakeValues();
}

void KRCalendarElementCell::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mDayText) d->setObject(encoded(*mDayText), "DayText"_ns);
    if (mDayContentText) d->setObject(encoded(*mDayContentText), "DayContent"_ns);
    if (mContentIsExternal) setBool(d, "ExternalData", true);
    const std::pair<const char *, float> paddings[] = {{"CellPaddingLeft", mCellPaddingLeft},
                                                       {"CellPaddingRight", mCellPaddingRight},
                                                       {"CellPaddingTop", mCellPaddingTop},
                                                       {"CellPaddingBottom", mCellPaddingBottom}};
    for (auto [key, value] : paddings)
        if (value != 0) setFloat(d, key, value);
    if (mDate != kPhotoDateMissing) setFloat(d, "Date", mDate);
    setStyleName(d, "DayTextStyle", mDayTextStyle.get());
    setStyleName(d, "UserTextStyle", mUserTextStyle.get());
    setStyleName(d, "DataTextStyle", mDataTextStyle.get());
    setStyleName(d, "CaptionTextStyle", mCaptionTextStyle.get());
    setStyleName(d, "PrevNextMonthTextStyle", mPrevNextMonthTextStyle.get());
    if (mDropZonePrototype) d->setObject(mDropZonePrototype, "DropZonePrototype"_ns);
    if (mDropZoneElement) d->setObject(encoded(*mDropZoneElement), "DropZoneElement"_ns);
    if (mCaptionText) setString(d, "CaptionText", mCaptionText);
    if (mCaptionPreservedText) d->setObject(mCaptionPreservedText, "CaptionPreservedText"_ns);
    if (mCaptionLocation > 0) setInt(d, "CaptionLocation", mCaptionLocation);
    if (mCaptionShowing) setBool(d, "CaptionShowing", true);
    if (mCellIsEmpty) setBool(d, "EmptyCell", true);
    KRPageElement::encodeWithDictionary(d);
}

void KRCalendarElementCell::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto cell = dynamic_cast<const KRCalendarElementCell *>(&other);
    if (!cell) return;
    setCellPaddingLeft(cell->mCellPaddingLeft, cell->mCellPaddingRight, cell->mCellPaddingTop, cell->mCellPaddingBottom);
    mDayTextStyle = cell->mDayTextStyle;
    mEventDayTextStyle = cell->mEventDayTextStyle;
    mUserTextStyle = cell->mUserTextStyle;
    for (auto [from, to] : {std::pair{&cell->mDayText, &mDayText}, std::pair{&cell->mDayContentText, &mDayContentText}}) {
        to->reset();
        if (!*from) continue;
        *to = kr_cast<KRTextElement>((*from)->copyElement());
        if (*to) (*to)->setSourceElement(this);
    }
    mDropZonePrototype = cell->mDropZonePrototype;
    mContentIsExternal = cell->mContentIsExternal;
    mCellIsEmpty = cell->mCellIsEmpty;
    mCaptionText = cell->mCaptionText;
    mCaptionPreservedText = cell->mCaptionPreservedText;
    mCaptionLocation = cell->mCaptionLocation;
    mCaptionShowing = cell->mCaptionShowing;
    if (mCaptionShowing) setNeedFinishTakeValues(true);
    setDate(cell->mDate);
}

id KRCalendarElementCell::copyWithZone(void *) const {
    auto copy = makeRef<KRCalendarElementCell>();
    copy->initWithElement(*this);
    return copy;
}

// ---- Date, layout and events -------------------------------------------------------------

KRCalendarElement *KRCalendarElementCell::calendar() { return kr_cast<KRCalendarElement>(sourceElement()); }

const KRCalendarElement *KRCalendarElementCell::calendar() const {
    return const_cast<KRCalendarElementCell *>(this)->calendar();
}

int KRCalendarElementCell::dayInMonth() const {
    int32_t y = 0, m = 0, day = 0;
    PhotoDateGetYearMonthDay(mDate, &y, &m, &day);
    return day;
}

bool KRCalendarElementCell::isOutsideMonth() const {
    const KRCalendarElement *cal = calendar();
    if (!cal || cal->referenceDate() == kPhotoDateMissing) return false;
    const PhotoDate r = cal->referenceDate();
    return mDate < r || mDate >= r + PhotoDateDaysInMonthOf(r);
}

CGFloat KRCalendarElementCell::dayTextHeight() const {
    if (!mDayText) return 0;
    KRTextElementStyle *style = mDayText->textStyle();
    if (!style) style = KRTextElementStyle::defaultStyle();
    return style ? style->cachedSampleHeight() : 0;
}

Ref<KRTextElement> KRCalendarElementCell::makeText(KRTextElementStyle *style) const {
    auto t = makeRef<KRTextElement>();
    t->setParent(mParent);
    t->setSourceElement(const_cast<KRCalendarElementCell *>(this));
    t->setTextStyle(style);
    return t;
}

void KRCalendarElementCell::setDate(PhotoDate date) {
    struct Changing {
        KRPageElementPage *page;
        explicit Changing(KRPageElementPage *p) : page(p) { if (page) page->setIsChanging(true); }
        ~Changing() { if (page) page->setIsChanging(false); }
    } changing(mParent);
    mDate = date;
    if (date == kPhotoDateMissing) {
        mDayText.reset();
        populateCellWithEventData();
        return;
    }
    if (!mDayText) {
        mDayText = makeText(nullptr);
        mDayText->setLocked(true);
    }
    mDayText->setTextStyle(isOutsideMonth() ? mPrevNextMonthTextStyle.get() : mDayTextStyle.get());
    mDayText->replaceTextWithString(NSString::stringWithFormat("%i", dayInMonth()));
    const NSSize box = size();
    const NSPoint at = location();
    const CGFloat h = dayTextHeight(), w = box.width - mCellPaddingLeft - mCellPaddingRight;
    mDayText->setSize({w, h});
    mDayText->setLocation({at.x + mCellPaddingLeft, at.y + box.height - h - mCellPaddingTop});
    updatePath();
    if (!mDayContentText) {
        mDayContentText = makeText(mUserTextStyle.get());
        updatePath();
    }
    mDayContentText->setSize({w, box.height - mCellPaddingBottom - h - 5});
    mDayContentText->setLocation({at.x + mCellPaddingLeft, at.y + mCellPaddingBottom});
    populateCellWithEventData();
}

void KRCalendarElementCell::setLocation(NSPoint p) {
    KRPageElement::setLocation(p);
    const NSSize box = size();
    if (mDayText)
        mDayText->setLocation({p.x + mCellPaddingLeft, p.y + box.height - dayTextHeight() - mCellPaddingTop});
    if (mDayContentText) mDayContentText->setLocation({p.x + mCellPaddingLeft, p.y + mCellPaddingBottom});
}

void KRCalendarElementCell::setCellPaddingLeft(float left, float right, float top, float bottom) {
    mCellPaddingLeft = left;
    mCellPaddingRight = right;
    mCellPaddingTop = top;
    mCellPaddingBottom = bottom;
}

void KRCalendarElementCell::populateCellWithEventData() {
    KRPageElementPage *page = mParent;
    Ref<NSArray> events = page && mDate != kPhotoDateMissing
                              ? page->calendarEventsForDate(mDate, page->calendarIncludesBirthdays())
                              : nullptr;
    const bool outside = isOutsideMonth();
    if (page && mDayContentText) {
        if (!outside && events && events->count() > 0) {
            auto joined = NSMutableString::string();
            for (NSUInteger i = 0; i < events->count(); ++i) {
                if (i > 0) joined->appendString("\n"_ns);
                if (auto s = kr_cast<NSString>(events->objectAtIndex(i))) joined->appendString(s);
            }
            mContentIsExternal = true;
            mDayContentText->setTextStyle(dataTextStyle());
            if (mEventDayTextStyle && mDayText) {
                mDayText->setTextStyle(mEventDayTextStyle.get());
                mDayText->reconvertRawText();
            }
            page->markProjectAsModified();
            mDayContentText->replaceTextWithString(joined);
        } else {
            if (mDayText && mDayText->textStyle() != mDayTextStyle.get()) {
                mDayText->setTextStyle(outside ? mPrevNextMonthTextStyle.get() : mDayTextStyle.get());
                mDayText->reconvertRawText();
            }
            if (mDayContentText->textStyle() != mUserTextStyle.get()) mDayContentText->setTextStyle(mUserTextStyle.get());
            const bool was = mContentIsExternal;
            mContentIsExternal = false;
            if (was) {
                page->markProjectAsModified();
                mDayContentText->replaceTextWithString(""_ns);
            }
        }
    }
    if (mDayText) mDayText->attributedString();
    if (mDayContentText) mDayContentText->attributedString();
}

void KRCalendarElementCell::setContentIsExternal(bool flag) {
    mContentIsExternal = flag;
    if (mDayContentText) mDayContentText->setTextStyle(flag ? dataTextStyle() : mUserTextStyle.get());
}

KRTextElementStyle *KRCalendarElementCell::dataTextStyle() const {
    return mDataTextStyle ? mDataTextStyle.get() : mUserTextStyle.get();
}
KRTextElementStyle *KRCalendarElementCell::captionTextStyle() const {
    return mCaptionTextStyle ? mCaptionTextStyle.get() : mUserTextStyle.get();
}
KRTextElementStyle *KRCalendarElementCell::prevNextMonthTextStyle() const {
    return mPrevNextMonthTextStyle ? mPrevNextMonthTextStyle.get() : mUserTextStyle.get();
}

bool KRCalendarElementCell::textIsClipped() const {
    return (mDayText && mDayText->textIsClipped()) || (mDayContentText && mDayContentText->textIsClipped());
}

// Only the texts the cell shows: a cell under a photo, an empty cell and a
// month preview hand over none, so nothing hidden is laid out for output.
std::vector<KRPageElement *> KRCalendarElementCell::embeddedTextElements() const {
    std::vector<KRPageElement *> texts;
    if (showDayText() && mDayText) texts.push_back(mDayText.get());
    if (showDayContent() && mDayContentText) texts.push_back(mDayContentText.get());
    return texts;
}

void KRCalendarElementCell::setParent(KRPageElementPage *page) {
    KRPageElement::setParent(page);
    if (mDayText) mDayText->setParent(page);
    if (mDayContentText) mDayContentText->setParent(page);
}

// ---- Photos ------------------------------------------------------------------------------

bool KRCalendarElementCell::canCreateHole() const { return mDropZonePrototype && !cellIsEmpty(); }

bool KRCalendarElementCell::hasEmptyHole() const { return canCreateHole() && !mDropZoneElement; }

void KRCalendarElementCell::fillHole(const id &photo) {
    if (!photo || cellIsEmpty()) return;
    KRCalendarElement *cal = calendar();
    KRPageElementPage *page = cal ? cal->parent() : mParent;
    if (!mDropZoneElement) {
        if (!mDropZonePrototype) return;
        Ref<NSString> theme = page ? page->templateThemeName() : nullptr;
        auto element = loadElementFromDict(mDropZonePrototype, page, theme, "Drop Zone Element"_ns);
        if (!element) {
            NSLog("Calendar Theme Error -- cannot initalize drop zone from prototype: %@\n", theme.get());
            return;
        }
        element->setSourceElement(this);
        const NSPoint at = location(), offset = element->relativeLocation();
        element->setLocation({at.x + offset.x, at.y + offset.y});
        const NSSize own = element->size();
        if (own.width == 0 || own.height == 0) element->setSize(size());
        if (cal) cal->setRotationForDropZoneElement(element.get());
        mDropZoneElement = element;
        if (page) page->addElementAtIndex(element, cal ? page->indexOfElement(cal) + 1 : 0, true);
    }
    mDropZoneElement->fillHole(photo);
}

void KRCalendarElementCell::removeDropZoneElement() {
    if (!mDropZoneElement) return;
    KRCalendarElement *cal = calendar();
    KRPageElementPage *page = cal ? cal->parent() : mParent;
    if (page) page->removeElement(mDropZoneElement.get(), true);
    mDropZoneElement.reset();
}

// ---- Captions ----------------------------------------------------------------------------

KRCalendarElementCell *KRCalendarElementCell::captionDisplayCell() const {
    const KRCalendarElement *cal = calendar();
    if (!cal || mCaptionLocation < 1 || mCaptionLocation > 4) return nullptr;
    return cal->neighbourOfCell(this, mCaptionLocation);
}

void KRCalendarElementCell::hideCaptionFromDisplayCell() {
    KRCalendarElementCell *display = captionDisplayCell();
    if (!display) return;
    display->mContentIsCaption = false;
    display->mCaptionLocation = 0;
    if (KRTextElement *t = display->mDayContentText.get()) {
        t->setRawTextType("Text"_ns);
        t->replaceTextWithAttributedString(mCaptionPreservedText ? mCaptionPreservedText
                                                                 : NSAttributedString::attributedStringWithString(""_ns));
        t->setTextStyle(mUserTextStyle.get());
        t->setCaptionOwner(nullptr);
    }
    mCaptionPreservedText = NSAttributedString::attributedStringWithString(""_ns);
}

void KRCalendarElementCell::showCaptionText(bool show) {
    if (!show) {
        hideCaptionFromDisplayCell();
        mCaptionShowing = false;
        return;
    }
    KRCalendarElementCell *display = captionDisplayCell();
    KRTextElement *t = display ? display->mDayContentText.get() : nullptr;
    if (display && ((t && KRTextElement::isCaptionKind(t->rawTextType())) || display->mDropZoneElement)) {
        mCaptionShowing = false;
        if (display->captionDisplayCell() == this) display->showCaptionText(false);
        return;
    }
    if (!mCaptionText) {
        KRPageElement *hole = mDropZoneElement ? mDropZoneElement->holeElement() : nullptr;
        id photo = hole ? hole->photoInfo() : nullptr;
        if (!photo) {
            NSLog("Calendar Cell: error retrieving photo info for element: %@", hole);
            return;
        }
        KRPageElementPage *page = parent();
        Ref<NSString> caption = page ? page->captionOfPhoto(photo) : nullptr;
        mCaptionText = caption ? caption : ""_ns;
    }
    if (display && t) {
        const CaptionPlace &place = kCaptionPlaces[mCaptionLocation - 1];
        mCaptionPreservedText = t->attributedString();
        t->setRawTextType(NSString::stringWithUTF8String(place.rawTextType));
        t->replaceTextWithString(mCaptionText);
        t->setCaptionOwner(this);
        display->mCaptionLocation = mCaptionLocation;
        display->mContentIsCaption = true;
        Ref<KRTextElementStyle> style = kr_cast<KRTextElementStyle>(captionTextStyle()->copy());
        if (place.vertical) style->setVerticalAlignment(place.alignment);
        else style->setAlignment(place.alignment);
        t->setTextStyle(style.get());
    }
    mCaptionShowing = true;
}

void KRCalendarElementCell::setCaptionLocation(int location, bool show) {
    const KRCalendarElement *cal = calendar();
    if (show && location >= 1 && location <= 4 && cal && cal->cellIsAtEdge(this, location, false)) return;
    if (mCaptionShowing) hideCaptionFromDisplayCell();
    mCaptionLocation = location;
    if (show) showCaptionText(true);
}

void KRCalendarElementCell::setCaptionText(const Ref<NSString> &text) {
    mCaptionText = text ? kr_cast<NSString>(text->copy()) : nullptr;
    if (!mCaptionShowing) return;
    if (KRCalendarElementCell *display = captionDisplayCell())
        if (display->mDayContentText) display->mDayContentText->replaceTextWithString(mCaptionText);
}

// ---- Drawing -----------------------------------------------------------------------------

void KRCalendarElementCell::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                            bool drawSelection, int resolution) {
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, p.x, p.y);
    if (showDayText() && mDayText) mDayText->fillPageContext(c, view, {0, 0}, alpha, s, drawSelection, resolution);
    if (showDayContent() && mDayContentText)
        mDayContentText->fillPageContext(c, view, {0, 0}, alpha, s, drawSelection, resolution);
    CGContextRestoreGState(c);
    if (const KRCalendarElement *cal = calendar()) {
        if (cal->horizontalCellSpacing() == 0 && leftBorderWidth() > 0 && rightBorderWidth() > 0 &&
            !cal->KRGridElement::cellIsAtRightEdge(this))
            setRightBorderWidth(0);
        if (cal->verticalCellSpacing() == 0 && topBorderWidth() > 0 && bottomBorderWidth() > 0 &&
            !cal->KRGridElement::cellIsAtBottomEdge(this))
            setBottomBorderWidth(0);
    }
    KRPageElement::fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
}
