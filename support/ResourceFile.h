// Resource files: the classic resource map (big-endian: a 16-byte header,
// the resource data from offset 256, the map with its type list, reference
// lists and name list) kept in a file's resource fork, which here is the
// extended attribute "user.kestro.rsrc" (support/FileManager.h). Decoding
// is bounded: every offset and length is checked against the fork, and a map
// whose reference lists claim more entries than it holds is refused.
//
// One resource file is current at a time; writes and removals go to it and
// are written through to the fork at once.
#pragma once

#include "support/FileManager.h"
#include "support/UnicodeText.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr OSStatus kResNotFoundErr = -192;
constexpr OSStatus kResFileNotFoundErr = -193;
constexpr OSStatus kAddResFailedErr = -194;
constexpr OSStatus kRemoveResFailedErr = -196;
constexpr OSStatus kMapReadErr = -199;
constexpr uint32_t kResourceDataStart = 256;
constexpr uint32_t kCloseFlushVolume = 1;  // CloseResourceFile flag bit 0

struct ResourceEntry {
    uint32_t type = 0;
    int16_t id = 0;
    bool named = false;
    std::string name;  // the Pascal name's bytes (Mac OS Roman)
    uint8_t attributes = 0;
    std::vector<uint8_t> data;
};

// The fork's bytes to resources and back; false for a malformed fork, no
// bytes for entries beyond what a map can address.
bool ResourceForkDecode(const uint8_t *bytes, std::size_t length, std::vector<ResourceEntry> *outEntries);
std::vector<uint8_t> ResourceForkEncode(const std::vector<ResourceEntry> &entries);

// Opens the file's resource fork and makes it current; -1 (the previous file
// stays current) when the file has no resource fork or it does not decode.
int16_t OpenResourceFile(const FSRef *file, int8_t permission, int16_t *outPreviousFile);
// Closes the file (unless refNum is -1) and makes previousFile current; with
// kCloseFlushVolume flushes the file's volume first. The flush error, else
// the first resource error.
OSStatus CloseResourceFile(int16_t refNum, int16_t previousFile, uint32_t flags);
int16_t CurrentResourceFile();
void UseResourceFile(int16_t refNum);
// The result of the last resource call.
OSStatus ResourceError();
// Creates the file named name in the folder with an empty resource map; an
// existing file gains the map unless it has a resource fork already. The
// type and creator codes have no place on this system and are not kept.
bool CreateResourceFile(const FSRef *parent, const HFSUniStr255 *name, uint32_t creator, uint32_t fileType,
                        FSRef *outRef);
// Replaces any resource of the type with the id (and, with a name, any with
// that name) in the current file by the data, writes the file and flushes
// its volume. name is a Pascal string or null.
OSStatus WriteResource(const void *data, uint32_t length, uint32_t type, int16_t id, const uint8_t *name);
// Removes the resource found by name when one is given, else by id; true when found.
bool RemoveResource(uint32_t type, int16_t id, const uint8_t *name);
// The data of a resource of the current file; kResNotFoundErr when absent.
OSStatus GetResourceData(uint32_t type, int16_t id, std::vector<uint8_t> *outData);
OSStatus FlushResourceFileVolume(int16_t refNum);
