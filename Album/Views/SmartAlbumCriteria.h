// SearchCriteria: one row of the smart-album editor. A field pop-up chooses
// what is tested, the comparison pop-up of that field how, and the value
// page of that comparison what against; the add and delete buttons ask the
// editor for a row more or less. The row turns what it shows into one
// condition and back through the plain row mapping (ConditionRow.h).
#pragma once

#include "Album/ConditionRow.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSDatePicker.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTabView.h"
#include "platform/AppKit/NSTextField.h"
#include "ui/controls/StarRatingControl.h"

class SmartAlbumInfo;

// A value box with a list of suggestions under its text: the text can be
// typed or taken from the list.
class SmartAlbumValueBox : public NSTextField {
    KR_DECLARE_CLASS(SmartAlbumValueBox, NSTextField)
public:
    explicit SmartAlbumValueBox(NSRect frame = NSZeroRect) : NSTextField(frame) {}
    void removeAllItems() { mItems.clear(); }
    void addItemWithObjectValue(const Ref<NSString> &text) { mItems.push_back(text); }
    void addItemsWithObjectValues(const Ref<NSArray> &texts);
    NSInteger numberOfItems() const { return static_cast<NSInteger>(mItems.size()); }
    Ref<NSString> itemObjectValueAtIndex(NSInteger index) const;
    void selectItemAtIndex(NSInteger index);
    NSInteger numberOfVisibleItems() const { return mVisibleItems; }
    void setNumberOfVisibleItems(NSInteger n) { mVisibleItems = n; }

private:
    std::vector<Ref<NSString>> mItems;
    NSInteger mVisibleItems = 5;
};

class SearchCriteria : public NSObject, public ConditionRowInfo {
    KR_DECLARE_CLASS(SearchCriteria, NSObject)
public:
    static Ref<SearchCriteria> searchCriteriaWithInfo(SmartAlbumInfo *info);
    SearchCriteria() = default;
    void initWithInfo(SmartAlbumInfo *info);
    SmartAlbumInfo *info() const { return mInfo.get(); }
    void setInfo(SmartAlbumInfo *info);
    void awakeFromNib();

    NSView *contentView() const { return mContentView.get(); }
    NSView *firstKeyView() const { return mFirstKeyView; }
    NSView *lastKeyView() const { return mLastKeyView; }
    void setAddEnabled(bool flag);
    void setDeleteEnabled(bool flag);

    void addCriteria(const id &sender);
    void deleteCriteria(const id &sender);
    void switchField(const id &sender);
    void switchComparison(const id &sender);
    void removeGpsRegionOption();
    void _prepareShutterSpeedValueControlWithNone(bool none);
    void _prepareISOValueControlWithNone(bool none);
    void _prepareApertureValueControlWithNone(bool none);
    void _prepareFocalLengthValueControlWithNone(bool none);
    // A keystroke the integer-only fields reject: a beep, nothing changes.
    void controlDidFailToValidatePartialString(NSControl *control, const Ref<NSString> &partial,
                                               const Ref<NSString> &error);

    // The condition shown (nil for none) and showing one (ConditionRow.h).
    Ref<Filter> getFilter();
    void loadFromFilter(Filter *filter);

    int32_t currentField() const { return mCurrentField; }
    // The selected comparison tag of the current field (0 without a pop-up).
    NSInteger currentComparison() const;
    NSPopUpButton *comparisonPopUpForField(int32_t field) const;

    // ---- What the mapping asks of the editor
    Ref<NSString> keywordTitleForKey(Key key) override;
    Ref<NSString> cameraModelFromModelWithMake(const Ref<NSString> &text) override;
    Ref<NSString> cameraModelWithMakeFromCameraModel(const Ref<NSString> &text) override;
    Key albumKeyForName(const Ref<NSString> &name) override;
    Ref<NSString> albumNameForKey(Key key) override;
    Ref<NSString> anyAlbumText() override;
    Ref<NSString> missingLabel() override;
    Ref<NSString> formatShutterSpeed(double v) override;
    Ref<NSString> formatAperture(double v) override;
    Ref<NSString> formatFocalLength(double v) override;

    // ---- Outlets (the row layout connects them)
    NSView *mFirstKeyView = nullptr, *mLastKeyView = nullptr;
    Ref<NSView> mContentView;
    NSPopUpButton *mFieldPopup = nullptr;
    NSTabView *mCriteriaTab = nullptr;
    NSPopUpButton *mDateComparisons = nullptr, *mTextComparisons = nullptr, *mKeywordComparisons = nullptr,
                  *mAlbumComparisons = nullptr, *mRollComparisons = nullptr, *mRankingComparisons = nullptr,
                  *mShutterComparisons = nullptr, *mISOComparisons = nullptr, *mApertureComparisons = nullptr,
                  *mFocalLengthComparisons = nullptr, *mCameraModelComparisons = nullptr,
                  *mFlashComparisons = nullptr, *mPhotoAttributeComparisons = nullptr,
                  *mPlaceComparisons = nullptr;
    NSTabView *mValueTab = nullptr;
    NSTextField *mTextValue = nullptr;
    NSDatePicker *mDateValueX = nullptr;
    NSPopUpButton *mAlbumListValue = nullptr, *mKeywordListValue = nullptr, *mKeywordCategoryListValue = nullptr;
    NSTextField *mDateInLastText = nullptr;
    NSPopUpButton *mDateInLastPopup = nullptr;
    NSDatePicker *mDateRangeStartX = nullptr, *mDateRangeEndX = nullptr;
    NSTextField *mRollValue = nullptr;
    StarRatingControl *mRankingValue = nullptr, *mRankingStart = nullptr, *mRankingEnd = nullptr;
    SmartAlbumValueBox *mShutterSpeedValue = nullptr, *mShutterSpeedStartValue = nullptr,
                       *mShutterSpeedEndValue = nullptr, *mISOValue = nullptr, *mISOStartValue = nullptr,
                       *mISOEndValue = nullptr, *mApertureValue = nullptr, *mApertureStartValue = nullptr,
                       *mApertureEndValue = nullptr, *mFocalLengthValue = nullptr,
                       *mFocalLengthStartValue = nullptr, *mFocalLengthEndValue = nullptr;
    NSPopUpButton *mCameraModelValue = nullptr, *mFlashValue = nullptr, *mPhotoAttributeValue = nullptr,
                  *mPhotoActionValue = nullptr, *mFaceListValue = nullptr;
    NSTextField *mGpsRegionTextValue = nullptr, *mGpsRegionCantEditValue = nullptr;
    NSButton *mAddCriteriaButton = nullptr, *mDeleteCriteriaButton = nullptr;
    NSMenuItem *mCheckItem = nullptr, *mNoneItem = nullptr;

private:
    void setKeyViews(NSView *first, NSView *last);
    void prepareSingleBox(SmartAlbumValueBox *box, const Ref<NSArray> &common, bool none);
    void fillRangeBox(SmartAlbumValueBox *box, const Ref<NSArray> &common);
    void normalize(SmartAlbumValueBox *box);
    bool showValuePage(NSInteger tag);
    ConditionRow readRow() const;
    void showRow(const ConditionRow &row);

    Ref<SmartAlbumInfo> mInfo;
    int32_t mCurrentField = 0;
};

// The row layout ("SearchCriteria"): makes the row's views, connects the
// owner's outlets and actions, adds the top-level objects to `objects` and
// sends awakeFromNib. False when it cannot be made.
bool SearchCriteriaLayout(SearchCriteria *owner, const Ref<NSMutableArray> &objects);
