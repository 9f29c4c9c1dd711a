// The layouts of the smart-album editor and of one condition row.
// Coordinates are the views' own (y up; tab pages are flipped).
#include "Album/Views/SmartAlbumInfo.h"

#include "Utils/StringUtil.h"

namespace {

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSSTR(key)); }

template <class View>
View *add(NSView *parent, const Ref<View> &view) {
    parent->addSubview(view);
    return view.get();
}

struct Item {
    const char *key;  // nullptr: a separator
    NSInteger tag;
};

NSPopUpButton *popUp(NSView *parent, NSRect frame, std::initializer_list<Item> items, NSObject *target,
                     const char *action) {
    auto p = makeRef<NSPopUpButton>(frame, false);
    for (const Item &i : items) {
        if (!i.key) {
            p->menu()->addItem(NSMenuItem::separatorItem());
            continue;
        }
        p->addItemWithTitle(text(i.key));
        p->lastItem()->setTag(i.tag);
    }
    if (p->numberOfItems() > 0) p->selectItemAtIndex(0);
    p->setTarget(target);
    if (action) p->setAction(SEL(action));
    return add(parent, p);
}

NSButton *button(NSView *parent, NSRect frame, const char *key, NSObject *target, const char *action) {
    auto b = makeRef<NSButton>(frame);
    b->setButtonType(NSMomentaryPushInButton);
    b->setTitle(text(key));
    b->setTarget(target);
    b->setAction(SEL(action));
    return add(parent, b);
}

// A page of a tab view with its own view.
NSView *page(NSTabView *tab, const char *identifier) {
    auto item = makeRef<NSTabViewItem>(NSSTR(identifier));
    auto view = makeRef<NSView>(NSMakeRect(0, 0, tab->frame().size.width, tab->frame().size.height));
    item->setView(view);
    tab->addTabViewItem(item);
    return view.get();
}

NSTabView *tabless(NSView *parent, NSRect frame) {
    auto tab = makeRef<NSTabView>(frame);
    tab->setTabViewType(NSNoTabsNoBorder);
    return add(parent, tab);
}

constexpr NSRect kOne = {{0, 4}, {226, 22}};
constexpr NSRect kStart = {{0, 4}, {108, 22}};
constexpr NSRect kEnd = {{118, 4}, {108, 22}};

template <class Control>
Control *field(NSView *parent, NSRect frame) {
    return add(parent, makeRef<Control>(frame));
}

NSPopUpButton *comparisons(NSTabView *tab, const char *identifier, std::initializer_list<Item> items,
                           SearchCriteria *row) {
    return popUp(page(tab, identifier), NSMakeRect(0, 4, tab->frame().size.width, 22), items, row,
                 "switchComparison:");
}

void exifComparisons(NSTabView *tab, const char *identifier, NSInteger b, SearchCriteria *row, NSPopUpButton **out) {
    *out = comparisons(tab, identifier,
                       {{"SmartIs", b + 1}, {"SmartIsNot", b + 2}, {"SmartIsGreater", b + 3}, {"SmartIsLess", b + 4},
                        {"SmartIsInRange", b + 5}, {"SmartIsNotInRange", b + 6}},
                       row);
}

void comparisonPages(SearchCriteria *r, NSTabView *tab) {
    std::initializer_list<Item> textItems = {{"SmartContains", 101}, {"SmartDoesNotContain", 102}, {"SmartIs", 103},
                                             {"SmartIsNot", 104},    {"SmartBeginsWith", 105},      {"SmartEndsWith", 106}};
    r->mDateComparisons = comparisons(tab, "DateComparison",
                                      {{"SmartIs", 1}, {"SmartIsNot", 2}, {"SmartIsAfter", 3}, {"SmartIsBefore", 4},
                                       {"SmartInTheLast", 5}, {"SmartNotInTheLast", 6}, {"SmartIsInRange", 7}},
                                      r);
    r->mTextComparisons = comparisons(tab, "TextComparison", textItems, r);
    r->mKeywordComparisons = comparisons(tab, "KeywordComparison",
                                         {{"SmartContains", 101}, {"SmartDoesNotContain", 102}, {"SmartIs", 103},
                                          {"SmartIsNot", 104}, {"SmartBeginsWith", 105}, {"SmartEndsWith", 106},
                                          {"SmartInCategory", 107}, {"SmartNotInCategory", 108}},
                                         r);
    r->mAlbumComparisons = comparisons(tab, "AlbumComparison", textItems, r);
    r->mAlbumComparisons->selectItemWithTag(103);
    r->mRollComparisons = comparisons(tab, "RollComparison",
                                      {{"SmartContains", 101}, {"SmartDoesNotContain", 102}, {"SmartIs", 103},
                                       {"SmartIsNot", 104}, {"SmartAmongLast", 201}, {"SmartNotAmongLast", 202},
                                       {"SmartAmongFirst", 203}, {"SmartNotAmongFirst", 204}},
                                      r);
    r->mRankingComparisons = comparisons(tab, "RankingComparison",
                                         {{"SmartIs", 301}, {"SmartIsNot", 302}, {"SmartIsGreater", 303},
                                          {"SmartIsLess", 304}, {"SmartIsInRange", 305}},
                                         r);
    exifComparisons(tab, "EXIFShutterComparison", 400, r, &r->mShutterComparisons);
    exifComparisons(tab, "EXIFISOComparison", 500, r, &r->mISOComparisons);
    exifComparisons(tab, "EXIFApertureComparison", 600, r, &r->mApertureComparisons);
    exifComparisons(tab, "EXIFFocalLengthComparison", 700, r, &r->mFocalLengthComparisons);
    r->mCameraModelComparisons =
        comparisons(tab, "EXIFCameraModelComparison", {{"SmartIs", 801}, {"SmartIsNot", 802}}, r);
    r->mFlashComparisons = comparisons(tab, "EXIFFlashComparison", {{"SmartIs", 901}, {"SmartIsNot", 902}}, r);
    r->mPhotoAttributeComparisons = comparisons(
        tab, "PhotoAttributeComparison",
        {{"SmartIs", 1001}, {"SmartIsNot", 1002}, {"SmartActionIs", 1003}, {"SmartActionIsNot", 1004}}, r);
    r->mPlaceComparisons = comparisons(tab, "PlaceComparison",
                                       {{"SmartContains", 101}, {"SmartDoesNotContain", 102}, {"SmartIs", 103},
                                        {"SmartIsNot", 104}, {"SmartBeginsWith", 105}, {"SmartEndsWith", 106},
                                        {"SmartInRegion", 109}, {nullptr, 0}, {"SmartIsPlace", 110}},
                                       r);
}

void ratingPages(SearchCriteria *r, NSTabView *tab) {
    r->mRankingValue = field<StarRatingControl>(page(tab, "RankingValue"), kOne);
    NSView *range = page(tab, "RankingRange");
    r->mRankingStart = field<StarRatingControl>(range, kStart);
    r->mRankingEnd = field<StarRatingControl>(range, kEnd);
}

void exifPages(NSTabView *tab, const char *single, const char *range, SmartAlbumValueBox **value,
               SmartAlbumValueBox **start, SmartAlbumValueBox **end) {
    *value = field<SmartAlbumValueBox>(page(tab, single), kOne);
    NSView *r = page(tab, range);
    *start = field<SmartAlbumValueBox>(r, kStart);
    *end = field<SmartAlbumValueBox>(r, kEnd);
}

void valuePages(SearchCriteria *r, NSTabView *tab) {
    page(tab, "BlankValue");
    r->mTextValue = field<NSTextField>(page(tab, "TextValue"), kOne);
    r->mDateValueX = field<NSDatePicker>(page(tab, "DateValue"), kOne);
    NSView *inLast = page(tab, "DateInLast");
    r->mDateInLastText = field<NSTextField>(inLast, kStart);
    r->mDateInLastText->setDelegate(r);
    r->mDateInLastPopup =
        popUp(inLast, kEnd, {{"SmartDays", 1}, {"SmartWeeks", 2}, {"SmartMonths", 3}}, nullptr, nullptr);
    NSView *dates = page(tab, "DateRange");
    r->mDateRangeStartX = field<NSDatePicker>(dates, kStart);
    r->mDateRangeEndX = field<NSDatePicker>(dates, kEnd);
    r->mAlbumListValue = popUp(page(tab, "AlbumListValue"), kOne, {}, nullptr, nullptr);
    r->mKeywordListValue = popUp(page(tab, "KeywordListValue"), kOne, {}, nullptr, nullptr);
    r->mKeywordCategoryListValue = popUp(page(tab, "KeywordCategoryListValue"), kOne, {}, nullptr, nullptr);
    r->mRollValue = field<NSTextField>(page(tab, "RollValue"), kOne);
    r->mRollValue->setDelegate(r);
    ratingPages(r, tab);
    exifPages(tab, "ShutterSpeedValue", "ShutterSpeedRange", &r->mShutterSpeedValue, &r->mShutterSpeedStartValue,
              &r->mShutterSpeedEndValue);
    exifPages(tab, "ISOValue", "ISORange", &r->mISOValue, &r->mISOStartValue, &r->mISOEndValue);
    exifPages(tab, "ApertureValue", "ApertureRange", &r->mApertureValue, &r->mApertureStartValue,
              &r->mApertureEndValue);
    exifPages(tab, "FocalLengthValue", "FocalLengthRange", &r->mFocalLengthValue, &r->mFocalLengthStartValue,
              &r->mFocalLengthEndValue);
    r->mCameraModelValue = popUp(page(tab, "CameraModelValue"), kOne, {}, nullptr, nullptr);
    r->mFlashValue = popUp(page(tab, "FlashValue"), kOne, {{"SmartFlashFired", 1}, {"SmartFlashOff", 0}}, nullptr,
                           nullptr);
    r->mPhotoAttributeValue = popUp(page(tab, "PhotoAttribute"), kOne,
                                    {{"SmartAttrEdited", 0}, {"SmartAttrHidden", 1}, {"SmartAttrMovie", 2},
                                     {"SmartAttrOriginal", 3}, {"SmartAttrFlagged", 4}, {"SmartAttrGPS", 5}},
                                    nullptr, nullptr);
    r->mPhotoActionValue = popUp(page(tab, "PhotoAction"), kOne,
                                 {{"SmartActionRecorded", 10}},
                                 nullptr, nullptr);
    r->mFaceListValue = popUp(page(tab, "FaceList"), kOne, {}, nullptr, nullptr);
    NSView *region = page(tab, "GPSPlaceRectangle");
    r->mGpsRegionTextValue = field<NSTextField>(region, kOne);
    r->mGpsRegionTextValue->setHidden(true);
    auto cantEdit = NSTextField::labelWithString(""_ns);
    cantEdit->setFrame(kOne);
    r->mGpsRegionCantEditValue = add(region, cantEdit);
    page(tab, "PlaceKey");
}

}  // namespace

bool SearchCriteriaLayout(SearchCriteria *r, const Ref<NSMutableArray> &objects) {
    auto content = makeRef<NSView>(NSMakeRect(0, 0, 600, kSmartAlbumRowHeight));
    r->mContentView = content;
    r->mFieldPopup = popUp(content.get(), NSMakeRect(4, 4, 130, 22),
                           {{"SmartFieldAlbum", 9}, {"SmartFieldAnyText", 2}, {"SmartFieldTitle", 3},
                            {"SmartFieldComments", 4}, {"SmartFieldFileName", 5}, {"SmartFieldDate", 1},
                            {"SmartFieldKeyword", 6}, {"SmartFieldEvent", 7}, {"SmartFieldRating", 8},
                            {"SmartFieldPerson", 18}, {"SmartFieldPlace", 19}, {"SmartFieldPhoto", 16},
                            {"SmartFieldShutter", 10}, {"SmartFieldISO", 11}, {"SmartFieldAperture", 12},
                            {"SmartFieldFocalLength", 13}, {"SmartFieldCamera", 14}, {"SmartFieldFlash", 15}},
                           r, "switchField:");
    r->mCriteriaTab = tabless(content.get(), NSMakeRect(138, 0, 170, kSmartAlbumRowHeight));
    comparisonPages(r, r->mCriteriaTab);
    r->mValueTab = tabless(content.get(), NSMakeRect(312, 0, 230, kSmartAlbumRowHeight));
    valuePages(r, r->mValueTab);
    r->mAddCriteriaButton = button(content.get(), NSMakeRect(546, 4, 24, 22), "SmartAddRow", r, "addCriteria:");
    r->mDeleteCriteriaButton =
        button(content.get(), NSMakeRect(572, 4, 24, 22), "SmartDeleteRow", r, "deleteCriteria:");
    objects->addObject(content);
    r->awakeFromNib();
    return true;
}

bool SmartAlbumLayout(SmartAlbumInfo *owner, const Ref<NSMutableArray> &objects) {
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 640, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    NSView *content = window->contentView();
    owner->mWindow = window;
    auto name = makeRef<NSTextField>(NSMakeRect(160, 116, 300, 22));
    name->setDelegate(owner);
    name->setAutoresizingMask(NSViewMinYMargin);
    owner->mAlbumNameText = add(content, name);
    auto label = NSTextField::labelWithString(text("SmartAlbumNameLabel"));
    label->setFrame(NSMakeRect(10, 118, 146, 18));
    label->setAutoresizingMask(NSViewMinYMargin);
    add(content, label);
    auto match = tabless(content, NSMakeRect(10, 88, 620, 24));
    match->setAutoresizingMask(NSViewMinYMargin);
    page(match, "single");
    owner->mMatchPopUp = popUp(page(match, "multiple"), NSMakeRect(0, 0, 200, 22),
                               {{"SmartMatchAll", 1}, {"SmartMatchAny", 2}}, nullptr, nullptr);
    owner->mMatchTabView = match;
    auto box = makeRef<NSBox>(NSMakeRect(10, 46, 620, 40));
    box->setTitlePosition(NSNoTitle);
    box->setAutoresizingMask(NSViewHeightSizable);
    owner->mConditionsBox = add(content, box);
    auto slot = makeRef<NSView>(NSMakeRect(10, 50, 600, kSmartAlbumRowHeight));
    slot->setAutoresizingMask(NSViewMaxYMargin);
    owner->mPlaceholderView = add(content, slot);
    owner->mCancelButton = button(content, NSMakeRect(440, 10, 90, 28), "Cancel", owner, "cancel:");
    owner->mOKButton = button(content, NSMakeRect(536, 10, 90, 28), "OK", owner, "ok:");
    owner->mOKButton->setKeyEquivalent("\r"_ns);  // Return is OK
    objects->addObject(window);
    owner->awakeFromNib();
    return true;
}
