// KRPhotoPasteboard: the pasteboard types the photo views write and read
// (the grid, the film strip) and the readers of their payloads. Everything a
// board holds comes from outside the view that reads it: the readers check
// every value and answer nothing rather than guess.
#pragma once

#include "Key/KeyMgr.h"

#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"

#include <vector>

// The dragged or copied photos' keys (an archived key list bound to its library).
inline constexpr NSStringConstant KRKeyMgrPboardType{"KeyMgrPboardType"};
// The photos actually selected plus the members of the closed stacks among them.
inline constexpr NSStringConstant KRActualKeyMgrPboardType{"ActualKeyMgrPboardType"};
// The key of the album the photos come from.
inline constexpr NSStringConstant KRSourceAlbumKeyPboardType{"SourceAlbumKeyPboardType"};
// The keys of the distinct events of the selection.
inline constexpr NSStringConstant KRRollListPboardType{"RollListPboardType"};
// A dictionary of the photos' library entries.
inline constexpr NSStringConstant KRImageDataListPboardType{"ImageDataListPboardType"};
// One file promised by its file-system record.
inline constexpr NSStringConstant KRPromisedFilePboardType{"CorePasteboardFlavorType 0x4870666C"};

// The key list archived in the data (a KeyMgr or a subclass); nil for
// anything else: no data, bytes that do not decode, another object.
Ref<KeyMgr> KRKeyMgrFromPboardData(const Ref<NSData> &data);
// The same for the board's value of a type (nil board or type: nil).
Ref<KeyMgr> KRKeyMgrFromPasteboard(NSPasteboard *board, const Ref<NSString> &type);

// The indices of a reorder board's property list: whole numbers, unique,
// ascending and below `count`. Anything else (not an array, empty, another
// object, a duplicate, a stale or foreign entry) gives false and leaves
// `indices` with what was read before the fault.
bool KRReadThumbIndices(const id &plist, long count, std::vector<long> *indices);
