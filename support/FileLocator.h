// File locators stand where the old system kept alias records: a small file
// that stores a target's path together with its device, inode, size and
// modification date. Resolving one tries the stored path first and then
// looks for the same device and inode below the nearest folder that still
// exists, so a target that was moved or renamed nearby is found again.
//
// A locator file is the eight bytes "KRLOC001" followed by an XML property
// list with the keys "Path", "Device", "Inode", "Size" and
// "ModificationTime". Reading one is bounded: files over 64 KB are refused.
#pragma once

#include <cstdint>
#include <string>

struct FileLocator {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    double modificationTime = 0;  // seconds since 1970
};

constexpr int kFileLocatorMaxHops = 16;  // a longer chain of locator files counts as a loop

// The locator of an existing item (not following a final symbolic link).
bool FileLocatorForPath(const std::string &path, FileLocator *outLocator);
// The stored path when an item is there, else the item with the stored device
// and inode below the nearest existing ancestor folder (never "/"); false
// when neither is found.
bool FileLocatorResolve(const FileLocator &locator, std::string *outPath);

// Writes a locator file for the target (which must exist) at the path.
bool FileLocatorWriteFile(const std::string &atPath, const std::string &target);
// Whether the path names a regular file that starts with the locator magic.
bool FileLocatorIsFile(const std::string &path);
// Parses a locator file's bytes; false for anything malformed.
bool FileLocatorDecode(const void *bytes, std::size_t length, FileLocator *outLocator);
bool FileLocatorReadFile(const std::string &path, FileLocator *outLocator);
// Follows a locator file, and the locator files it leads to, to the final
// target; false when a target is lost or the chain loops.
bool FileLocatorFollow(const std::string &path, std::string *outTarget);
