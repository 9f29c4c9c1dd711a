// Fuzz target: bytes read as a print-format plug-in's Info.plist, as the
// plug-in scan reads one, and the keys it takes used as strings.
#include "Print/PrintMgrRec.h"
#include "platform/Foundation/NSData.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PrintMgrBundleInfo info = PrintMgrBundleInfoFromData(NSData::dataWithBytes(data, size));
    for (const Ref<NSString> &value : {info.principalClass, info.mainNib})
        if (value) (void)value->UTF8String();
    return 0;
}
