#include "Export/ExportDiskSpace.h"

#include "Export/ExportMgr.h"

#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

uint64_t ExportNeededBytes(const ExportMgr &host) {
    uint64_t need = 0;
    for (uint32_t i = 0, count = host.imageCount(); i < count; ++i) {
        const uint64_t size = host.imageFileSizeAtIndex(i);
        need = size > std::numeric_limits<uint64_t>::max() - need ? std::numeric_limits<uint64_t>::max() : need + size;
    }
    return need;
}

bool ExportFilesWillFitOnDisk(const Ref<NSString> &destination, uint64_t need) {
    if (!destination || destination->length() == 0) return true;
    Ref<NSString> folder = destination;
    struct stat info;
    if (stat(destination->UTF8String().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        folder = destination->stringByDeletingLastPathComponent();
    struct statvfs volume;
    if (folder->length() == 0 || statvfs(folder->UTF8String().c_str(), &volume) != 0) return true;
    const unsigned __int128 free = static_cast<unsigned __int128>(volume.f_bavail) * volume.f_frsize;
    return free >= need;
}
