// Digest objects: kind 1 is MD5; kind 2 is the MD5 variant that the sharing
// server's client validation expects (one additive constant of the third
// round differs). A finished digest renders as upper-case hexadecimal text.
#pragma once

#include "support/SupportBase.h"

enum : uint32_t {
    kHashMD5 = 1,
    kHashMD5Sharing = 2,
};

struct HashObject;
typedef HashObject* HashRef;

struct HashDigest {
    uint32_t kind;
    uint32_t length;  // 16 for both kinds
    uint8_t bytes[32];
};

OSStatus HashCreate(uint32_t reserved, uint32_t kind, HashRef* outHash);
OSStatus HashUpdate(HashRef hash, const void* bytes, size_t length);
// Writes the digest and re-initialises the object for the next message.
OSStatus HashFinal(HashRef hash, HashDigest* digest);
OSStatus HashReset(HashRef hash);
OSStatus HashDispose(HashRef hash);
// outText needs 2 * digest->length + 1 bytes; answers the bytes converted.
uint32_t HashDigestToHexString(const HashDigest* digest, char* outText);
