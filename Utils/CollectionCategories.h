// Small helpers on collections, data, errors, notifications, defaults and
// dates: setters and adders that accept nil, lookups that treat the null
// object as absent, property-list conversion, RFC 1123 date text and a few
// copies and conversions.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSSet.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"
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
// A value read where a flag or number is expected: the null object (and nil)
// read as false and 0, numbers and texts as their values.
bool krhBoolValue(const id &value);
int krhIntValue(const id &value);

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
Ref<NSDictionary> convertDictionaryFromXML(const Ref<NSData> &data);  // any property-list format
Ref<NSDictionary> convertDictionaryFromBinaryXML(const Ref<NSData> &data);
Ref<NSArray> convertArrayFromXML(const Ref<NSData> &data);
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
