// HTTP text of the sharing server: status and header lines, header lookup in
// raw head text, unescaping, Base64, the Authorization header, and Digest
// authentication (nonces, HA1 and response as 32 upper-case hex digits).
#pragma once

#include "support/SupportBase.h"

#include <cstdint>
#include <map>
#include <string>

namespace ShHTTPLines {

constexpr uint32_t kHeadCapacity = 4096;  // bytes of a request head
constexpr uint32_t kHeadSeconds = 30;     // a whole head must arrive within this

// Reason text of a status, null when it has none.
const char* reasonText(uint32_t status);

// Line builders: write into buffer (size bytes) and answer the text length,
// 0 without a buffer, for an unknown status or when the line does not fit.
uint32_t statusLine(char* buffer, uint32_t size, uint32_t status);
uint32_t dateLine(char* buffer, uint32_t size);
uint32_t contentLengthLine(char* buffer, uint32_t size, unsigned long length);
uint32_t contentTypeLine(char* buffer, uint32_t size, const char* type);
uint32_t contentRangeLine(char* buffer, uint32_t size, long start, long end, unsigned long total);
// Appends a line after CR LF (the first line becomes the whole text).
void appendHeaderLine(std::string& header, const std::string& line);

// The decimal value of one raw header line named name: -1 when the name or
// the ":" is missing or nothing follows, -2 when no number can be read.
long headerNumber(const char* line, const char* name);

// Reads a request head (through the blank line) into buffer, at most
// kHeadCapacity bytes, all within seconds. Answers 0 with the length, -50 for
// a head too long, a bad Content-Length or one that announces a body (never
// read), 18010 when the peer closed or reset before the first byte, or the
// receive error (-1 for the time-out).
OSStatus readRequestHead(int socket, char* buffer, uint32_t* outLength, uint32_t seconds = kHeadSeconds);

// Every percent escape replaced; a broken escape stays as written.
std::string unescape(const std::string& text);
// Standard Base64; false when the text holds characters outside the alphabet.
bool base64Decode(const std::string& text, std::string* out);

using AuthDictionary = std::map<std::string, std::string>;
AuthDictionary parseAuthorization(const std::string& value);

// Digests. The clock of nonces can be replaced by tests (null: the real one).
void setClock(uint32_t (*now)());
uint32_t nowSeconds();
std::string makeNonce();
bool isValidNonce(const std::string& nonce);
bool isFreshNonce(const std::string& nonce);
std::string digestHA1(const std::string& user, const std::string& realm, const std::string& password);
std::string digestResponse(const std::string& ha1, const std::string& nonce, const std::string& method,
                           const std::string& uri);
// True when response (hex digits of either case) is the digest of HA1, nonce,
// method and uri, the inner digests hashed as upper-case or as lower-case hex.
bool digestMatches(const std::string& ha1, const std::string& nonce, const std::string& method,
                   const std::string& uri, const std::string& response);
// The digest of text as 32 upper-case hex digits; kind: kHashMD5 or the
// variant of the client validation.
std::string md5Hex(const std::string& text, uint32_t kind = 1);

}  // namespace ShHTTPLines
