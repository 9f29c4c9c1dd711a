// Byte-string helpers: hexadecimal rendering and parsing, length-prefixed
// strings (one length byte, up to 255 characters) with placeholder
// substitution, zero-terminated string helpers and a pattern search.
#pragma once

#include "support/SupportBase.h"

typedef unsigned char Str255[256];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;

// ---- hexadecimal ----
void BytesToHexPString(const void* bytes, uint32_t count, StringPtr pstring);
void BytesToHexChars(const void* bytes, uint32_t count, char* out, uint32_t outSize);
bool IsHexString(const char* chars, uint32_t length);
void ParseHexChars(const char* chars, uint32_t count, void* out, uint32_t outSize);
uint64_t PStringHexToUInt64(ConstStringPtr pstring);

// ---- length-prefixed strings ----
void PStringInsert(ConstStringPtr insert, uint32_t index, StringPtr pstring);
// Replaces the placeholder of the template ("%" or "^" followed by a character
// other than 1-9, or else the marker with the lowest digit) by replacement.
void PStringReplaceParam(StringPtr out, ConstStringPtr templ, ConstStringPtr replacement);
void PStringFormatNumber(StringPtr out, ConstStringPtr templ, int32_t number);
void CStringFormatNumber(StringPtr out, const char* cTemplate, int32_t number);
int32_t PStringToNumber(ConstStringPtr pstring);
// The platform's number conversions: the decimal text of a signed number
// ("-" for negatives, no leading zeros), and the number of a text (an
// optional sign, then the digits up to the first other character; nothing
// read for a null string or a null result).
void NumToString(int32_t number, StringPtr out);
void StringToNum(ConstStringPtr pstring, int32_t *outNumber);
// Index of the first character after the last "." when the extension has 1-4
// characters (the dot is not first, no space follows it); -1 otherwise.
int32_t FindFileExtension(const char* name, int32_t length);

// ---- zero-terminated strings ----
size_t CStringLength(const char* s);
// Flag bit 0: ASCII letters compare without regard to case.
bool CStringEqual(const char* a, const char* b, uint32_t flags);
void CStringToPString(const char* s, StringPtr out, uint32_t maximum);
uint32_t CStringCopyMax(const char* source, char* destination, uint32_t maximum);
void PStringDeleteRange(StringPtr pstring, uint32_t position, uint32_t count);
// 1 + the index where the pattern first lies wholly inside the buffer, or 0.
uint32_t MemFindPattern(const void* buffer, uint32_t bufferLength, const void* pattern, uint32_t patternLength,
                        uint32_t flags);
