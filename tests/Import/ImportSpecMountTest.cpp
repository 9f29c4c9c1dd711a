// A library photo's import spec reports its file mounted exactly when the
// original photo's library is a mounted one.
#include "Import/ImportSpec.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

#include <gtest/gtest.h>

namespace {

class LibraryOnVolume : public KRLibraryStore {
public:
    explicit LibraryOnVolume(bool mounted) : mMounted(mounted) {}
    bool isMounted() const override { return mMounted; }

private:
    bool mMounted;
};

TEST(ImportSpecMountTest, TheOriginalPhotosLibraryDecides)
{
    auto mounted = makeRef<LibraryOnVolume>(true), local = makeRef<LibraryOnVolume>(false);
    auto *onMounted = new KRPhotoInfo(mounted.get(), nullptr);
    auto *onLocal = new KRPhotoInfo(local.get(), nullptr);
    auto *withoutLibrary = new KRPhotoInfo(nullptr, nullptr);
    struct Case {
        const char *what;
        KRPhotoInfo *original;
        bool mounted;
    } cases[] = {
        {"a mounted library's photo", onMounted, true},
        {"a local library's photo", onLocal, false},
        {"a photo without a library", withoutLibrary, false},
        {"no original photo", nullptr, false},
    };
    for (const Case &c : cases) {
        Ref<DBImportSpec> spec = DBImportSpec::importSpecWithMountedPhoto(onMounted, c.original, true);
        EXPECT_EQ(spec->fileIsMounted(), c.mounted) << c.what;
        EXPECT_FALSE(spec->shouldDelete()) << c.what << ": a library photo's file is never deleted";
    }
    for (KRPhotoInfo *photo : {onMounted, onLocal, withoutLibrary})
        photo->release();
}

}  // namespace
