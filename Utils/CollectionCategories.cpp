#include "Utils/CollectionCategories.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSTimeZone.h"
#include "Utils/StringUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- Nil-safe collections ------------------------------------------------------------

id krhObjectForKey(const Ref<NSDictionary> &dict, const id &key) {
    id value = (dict && key) ? dict->objectForKey(key) : nullptr;
    return kr_cast<NSNull>(value) ? nullptr : value;
}

void setObjectIfNotNil(const Ref<NSMutableDictionary> &dict, const id &value, const id &key) {
    if (!dict || !key) return;
    if (!value) {
        dict->removeObjectForKey(key);
        return;
    }
    id present = dict->objectForKey(key);
    if (present && present->isEqual(value)) return;
    dict->setObject(value, key);
}

void removeObjectForKeyIfNotNil(const Ref<NSMutableDictionary> &dict, const id &key) {
    if (dict && key) dict->removeObjectForKey(key);
}

void addObjectIfNotNil(const Ref<NSMutableArray> &array, const id &object) {
    if (array && object) array->addObject(object);
}

void removeObjectIfNotNil(const Ref<NSMutableArray> &array, const id &object) {
    if (array && object) array->removeObject(object);
}

void addUniqueObject(const Ref<NSMutableArray> &array, const id &object) {
    if (array && !array->containsObject(object)) array->addObject(object);
}

void addUniqueObjectIfNotNil(const Ref<NSMutableArray> &array, const id &object) {
    if (object) addUniqueObject(array, object);
}

void addObjectsFromArrayIfNotNil(const Ref<NSMutableArray> &array, const Ref<NSArray> &objects) {
    if (array && objects && objects->count()) array->addObjectsFromArray(objects);
}

void addObjectIfNotNil(const Ref<NSMutableSet> &set, const id &object) {
    if (set && object) set->addObject(object);
}

void removeObjectIfNotNil(const Ref<NSMutableSet> &set, const id &object) {
    if (set && object) set->removeObject(object);
}

void addObjectsFromArrayIfNotNil(const Ref<NSMutableSet> &set, const Ref<NSArray> &objects) {
    if (set && objects && objects->count()) set->addObjectsFromArray(objects);
}

bool krhBoolValue(const id &value) {
    if (auto number = kr_cast<NSNumber>(value)) return number->boolValue();
    if (auto text = kr_cast<NSString>(value)) return text->boolValue();
    return false;
}

int krhIntValue(const id &value) {
    if (auto number = kr_cast<NSNumber>(value)) return number->intValue();
    if (auto text = kr_cast<NSString>(value)) return text->intValue();
    return 0;
}

// ---- Data and text ----------------------------------------------------------------------

Ref<NSString> asUTF8String(const Ref<NSData> &data) {
    return data ? NSString::stringWithData(data, NSUTF8StringEncoding) : nullptr;
}

Ref<NSData> patchedXMLData(const Ref<NSData> &data) {
    if (!data || data->length() == 0) return data;
    std::string bytes(reinterpret_cast<const char *>(data->bytes()), data->length());
    const bool trailingZero = bytes.back() == '\0';
    if (trailingZero) bytes.pop_back();
    static const std::string kMarker = "<!DOCTYPE folder-listing SYSTEM\"";
    const size_t found = bytes.find(kMarker);
    if (found != std::string::npos) {
        const size_t cut = found + kMarker.size();
        auto patched = NSMutableData::dataWithBytes(bytes.data(), cut);
        patched->appendBytes(" ", 1);
        patched->appendBytes(bytes.data() + cut, bytes.size() - cut);
        return patched;
    }
    return trailingZero ? NSData::dataWithBytes(bytes.data(), bytes.size()) : data;
}

bool fastWriteToFile(const Ref<NSData> &data, const Ref<NSString> &path) {
    if (!path || path->length() == 0) return false;
    FILE *file = std::fopen(path->UTF8String().c_str(), "wb");
    if (!file) return false;
    bool ok = true;
    if (data && data->length()) ok = std::fwrite(data->bytes(), 1, data->length(), file) == data->length();
    return std::fclose(file) == 0 && ok;
}

void swapLittleToHostDouble(const Ref<NSMutableData> &data) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if (!data) return;
    uint8_t *bytes = data->mutableBytes();
    for (NSUInteger i = 0; i + 8 <= data->length(); i += 8) std::reverse(bytes + i, bytes + i + 8);
#else
    (void)data;  // little-endian hosts already hold the host order
#endif
}

bool DatoraIsEqualToError(const Ref<NSError> &error, const Ref<NSError> &other) {
    if (!error || !other) return false;
    if (error->isEqual(other)) return true;
    auto equalOrBothNil = [](const id &a, const id &b) { return (!a && !b) || (a && b && a->isEqual(b)); };
    return equalOrBothNil(error->domain(), other->domain()) && error->code() == other->code() &&
           equalOrBothNil(error->userInfo(), other->userInfo());
}

// ---- XML elements ------------------------------------------------------------------------

Ref<NSXMLElement> elementWithNameIfNotNil(const Ref<NSString> &name, const Ref<NSString> &stringValue) {
    return stringValue ? NSXMLNode::elementWithName(name, stringValue) : nullptr;
}

void addChildIfNotNil(const Ref<NSXMLElement> &element, const Ref<NSXMLNode> &child) {
    if (element && child) element->addChild(child);
}

Ref<NSXMLElement> elementForName(const Ref<NSXMLElement> &element, const Ref<NSString> &name) {
    auto found = element && name ? element->elementsForName(name) : nullptr;
    return found && found->count() == 1 ? kr_cast<NSXMLElement>(found->objectAtIndex(0)) : nullptr;
}

Ref<NSXMLElement> firstElementForName(const Ref<NSXMLElement> &element, const Ref<NSString> &name) {
    auto found = element && name ? element->elementsForName(name) : nullptr;
    return found && found->count() ? kr_cast<NSXMLElement>(found->objectAtIndex(0)) : nullptr;
}

namespace {
bool sameIgnoringCase(const Ref<NSString> &a, const Ref<NSString> &b) {
    return a && b && a->caseInsensitiveCompare(b) == NSOrderedSame;
}

// Depth-first: each child element, then its own descendants, then the next child.
template <class Match>
Ref<NSXMLElement> findDescendant(const Ref<NSXMLElement> &element, const Match &matches) {
    auto children = element ? element->children() : nullptr;
    for (NSUInteger i = 0; children && i < children->count(); ++i) {
        auto child = kr_cast<NSXMLElement>(children->objectAtIndex(i));
        if (!child || child->kind() != NSXMLElementKind) continue;
        if (matches(child)) return child;
        if (auto found = findDescendant(child, matches)) return found;
    }
    return nullptr;
}
}  // namespace

Ref<NSXMLElement> findElementWithValue(const Ref<NSXMLElement> &element, const Ref<NSString> &value,
                                       const Ref<NSString> &forAttribute) {
    if (!value || !forAttribute) return nullptr;
    return findDescendant(element, [&](const Ref<NSXMLElement> &child) {
        auto attribute = child->attributeForName(forAttribute);
        return attribute && sameIgnoringCase(attribute->stringValue(), value);
    });
}

Ref<NSXMLElement> findElementForID(const Ref<NSXMLElement> &element, const Ref<NSString> &value) {
    return findElementWithValue(element, value, "id"_ns);
}

Ref<NSXMLElement> findElementForTag(const Ref<NSXMLElement> &element, const Ref<NSString> &name) {
    if (!name) return nullptr;
    return findDescendant(element, [&](const Ref<NSXMLElement> &child) { return sameIgnoringCase(child->name(), name); });
}

// ---- Property lists ------------------------------------------------------------------------

Ref<NSData> convertToXML(const Ref<NSDictionary> &dict) {
    return dict ? NSPropertyListSerialization::dataFromPropertyList(dict, NSPropertyListXMLFormat_v1_0) : nullptr;
}

Ref<NSData> convertToXML(const Ref<NSArray> &array) {
    return array ? NSPropertyListSerialization::dataFromPropertyList(array, NSPropertyListXMLFormat_v1_0) : nullptr;
}

Ref<NSData> convertToBinaryXML(const Ref<NSDictionary> &dict) {
    return dict ? NSPropertyListSerialization::dataFromPropertyList(dict, NSPropertyListBinaryFormat_v1_0) : nullptr;
}

namespace {
id propertyListFromData(const Ref<NSData> &data) {
    return data ? NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable) : nullptr;
}
}  // namespace

template <>
Ref<NSDictionary> convertFromXML<NSDictionary>(const Ref<NSData> &data) {
    return kr_cast<NSDictionary>(propertyListFromData(data));
}

template <>
Ref<NSArray> convertFromXML<NSArray>(const Ref<NSData> &data) {
    return kr_cast<NSArray>(propertyListFromData(data));
}

template <>
Ref<NSDictionary> convertFromBinaryXML<NSDictionary>(const Ref<NSData> &data) {
    return convertFromXML<NSDictionary>(data);
}

namespace {
// A copy of the value when it can be copied, else the value itself.
id copyOrSelf(const id &value) {
    try {
        id copied = value->copy();
        return copied ? copied : value;
    } catch (const NSExceptionError &) {
        return value;
    }
}
}  // namespace

Ref<NSMutableDictionary> mutableCopyWithElementsCopy(const Ref<NSDictionary> &dict) {
    auto copy = NSMutableDictionary::dictionary();
    if (dict)
        for (const auto &[key, value] : *dict) copy->setObject(copyOrSelf(value), key);
    return copy;
}

Ref<NSMutableArray> allObjectsWithClass(const Ref<NSArray> &array, const NSClass *cls) {
    auto result = NSMutableArray::array();
    if (array)
        for (const id &o : *array)
            if (o->isKindOfClass(cls)) result->addObject(o);
    return result;
}

Ref<NSMutableSet> allObjectsWithClass(const Ref<NSSet> &set, const NSClass *cls) {
    auto result = NSMutableSet::set();
    if (set) {
        const Ref<NSArray> members = set->allObjects();
        for (const id &o : *members)
            if (o->isKindOfClass(cls)) result->addObject(o);
    }
    return result;
}

void removeAllObjectsWithClass(const Ref<NSMutableArray> &array, const NSClass *cls) {
    if (!array) return;
    for (NSUInteger i = array->count(); i > 0; --i)
        if (array->objectAtIndex(i - 1)->isKindOfClass(cls)) array->removeObjectAtIndex(i - 1);
}

Ref<NSString> descriptionByPointer(const Ref<NSArray> &array) {
    auto text = NSMutableString::stringWithString("[\n"_ns);
    if (array)
        for (const id &o : *array) text->appendString(NSString::stringWithFormat("  <%@ %p>,\n", o->className(), o.get()));
    text->appendString("]"_ns);
    return text->copy();
}

Ref<NSMutableDictionary> newDictionaryKeyString() { return NSMutableDictionary::dictionary(); }

uint32_t StringKeyHash(const Ref<NSString> &text) {
    uint32_t h = 5381;
    if (text)
        for (char c : text->UTF8String()) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

// ---- Copies and small helpers ---------------------------------------------------------------

Ref<NSArray> reverseOrder(const Ref<NSArray> &array) {
    if (!array) return nullptr;
    std::vector<id> items(array->objects().rbegin(), array->objects().rend());
    return NSArray::arrayWithVector(items);
}

void replaceValuesWithCopies(const Ref<NSMutableDictionary> &dict) {
    if (!dict) return;
    const Ref<NSArray> keys = dict->allKeys();
    for (const id &key : *keys) dict->setObject(copyOrSelf(dict->objectForKey(key)), key);
}

bool hasObjectForKey(const Ref<NSUserDefaults> &defaults, const Ref<NSString> &key) {
    return defaults && key && defaults->objectForKey(key);
}

void postNotificationOnMainThreadWithName(const Ref<NSNotificationCenter> &center, const Ref<NSString> &name,
                                          const id &object) {
    if (!center || !name) return;
    center->postNotificationOnMainThread(NSNotification::notificationWithName(name, object, nullptr), true);
}

Ref<NSString> krh_RFC1123DateString(const Ref<NSDate> &date) {
    if (!date) return nullptr;
    static const NSTimeInterval past = NSDate::distantPast()->timeIntervalSinceReferenceDate();
    static const NSTimeInterval future = NSDate::distantFuture()->timeIntervalSinceReferenceDate();
    const NSTimeInterval t = std::clamp(date->timeIntervalSinceReferenceDate(), past, future);
    return kr::formatCalendarDate(t, "%a, %d %b %Y %H:%M:%S GMT"_ns, NSTimeZone::timeZoneWithName("GMT"_ns));
}

Ref<NSString> friendlyStringFromDate(const Ref<NSDateFormatter> &formatter, const Ref<NSDate> &date) {
    if (!formatter || !date) return nullptr;
    auto zone = formatter->timeZone();
    auto dayOf = [&](const Ref<NSDate> &d) {
        return NSCalendarDate::dateWithDate(d, nullptr, zone)->dayOfCommonEra();
    };
    static const char *const kDayWords[] = {"CalInfoYesterday", "CalInfoToday", "CalInfoTomorrow"};
    const NSInteger offset = dayOf(date) - dayOf(NSDate::date());
    if (offset < -1 || offset > 1) return formatter->stringFromDate(date);
    formatter->setDateStyle(NSDateFormatterNoStyle);
    return NSString::stringWithFormat("%@, %@", StringUtil::localizedString(NSSTR(kDayWords[offset + 1])),
                                      formatter->stringFromDate(date));
}
