#include "Album/ConditionRow.h"

#include "Utils/PhotoDate.h"
#include "Utils/StringConversions.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The operation each comparison tag writes (EXIF fields use their offset from the field's base).
int32_t operationForTag(int32_t tag) {
    switch (tag) {
    case 1: case 103: case 110: case 301: case 801: case 901: case 1001: case 1003: return 1;
    case 2: case 104: case 302: case 802: case 902: case 1002: case 1004: return 0;
    case 3: case 303: return 4;
    case 4: case 304: return 2;
    case 5: case 106: case 201: return 8;
    case 6: case 105: case 202: return 9;
    case 7: case 101: case 109: case 305: return 6;
    case 102: return 7;
    case 107: return 13;
    case 108: return 14;
    case 203: return 10;
    case 204: return 11;
    default: break;
    }
    static const int32_t kExif[] = {1, 0, 4, 2, 6, 7};
    int32_t offset = tag % 100;
    if (tag >= 400 && tag < 800 && offset >= 1 && offset <= 6) return kExif[offset - 1];
    return 0;
}

int32_t exifBase(int32_t field) { return (field - kFieldShutter + 4) * 100; }

double number(const Ref<NSString> &text) { return text ? doubleValue(text) : 0; }

// A text comparison tag for an operation; `contains` says which operations show as "contains".
int32_t textTag(int32_t op, bool contains) {
    switch (op) {
    case 7: return 102;
    case 1: return 103;
    case 0: return 104;
    case 9: return 105;
    case 8: return 106;
    default: return contains ? 101 : 0;
    }
}

int32_t comparisonFor(int32_t field, int32_t type, int32_t op) {
    switch (field) {
    case kFieldDate:
        if (op == 1) return 1;
        if (op == 0) return 2;
        if (op == 4 || op == 5) return 3;
        if (op == 2 || op == 3) return 4;
        if (op == 8) return 5;
        if (op == 9) return 6;
        return 7;
    case kFieldAnyText: case kFieldTitle: case kFieldComments: case kFieldFileName: case kFieldAlbum:
        return textTag(op, (op >= 2 && op <= 6) || op > 9);
    case kFieldKeyword:
        if (op == 13 || op == 14) return op == 13 ? 107 : 108;
        return textTag(op, (op >= 2 && op <= 6) || (op >= 10 && op <= 12) || op > 14);
    case kFieldEvent:
        if (type == kFilterLastImport) return 0;
        if (op >= 8 && op <= 11) return 201 + (op - 8);
        return textTag(op, (op >= 2 && op <= 6) || op > 11);
    case kFieldRating:
        if (op == 0) return 302;
        if (op == 4) return 303;
        if (op == 2) return 304;
        if (op == 6 || op == 8) return 305;
        return 301;
    case kFieldShutter: case kFieldISO: case kFieldAperture: case kFieldFocalLength: {
        int32_t b = exifBase(field);
        static const std::pair<int32_t, int32_t> kOps[] = {{0, 2}, {4, 3}, {2, 4}, {6, 5}, {7, 6}};
        for (auto [o, t] : kOps)
            if (op == o) return b + t;
        return b + 1;
    }
    case kFieldCameraModel: return op == 0 ? 802 : 801;
    case kFieldFlash: return op == 0 ? 902 : 901;
    case kFieldPhoto:
        if (type == kFilterPhotoAttribute) return op == 0 ? 1002 : 1001;
        if (type == kFilterPhotoAction) return op == 0 ? 1004 : 1003;
        return 0;
    case kFieldPerson:
        if ((op >= 1 && op <= 5) || op > 9) return 103;
        return textTag(op, op == 6);
    case kFieldPlace:
        if (type == kFilterRegion) return 109;
        if (type == kFilterPlace || type == kFilterCustomPlace) return 110;
        if (type == kFilterLocation) return 0;
        return textTag(op, true);
    default: return 0;
    }
}

Ref<Filter> exifFilter(const ConditionRow &row, ConditionRowInfo &info, int32_t op) {
    const bool range = row.comparison % 100 >= 5;
    auto isMissing = [&](const Ref<NSString> &t) { return !t || t->isEqualToString(info.missingLabel()); };
    switch (row.field) {
    case kFieldShutter:
        if (range) {
            double a = ConditionParseFraction(row.exifStart), b = ConditionParseFraction(row.exifEnd);
            return Filter::exifShutterFilterWithOperation(op, float(std::min(a, b)), float(std::max(a, b)));
        }
        return Filter::exifShutterFilterWithOperation(op, isMissing(row.exifValue) ? 0.0f : float(ConditionParseFraction(row.exifValue)), -1.0f);
    case kFieldISO:
        if (range) {
            int32_t a = int32_t(number(row.exifStart)), b = int32_t(number(row.exifEnd));
            return Filter::exifISOFilterWithOperation(op, std::min(a, b), std::max(a, b));
        }
        return Filter::exifISOFilterWithOperation(op, isMissing(row.exifValue) ? 0 : int32_t(number(row.exifValue)), -1);
    default: {
        auto make = row.field == kFieldAperture ? Filter::exifApertureFilterWithOperation
                                                : Filter::exifFocalLengthFilterWithOperation;
        if (range) {
            double a = number(row.exifStart), b = number(row.exifEnd);
            return make(op, std::min(a, b), std::max(a, b));
        }
        // Single values are rounded by the builder.
        return make(op, isMissing(row.exifValue) ? 0.0 : number(row.exifValue), -1.0);
    }
    }
}

Ref<Filter> placeFilter(const ConditionRow &row, int32_t op) {
    if (row.comparison == 109) return Filter::gpsRegionFilter(NSRectFromString(row.regionText ? row.regionText : ""_ns), true);
    if (row.comparison == 110) {
        Key key = static_cast<Key>(std::strtoull(row.text ? row.text->UTF8String().c_str() : "", nullptr, 10));
        if (row.text && row.text->hasSuffix("custom place"_ns)) return Filter::userPlaceKeyFilter(key);
        return Filter::placeKeyFilter(key);
    }
    return Filter::textFilter(kFilterPlaceText, op, row.text, false);
}

}  // namespace

Ref<NSString> ConditionRowInfo::formatShutterSpeed(double v) {
    return v < 1 && v > 0 ? NSString::stringWithFormat("1/%d", int(std::lround(1 / v))) : NSString::stringWithFormat("%g", v);
}
Ref<NSString> ConditionRowInfo::formatAperture(double v) { return NSString::stringWithFormat("f/%.1f", v); }
Ref<NSString> ConditionRowInfo::formatFocalLength(double v) { return NSString::stringWithFormat("%g mm", v); }

double ConditionParseFraction(const Ref<NSString> &text) {
    if (!text) return 0;
    NSRange slash = text->rangeOfString("/"_ns);
    if (slash.location == NSNotFound) return number(text);
    return number(text->substringToIndex(slash.location)) / number(text->substringFromIndex(slash.location + 1));
}

int32_t ConditionFieldForType(int32_t type) {
    static const int32_t kFields[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10, 11, 12, 13, 14, 15, 7, 16, 19, 19, 18, 16, 19, 16, 16, 19, 19, 19};
    return type >= 0 && type <= 27 ? kFields[type] : kFieldNone;
}

Ref<Filter> ConditionRowGetFilter(const ConditionRow &row, ConditionRowInfo &info) {
    const int32_t op = operationForTag(row.comparison);
    switch (row.field) {
    case kFieldDate:
        if (row.comparison >= 1 && row.comparison <= 4) return Filter::dateFilterWithOperation(op, row.date, 0.0);
        if (row.comparison == 5 || row.comparison == 6) {
            int32_t unit = row.inLastUnit == 1 ? 1 : row.inLastUnit == 2 ? 7 : row.inLastUnit == 3 ? 30 : 0;
            return Filter::dateFilterValue(kFilterPhotoDate, op, int32_t(longValue(row.inLastText ? row.inLastText : ""_ns)), unit);
        }
        if (row.comparison == 7) return Filter::dateFilterWithOperation(6, row.rangeStart, row.rangeEnd);
        return nullptr;
    case kFieldAnyText: case kFieldTitle: case kFieldComments: case kFieldFileName:
        return Filter::textFilter(row.field - 1, op, row.text, false);
    case kFieldKeyword: {
        if (row.comparison == 107 || row.comparison == 108)
            return Filter::keywordCategoryFilterWithOperation(op, static_cast<Key>(row.selectedTag));
        Ref<NSString> value = row.text;
        if (row.comparison == 103 || row.comparison == 104)
            value = row.keywordItem == ConditionKeywordItem::favorite ? "_Favorite_"_ns
                    : row.keywordItem == ConditionKeywordItem::none   ? ""_ns
                                                                      : row.selectedTitle;
        return Filter::textFilter(kFilterKeyword, op, value, false);
    }
    case kFieldEvent: {
        if (row.comparison >= 101 && row.comparison <= 104) return Filter::rollFilterText(kFilterRoll, op, row.text, false, false);
        unsigned long long n = row.rollText ? unsignedLongLongValue(row.rollText) : 0;
        int32_t count = int32_t(std::min<unsigned long long>(n, std::numeric_limits<int32_t>::max()));
        int32_t eventOp = row.comparison >= 201 && row.comparison <= 204 ? op : 0;
        return Filter::rollFilterStartRoll(kFilterRoll, eventOp, count, 0);
    }
    case kFieldRating:
        if (row.comparison == 305) return Filter::rankingFilterWithOperation(6, row.ratingStart, row.ratingEnd);
        return Filter::rankingFilterWithOperation(op, row.rating, 0);
    case kFieldAlbum: {
        if (row.comparison != 103 && row.comparison != 104) return Filter::albumFilter(kFilterAlbum, op, row.text);
        Ref<NSString> title = row.selectedTitle;
        if (title && title->isEqualToString(info.anyAlbumText())) return Filter::albumFilter(kFilterAlbum, op, title);
        return Filter::albumFilterKey(kFilterAlbum, op, info.albumKeyForName(title));
    }
    case kFieldShutter: case kFieldISO: case kFieldAperture: case kFieldFocalLength: return exifFilter(row, info, op);
    case kFieldCameraModel: {
        Ref<NSString> model = info.cameraModelFromModelWithMake(row.selectedTitle);
        if (!model || model->isEqualToString(info.missingLabel())) model = ""_ns;
        return Filter::exifCameraModelFilterWithOperation(row.comparison == 801 ? 1 : 0, model);
    }
    case kFieldFlash: return Filter::exifFlashFilterWithOperation(row.comparison == 901 ? 1 : 0, row.selectedTag);
    case kFieldPhoto:
        if (row.comparison == 1001 || row.comparison == 1002) return Filter::photoAttributeFilterWithOperation(op, row.selectedTag);
        if (row.comparison == 1003 || row.comparison == 1004) return Filter::photoActionFilterWithOperation(op, row.selectedTag);
        return nullptr;
    case kFieldPerson:
        if (row.comparison == 103) return Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(static_cast<Key>(row.selectedTag)));
        if (row.comparison == 101 || row.comparison == 102 || row.comparison == 105 || row.comparison == 106)
            return Filter::textFilter(kFilterPeople, op, row.text, false);
        return Filter::peopleFilterFaceKeys(false, KeyMgr::keyMgrWithKey(static_cast<Key>(row.selectedTag)));
    case kFieldPlace: return placeFilter(row, op);
    default: return nullptr;
    }
}

namespace {

void showExif(ConditionRow &row, Filter &f, ConditionRowInfo &info) {
    const bool range = row.comparison % 100 >= 5;
    auto text = [&](double v) -> Ref<NSString> {
        if (row.field == kFieldShutter) return info.formatShutterSpeed(v);
        if (row.field == kFieldAperture) return info.formatAperture(v);
        if (row.field == kFieldFocalLength) return info.formatFocalLength(v);
        return NSString::stringWithFormat("%d", int(v));
    };
    if (row.field == kFieldISO) {
        if (range) row.exifStart = text(f.longArg1()), row.exifEnd = text(f.longArg2());
        else row.exifValue = f.longArg1() == 0 ? info.missingLabel() : text(f.longArg1());
        return;
    }
    if (!range) {
        row.exifValue = f.doubleArg1() == 0 ? info.missingLabel() : text(f.doubleArg1());
    } else if (row.field == kFieldShutter) {
        row.exifStart = text(f.doubleArg2());  // the longer exposure first
        row.exifEnd = text(f.doubleArg1());
    } else {
        row.exifStart = text(f.doubleArg1());
        row.exifEnd = text(f.doubleArg2());
    }
}

void showChoice(ConditionRow &row, Filter &f, ConditionRowInfo &info) {
    Ref<NSString> query = kr_cast<NSString>(f.queryValue());
    switch (row.field) {
    case kFieldPerson:
        if (auto keys = kr_cast<KeyMgr>(f.queryValue()); keys && keys->count()) row.selectedTag = int32_t(keys->keyAtIndex(0));
        return;
    case kFieldAlbum:
        row.selectedTitle = f.keyArg1() == 0 ? info.anyAlbumText() : info.albumNameForKey(f.keyArg1());
        return;
    case kFieldKeyword:
        if (f.keyArg1() != 0) {
            row.selectedTitle = info.keywordTitleForKey(f.keyArg1());
        } else if (query && query->isEqualToString("_Favorite_"_ns)) {
            row.keywordItem = ConditionKeywordItem::favorite;
        } else if (!query || query->length() == 0) {
            row.keywordItem = ConditionKeywordItem::none;
        } else {
            row.selectedTitle = query;
        }
        return;
    default: row.text = query ? query : ""_ns; return;
    }
}

}  // namespace

ConditionRow ConditionRowLoad(Filter &f, ConditionRowInfo &info) {
    ConditionRow row;
    const int32_t type = f.type(), op = f.operation();
    row.field = ConditionFieldForType(type);
    row.comparison = comparisonFor(row.field, type, op);
    if (row.field == kFieldRating && op == 8) f.setIntArg1(1), f.setIntArg2(5);
    if (row.field == kFieldRating && op == 9) f.setIntArg1(0);
    auto dateOf = [&](double v) { return type == kFilterDateOld ? PhotoDateFromAbsoluteTime(v, PhotoDateTimeZone()) : v; };
    const int32_t c = row.comparison;
    if (c >= 1 && c <= 4) row.date = dateOf(f.doubleArg1());
    else if (c == 5 || c == 6) {
        row.inLastText = NSString::stringWithFormat("%u", unsigned(f.intArg1()));
        if (f.intArg2() == 1 || f.intArg2() == 7 || f.intArg2() == 30) row.inLastUnit = f.intArg2() == 1 ? 1 : f.intArg2() == 7 ? 2 : 3;
    } else if (c == 7) {
        row.rangeStart = dateOf(f.doubleArg1());
        row.rangeEnd = dateOf(f.doubleArg2());
    } else if (c == 101 || c == 102 || c == 105 || c == 106) {
        if (auto q = kr_cast<NSString>(f.queryValue())) row.text = q;
    } else if (c == 103 || c == 104) {
        showChoice(row, f, info);
    } else if (c == 107 || c == 108) {
        row.selectedTag = int32_t(f.keyArg1());
    } else if (c == 109) {
        row.regionText = NSStringFromRect(f.rectArg());
    } else if (c == 110) {
        // The place is the condition's key list (its single key is only set by preparation).
        auto keys = kr_cast<KeyMgr>(f.queryValue());
        Key key = keys && keys->count() ? keys->keyAtIndex(0) : f.keyArg1();
        row.text = NSString::stringWithFormat(type == kFilterCustomPlace ? "%u custom place" : "%u", unsigned(key));
    } else if (c >= 201 && c <= 204) {
        row.rollText = NSString::stringWithFormat("%u", unsigned(f.intArg1()));
    } else if (c >= 301 && c <= 304) {
        row.rating = f.intArg1();
    } else if (c == 305) {
        row.ratingStart = f.intArg1();
        row.ratingEnd = f.intArg2();
    } else if (c > 400 && c < 800) {
        showExif(row, f, info);
    } else if (c == 801 || c == 802) {
        Ref<NSString> model = f.stringArg();
        row.selectedTitle = !model || model->length() == 0 ? info.missingLabel() : info.cameraModelWithMakeFromCameraModel(model);
    } else if (c >= 901) {
        row.selectedTag = f.intArg1();
    }
    return row;
}
