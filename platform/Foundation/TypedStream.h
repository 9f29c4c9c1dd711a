// The byte layer of the platform's sequential (non-keyed) archives.
//
// An archive is a "typed stream". Its layout, in this code's own words:
//
// Header
//   byte   streamer version (4)
//   byte   length of the signature (11)
//   bytes  signature: "streamtyped" when multi-byte numbers are little-endian,
//          "typedstream" when they are big-endian
//   int    system version (1000 on every system this program knows)
//
// Body: a sequence of typed value groups. A group starts with its type string
// (a shared string, for example "i", "@", "iI" or "{_NSRange=II}") followed
// by one value per type code in the string, in order, without separators.
//
// Head bytes. Most values start with a signed head byte. Heads -128 .. -111
// (0x80 .. 0x91) are reserved tags; every other head is a complete one-byte
// integer. The tags in use:
//   0x81  a 16-bit integer follows        0x84  "new": a value stored literally
//   0x82  a 32-bit integer follows        0x85  nil
//   0x83  a float or double follows       0x86  end of an object's contents
// This implementation also writes and reads 0x80 followed by a 64-bit integer
// for a long long whose value needs more than 32 bits (the old writer had no
// form for such values).
//
// Integers of types s, S, i, I, l, L, q, Q use that integer form. Characters
// (c, C, and B) are one raw byte. Floats and doubles that hold a whole number
// in the 32-bit range are written as integers; other values follow 0x83 as
// 4 or 8 raw bytes.
//
// Strings:
//   unshared string ("+" values, byte blocks): nil, or a length (integer)
//                   followed by that many bytes
//   shared string   (type strings, class names, selectors): nil, "new"
//                   followed by an unshared string (which joins the shared
//                   string table), or a reference into that table
//   C string        ("*" values): nil, "new" followed by a shared string (the
//                   C string joins the object table), or a reference into the
//                   object table
//
// References. A reference is an integer: the table index minus 110, so that
// the first 238 entries of a table fit in the head byte itself (0x92 ..
// 0x7f). There are two tables: shared strings, and objects. Objects, classes
// and C strings share the object table and are numbered in the order their
// "new" heads appear; an object is numbered before its class.
//
// Objects ("@"): nil, a reference, or "new" + class + contents + 0x86. The
// contents are typed value groups written by the object's class (superclass
// part first).
// Classes ("#"): nil, a reference, or "new" + name (shared string) + version
// (integer) + the superclass (recursively), ending in nil at the root class.
//
// Arrays "[Nt]" hold N values of type t in a row; arrays of c or C are N raw
// bytes. Structures "{name=t1t2...}" hold their members in a row.
//
// This file knows nothing of objects: it parses type strings, writes and
// reads heads, numbers and strings, and keeps the shared-string table. Every
// failure is a FormatError; the archiver turns it into the platform's
// exception. The reader never reads outside its buffer and checks every
// length against the bytes that are left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kr::ts {

// Hash for maps keyed by std::string that are searched with string_views.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// Thrown for malformed input and for type strings that cannot be coded.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int kStreamerVersion = 4;
inline constexpr int kSystemVersion = 1000;
inline constexpr std::string_view kSignatureLittle = "streamtyped";
inline constexpr std::string_view kSignatureBig = "typedstream";

enum Tag : int8_t {
    kTagInteger8 = -128,   // this implementation's 64-bit integer form
    kTagInteger2 = -127,
    kTagInteger4 = -126,
    kTagFloat = -125,
    kTagNew = -124,
    kTagNil = -123,
    kTagEndOfObject = -122,
    kFirstTag = -128,
    kLastTag = -111,
    kFirstReference = -110,
};

inline bool isTag(int8_t head) { return head >= kFirstTag && head <= kLastTag; }

// Deepest nesting of arrays and structures inside one type string.
inline constexpr int kMaxTypeDepth = 32;

// One parsed type code. Sizes are those of the values in this program's
// memory: c C B 1; s S 2; i I l L ! 4 (long is 32-bit, as on the old
// platform); q Q 8; f 4; d 8; * @ # : % one pointer (char*, Ref<NSObject>,
// const NSClass*, SEL, char*); arrays and structures laid out as C lays out
// the same members.
struct Type {
    char code = 0;                // c C s S i I l L q Q f d B * @ # : % ! + [ {
    uint32_t count = 0;           // '[': the element count
    std::string name;             // '{': the structure name ("?" or empty allowed)
    std::vector<Type> members;    // '[': one element type; '{': the members
    std::string text;             // the type's own encoding, qualifiers removed
    size_t size = 0;
    size_t align = 1;

    bool isInteger() const;
    bool isSigned() const;
    bool isByte() const { return code == 'c' || code == 'C' || code == 'B'; }
};

// Parses a type string holding one or more types. Qualifiers (r n N o O R V)
// are dropped. Throws FormatError for an empty, unknown or malformed string,
// or one nested deeper than kMaxTypeDepth.
std::vector<Type> parseTypes(std::string_view types);
// Parses a type string that must hold exactly one type.
Type parseType(std::string_view type);

// Writes a typed stream into a growing byte vector (little-endian).
class Writer {
public:
    // Appends to `out` (which must outlive the writer), header first.
    explicit Writer(std::vector<uint8_t>& out);

    const std::vector<uint8_t>& bytes() const { return mOut; }

    void writeByte(uint8_t b) { mOut.push_back(b); }
    void writeTag(Tag t) { mOut.push_back(static_cast<uint8_t>(t)); }
    void writeRaw(const void* p, size_t n);
    void writeSigned(int64_t v);
    void writeUnsigned(uint64_t v);
    void writeFloat(float v);
    void writeDouble(double v);
    // Length and bytes; a null pointer with bytes == nullptr writes nil.
    void writeUnsharedString(const void* bytes, size_t length);
    void writeNilString() { writeTag(kTagNil); }
    void writeSharedString(std::string_view s);
    void writeReference(uint32_t index);

    // The object table is numbered here; the archiver keeps what the numbers
    // stand for.
    uint32_t takeObjectNumber() { return mNextObject++; }
    // A C string: a reference when the same text was written before.
    void writeCString(const char* s);

    // A point to go back to: rewind() drops every byte, shared string and
    // object number written since mark() (used when encoding an object
    // fails half-way, so that the archive stays readable).
    struct Mark {
        size_t size;
        uint32_t shared;
        uint32_t nextObject;
    };
    Mark mark() const;
    void rewind(const Mark& m);

private:
    std::vector<uint8_t>& mOut;
    StringMap<uint32_t> mShared;
    StringMap<uint32_t> mCStrings;
    uint32_t mNextObject = 0;
};

// Reads a typed stream from a byte range it does not own.
class Reader {
public:
    // Reads and checks the header; throws FormatError when it is not one.
    Reader(const uint8_t* data, size_t length);

    bool bigEndian() const { return mBig; }
    int streamerVersion() const { return mStreamerVersion; }
    int systemVersion() const { return mSystemVersion; }

    size_t offset() const { return mPos; }
    size_t remaining() const { return mLen - mPos; }
    bool atEnd() const { return mPos >= mLen; }

    int8_t peekHead() const;
    int8_t readHead();
    uint8_t readByte();
    // A pointer to the next n bytes inside the buffer (checked), then skips them.
    const uint8_t* readRaw(size_t n);

    // An integer whose head has been read already. Unsigned forms read the
    // one-byte form as 0..255 and the multi-byte forms zero-extended.
    int64_t readIntegerAfterHead(int8_t head, bool isUnsigned);
    int64_t readInteger(bool isUnsigned) { return readIntegerAfterHead(readHead(), isUnsigned); }
    // Checks the value against a type of `bytes` width, signed or not.
    int64_t readIntegerOfWidth(int bytes, bool isUnsigned);
    float readFloat();
    double readDouble();

    // nullptr for nil; otherwise points into the buffer, length in *length.
    const uint8_t* readUnsharedString(size_t* length);
    const uint8_t* readUnsharedStringAfterHead(int8_t head, size_t* length);
    // nullptr for nil; otherwise the string kept in the shared-string table.
    const std::string* readSharedString();
    const std::string* readSharedStringAfterHead(int8_t head);
    // A table index from a reference whose head has been read.
    uint32_t readReferenceAfterHead(int8_t head);

private:
    uint64_t readLE(size_t n);

    const uint8_t* mData;
    size_t mLen;
    size_t mPos = 0;
    bool mBig = false;
    int mStreamerVersion = 0;
    int mSystemVersion = 0;
    std::deque<std::string> mShared;  // stable addresses
};

}  // namespace kr::ts
