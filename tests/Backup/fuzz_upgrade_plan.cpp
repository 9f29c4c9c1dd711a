// The stored upgrade plan is read back from the library folder: any bytes.
#include "Backup/LibraryCommit.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UpgradeFinishPlan plan;
    if (!LibraryCommit::decodePlan(std::string(reinterpret_cast<const char *>(data), size), plan))
        return 0;
    UpgradeFinishPlan again;
    if (!LibraryCommit::decodePlan(LibraryCommit::encodePlan(plan), again) || !(again == plan))
        std::abort();
    return 0;
}
