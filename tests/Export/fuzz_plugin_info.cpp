// Fuzz target: bytes read as an export plug-in's Info.plist, as the plug-in
// scan reads one, and the keys it takes used as strings.
#include "Export/ExportHost.h"
#include "platform/Foundation/NSData.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ExportPluginInfo info = ExportPluginInfoFromData(NSData::dataWithBytes(data, size));
    for (const Ref<NSString> &value : {info.identifier, info.mainNib, info.principalClass})
        if (value) (void)value->UTF8String();
    return 0;
}
