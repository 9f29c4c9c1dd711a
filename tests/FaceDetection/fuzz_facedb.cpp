// Fuzzes the face store's reading of a face database file: set-up (version
// read, conversion), cache fill, the album-export entries, the people model,
// the summaries and name completion, over the bytes of "face.db".
#include "FaceDetection/NewFaceDetector.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

class FuzzLibrary : public FaceLibrary {
public:
    explicit FuzzLibrary(Ref<NSString> root) : mRoot(std::move(root)) {}
    Ref<NSString> root() override { return mRoot; }
    std::vector<uint32_t> allPhotoKeys() override { return {1, 2, 3}; }
    bool photoExists(uint32_t key) override { return key >= 1 && key <= 3; }
    bool photoShownInPeople(uint32_t key, bool) override { return photoExists(key); }

private:
    Ref<NSString> mRoot;
};

const Ref<NSString> &folder()
{
    static Ref<NSString> path = [] {
        auto p = KRCreatePrivateTemporaryDirectory("face-fuzz-"_ns);
        NSUserDefaults::setDefaultsRoot(p->stringByAppendingPathComponent("Preferences"_ns));
        return p;
    }();
    return path;
}

void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    if (FILE *f = fopen(path.c_str(), "wb")) {
        if (size)
            fwrite(data, 1, size, f);
        fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string root = folder()->UTF8String();
    for (const char *name : {"/face.db-journal", "/face_blob.db-journal", "/face_blob.db"})
        std::remove((root + name).c_str());
    NSFileManager::defaultManager()->removeItemAtPath(folder()->stringByAppendingPathComponent("Metadata Backup"_ns));
    writeFile(root + "/face.db", data, size);
    FuzzLibrary library(folder());
    FaceDetectorOptions options;
    options.startDetectOnUpgrade = false;
    options.startWorkQueues = false;
    auto store = NewFaceDetector::detectorWithLibrary(&library, folder(), options);
    for (uint32_t key = 0; key < 4; ++key) {
        store->faceXMLForImageKey(key);
        store->unitRectForForImageKey(key, 0);
        store->isFaceVisibleForPhotoInfo(key, 0);
    }
    store->personCache()->filterFaceKeys(nullptr, 1, true);
    store->peopleModel();
    store->namedFaceInfo();
    store->unnamedFaceInfoInImageKeys(nullptr);
    store->unnamedFaceInfoInEventKeys(NSIndexSet::indexSetWithIndex(1));
    NewFaceDetector::FaceNameInfo typed{"a"_ns, "a"_ns, "a"_ns};
    for (int type = 1; type <= 4; ++type)
        store->completionsForFaceNameInfo(&typed, false, type);
    return 0;
}
