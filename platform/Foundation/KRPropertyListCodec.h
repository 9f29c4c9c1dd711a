// Property-list codec: a plain value tree and its three encodings (XML,
// binary "bplist00", and the old text form that .strings files use).
//
// The tree is independent of the object model so that the codec can be
// exercised on its own (fuzzing, tests); NSPropertyListSerialization converts
// between this tree and Foundation objects.
//
// Every reader is bounds-checked and answers false with a message for bad
// input; nothing here throws for malformed data. A binary list may name one
// object from many places, and the tree holds a copy at each: a list whose
// tree would take more than 32 MB plus eight times its distinct objects is
// refused before anything is built, and one of more than 4M values once it
// reaches them. Its object table (parseBinaryTable) holds each object once,
// for callers that share them; the same limits then bound what they copy.
//
// One file per format: KRPropertyListCodecXML.cpp, ...Binary.cpp, ...Text.cpp
// (the old text form) and ...Strings.cpp (string tables), over the value layer
// of KRPropertyListCodec.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kr::plist {

enum class Kind { Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

struct Node {
    struct Entry;
    Kind kind = Kind::String;
    bool boolean = false;
    // Integers: `integer` holds the value as signed; `isUnsigned` marks a
    // value above INT64_MAX, stored in `integer` as its two's-complement bits.
    int64_t integer = 0;
    bool isUnsigned = false;
    double real = 0.0;          // Real, and Date (seconds since 2001-01-01 GMT)
    bool singlePrecision = false; // a Real that came from / goes to a 4-byte float
    std::u16string string;      // String; UTF-16 like the object model's strings
    std::string data;           // Data: raw bytes
    std::vector<Node> array;
    std::vector<Entry> dictionary;  // keys in file order

    static Node makeBool(bool v);
    static Node makeInt(int64_t v);
    static Node makeUInt(uint64_t v);  // marks values above INT64_MAX as unsigned
    static Node makeReal(double v);
    static Node makeDate(double secondsSince2001);
    static Node makeString(std::u16string v);
    static Node makeData(std::string v);
    static Node makeArray();
    static Node makeDictionary();

    const Node* find(const std::u16string& key) const;
};

struct Node::Entry {
    std::u16string first;  // key
    Node second;           // value
    Entry() = default;
    Entry(std::u16string k, Node v) : first(std::move(k)), second(std::move(v)) {}
};

inline Node Node::makeBool(bool v) { Node n; n.kind = Kind::Boolean; n.boolean = v; return n; }
inline Node Node::makeInt(int64_t v) { Node n; n.kind = Kind::Integer; n.integer = v; return n; }
inline Node Node::makeUInt(uint64_t v) {
    Node n; n.kind = Kind::Integer; n.integer = static_cast<int64_t>(v);
    n.isUnsigned = v > static_cast<uint64_t>(INT64_MAX); return n;
}
inline Node Node::makeReal(double v) { Node n; n.kind = Kind::Real; n.real = v; return n; }
inline Node Node::makeDate(double v) { Node n; n.kind = Kind::Date; n.real = v; return n; }
inline Node Node::makeString(std::u16string v) { Node n; n.kind = Kind::String; n.string = std::move(v); return n; }
inline Node Node::makeData(std::string v) { Node n; n.kind = Kind::Data; n.data = std::move(v); return n; }
inline Node Node::makeArray() { Node n; n.kind = Kind::Array; return n; }
inline Node Node::makeDictionary() { Node n; n.kind = Kind::Dictionary; return n; }

bool operator==(const Node& a, const Node& b);
inline bool operator!=(const Node& a, const Node& b) { return !(a == b); }

// Formats, numbered as the platform numbers them.
enum class Format { OpenStep = 1, XML = 100, Binary = 200 };

// Readers. `format` (optional) receives the detected format.
bool parse(const void* bytes, size_t length, Node& out, std::string& error, Format* format = nullptr);
bool parseXML(const void* bytes, size_t length, Node& out, std::string& error);
bool parseBinary(const void* bytes, size_t length, Node& out, std::string& error);
// A binary list as its object table, each object the top one reaches read
// once. A container keeps its kind in `value` and names its members in
// `refs[firstRef, firstRef + refCount)` (a dictionary: its keys, which are
// strings, then its values); every other object is whole in `value`.
struct ObjectTable {
    struct Object {
        Node value;
        bool container = false;
        uint64_t firstRef = 0, refCount = 0;
    };
    std::vector<Object> objects;
    std::vector<uint64_t> refs;  // indices into `objects`
    uint64_t top = 0;
};
// What the caller builds anew at each reference: nothing (every object is
// built once and shared), or the containers (leaves are shared). What is
// built anew must stay within the limits of the tree.
enum class Sharing { Everything, LeavesOnly };
bool parseBinaryTable(const void* bytes, size_t length, Sharing sharing, ObjectTable& out, std::string& error);
// Old text form: a value, or (for .strings files) a dictionary body without
// braces. UTF-16 input with a byte-order mark is accepted.
bool parseOpenStep(const void* bytes, size_t length, Node& out, std::string& error);
// A .strings table: old text form, or an XML or binary property list whose root
// is a dictionary; values other than strings are dropped.
bool parseStringsTable(const void* bytes, size_t length, Node& out, std::string& error);

// Writers. They fail only for a value that has no encoding in the format.
// (The old text form is read only, as on the platform.)
bool writeXML(const Node& root, std::string& out, std::string& error);
// The binary writer writes a dictionary holding only "CF$UID" with an
// integer of 0 to 2^32 - 1 as a UID, the form the binary reader gives UIDs.
bool writeBinary(const Node& root, std::string& out, std::string& error);

// UTF-8 to UTF-16 for property-list text: each byte that does not start a
// valid sequence becomes U+FFFD. (The other direction is kr::utf16ToUtf8.)
std::u16string utf8ToUTF16(std::string_view s);

// Calendar helpers: seconds since 2001-01-01 GMT <-> "YYYY-MM-DDTHH:MM:SSZ".
std::string formatISODate(double secondsSince2001);
bool parseISODate(const std::string& text, double& secondsSince2001);

}  // namespace kr::plist
