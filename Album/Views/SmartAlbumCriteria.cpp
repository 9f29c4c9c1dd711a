#include "Album/Views/SmartAlbumCriteria.h"

#include "Album/Views/SmartAlbumInfo.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "images/ImageUserDataConversions.h"
#include "ui/controls/TextEntryHelpers.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>

KR_DEFINE_CLASS(SmartAlbumValueBox, NSTextField)
KR_METHODS(SmartAlbumValueBox) {}

KR_DEFINE_CLASS(SearchCriteria, NSObject)
KR_METHODS(SearchCriteria) {
    cls.addMethod("addCriteria:", &SearchCriteria::addCriteria);
    cls.addMethod("deleteCriteria:", &SearchCriteria::deleteCriteria);
    cls.addMethod("switchField:", &SearchCriteria::switchField);
    cls.addMethod("switchComparison:", &SearchCriteria::switchComparison);
}

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

// The any-album item: the same text the album condition matches against.
Ref<NSString> anyAlbum() { return StringUtil::stringFromTable("Album"_ns, "AnyAlbum"_ns); }

// The shared favourite image, loaded by the first row and kept.
Ref<NSImage> &favoriteImage() {
    static Ref<NSImage> image;
    return image;
}

constexpr double kLastSecondOfDay = 1 - 1.1574074074074073e-05;

struct FieldPage {
    int32_t field;
    const char *page;
};

constexpr FieldPage kComparisonPages[] = {
    {kFieldDate, "DateComparison"},
    {kFieldAnyText, "TextComparison"},
    {kFieldTitle, "TextComparison"},
    {kFieldComments, "TextComparison"},
    {kFieldFileName, "TextComparison"},
    {kFieldKeyword, "KeywordComparison"},
    {kFieldEvent, "RollComparison"},
    {kFieldRating, "RankingComparison"},
    {kFieldAlbum, "AlbumComparison"},
    {kFieldShutter, "EXIFShutterComparison"},
    {kFieldISO, "EXIFISOComparison"},
    {kFieldAperture, "EXIFApertureComparison"},
    {kFieldFocalLength, "EXIFFocalLengthComparison"},
    {kFieldCameraModel, "EXIFCameraModelComparison"},
    {kFieldFlash, "EXIFFlashComparison"},
    {kFieldPhoto, "PhotoAttributeComparison"},
    {kFieldPerson, "TextComparison"},
    {kFieldPlace, "PlaceComparison"},
};

const char *comparisonPageFor(int32_t field) {
    for (const FieldPage &p : kComparisonPages) {
        if (p.field == field) return p.page;
    }
    return nullptr;
}

NSInteger selectedTag(NSPopUpButton *popUp) {
    NSMenuItem *item = popUp ? popUp->selectedItem() : nullptr;
    return item ? item->tag() : 0;
}

// Shown and read in the same zone (the one PhotoDateFromDate reads in), so
// a date comes back from its picker unchanged.
Ref<NSDate> dateFor(PhotoDate date) {
    return NSDate::dateWithTimeIntervalSinceReferenceDate(PhotoDateToAbsoluteTime(date, NSTimeZone::defaultTimeZone()));
}

PhotoDate photoDateOf(NSDatePicker *picker) {
    return picker && picker->dateValue() ? PhotoDateFromDate(picker->dateValue()) : 0;
}

}  // namespace

// ---- Value box

void SmartAlbumValueBox::addItemsWithObjectValues(const Ref<NSArray> &texts) {
    if (!texts) return;
    for (NSUInteger i = 0; i < texts->count(); ++i) {
        if (auto t = kr_cast<NSString>(texts->objectAtIndex(i))) mItems.push_back(t);
    }
}

Ref<NSString> SmartAlbumValueBox::itemObjectValueAtIndex(NSInteger index) const {
    return index >= 0 && index < numberOfItems() ? mItems[static_cast<size_t>(index)] : nullptr;
}

void SmartAlbumValueBox::selectItemAtIndex(NSInteger index) {
    if (Ref<NSString> t = itemObjectValueAtIndex(index)) setStringValue(t);
}

// ---- Making

Ref<SearchCriteria> SearchCriteria::searchCriteriaWithInfo(SmartAlbumInfo *info) {
    auto row = makeRef<SearchCriteria>();
    row->initWithInfo(info);
    return row;
}

void SearchCriteria::initWithInfo(SmartAlbumInfo *info) {
    setInfo(info);
    if (!favoriteImage()) favoriteImage() = NSImage::imageNamed("favbutton"_ns);
}

void SearchCriteria::setInfo(SmartAlbumInfo *info) { mInfo = info; }

void SearchCriteria::awakeFromNib() {
    mFieldPopup->selectItemWithTag(kFieldAlbum);
    switchField(mFieldPopup);
    auto integers = makeRef<IntegerOnlyFormatter>();
    integers->setFormat("##0"_ns);
    mDateInLastText->cell()->setFormatter(integers);
    mRollValue->cell()->setFormatter(integers);
    mRankingStart->setRankingValue(0);
    mRankingEnd->setRankingValue(0);
    for (StarRatingControl *c : {mRankingValue, mRankingStart, mRankingEnd}) c->setDrawBorder(true);

    mAlbumListValue->removeAllItems();
    mAlbumListValue->addItemWithTitle(anyAlbum());
    if (mInfo) mAlbumListValue->addItemsWithTitles(mInfo->albumTitles());

    mKeywordListValue->removeAllItems();
    if (mInfo) mKeywordListValue->addItemsWithTitles(mInfo->keywordTitles());
    mCheckItem = mKeywordListValue->itemWithTitle("_Favorite_"_ns);
    mNoneItem = mKeywordListValue->itemWithTitle(localized("NoneKeyword"));
    if (mCheckItem) {
        mCheckItem->setTitle(""_ns);
        mCheckItem->setImage(favoriteImage());
    }

    mKeywordCategoryListValue->removeAllItems();
    if (Ref<NSMenu> menu = mInfo ? mInfo->keywordCategoryMenu() : nullptr) {
        for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
            NSMenuItem *item = menu->itemAtIndex(i);
            if (item->isSeparatorItem()) continue;
            item->setTarget(this);
            item->setAction(SEL("switchComparison:"));
        }
        mKeywordCategoryListValue->setMenu(menu);
    }

    if (Ref<NSArray> faces = mInfo ? mInfo->faceNameMenuItems() : nullptr) {
        for (NSUInteger i = 0; i < faces->count(); ++i) {
            if (auto item = kr_cast<NSMenuItem>(faces->objectAtIndex(i))) mFaceListValue->menu()->addItem(item);
        }
    }

    const std::pair<SmartAlbumValueBox *, Ref<NSArray>> ranges[] = {
        {mShutterSpeedStartValue, mInfo ? mInfo->commonShutterSpeeds() : nullptr},
        {mShutterSpeedEndValue, mInfo ? mInfo->commonShutterSpeeds() : nullptr},
        {mISOStartValue, mInfo ? mInfo->commonISOs() : nullptr},
        {mISOEndValue, mInfo ? mInfo->commonISOs() : nullptr},
        {mApertureStartValue, mInfo ? mInfo->commonApertures() : nullptr},
        {mApertureEndValue, mInfo ? mInfo->commonApertures() : nullptr},
        {mFocalLengthStartValue, mInfo ? mInfo->commonFocalLengths() : nullptr},
        {mFocalLengthEndValue, mInfo ? mInfo->commonFocalLengths() : nullptr},
    };
    for (const auto &[box, common] : ranges) fillRangeBox(box, common);

    mCameraModelValue->removeAllItems();
    mCameraModelValue->addItemWithTitle(missingLabel());
    if (mInfo) mCameraModelValue->addItemsWithTitles(mInfo->cameraModelsWithMakes());

    const PhotoDate today = PhotoDateDay(PhotoDateNow());
    mDateValueX->setDateValue(dateFor(today));
    mDateRangeStartX->setDateValue(dateFor(today));
    mDateRangeEndX->setDateValue(dateFor(today + kLastSecondOfDay));

    if (NSUserDefaults::standardUserDefaults()->boolForKey("SmartAlbumGpsRectangles"_ns)) {
        mGpsRegionTextValue->setHidden(false);
        mGpsRegionCantEditValue->setHidden(true);
    }
}

// ---- Buttons and the integer fields

void SearchCriteria::setAddEnabled(bool flag) { mAddCriteriaButton->setEnabled(flag); }
void SearchCriteria::setDeleteEnabled(bool flag) { mDeleteCriteriaButton->setEnabled(flag); }

void SearchCriteria::addCriteria(const id &) {
    Ref<SearchCriteria> keep(this);
    if (mInfo) mInfo->addCriteriaAfter(this);
}

void SearchCriteria::deleteCriteria(const id &) {
    Ref<SearchCriteria> keep(this);  // the editor lets go of the row
    if (mInfo) mInfo->deleteCriteria(this);
}

void SearchCriteria::controlDidFailToValidatePartialString(NSControl *, const Ref<NSString> &, const Ref<NSString> &) {
    NSBeep();
}

// ---- Field and comparison

NSPopUpButton *SearchCriteria::comparisonPopUpForField(int32_t field) const {
    switch (field) {
    case kFieldDate: return mDateComparisons;
    case kFieldAnyText: case kFieldTitle: case kFieldComments: case kFieldFileName: case kFieldPerson:
        return mTextComparisons;
    case kFieldKeyword: return mKeywordComparisons;
    case kFieldEvent: return mRollComparisons;
    case kFieldRating: return mRankingComparisons;
    case kFieldAlbum: return mAlbumComparisons;
    case kFieldShutter: return mShutterComparisons;
    case kFieldISO: return mISOComparisons;
    case kFieldAperture: return mApertureComparisons;
    case kFieldFocalLength: return mFocalLengthComparisons;
    case kFieldCameraModel: return mCameraModelComparisons;
    case kFieldFlash: return mFlashComparisons;
    case kFieldPhoto: return mPhotoAttributeComparisons;
    case kFieldPlace: return mPlaceComparisons;
    default: return nullptr;
    }
}

NSInteger SearchCriteria::currentComparison() const { return selectedTag(comparisonPopUpForField(mCurrentField)); }

void SearchCriteria::switchField(const id &) {
    const auto tag = static_cast<int32_t>(selectedTag(mFieldPopup));
    if (tag == mCurrentField) return;
    if (const char *page = comparisonPageFor(tag)) mCriteriaTab->selectTabViewItemWithIdentifier(NSSTR(page));
    mCurrentField = tag;
    switchComparison(nullptr);
}

void SearchCriteria::setKeyViews(NSView *first, NSView *last) {
    mFirstKeyView = first;
    mLastKeyView = last;
}

bool SearchCriteria::showValuePage(NSInteger tag) {
    auto page = [&](const char *id, NSView *first, NSView *last = nullptr) {
        mValueTab->selectTabViewItemWithIdentifier(NSSTR(id));
        setKeyViews(first, last ? last : first);
        return true;
    };
    struct Exif {
        int32_t field, base;
        const char *single, *range;
        SmartAlbumValueBox *value, *start, *end;
        void (SearchCriteria::*prepare)(bool);
    };
    const Exif exifs[] = {
        {kFieldShutter, 400, "ShutterSpeedValue", "ShutterSpeedRange", mShutterSpeedValue, mShutterSpeedStartValue,
         mShutterSpeedEndValue, &SearchCriteria::_prepareShutterSpeedValueControlWithNone},
        {kFieldISO, 500, "ISOValue", "ISORange", mISOValue, mISOStartValue, mISOEndValue,
         &SearchCriteria::_prepareISOValueControlWithNone},
        {kFieldAperture, 600, "ApertureValue", "ApertureRange", mApertureValue, mApertureStartValue,
         mApertureEndValue, &SearchCriteria::_prepareApertureValueControlWithNone},
        {kFieldFocalLength, 700, "FocalLengthValue", "FocalLengthRange", mFocalLengthValue, mFocalLengthStartValue,
         mFocalLengthEndValue, &SearchCriteria::_prepareFocalLengthValueControlWithNone},
    };
    switch (mCurrentField) {
    case kFieldDate:
        if (tag >= 1 && tag <= 4) return page("DateValue", mDateValueX);
        if (tag == 5 || tag == 6) return page("DateInLast", mDateInLastText);
        if (tag == 7) return page("DateRange", mDateRangeStartX, mDateRangeEndX);
        return false;
    case kFieldAnyText: case kFieldTitle: case kFieldComments: case kFieldFileName:
        return page("TextValue", mTextValue);
    case kFieldAlbum:
        if (tag == 103 || tag == 104) return page("AlbumListValue", mAlbumListValue);
        if (tag == 101 || tag == 102 || tag == 105 || tag == 106) return page("TextValue", mTextValue);
        return false;
    case kFieldKeyword:
        if (tag == 103 || tag == 104) return page("KeywordListValue", mKeywordListValue);
        if (tag == 107 || tag == 108) return page("KeywordCategoryListValue", mKeywordCategoryListValue);
        if (tag == 101 || tag == 102 || tag == 105 || tag == 106) return page("TextValue", mTextValue);
        return false;
    case kFieldEvent:
        if (tag == 101 || tag == 102) return page("TextValue", mTextValue);
        if ((tag >= 201 && tag <= 204) || tag == 103 || tag == 104) return page("RollValue", mRollValue);
        break;
    case kFieldRating:
        if (tag >= 301 && tag <= 304) {
            mRankingValue->setMinimum(tag == 304 ? 1 : 0, tag == 303 ? 4 : 5);
            mValueTab->selectTabViewItemWithIdentifier("RankingValue"_ns);
            setKeyViews(nullptr, nullptr);
            return true;
        }
        if (tag == 305) {
            mValueTab->selectTabViewItemWithIdentifier("RankingRange"_ns);
            setKeyViews(nullptr, nullptr);
            return true;
        }
        break;
    case kFieldShutter: case kFieldISO: case kFieldAperture: case kFieldFocalLength:
        for (const Exif &e : exifs) {
            if (e.field != mCurrentField) continue;
            const NSInteger k = tag - e.base;
            if (k >= 1 && k <= 4) {
                (this->*e.prepare)(k <= 2);
                normalize(e.value);
                return page(e.single, e.value);
            }
            if (k == 5 || k == 6) return page(e.range, e.start, e.end);
        }
        break;
    case kFieldCameraModel:
        if (tag == 801 || tag == 802) return page("CameraModelValue", mCameraModelValue);
        break;
    case kFieldFlash:
        if (tag == 901 || tag == 902) return page("FlashValue", mFlashValue);
        break;
    case kFieldPhoto:
        if (tag == 1001 || tag == 1002) return page("PhotoAttribute", mPhotoAttributeValue);
        if (tag == 1003 || tag == 1004) return page("PhotoAction", mPhotoActionValue);
        break;
    case kFieldPerson:
        if (tag == 103 || tag == 104) return page("FaceList", mFaceListValue);
        return page("TextValue", mTextValue);
    case kFieldPlace:
        if (tag == 109) return page("GPSPlaceRectangle", mGpsRegionTextValue);
        if (tag == 110) return page("PlaceKey", mTextValue);
        return page("TextValue", mTextValue);
    default: return false;
    }
    mValueTab->selectTabViewItemWithIdentifier("BlankValue"_ns);
    setKeyViews(nullptr, nullptr);
    return true;
}

void SearchCriteria::switchComparison(const id &) {
    showValuePage(currentComparison());
    if (mInfo) mInfo->rewireNextKeyViews();
}

void SearchCriteria::removeGpsRegionOption() {
    if (mPlaceComparisons->numberOfItems() < 8) return;
    mPlaceComparisons->removeItemAtIndex(6);
    mPlaceComparisons->removeItemAtIndex(6);
}

// ---- EXIF boxes

void SearchCriteria::normalize(SmartAlbumValueBox *box) {
    if (box->numberOfItems() == 0) return;
    Ref<NSString> text = box->stringValue();
    if (!text || text->length() == 0) return box->selectItemAtIndex(0);
    if (text->isEqualToString(missingLabel()) && !box->itemObjectValueAtIndex(0)->isEqualToString(missingLabel())) {
        box->selectItemAtIndex(0);
    }
}

void SearchCriteria::fillRangeBox(SmartAlbumValueBox *box, const Ref<NSArray> &common) {
    box->removeAllItems();
    box->addItemsWithObjectValues(common);
    box->setNumberOfVisibleItems(std::min<NSInteger>(box->numberOfItems(), 10));
    normalize(box);
}

void SearchCriteria::prepareSingleBox(SmartAlbumValueBox *box, const Ref<NSArray> &common, bool none) {
    box->removeAllItems();
    if (none) box->addItemWithObjectValue(missingLabel());
    box->addItemsWithObjectValues(common);
    box->setNumberOfVisibleItems(std::min<NSInteger>(box->numberOfItems(), 10));
}

void SearchCriteria::_prepareShutterSpeedValueControlWithNone(bool none) {
    prepareSingleBox(mShutterSpeedValue, mInfo ? mInfo->commonShutterSpeeds() : nullptr, none);
}
void SearchCriteria::_prepareISOValueControlWithNone(bool none) {
    prepareSingleBox(mISOValue, mInfo ? mInfo->commonISOs() : nullptr, none);
}
void SearchCriteria::_prepareApertureValueControlWithNone(bool none) {
    prepareSingleBox(mApertureValue, mInfo ? mInfo->commonApertures() : nullptr, none);
}
void SearchCriteria::_prepareFocalLengthValueControlWithNone(bool none) {
    prepareSingleBox(mFocalLengthValue, mInfo ? mInfo->commonFocalLengths() : nullptr, none);
}

// ---- The condition

ConditionRow SearchCriteria::readRow() const {
    ConditionRow row;
    row.field = mCurrentField;
    row.comparison = static_cast<int32_t>(currentComparison());
    row.text = mTextValue->stringValue();
    row.date = photoDateOf(mDateValueX);
    row.rangeStart = photoDateOf(mDateRangeStartX);
    row.rangeEnd = photoDateOf(mDateRangeEndX);
    row.inLastText = mDateInLastText->stringValue();
    row.inLastUnit = static_cast<int32_t>(selectedTag(mDateInLastPopup));
    row.rollText = mRollValue->stringValue();
    row.rating = mRankingValue->rankingValue();
    row.ratingStart = mRankingStart->rankingValue();
    row.ratingEnd = mRankingEnd->rankingValue();
    SmartAlbumValueBox *single = nullptr, *start = nullptr, *end = nullptr;
    switch (mCurrentField) {
    case kFieldShutter: single = mShutterSpeedValue, start = mShutterSpeedStartValue, end = mShutterSpeedEndValue; break;
    case kFieldISO: single = mISOValue, start = mISOStartValue, end = mISOEndValue; break;
    case kFieldAperture: single = mApertureValue, start = mApertureStartValue, end = mApertureEndValue; break;
    case kFieldFocalLength:
        single = mFocalLengthValue, start = mFocalLengthStartValue, end = mFocalLengthEndValue;
        break;
    default: break;
    }
    if (single) row.exifValue = single->stringValue(), row.exifStart = start->stringValue(), row.exifEnd = end->stringValue();
    switch (mCurrentField) {
    case kFieldAlbum: row.selectedTitle = mAlbumListValue->titleOfSelectedItem(); break;
    case kFieldCameraModel: row.selectedTitle = mCameraModelValue->titleOfSelectedItem(); break;
    case kFieldKeyword: {
        NSMenuItem *item = mKeywordListValue->selectedItem();
        row.keywordItem = item && item == mCheckItem ? ConditionKeywordItem::favorite
                          : item && item == mNoneItem ? ConditionKeywordItem::none
                                                      : ConditionKeywordItem::title;
        row.selectedTitle = mKeywordListValue->titleOfSelectedItem();
        row.selectedTag = static_cast<int32_t>(selectedTag(mKeywordCategoryListValue));
        break;
    }
    case kFieldFlash: row.selectedTag = static_cast<int32_t>(selectedTag(mFlashValue)); break;
    case kFieldPhoto:
        row.selectedTag = static_cast<int32_t>(
            selectedTag(row.comparison >= 1003 ? mPhotoActionValue : mPhotoAttributeValue));
        break;
    case kFieldPerson: row.selectedTag = static_cast<int32_t>(selectedTag(mFaceListValue)); break;
    default: break;
    }
    row.regionText = mGpsRegionTextValue->stringValue();
    return row;
}

Ref<Filter> SearchCriteria::getFilter() {
    ConditionRow row = readRow();
    return ConditionRowGetFilter(row, *this);
}

void SearchCriteria::showRow(const ConditionRow &row) {
    auto text = [](NSTextField *f, const Ref<NSString> &t) {
        if (t) f->setStringValue(t);
    };
    text(mTextValue, row.text);
    if (row.date) mDateValueX->setDateValue(dateFor(row.date));
    if (row.rangeStart) mDateRangeStartX->setDateValue(dateFor(row.rangeStart));
    if (row.rangeEnd) mDateRangeEndX->setDateValue(dateFor(row.rangeEnd));
    text(mDateInLastText, row.inLastText);
    mDateInLastPopup->selectItemWithTag(row.inLastUnit);
    text(mRollValue, row.rollText);
    mRankingValue->setRankingValue(row.rating);
    mRankingStart->setRankingValue(row.ratingStart);
    mRankingEnd->setRankingValue(row.ratingEnd);
    text(mGpsRegionTextValue, row.regionText);
    text(mGpsRegionCantEditValue, row.regionText);
    switch (row.field) {
    case kFieldAlbum: if (row.selectedTitle) mAlbumListValue->selectItemWithTitle(row.selectedTitle); break;
    case kFieldCameraModel:
        if (row.selectedTitle) mCameraModelValue->selectItemWithTitle(row.selectedTitle);
        break;
    case kFieldKeyword:
        if (row.keywordItem == ConditionKeywordItem::favorite) mKeywordListValue->selectItem(mCheckItem);
        else if (row.keywordItem == ConditionKeywordItem::none) mKeywordListValue->selectItem(mNoneItem);
        else if (row.selectedTitle) mKeywordListValue->selectItemWithTitle(row.selectedTitle);
        mKeywordCategoryListValue->selectItemWithTag(row.selectedTag);
        break;
    case kFieldFlash: mFlashValue->selectItemWithTag(row.selectedTag); break;
    case kFieldPhoto:
        mPhotoAttributeValue->selectItemWithTag(row.selectedTag);
        mPhotoActionValue->selectItemWithTag(row.selectedTag);
        break;
    case kFieldPerson: mFaceListValue->selectItemWithTag(row.selectedTag); break;
    default: break;
    }
}

void SearchCriteria::loadFromFilter(Filter *filter) {
    if (!filter) return;
    if (filter->type() != kFilterRegion) removeGpsRegionOption();
    ConditionRow row = ConditionRowLoad(*filter, *this);
    mFieldPopup->selectItemWithTag(row.field);
    if (NSPopUpButton *comparisons = comparisonPopUpForField(row.field)) comparisons->selectItemWithTag(row.comparison);
    mCurrentField = -1;  // the field is chosen again, with its comparison
    switchField(mFieldPopup);
    showRow(row);
    if (SmartAlbumValueBox *single = row.field == kFieldShutter ? mShutterSpeedValue
                                     : row.field == kFieldISO ? mISOValue
                                     : row.field == kFieldAperture ? mApertureValue
                                     : row.field == kFieldFocalLength ? mFocalLengthValue
                                                                      : nullptr) {
        const bool range = row.comparison % 100 >= 5;
        SmartAlbumValueBox *start = single == mShutterSpeedValue ? mShutterSpeedStartValue
                                    : single == mISOValue       ? mISOStartValue
                                    : single == mApertureValue  ? mApertureStartValue
                                                                : mFocalLengthStartValue;
        SmartAlbumValueBox *end = single == mShutterSpeedValue ? mShutterSpeedEndValue
                                  : single == mISOValue       ? mISOEndValue
                                  : single == mApertureValue  ? mApertureEndValue
                                                              : mFocalLengthEndValue;
        if (range) {
            if (row.exifStart) start->setStringValue(row.exifStart);
            if (row.exifEnd) end->setStringValue(row.exifEnd);
        } else if (row.exifValue) {
            single->setStringValue(row.exifValue);
        }
    }
}

// ---- What the mapping asks of the editor

Ref<NSString> SearchCriteria::keywordTitleForKey(Key key) { return mInfo ? mInfo->keywordWithKey(key) : nullptr; }
Ref<NSString> SearchCriteria::cameraModelFromModelWithMake(const Ref<NSString> &text) {
    return mInfo ? mInfo->cameraModelFromModelWithMake(text) : text;
}
Ref<NSString> SearchCriteria::cameraModelWithMakeFromCameraModel(const Ref<NSString> &text) {
    return mInfo ? mInfo->cameraModelWithMakeFromCameraModel(text) : text;
}
Key SearchCriteria::albumKeyForName(const Ref<NSString> &name) { return mInfo ? mInfo->albumKeyForName(name) : 0; }
Ref<NSString> SearchCriteria::albumNameForKey(Key key) { return mInfo ? mInfo->albumNameForKey(key) : nullptr; }
Ref<NSString> SearchCriteria::anyAlbumText() { return anyAlbum(); }
Ref<NSString> SearchCriteria::missingLabel() { return localized("SearchEXIFMissingField"); }
Ref<NSString> SearchCriteria::formatShutterSpeed(double v) { return ImageUserDataFormatShutterSpeed(v); }
Ref<NSString> SearchCriteria::formatAperture(double v) { return ImageUserDataFormatAperture(v); }
Ref<NSString> SearchCriteria::formatFocalLength(double v) { return ImageUserDataFormatFocalLength(v); }
