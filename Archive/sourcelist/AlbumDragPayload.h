// The album drag of the source list carries each album as (library, key):
// the library's root path and the album's key. Any source can write the
// pasteboard, so reading it is bounded and strict: a payload that is not a
// list of such entries, or that holds too many, reads as nothing.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <optional>
#include <vector>

struct AlbumDragEntry {
    Ref<NSString> library;
    uint32_t key = 0;
};

inline constexpr size_t kAlbumDragMaxEntries = 4096;

// The property list the drag writes.
Ref<NSArray> AlbumDragEncode(const std::vector<AlbumDragEntry> &entries);
// The entries of a property list; nothing for anything but a non-empty array
// of at most kAlbumDragMaxEntries dictionaries of "Library" (a string) and
// "Key" (an integer from 1 to 2^32 - 1).
std::optional<std::vector<AlbumDragEntry>> AlbumDragDecode(const id &plist);
