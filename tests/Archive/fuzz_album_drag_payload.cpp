// The album drag's payload as any program may have put it on the drag
// board: whatever property list the bytes give reads as a bounded list of
// (library, key) entries with keys from 1 to 2^32 - 1, or as nothing.
#include "Archive/sourcelist/AlbumDragPayload.h"

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto bytes = NSData::dataWithBytes(data, size);
    id plist = NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable);
    if (auto entries = AlbumDragDecode(plist)) {
        if (entries->empty() || entries->size() > kAlbumDragMaxEntries) std::abort();
        for (const AlbumDragEntry &e : *entries)
            if (e.key == 0 || !e.library) std::abort();
        if (!AlbumDragDecode(AlbumDragEncode(*entries))) std::abort();
    }
    return 0;
}
