// Fuzz target: the sequential archive of the first and second generations
// (read from a library folder holding only that file).
#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "DB/ImageDBFiles.h"

#include "platform/Foundation/KRFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
class SilentAlerts : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

const std::string &folder() {
    static std::string path = [] {
        std::string p;
        kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "fuzz-archive", p);
        return p;
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static SilentAlerts alerts;
    DBSetAlertBackend(&alerts);
    std::string file = folder() + "/" + DBImageDBString("IDBArchive5FileName")->UTF8String();
    kr::fs::writeFile(file, data, size);
    auto db = makeRef<ImageDB>();
    db->_setRoot(NSString::stringWithUTF8String(folder().c_str()));
    db->unarchive();
    db->prepareForRelease();
    return 0;
}
