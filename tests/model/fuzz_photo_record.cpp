// Fuzz target: chunk bytes decoded as an old photo record, converted into a
// photo and written back. Nothing may crash, throw out, or touch a file.
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "platform/Foundation/NSException.h"

#include <cstdint>
#include <cstdlib>

namespace {
fixtures::FakeLibraryStore *gStore;
fixtures::FakeImageServices *gServices;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static std::string root = fixtures::makeTempFolder("krfuzzrec");
    std::atexit([] { fixtures::removeTree(root); });
    gServices = new fixtures::FakeImageServices();
    gStore = new fixtures::FakeLibraryStore(root);
    gStore->retain();
    gStore->setDirectory(3, "d");
    gStore->setDbWasUpgraded(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    IFFStreamPtr stream(IFFReaderCreateWithBytes(data, size));
    IFFPhotoRecordPtr record(IFFPhotoRecordCreateFromStream(stream.get()));
    if (!record) return 0;
    gStore->beginWriteTransaction();
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_fromImageRec(gStore, record.get());
    IFFPhotoRecordPtr back(IFFPhotoRecordCreate());
    photo->fillImageRec(back.get());
    IFFStreamPtr encoded(IFFPhotoRecordEncode(back.get()));
    photo->release();
    gStore->endTransaction();
    if (!gStore->files().moves.empty() || !gStore->files().removed.empty()) std::abort();
    return 0;
}
