// Fuzz target: the chunk stream of an old library (third generation, and the
// stream embedded in second-generation archives).
#include "DB/DBAlert.h"
#include "DB/ImageDB.h"

#include <cstddef>
#include <cstdint>

namespace {
class SilentAlerts : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static SilentAlerts alerts;
    DBSetAlertBackend(&alerts);
    for (uint32_t options : {0u, uint32_t(kRepairArchiveChunkStream)}) {
        auto db = makeRef<ImageDB>();
        db->setRepairOptions(options);
        IFFStreamPtr stream(IFFReaderCreateWithBytes(data, size));
        db->loadPhotosFromIFFData(stream.get(), options != 0);
        db->finishRepair();
        db->prepareForRelease();
    }
    return 0;
}
