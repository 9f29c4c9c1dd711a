// Property lists: conversion between property-list objects (NSString,
// NSNumber, NSData, NSDate, NSArray, NSDictionary with string keys) and their
// encodings: XML, binary ("bplist00") and, for reading only, the old text
// form.
//
// Kinds are kept: a boolean number stays a boolean, a float or double stays a
// real, integers keep their sign (values above INT64_MAX come back as
// unsigned long long numbers), dates keep their sub-second part in the binary
// form (whole seconds in XML).
//
// Bad data never crashes: the readers answer nil with an error description.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum NSPropertyListFormat : unsigned long {
    NSPropertyListOpenStepFormat = 1,
    NSPropertyListXMLFormat_v1_0 = 100,
    NSPropertyListBinaryFormat_v1_0 = 200,
};

enum NSPropertyListMutabilityOptions : unsigned long {
    NSPropertyListImmutable = 0,
    NSPropertyListMutableContainers = 1,
    NSPropertyListMutableContainersAndLeaves = 2,
};

class NSPropertyListSerialization : public NSObject {
    KR_DECLARE_CLASS(NSPropertyListSerialization, NSObject)
public:
    // Whether the object graph can be written in the format (the old text
    // form is never written).
    static bool propertyList(const id &plist, NSPropertyListFormat isValidForFormat);
    // nil with *errorDescription set when the graph holds an object that is
    // not a property-list object (or a dictionary key that is not a string),
    // or is nested more than 512 levels deep (a container holding itself).
    static Ref<NSData> dataFromPropertyList(const id &plist, NSPropertyListFormat format,
                                            Ref<NSString> *errorDescription = nullptr);
    // Any of the three formats, recognised from the data; *format receives
    // the one found. nil with *errorDescription for malformed data. An
    // object a binary list names from many places comes back as one object,
    // unless its kind is to be mutable (mutable containers are made per
    // place; with mutable leaves, every object is).
    static id propertyListFromData(const Ref<NSData> &data, NSPropertyListMutabilityOptions mutabilityOption,
                                   NSPropertyListFormat *format = nullptr,
                                   Ref<NSString> *errorDescription = nullptr);
};

namespace kr::plist {
struct Node;
enum class Format;
// Between objects and the codec's value tree (KRPropertyListCodec.h).
bool nodeFromObject(const id &object, Node &out, std::string &error);
id objectFromNode(const Node &node, NSPropertyListMutabilityOptions mutability);
// Objects from an encoded list in any format; nil with `error` for bad data.
// Unless leaves are to be mutable, an object a binary list names from many
// places is built once and shared (containers are built anew at each place
// when they are to be mutable).
id objectFromBytes(const void *bytes, size_t length, NSPropertyListMutabilityOptions mutability, Format *format,
                   std::string &error);
// The XML property list of an object graph, written straight from the
// objects: the bytes writeXML gives for the tree nodeFromObject makes,
// without that tree. False with `error` for what nodeFromObject refuses.
bool xmlFromObject(const id &object, std::vector<uint8_t> &out, std::string &error);
}  // namespace kr::plist

namespace kr {
// Reads a property-list file in any format; nil (with *error) when the file is
// missing or malformed.
id propertyListWithContentsOfFile(const Ref<NSString> &path, NSPropertyListMutabilityOptions mutability,
                                  std::string *error = nullptr);
// Writes a property list to a file (atomically: temporary file in the same
// folder, flushed, renamed). False with *error on failure.
bool writePropertyListToFile(const id &plist, const Ref<NSString> &path, NSPropertyListFormat format,
                             bool atomically, std::string *error = nullptr);
}  // namespace kr
