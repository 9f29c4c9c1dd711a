// The mapping between one row of the smart-album editor and one condition:
// ConditionRowGetFilter builds the condition a row shows, ConditionRowLoad
// makes a row show a condition. The row is plain state (its field and
// comparison tags and the values of its value views), so the mapping works
// without the window kit.
#pragma once

#include "Album/Filter.h"

#include <cstdint>

// Field tags of the row's field pop-up.
enum ConditionField : int32_t {
    kFieldNone = 0,
    kFieldDate = 1,
    kFieldAnyText = 2,
    kFieldTitle = 3,
    kFieldComments = 4,
    kFieldFileName = 5,
    kFieldKeyword = 6,
    kFieldEvent = 7,
    kFieldRating = 8,
    kFieldAlbum = 9,
    kFieldShutter = 10,
    kFieldISO = 11,
    kFieldAperture = 12,
    kFieldFocalLength = 13,
    kFieldCameraModel = 14,
    kFieldFlash = 15,
    kFieldPhoto = 16,
    kFieldPerson = 18,
    kFieldPlace = 19,
};

enum class ConditionKeywordItem { title, favorite, none };

struct ConditionRow {
    int32_t field = kFieldNone;
    int32_t comparison = 0;  // 0: no comparison shown
    Ref<NSString> text;      // the free text field (also a place key)
    double date = 0;         // PhotoDate of the one-date picker
    double rangeStart = 0, rangeEnd = 0;
    Ref<NSString> inLastText;
    int32_t inLastUnit = 1;  // 1 days, 2 weeks, 3 months
    Ref<NSString> rollText;
    int32_t rating = 0, ratingStart = 0, ratingEnd = 0;
    Ref<NSString> exifValue, exifStart, exifEnd;  // the EXIF boxes of the current field
    Ref<NSString> selectedTitle;                  // album, keyword or camera model item
    ConditionKeywordItem keywordItem = ConditionKeywordItem::title;
    int32_t selectedTag = 0;  // category, flash, attribute, action or face item
    Ref<NSString> regionText;
};

// What the mapping asks of the editor.
class ConditionRowInfo {
public:
    virtual ~ConditionRowInfo() = default;
    virtual Ref<NSString> keywordTitleForKey(Key key) { return nullptr; }
    virtual Ref<NSString> cameraModelFromModelWithMake(const Ref<NSString> &text) { return text; }
    virtual Ref<NSString> cameraModelWithMakeFromCameraModel(const Ref<NSString> &text) { return text; }
    // The key of the first user, book or slideshow album of that name (0: none).
    virtual Key albumKeyForName(const Ref<NSString> &name) { return 0; }
    virtual Ref<NSString> albumNameForKey(Key key) { return nullptr; }
    virtual Ref<NSString> anyAlbumText() { return "Any"_ns; }
    virtual Ref<NSString> missingLabel() { return "-"_ns; }
    virtual Ref<NSString> formatShutterSpeed(double v);
    virtual Ref<NSString> formatAperture(double v);
    virtual Ref<NSString> formatFocalLength(double v);
};

Ref<Filter> ConditionRowGetFilter(const ConditionRow &row, ConditionRowInfo &info);
// The row showing the condition (a rating condition of operation 8 or 9 is
// given the range it stands for, as the editor shows it).
ConditionRow ConditionRowLoad(Filter &filter, ConditionRowInfo &info);

// Exposure time typed by the user: "a/b" or a plain number, read leniently.
double ConditionParseFraction(const Ref<NSString> &text);
int32_t ConditionFieldForType(int32_t type);
