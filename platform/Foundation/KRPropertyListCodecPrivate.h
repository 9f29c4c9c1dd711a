// Pieces that the property-list format readers and writers share; not part
// of the codec's public face (KRPropertyListCodec.h).
#pragma once

#include "platform/Foundation/KRPropertyListCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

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

}  // namespace kr::plist::detail
