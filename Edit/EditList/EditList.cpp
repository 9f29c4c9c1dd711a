#include "Edit/EditList/EditList.h"
#include "Edit/EditList/EditListEnhance.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <cstring>
#include <string>

KR_DEFINE_CLASS(EditList, NSObject)
KR_DEFINE_CLASS(MutableEditList, EditList)

namespace {

Ref<NSNumber> F(float v) { return NSNumber::numberWithFloat(v); }

// A float read from an outside value: a number, else absent.
bool floatOf(const id &value, float *out) {
    auto n = kr_cast<NSNumber>(value);
    if (!n) return false;
    *out = n->floatValue();
    return true;
}

Ref<NSMutableDictionary> subDictionary(const char *valueKey, float value) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(F(1.0f), "version"_ns);
    d->setObject(F(value), NSSTR(valueKey));
    return d;
}

void putSingle(NSMutableDictionary &dict, const char *key, float value) {
    if (value != 0) dict.setObject(subDictionary(key, value), NSSTR(key));
}

struct EffectField {
    const char *key;
    uint16_t EditListData::*field;
};
constexpr EffectField kEffects[] = {
    {"blackwhite", &EditListData::blackwhite}, {"sepia", &EditListData::sepia},
    {"antique", &EditListData::antique},       {"fade", &EditListData::fade},
    {"boost", &EditListData::boost},           {"whiteVignette", &EditListData::whiteVignette},
    {"blackVignette", &EditListData::blackVignette}, {"blur", &EditListData::blur},
};

// An effect level from a stored float: truncated toward zero, saturated to
// 16 bits; NaN is 0.
uint16_t effectLevel(float v) {
    if (!(v > 0)) return 0;
    if (v >= 65535.0f) return 65535;
    return uint16_t(v);
}

int32_t saturatedInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

void putCrop(NSMutableDictionary &dict, const EditListData &d) {
    NSRect r = NSMakeRect(d.cropRect[0], d.cropRect[1], d.cropRect[2], d.cropRect[3]);
    if (r == NSZeroRect && d.cropConstrainTag == 0 && d.cropConstrainRatio == 1 && d.cropConstrainOrientation == 0)
        return;
    auto crop = NSMutableDictionary::dictionary();
    crop->setObject(F(1.0f), "version"_ns);
    crop->setObject(NSStringFromRect(r), "cropRect"_ns);
    crop->setObject(NSNumber::numberWithInt(d.cropConstrainTag == 10001 ? -10001 : d.cropConstrainTag),
                    "cropConstrainTag"_ns);
    crop->setObject(NSNumber::numberWithInt(d.cropConstrainRatio), "cropConstrainRatio"_ns);
    crop->setObject(NSNumber::numberWithUnsignedInt(d.cropConstrainOrientation), "cropConstrainOrientation"_ns);
    dict.setObject(crop, "crop"_ns);
}

void putWhiteBalance(NSMutableDictionary &dict, const EditListData &d, bool forRAW) {
    if (!forRAW) {
        putSingle(dict, "temperature", d.temperature);
        putSingle(dict, "tint", d.tint);
        putSingle(dict, "exposure", d.exposure);
        return;
    }
    if (d.temperature == 0 && d.tint == 0 && d.exposure == 0) return;
    auto raw = NSMutableDictionary::dictionary();
    raw->setObject(F(1.0f), "version"_ns);
    raw->setObject(F(d.temperature), "temperature"_ns);
    raw->setObject(F(d.tint), "tint"_ns);
    raw->setObject(F(d.exposure), "exposure"_ns);
    raw->setObject(F(0.0f), "recovery"_ns);
    dict.setObject(raw, "RAWAdjustment"_ns);
}

void putLevelsAndShadows(NSMutableDictionary &dict, const EditListData &d) {
    if (!(d.blackPoint == 0 && d.whitePoint == 1.0f && d.gamma == 0.5f)) {
        auto limits = NSMutableDictionary::dictionary();
        limits->setObject(F(1.0f), "version"_ns);
        limits->setObject(F(d.blackPoint), "blackPoint"_ns);
        limits->setObject(F(d.whitePoint), "whitePoint"_ns);
        limits->setObject(F(d.gamma), "gamma"_ns);
        dict.setObject(limits, "limits"_ns);
    }
    for (const auto &e : kEffects)
        if (d.*(e.field) != 0) dict.setObject(subDictionary(e.key, float(d.*(e.field))), NSSTR(e.key));
    putSingle(dict, "noise", d.noise);
    if (d.shadows != 0 || d.highlights != 0) {
        auto hs = NSMutableDictionary::dictionary();
        hs->setObject(F(1.0f), "version"_ns);
        hs->setObject(F(d.shadows), "shadows"_ns);
        hs->setObject(F(d.highlights), "highlights"_ns);
        dict.setObject(hs, "highlightShadows"_ns);
    }
    if (!EditEnhanceDataIsZero(d.enhance)) {
        auto en = NSMutableDictionary::dictionary();
        en->setObject(F(1.0f), "version"_ns);
        en->setObject(NSData::dataWithBytes(&d.enhance, sizeof d.enhance), "enhance"_ns);
        dict.setObject(en, "enhance"_ns);
    }
}

Ref<NSMutableDictionary> dictionaryFromRecord(const EditListData *data, bool forRAW, int32_t count,
                                              const EditBlemishEvent *events) {
    auto dict = NSMutableDictionary::dictionary();
    if (data) {
        putCrop(*dict, *data);
        putSingle(*dict, "rotation", data->rotation);
        putSingle(*dict, "contrast", data->contrast);
        putSingle(*dict, "saturation", data->saturation);
        putWhiteBalance(*dict, *data, forRAW);
        putSingle(*dict, "sharpness", data->sharpness);
        putSingle(*dict, "straighten", data->straighten);
        putLevelsAndShadows(*dict, *data);
    }
    if (count != 0 && events) {
        std::vector<id> blobs;
        for (int32_t i = 0; i < count; ++i) blobs.push_back(NSData::dataWithBytes(&events[i], sizeof events[i]));
        auto b = NSMutableDictionary::dictionary();
        b->setObject(F(1.0f), "version"_ns);
        b->setObject(NSArray::arrayWithVector(std::move(blobs)), "blemish"_ns);
        dict->setObject(b, "blemish"_ns);
    }
    return dict;
}

// ---- Dump

std::string ascii(const Ref<NSString> &s) {
    std::string out;
    if (!s) return out;
    for (NSUInteger i = 0; i < s->length() && out.size() < 255; ++i) {
        unichar c = s->characterAtIndex(i);
        out.push_back(c < 128 ? char(c) : '?');
    }
    return out;
}

void indent(std::string &out, int depth) { out.append(size_t(depth) * 4, ' '); }

void dumpValue(std::string &out, const id &value, int depth, const std::string *name);

void dumpChildren(std::string &out, const char *kind, const std::vector<std::pair<std::string, id>> &items,
                  int depth, bool named) {
    if (items.empty()) {
        out += std::string(kind) + "()\n";
        return;
    }
    out += std::string(kind) + "(\n";
    for (const auto &[n, v] : items) dumpValue(out, v, depth + 1, named ? &n : nullptr);
    indent(out, depth);
    out += ")\n";
}

void dumpDictionary(std::string &out, const Ref<NSDictionary> &d, int depth) {
    std::vector<std::pair<std::string, id>> items;
    for (const auto &[k, v] : *d) items.emplace_back(kr_cast<NSString>(k) ? ascii(kr_cast<NSString>(k)) : "", v);
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    dumpChildren(out, "dict", items, depth, true);
}

void dumpNumber(std::string &out, const Ref<NSNumber> &n) {
    char buf[96];
    if (n->isBoolean()) {
        out += n->boolValue() ? "true\n" : "false\n";
        return;
    }
    double v = n->doubleValue();
    if (v == std::trunc(v) && std::fabs(v) < 2147483648.0) std::snprintf(buf, sizeof buf, "%d\n", int(v));
    else std::snprintf(buf, sizeof buf, "%.6g  (%a)\n", v, v);
    out += buf;
}

void dumpData(std::string &out, const Ref<NSData> &data, int depth) {
    NSUInteger n = data->length();
    if (n == 0) {
        out += "data()\n";
        return;
    }
    const uint8_t *p = data->bytes();
    out += n > 80 ? "data( `\n" : "data( \n";
    indent(out, depth + 1);
    char buf[8];
    for (NSUInteger i = 0; i < std::min<NSUInteger>(n, 80); ++i) {
        std::snprintf(buf, sizeof buf, "%X", p[i]);
        out += buf;
    }
    out += "\n";
    if (n > 80) {
        char more[64];
        std::snprintf(more, sizeof more, "... and %ld more bytes\n", long(n - 80));
        out += more;
    }
    indent(out, depth);
    out += ")\n";
}

void dumpValue(std::string &out, const id &value, int depth, const std::string *name) {
    indent(out, depth);
    if (name) out += *name + " = ";
    if (!value) out += "nil\n";
    else if (auto d = kr_cast<NSDictionary>(value)) dumpDictionary(out, d, depth);
    else if (auto a = kr_cast<NSArray>(value)) {
        std::vector<std::pair<std::string, id>> items;
        for (NSUInteger i = 0; i < a->count(); ++i) items.emplace_back("#" + std::to_string(i), a->objectAtIndex(i));
        dumpChildren(out, "array", items, depth, true);
    } else if (auto s = kr_cast<NSSet>(value)) {
        std::vector<std::pair<std::string, id>> items;
        for (const auto &e : *s) items.emplace_back("", e);
        dumpChildren(out, "set", items, depth, false);
    } else if (auto str = kr_cast<NSString>(value)) out += "\"" + ascii(str) + "\"\n";
    else if (auto n = kr_cast<NSNumber>(value)) dumpNumber(out, n);
    else if (kr_cast<NSNull>(value)) out += "CFNull\n";
    else if (auto data = kr_cast<NSData>(value)) dumpData(out, data, depth);
    else out += ascii(value->description()) + "\n";
}

}  // namespace

// ---- EditList

EditList::EditList() : mData(NSDictionary::dictionary()) {}

Ref<EditList> EditList::editListWithDictionary(const Ref<NSDictionary> &dictionary) {
    auto e = makeRef<EditList>();
    e->mData = dictionary ? NSDictionary::dictionaryWithDictionary(dictionary) : NSMutableDictionary::dictionary();
    return e;
}

Ref<EditList> EditList::editListWithEditListData(const EditListData *data, bool forRAW, int32_t count,
                                                 const EditBlemishEvent *events) {
    auto e = makeRef<EditList>();
    e->fillFromEditListData(data, forRAW, count, events);
    e->mData = NSDictionary::dictionaryWithDictionary(e->mData);
    return e;
}

void EditList::fillFromEditListData(const EditListData *data, bool forRAW, int32_t count,
                                    const EditBlemishEvent *events) {
    mData = dictionaryFromRecord(data, forRAW, count, events);
}

bool EditList::hasEdits() const { return mData && mData->count() > 0; }

bool EditList::isRotateOnly() const {
    if (!mData || mData->count() == 0) return true;
    return mData->count() == 1 && mData->objectForKey("rotation"_ns);
}

Ref<NSDictionary> EditList::dictionaryForKey(const Ref<NSString> &key) const {
    return mData ? kr_cast<NSDictionary>(mData->objectForKey(key)) : nullptr;
}

bool EditList::hasKey(const Ref<NSString> &key) const { return mData && mData->objectForKey(key); }

float EditList::editForKey(const Ref<NSString> &key) const {
    auto sub = dictionaryForKey(key);
    float v = 0;
    if (sub) floatOf(sub->objectForKey(key), &v);
    return v;
}

NSRect EditList::cropRect() const {
    auto crop = dictionaryForKey("crop"_ns);
    auto text = crop ? kr_cast<NSString>(crop->objectForKey("cropRect"_ns)) : nullptr;
    NSRect r = text ? NSRectFromString(text) : NSZeroRect;
    // A stored rectangle that is not finite (a damaged list) is no crop.
    bool finite = std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
                  std::isfinite(r.size.height);
    return finite ? r : NSZeroRect;
}

bool EditList::hasCrop() const {
    if (!dictionaryForKey("crop"_ns)) return false;
    if (cropRect() == NSZeroRect) {
        NSLog("editListHasCrop: has EL_Crop key but NSZeroRect rect"_ns);
        return false;
    }
    return true;
}

float EditList::rotation() const {
    float r = editForKey("rotation"_ns);
    if (std::isnan(r)) return 0;
    if (r >= 360) r -= 360;
    if (r < 0) r += 360;
    return r;
}

bool EditList::isEqualToEditListDictionary(const Ref<NSDictionary> &dictionary) const {
    if (!mData || !dictionary) return !mData && !dictionary;
    return mData->isEqual(dictionary);
}

bool EditList::isEqualToEditList(const Ref<EditList> &other) const {
    return isEqualToEditListDictionary(other ? other->mData : nullptr);
}

bool EditList::isEqual(const id &other) const {
    auto e = kr_cast<EditList>(other);
    return e && isEqualToEditList(e);
}

NSUInteger EditList::hash() const { return mData ? mData->hash() : 0; }

Ref<NSString> EditList::description() const {
    std::string out;
    std::string title = "Editlist dictionary";
    dumpValue(out, mData, 0, &title);
    return NSString::stringWithUTF8String(out);
}

void EditList::dump() const { std::fputs(description()->UTF8String().c_str(), stdout); }

id EditList::copyWithZone(void *) const { return self(); }

id EditList::mutableCopyWithZone(void *) const { return MutableEditList::editListWithDictionary(mData); }

Ref<MutableEditList> EditList::mutableCopy() const { return kr_cast<MutableEditList>(mutableCopyWithZone(nullptr)); }

// ---- MutableEditList

MutableEditList::MutableEditList() { mData = NSMutableDictionary::dictionary(); }

Ref<MutableEditList> MutableEditList::editListWithDictionary(const Ref<NSDictionary> &dictionary) {
    auto e = makeRef<MutableEditList>();
    if (dictionary) e->mData = NSMutableDictionary::dictionaryWithDictionary(dictionary);
    return e;
}

Ref<MutableEditList> MutableEditList::editListWithEditListData(const EditListData *data, bool forRAW, int32_t count,
                                                               const EditBlemishEvent *events) {
    auto e = makeRef<MutableEditList>();
    e->fillFromEditListData(data, forRAW, count, events);
    return e;
}

Ref<NSMutableDictionary> MutableEditList::mutableData() const { return kr_cast<NSMutableDictionary>(mData); }

void MutableEditList::setEdit(float value, const Ref<NSString> &key) {
    auto data = mutableData();
    if (!data || !key) return;
    auto old = kr_cast<NSDictionary>(data->objectForKey(key));
    // Copies share sub-dictionaries: change a private copy, never the shared one.
    auto sub = old ? NSMutableDictionary::dictionaryWithDictionary(old) : NSMutableDictionary::dictionary();
    if (!old) sub->setObject(F(1.0f), "version"_ns);
    sub->setObject(F(value), key);
    data->setObject(sub, key);
}

id MutableEditList::copyWithZone(void *) const { return EditList::editListWithDictionary(mData); }

// ---- Edit list to record

namespace {

bool readFloat(const Ref<NSDictionary> &dict, const char *key, const char *valueKey, float *out) {
    auto sub = dict ? kr_cast<NSDictionary>(dict->objectForKey(NSSTR(key))) : nullptr;
    return sub && floatOf(sub->objectForKey(NSSTR(valueKey)), out);
}

void readCrop(const Ref<NSDictionary> &dict, EditListData *out) {
    auto crop = kr_cast<NSDictionary>(dict->objectForKey("crop"_ns));
    if (!crop) return;
    if (auto text = kr_cast<NSString>(crop->objectForKey("cropRect"_ns))) {
        NSRect r = NSRectFromString(text);
        float v[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
        std::memcpy(out->cropRect, v, sizeof v);
    }
    float f;
    if (floatOf(crop->objectForKey("cropConstrainTag"_ns), &f)) out->cropConstrainTag = saturatedInt(f);
    if (floatOf(crop->objectForKey("cropConstrainRatio"_ns), &f)) out->cropConstrainRatio = saturatedInt(f);
    if (auto n = kr_cast<NSNumber>(crop->objectForKey("cropConstrainOrientation"_ns)))
        out->cropConstrainOrientation = uint16_t(n->unsignedIntValue());
}

}  // namespace

void EditList::editListData(EditListData *out) const {
    EditListDataInit(out);
    for (auto &g : out->channelBlackPoints) g = 0;
    for (auto &g : out->channelWhitePoints) g = 0;
    for (auto &g : out->channelGammas) g = 0;
    if (!mData) return;
    readCrop(mData, out);
    readFloat(mData, "rotation", "rotation", &out->rotation);
    readFloat(mData, "contrast", "contrast", &out->contrast);
    readFloat(mData, "saturation", "saturation", &out->saturation);
    readFloat(mData, "temperature", "temperature", &out->temperature);
    readFloat(mData, "tint", "tint", &out->tint);
    readFloat(mData, "RAWAdjustment", "temperature", &out->temperature);
    readFloat(mData, "RAWAdjustment", "tint", &out->tint);
    readFloat(mData, "RAWAdjustment", "exposure", &out->exposure);
    readFloat(mData, "sharpness", "sharpness", &out->sharpness);
    readFloat(mData, "straighten", "straighten", &out->straighten);
    readFloat(mData, "exposure", "exposure", &out->exposure);
    readFloat(mData, "limits", "blackPoint", &out->blackPoint);
    readFloat(mData, "limits", "whitePoint", &out->whitePoint);
    readFloat(mData, "limits", "gamma", &out->gamma);
    for (const auto &e : kEffects) {
        float level;
        if (readFloat(mData, e.key, e.key, &level)) out->*(e.field) = effectLevel(level);
    }
    readFloat(mData, "noise", "noise", &out->noise);
    readFloat(mData, "highlightShadows", "shadows", &out->shadows);
    readFloat(mData, "highlightShadows", "highlights", &out->highlights);
    out->enhance = EditListEnhanceData(*this);
}

EditEnhanceData EditListEnhanceData(const EditList &list) {
    EditEnhanceData d;
    auto en = kr_cast<NSDictionary>(list.data()->objectForKey("enhance"_ns));
    auto blob = en ? kr_cast<NSData>(en->objectForKey("enhance"_ns)) : nullptr;
    if (blob && blob->length() >= sizeof d) std::memcpy(&d, blob->bytes(), sizeof d);
    return d;
}
