// Fuzz target: a property list taken as a photo's stored edit list, loaded
// into an editor showing a 32 x 24 photo and rendered. Nothing may crash or
// throw out, and no rendered value may be NaN.
#include "Edit/Edit.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"

#include "platform/Foundation/NSPropertyList.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
fixtures::FakeLibraryStore *gStore;
KRPhotoInfo *gPhoto;
KRImage *gScreen;

KRImage *smallImage() {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(nullptr, 32, 24, 8, 32 * 4, space, kCGImageAlphaPremultipliedFirst);
    CGContextSetRGBFillColor(ctx, 0.3, 0.5, 0.7, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, 32, 24));
    CGImageRef cg = CGBitmapContextCreateImage(ctx);
    auto *image = new KRCacheImage;
    image->retain();
    image->setSize(CGSize{32, 24});
    image->setCGImage(cg);
    CGImageRelease(cg);
    CGContextRelease(ctx);
    CGColorSpaceRelease(space);
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static std::string root = fixtures::makeTempFolder("krfuzzedit");
    std::atexit([] { fixtures::removeTree(root); });
    setenv("HOME", root.c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
    new fixtures::FakeImageServices();
    gStore = new fixtures::FakeLibraryStore(root);
    gStore->retain();
    gPhoto = new KRPhotoInfo(gStore, nullptr);
    gScreen = smallImage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto plist = NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(data, size),
                                                                    NSPropertyListImmutable);
    auto dictionary = kr_cast<NSDictionary>(plist);
    if (!dictionary) return 0;
    auto edit = makeRef<Edit>();
    edit->initializeWithRect(NSMakeRect(0, 0, 32, 24));
    edit->setCurrentPhoto(gPhoto, gScreen);
    edit->initializeEditWithEditList(EditList::editListWithDictionary(dictionary));
    if (Ref<CIImage> img = edit->filterResult()) {
        std::vector<float> px(32 * 24 * 4);
        CIContext::contextWithOptions(nullptr)->render(img, px.data(), 32 * 16, CGRectMake(0, 0, 32, 24),
                                                       kCIFormatRGBAf, nullptr);
        for (float f : px)
            if (std::isnan(f)) std::abort();
    }
    edit->releaseEditResources();
    return 0;
}
