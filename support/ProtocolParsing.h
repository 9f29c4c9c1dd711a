// Small protocol parsers: Base64 decoding, a URL split into its parts and the
// head of an HTTP message split into first line, header block and body. Every
// parser stays within its input.
#pragma once

#include "support/SupportBase.h"

// Decodes standard Base64 (characters outside the alphabet are skipped); out
// needs 3 * length / 4 bytes. Answers the bytes written.
uint32_t Base64Decode(const char* text, uint32_t length, void* out);

struct URLPart {
    const char* text;  // points into the parsed text; null when absent
    uint32_t length;
};

struct URLParts {
    URLPart scheme;
    URLPart host;  // a bracketed IPv6 host keeps its brackets
    int32_t port;  // 0 when absent, -1 when above 65535
    URLPart user;
    URLPart password;
    URLPart path;      // everything after the "/" that follows the host
    URLPart fileName;  // the last path component without a query
    URLPart extension;
};

void ParseURL(const char* text, URLParts* outParts);

// Splits the first line at its first two spaces (each part copied
// zero-terminated when a buffer is given) and finds the blank line that ends
// the header block. supParamErr when a part does not fit or the first line is
// malformed; supEOFErr when the head is not complete within length.
OSStatus ParseHTTPHead(const void* data, uint32_t length, char* part1, uint32_t part1Max, char* part2,
                       uint32_t part2Max, char* part3, uint32_t part3Max, uint32_t* outHeaderOffset,
                       uint32_t* outHeaderLength, uint32_t* outBodyOffset, uint32_t* outBodyLength);
