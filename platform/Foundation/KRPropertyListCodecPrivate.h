// Pieces that the property-list format readers and writers share; not part
// of the codec's public face (KRPropertyListCodec.h).
#pragma once

#include "platform/Foundation/KRPropertyListCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kr::plist::detail {

// Deepest nesting any reader accepts.
constexpr int kMaxDepth = 512;

// Sets a dictionary entry; a repeated key replaces the earlier value. `index`
// maps the keys set so far to their positions.
using KeyIndex = std::unordered_map<std::u16string, size_t>;
void setEntry(Node& dict, KeyIndex& index, std::u16string key, Node value);

// The first bytes of a binary list ("bplist0").
bool looksLikeBinary(const uint8_t* p, size_t n);
// The first markup of an XML list, after an optional UTF-8 byte-order mark.
bool looksLikeXML(const uint8_t* p, size_t n);

// Text bytes to UTF-16: byte-order marks select UTF-16 (either order) or
// UTF-8; without one, UTF-16 is recognised by its zero bytes, else UTF-8.
std::u16string decodeText(const uint8_t* p, size_t n);

// The old text form; `stringsTable` also accepts a dictionary body without
// braces, and an empty text as an empty dictionary.
bool parseOpenStepText(const void* bytes, size_t length, bool stringsTable, Node& out, std::string& error);

// The binary writer's output: objects placed one after another in table
// order (a container before its members, a dictionary key just before its
// value), a container's references filled in as its members are placed.
// `objects` is how many the list holds; finish() adds the offset table and
// the trailer.
class BinaryOut {
public:
    explicit BinaryOut(size_t objects);
    // Starts the next object; its index.
    size_t place();
    size_t next() const { return mOffsets.size(); }
    void putBool(bool v);
    // isUnsigned: `v` holds the bits of a value above INT64_MAX.
    void putInteger(int64_t v, bool isUnsigned);
    void putReal(double v, bool singlePrecision);
    void putDate(double secondsSince2001);
    void putString(const std::u16string& s);
    void putData(const char* bytes, size_t length);
    void putUID(uint64_t v);
    // A container's marker and room for its references (a dictionary has
    // 2 * count: keys, then values); setRef fills them in.
    size_t putContainer(uint8_t type, size_t count, size_t refs);
    void setRef(size_t slots, size_t i, uint64_t index);
    std::string finish();

private:
    void putBE(uint64_t v, int size);
    void putMarker(uint8_t type, uint64_t count);
    void putUnsigned(uint64_t v);
    std::string mOut;
    std::vector<uint64_t> mOffsets;
    size_t mCount;
    int mRefSize;
};
constexpr uint8_t kBinaryArray = 0xA0, kBinaryDictionary = 0xD0;

// What the XML reader finds, in document order: each value as it is
// complete, a container's start, then its members, then end(). In a
// dictionary key() names the value that follows it. Text comes decoded
// (entities, CDATA), as UTF-8 that may hold invalid sequences; the views
// last only for the call. After a failed read the sink holds a part.
class ValueSink {
public:
    virtual ~ValueSink() = default;
    virtual void boolean(bool v) = 0;
    // isUnsigned: `v` holds the bits of a value above INT64_MAX.
    virtual void integer(int64_t v, bool isUnsigned) = 0;
    virtual void real(double v) = 0;
    virtual void date(double secondsSince2001) = 0;
    virtual void string(std::string_view utf8) = 0;
    virtual void data(std::string bytes) = 0;
    virtual void beginArray() = 0;
    virtual void beginDictionary() = 0;
    virtual void key(std::string_view utf8) = 0;
    virtual void end() = 0;
};
bool readXML(const void* bytes, size_t length, ValueSink& sink, std::string& error);
// parse(), but with `xml` given an XML list goes to it rather than into `out`.
bool parseInto(const void* bytes, size_t length, Node& out, ValueSink* xml, std::string& error, Format* format);

// The XML writer's output, written into one buffer as the values come: the
// header, then each value at its depth (a dictionary's keys one deeper than
// the dictionary), then finish() adds the closing tag.
class XMLOut {
public:
    XMLOut();
    void putBool(int depth, bool v);
    void putInteger(int depth, int64_t v, bool isUnsigned);
    void putReal(int depth, double v);
    void putDate(int depth, double secondsSince2001);
    void putString(int depth, std::u16string_view s);
    void putData(int depth, const char* bytes, size_t length);
    // An empty container is one element ("<array/>"); open, then keys and
    // members, then close for the others.
    void putEmpty(int depth, bool dictionary);
    void open(int depth, bool dictionary);
    void putKey(int depth, std::u16string_view key);
    void close(int depth, bool dictionary);
    std::vector<uint8_t> finish();

private:
    void tabs(int depth);
    void append(std::string_view s);
    void escaped(std::u16string_view s);
    std::vector<uint8_t> mOut;
};

}  // namespace kr::plist::detail
