// Fuzz target: bytes as the data and attribute archives of a photo of the
// oldest generation, both as carried dictionaries and as files in the root.
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSException.h"

#include <cstdint>
#include <cstdlib>

namespace {
fixtures::FakeLibraryStore *gStore;
fixtures::FakeImageServices *gServices;
std::string gRoot;

void convert(IFFPhotoRecord *record) {
    gStore->beginWriteTransaction();
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_fromImageRec(gStore, record);
    photo->release();
    gStore->endTransaction();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gRoot = fixtures::makeTempFolder("krfuzzold");
    std::atexit([] { fixtures::removeTree(gRoot); });
    gServices = new fixtures::FakeImageServices();
    gStore = new fixtures::FakeLibraryStore(gRoot);
    gStore->retain();
    gStore->setDirectory(3, "d");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    id object;
    try {
        object = NSUnarchiver::unarchiveObjectWithBytes(data, size);
    } catch (const NSExceptionError &) {
        object = nullptr;
    }
    auto pair = kr_cast<NSArray>(object);
    auto carried = fixtures::makePhotoRecord(41, 0);
    carried->libraryVersion = 13;
    carried->legacyAttributes = pair && pair->count() == 2 ? pair->objectAtIndex(0) : object;
    carried->legacyAttributeValues = pair && pair->count() == 2 ? pair->objectAtIndex(1) : object;
    convert(carried.get());

    std::string bytes(reinterpret_cast<const char *>(data), size);
    fixtures::writeBytes(gRoot + "/d/Data/42", bytes);
    fixtures::writeBytes(gRoot + "/d/Data/42.attr", bytes);
    auto fromFiles = fixtures::makePhotoRecord(42, 0);
    fromFiles->libraryVersion = 20;
    fromFiles->legacyDirectoryKey = 3;
    convert(fromFiles.get());
    if (!gStore->files().moves.empty() || !gStore->files().removed.empty()) std::abort();
    return 0;
}
