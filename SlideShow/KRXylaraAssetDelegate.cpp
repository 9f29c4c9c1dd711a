#include "SlideShow/KRXylaraAssetDelegate.h"

#include "SlideShow/KRXylaraSlideshow.h"
#include "model/KRFileInfo.h"
#include "model/KRLibraryStore.h"
#include "model/KRObject.h"
#include "model/KRPhotoInfo.h"

#include <cmath>
#include <cstdlib>

KR_DEFINE_CLASS(XylaraBookPage, NSObject)
KR_DEFINE_CLASS(KRXylaraAssetDelegate, NSObject)

Ref<XylaraBookPage> XylaraBookPage::initWithCGImage(CGImageRef image) {
    auto page = makeRef<XylaraBookPage>();
    page->_bookPageImage = image;
    return page;
}

XylaraBookPage::~XylaraBookPage() {
    if (_bookPageImage) CGImageRelease(_bookPageImage);
}

Ref<KRXylaraAssetDelegate> KRXylaraAssetDelegate::initWithDB(KRLibraryStore *db) {
    auto delegate = makeRef<KRXylaraAssetDelegate>();
    delegate->_db = db;
    return delegate;
}

Ref<KRXylaraAssetDelegate> KRXylaraAssetDelegate::initWithSlideshowDelegate(KRXylaraSlideshowDelegate *source) {
    auto delegate = makeRef<KRXylaraAssetDelegate>();
    delegate->_slideshowDelegate = source;
    return delegate;
}

int KRXylaraAssetDelegate::_indexForAssetPath(const Ref<NSString> &path) {
    return KRXylaraSlideshow::_indexForAssetPath(path);
}

Ref<NSString> KRXylaraAssetDelegate::_pathForAssetPath(const Ref<NSString> &path) const {
    const int key = _indexForAssetPath(path);
    if (key <= 0 || !_db) return nullptr;
    _db->beginTransaction();
    Ref<NSString> file;
    if (KRPhotoInfo *photo = _db->photoForKey(uint32_t(key))) {
        file = photo->imagePath(kKRPathRaw);
        if (photo->isMovie()) {
            Ref<NSString> original = photo->originalPath(true, kKRPathRaw);
            if (original && !(!KRXylaraSlideshow::isSnowDotFramework() && KRMovieFileIsMPEG(original))) file = original;
        }
    }
    _db->endTransaction();
    return file;
}

Ref<NSString> KRXylaraAssetDelegate::absolutePathForAssetKey(const Ref<NSString> &key) { return _pathForAssetPath(key); }

CGImageRef KRXylaraAssetDelegate::cgImageForAssetKey(const Ref<NSString> &key, NSSize) const {
    const int index = _indexForAssetPath(key);
    if (index < 0 || NSUInteger(index) >= _bookPageImages->count()) return nullptr;
    auto page = kr_cast<XylaraBookPage>(_bookPageImages->objectAtIndex(NSUInteger(index)));
    return page ? page->bookPageImage() : nullptr;
}

namespace {
void FreePage(void *, const void *data, size_t) { std::free(const_cast<void *>(data)); }
}  // namespace

CGImageRef KRXylaraAssetDelegate::bookPageImageForIndex(int index, NSSize size) const {
    if (!_slideshowDelegate) return nullptr;
    const double w = std::trunc(size.width), h = std::trunc(size.height);
    if (!(w >= 1 && h >= 1 && w <= kMaxPageSide && h <= kMaxPageSide)) return nullptr;
    const size_t width = size_t(w), height = size_t(h), rowBytes = bytesPerRowForWidth(width);
    void *pixels = std::calloc(rowBytes * height, 1);
    if (!pixels) return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    const CGBitmapInfo layout = kCGImageAlphaNoneSkipFirst;
    CGContextRef context = CGBitmapContextCreate(pixels, width, height, 8, rowBytes, space, layout);
    if (!context) {
        std::free(pixels);
        CGColorSpaceRelease(space);
        return nullptr;
    }
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, size.width, size.height));
    _slideshowDelegate->renderSlideInContext(context, index);
    CGContextRelease(context);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, rowBytes * height, FreePage);
    if (!provider) {
        std::free(pixels);
        CGColorSpaceRelease(space);
        return nullptr;
    }
    CGImageRef image = CGImageCreate(width, height, 8, 32, rowBytes, space, layout, provider, nullptr, true,
                                     kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    return image;
}
