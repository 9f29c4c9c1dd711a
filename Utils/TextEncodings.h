// Bytes as hexadecimal text and back, text between encodings, UUID texts,
// MD5 digests and Base64. Hexadecimal digits are read in either case and
// written in lower case.
#pragma once
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>

// ---- Hexadecimal forms (HexStringRepresentations)
Ref<NSString> hexStringRepresentation(const Ref<NSData> &data);
// nil for a text that is not ASCII, has an odd length or a non-digit.
Ref<NSData> dataWithHexString(const Ref<NSString> &text);
Ref<NSString> hexStringRepresentation(const Ref<NSString> &text);  // of its UTF-8 bytes
Ref<NSString> stringWithHexString(const Ref<NSString> &text);
Ref<NSData> convertHexStringToData(const Ref<NSString> &text);
bool isCharacterHexAtIndex(const Ref<NSString> &text, NSUInteger index);
// Digits most significant first; a non-digit counts as 255.
uint32_t hexValueInRange(const Ref<NSString> &text, NSRange range);
void appendUnsignedChar(const Ref<NSMutableData> &data, uint8_t byte);
void appendUnsignedShort(const Ref<NSMutableData> &data, uint16_t value);  // most significant byte first
void appendUnsignedChar(const Ref<NSMutableString> &text, uint8_t byte);   // Mac OS Roman; 0 appends nothing

// ---- Hexadecimal text forms (KRHStringExtensions)
Ref<NSString> krh_convertToUTF8Hexa(const Ref<NSString> &text);  // nil above 9999 UTF-8 bytes
Ref<NSString> krh_stringFromUTF8HexaString(const Ref<NSString> &hex);
Ref<NSString> krh_convertToUCS2Hexa(const Ref<NSString> &text);
Ref<NSString> krh_stringFromUCS2HexaString(const Ref<NSString> &hex);

// ---- Encodings and numbers
Ref<NSString> uuidString();
// Only the digits 0 to 9 (wrapping modulo 2^32); 0 for anything else.
uint32_t unsignedIntValue(const Ref<NSString> &text);
Ref<NSString> stringWithLossyASCIIConversion(const Ref<NSString> &text);
Ref<NSString> stringWithUTF8Conversion(const Ref<NSString> &text);
bool krh_canReallyBeEncodedLosslessInEncoding(const Ref<NSString> &text, NSStringEncoding encoding);

// ---- Digests (lower-case hexadecimal MD5)
Ref<NSString> md5Digest(const Ref<NSData> &data);
Ref<NSString> md5Digest(const Ref<NSString> &text);

// ---- Base64 (RFC 4648 alphabet and padding)
// With breakLines, a line feed after every 76 characters.
Ref<NSString> stringByBase64EncodingBytes(const void *bytes, NSUInteger length, bool breakLines);
Ref<NSString> stringByBase64EncodingBytes(const void *bytes, NSUInteger length);
Ref<NSString> encodeStringBase64(const Ref<NSString> &text);
Ref<NSString> stringFromCFUUID();
