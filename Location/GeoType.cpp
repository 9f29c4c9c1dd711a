#include "Location/GeoType.h"

#include "platform/Foundation/NSJSONSerialization.h"
#include "platform/Graphics/NSBezierPath.h"

#include <algorithm>

KR_DEFINE_CLASS(GeoType, NSObject)
KR_METHODS(GeoType) {}
KR_DEFINE_CLASS(GeoHierarchy, NSObject)
KR_METHODS(GeoHierarchy) {}

namespace {

Ref<NSNumber> numberAt(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}
int intAt(const Ref<NSDictionary> &d, const char *key) {
    auto n = numberAt(d, key);
    return n ? n->intValue() : 0;
}
Ref<NSString> stringAt(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}
Ref<NSArray> arrayAt(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSArray>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

// A [longitude, latitude] pair: the first two elements, both numbers.
bool pointOf(const id &value, NSPoint &point) {
    auto pair = kr_cast<NSArray>(value);
    if (!pair || pair->count() < 2) return false;
    auto x = kr_cast<NSNumber>(pair->objectAtIndex(0)), y = kr_cast<NSNumber>(pair->objectAtIndex(1));
    if (!x || !y) return false;
    point = NSPoint{x->floatValue(), y->floatValue()};
    return true;
}

}  // namespace

GeoType::GeoType(const Ref<NSDictionary> &entity) {
    if (!entity) return;
    mUniqueId = intAt(entity, "id");
    mCategory = intAt(entity, "catid");
    mType = intAt(entity, "typeid");
    mDefaultLanguageCode = stringAt(entity, "code");
    mDefaultLanguageLabel = stringAt(entity, "label");
    if (auto ver = numberAt(entity, "ver")) mGeoVersion = ver->floatValue();
    if (auto cache = numberAt(entity, "cache")) mIsLowest = cache->boolValue();
    if (auto languages = arrayAt(entity, "lang"))
        for (const id &element : *languages) {
            auto entry = kr_cast<NSDictionary>(element);
            auto code = stringAt(entry, "code"), label = stringAt(entry, "label");
            if (code && label) mOtherTranslations->setObject(label, code);
        }
    auto centroid = kr_cast<NSDictionary>(entity->objectForKey("centroid"_ns));
    if (auto coordinates = arrayAt(centroid, "coordinates")) pointOf(coordinates, mCentroid);
    readOutline(entity->objectForKey("vertices"_ns));
}

// "vertices": {"coordinates": [[ring, ring, ...]]}; each ring becomes an open path.
void GeoType::readOutline(const id &vertices) {
    auto coordinates = arrayAt(kr_cast<NSDictionary>(vertices), "coordinates");
    if (!coordinates || coordinates->count() == 0) return;
    auto rings = kr_cast<NSArray>(coordinates->objectAtIndex(0));
    if (!rings) return;
    float north = -90, south = 90, east = -180, west = 180;
    auto paths = NSMutableArray::array();
    for (const id &element : *rings) {
        auto ring = kr_cast<NSArray>(element);
        if (!ring) continue;
        auto path = NSBezierPath::bezierPath();
        for (const id &value : *ring) {
            NSPoint p;
            if (!pointOf(value, p)) continue;
            if (path->elementCount() == 0)
                path->moveToPoint(p);
            else
                path->lineToPoint(p);
        }
        if (path->elementCount() == 0) continue;  // an empty ring outlines nothing
        NSRect box = path->bounds();
        west = std::min(west, float(box.origin.x)), east = std::max(east, float(box.origin.x + box.size.width));
        south = std::min(south, float(box.origin.y)), north = std::max(north, float(box.origin.y + box.size.height));
        paths->addObject(path);
    }
    if (paths->count() == 0) return;
    mBoundaries = paths;
    mNorth = north, mSouth = south, mEast = east, mWest = west;
}

Ref<NSString> GeoType::labelForLanguage(const Ref<NSString> &language) const {
    if (language && mDefaultLanguageCode && language->isEqualToString(mDefaultLanguageCode)) return mDefaultLanguageLabel;
    if (auto translated = kr_cast<NSString>(mOtherTranslations->objectForKey(language))) return translated;
    return mDefaultLanguageLabel;
}

Ref<NSString> GeoType::description() const {
    return NSString::stringWithFormat(
        "GeoType id %d type %d category %d parent %d dbKey %d\n  label %@ (%@) translations %@\n"
        "  centroid %f, %f bounds N %f S %f E %f W %f\n  version %f lowest %d rings %lu",
        mUniqueId, mType, mCategory, mParentId, mDBKey, mDefaultLanguageLabel, mDefaultLanguageCode,
        mOtherTranslations, mCentroid.x, mCentroid.y, mNorth, mSouth, mEast, mWest, mGeoVersion, int(mIsLowest),
        (unsigned long)(mBoundaries ? mBoundaries->count() : 0));
}

GeoHierarchy::GeoHierarchy(const Ref<NSArray> &geoTypes, const Ref<NSString> &dataString)
    : mGeoTypes(geoTypes ? geoTypes : NSArray::array()), mDataString(dataString) {
    for (const id &element : *mGeoTypes) {
        auto entity = kr_cast<GeoType>(element);
        if (entity && !mTop && entity->parentId() == 0) mTop = entity;
    }
    if (mGeoTypes->count() > 0) mBottom = kr_cast<GeoType>(mGeoTypes->lastObject());
}

Ref<GeoType> GeoHierarchy::geoTypeOfType(int type) const {
    for (NSUInteger i = mGeoTypes->count(); i-- > 0;) {
        auto entity = kr_cast<GeoType>(mGeoTypes->objectAtIndex(i));
        if (entity && entity->type() == type) return entity;
    }
    return nullptr;
}

Ref<GeoType> GeoHierarchy::parentOfGeoType(const Ref<GeoType> &entity) const {
    if (!entity) return nullptr;
    for (const id &element : *mGeoTypes) {
        auto candidate = kr_cast<GeoType>(element);
        if (candidate && candidate->uniqueId() == entity->parentId()) return candidate;
    }
    return nullptr;
}

Ref<NSMutableArray> GeoHierarchy::childrenOfGeoType(const Ref<GeoType> &entity) const {
    auto children = NSMutableArray::array();
    if (!entity) return children;
    for (const id &element : *mGeoTypes) {
        auto candidate = kr_cast<GeoType>(element);
        if (candidate && candidate->parentId() == entity->uniqueId()) children->addObject(candidate);
    }
    return children;
}

Ref<NSString> GeoHierarchy::description() const {
    auto text = NSMutableString::string();
    for (const id &element : *mGeoTypes) text->appendFormat("%@\n\n"_ns, element->description());
    return text;
}

id JSONParser::nestedDictionaryWithJSONString(const Ref<NSString> &json) {
    return json ? NSJSONSerialization::JSONObjectWithString(json->UTF8String()) : nullptr;
}

Ref<NSMutableDictionary> JSONParser::flatDictionaryWithJSONString(const Ref<NSString> &json) {
    return _flattenContainer(nestedDictionaryWithJSONString(json));
}

Ref<NSMutableArray> JSONParser::geoTypesWithJSONString(const Ref<NSString> &json) {
    auto types = NSMutableArray::array();
    auto entities = arrayAt(kr_cast<NSDictionary>(nestedDictionaryWithJSONString(json)), "con");
    if (!entities) return types;
    int previous = 0;
    for (const id &element : *entities) {
        auto entity = makeRef<GeoType>(kr_cast<NSDictionary>(element));
        entity->setParentId(previous);
        previous = entity->uniqueId();
        types->addObject(entity);
    }
    return types;
}

Ref<GeoHierarchy> JSONParser::geoHierarchyWithJSONString(const Ref<NSString> &json) {
    return makeRef<GeoHierarchy>(geoTypesWithJSONString(json), json);
}

Ref<NSMutableDictionary> JSONParser::_flattenContainer(const id &container) {
    auto flat = NSMutableDictionary::dictionary();
    if (auto array = kr_cast<NSArray>(container)) {
        for (const id &element : *array)
            if (kr_cast<NSArray>(element) || kr_cast<NSDictionary>(element))
                flat->addEntriesFromDictionary(_flattenContainer(element));
        return flat;
    }
    auto dict = kr_cast<NSDictionary>(container);
    if (!dict) return flat;
    for (const auto &[key, value] : *dict) {
        auto name = kr_cast<NSString>(key);
        if (!name) continue;
        std::string k = name->UTF8String();
        if (k == "label") {
            flat->setObject(value, "title"_ns);
            flat->setObject(value, "location"_ns);
        } else if (k == "centroid") {
            auto coordinates = arrayAt(kr_cast<NSDictionary>(value), "coordinates");
            if (coordinates && coordinates->count() == 2) {
                flat->setObject(coordinates->objectAtIndex(0), "longitude"_ns);
                flat->setObject(coordinates->objectAtIndex(1), "latitude"_ns);
            }
        } else if (k == "con") {
            if (auto entities = kr_cast<NSArray>(value))
                for (const id &entity : *entities) _addLabelForTypeIdFromDictionary(kr_cast<NSDictionary>(entity), flat);
        } else if (k == "typeid") {
            _addLabelForTypeIdFromDictionary(dict, flat);
        }
    }
    return flat;
}

void JSONParser::_addLabelForTypeIdFromDictionary(const Ref<NSDictionary> &entity, const Ref<NSMutableDictionary> &flat) {
    auto label = entity ? entity->objectForKey("label"_ns) : nullptr;
    if (!label) return;
    const char *key = nullptr;
    switch (intAt(entity, "typeid")) {
        case 1: key = "CountryNameCode"; break;
        case 2: key = "AdministrativeAreaName"; break;
        case 4: key = "SubAdministrativeAreaName"; break;
        case 8: key = "PostalCodeNumber"; break;
        case 16: key = "LocalityName"; break;
        default: return;
    }
    flat->setObject(label, NSString::stringWithUTF8String(key));
}
