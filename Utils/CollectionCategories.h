// Small helpers on collections, data, errors, notifications, defaults and
// dates: setters and adders that accept nil, lookups that treat the null
// object as absent, property-list conversion, RFC 1123 date text and a few
// copies and conversions.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSXMLNode.h"
#include <cstdint>

// ---- Nil-safe collections (KRHExtension)
id krhObjectForKey(const Ref<NSDictionary> &dict, const id &key);  // nil for the null object
// nil key: nothing; nil value: removes the key; an equal value: nothing.
void setObjectIfNotNil(const Ref<NSMutableDictionary> &dict, const id &value, const id &key);
void removeObjectForKeyIfNotNil(const Ref<NSMutableDictionary> &dict, const id &key);
void addObjectIfNotNil(const Ref<NSMutableArray> &array, const id &object);
void removeObjectIfNotNil(const Ref<NSMutableArray> &array, const id &object);
void addUniqueObject(const Ref<NSMutableArray> &array, const id &object);
void addUniqueObjectIfNotNil(const Ref<NSMutableArray> &array, const id &object);
void addObjectsFromArrayIfNotNil(const Ref<NSMutableArray> &array, const Ref<NSArray> &objects);
void addObjectIfNotNil(const Ref<NSMutableSet> &set, const id &object);
void removeObjectIfNotNil(const Ref<NSMutableSet> &set, const id &object);
void addObjectsFromArrayIfNotNil(const Ref<NSMutableSet> &set, const Ref<NSArray> &objects);
// nil when the value is nil.
Ref<NSXMLElement> elementWithNameIfNotNil(const Ref<NSString> &name, const Ref<NSString> &stringValue);
void addChildIfNotNil(const Ref<NSXMLElement> &element, const Ref<NSXMLNode> &child);
// -[NSXMLElement(KRHExtension) removeChild:]: leaves the element as it is
// (callers detach children through the node itself).
inline void removeChild(const Ref<NSXMLElement> &, const Ref<NSXMLNode> &) {}
// A value read where a flag or number is expected: the null object (and nil)
// read as false and 0, numbers and texts as their values.
bool krhBoolValue(const id &value);
int krhIntValue(const id &value);

// ---- XML element search (ElementForName)
// The one child element of the name; nil when there is none or more than one.
Ref<NSXMLElement> elementForName(const Ref<NSXMLElement> &element, const Ref<NSString> &name);
Ref<NSXMLElement> firstElementForName(const Ref<NSXMLElement> &element, const Ref<NSString> &name);
// Depth-first over the descendants (a child, then its own descendants, then
// the next child): the first element whose attribute of that name has the
// value, ignoring case.
Ref<NSXMLElement> findElementWithValue(const Ref<NSXMLElement> &element, const Ref<NSString> &value,
                                       const Ref<NSString> &forAttribute);
Ref<NSXMLElement> findElementForID(const Ref<NSXMLElement> &element, const Ref<NSString> &value);
// The first descendant, in the same order, whose name equals the name
// ignoring case.
Ref<NSXMLElement> findElementForTag(const Ref<NSXMLElement> &element, const Ref<NSString> &name);

// ---- Data and text
Ref<NSString> asUTF8String(const Ref<NSData> &data);  // nil when not UTF-8
// Folder listings of web servers: a trailing zero byte dropped, a blank put
// behind the quote that ends "<!DOCTYPE folder-listing SYSTEM\"".
Ref<NSData> patchedXMLData(const Ref<NSData> &data);
inline Ref<NSData> krh_gzippedData(const Ref<NSData> &) { return nullptr; }
inline Ref<NSData> krh_gunzippedData(const Ref<NSData> &) { return nullptr; }
bool fastWriteToFile(const Ref<NSData> &data, const Ref<NSString> &path);
void swapLittleToHostDouble(const Ref<NSMutableData> &data);
bool DatoraIsEqualToError(const Ref<NSError> &error, const Ref<NSError> &other);

// ---- Property lists (CALExtensions)
Ref<NSData> convertToXML(const Ref<NSDictionary> &dict);
Ref<NSData> convertToXML(const Ref<NSArray> &array);
Ref<NSData> convertToBinaryXML(const Ref<NSDictionary> &dict);
// +[NSDictionary convertFromXML:], +[NSDictionary convertFromBinaryXML:] and
// +[NSArray convertFromXML:]: the immutable property list of the class read
// from data of any property-list format; nil on failure or another root.
template <class T>
Ref<T> convertFromXML(const Ref<NSData> &data);
template <class T>
Ref<T> convertFromBinaryXML(const Ref<NSData> &data);
template <>
Ref<NSDictionary> convertFromXML<NSDictionary>(const Ref<NSData> &data);
template <>
Ref<NSArray> convertFromXML<NSArray>(const Ref<NSData> &data);
template <>
Ref<NSDictionary> convertFromBinaryXML<NSDictionary>(const Ref<NSData> &data);
Ref<NSMutableDictionary> mutableCopyWithElementsCopy(const Ref<NSDictionary> &dict);
Ref<NSMutableArray> allObjectsWithClass(const Ref<NSArray> &array, const NSClass *cls);
Ref<NSMutableSet> allObjectsWithClass(const Ref<NSSet> &set, const NSClass *cls);
void removeAllObjectsWithClass(const Ref<NSMutableArray> &array, const NSClass *cls);
Ref<NSString> descriptionByPointer(const Ref<NSArray> &array);
Ref<NSMutableDictionary> newDictionaryKeyString();
// djb2 over the UTF-8 bytes, each taken as a signed byte.
uint32_t StringKeyHash(const Ref<NSString> &text);

// ---- Copies and small helpers
Ref<NSArray> reverseOrder(const Ref<NSArray> &array);
void replaceValuesWithCopies(const Ref<NSMutableDictionary> &dict);
bool hasObjectForKey(const Ref<NSUserDefaults> &defaults, const Ref<NSString> &key);
// Posts on the main thread and waits until it has been posted.
void postNotificationOnMainThreadWithName(const Ref<NSNotificationCenter> &center, const Ref<NSString> &name,
                                          const id &object);
// "Tue, 05 Feb 2008 13:04:05 GMT", clamped to the distant past and future.
Ref<NSString> krh_RFC1123DateString(const Ref<NSDate> &date);
// -[NSDateFormatter friendlyStringFromDate:]: for today, tomorrow and
// yesterday (by local calendar day) "<day word>, <formatter text>", the
// formatter's date style set to none for good; any other date the
// formatter's text.
Ref<NSString> friendlyStringFromDate(const Ref<NSDateFormatter> &formatter, const Ref<NSDate> &date);
