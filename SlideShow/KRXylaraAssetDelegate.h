// What the themed slideshow framework asks about an asset path: the file of
// a library photo, or for a show whose slides a source renders itself (the
// book editor's pages) a prerendered page image.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/TambaSlideshow/XMDocument.h"

class KRLibraryStore;

// A source of slides it renders itself.
class KRXylaraSlideshowDelegate {
public:
    virtual ~KRXylaraSlideshowDelegate() = default;
    virtual void slideshowEnded() {}
    virtual Ref<NSString> title() = 0;
    virtual Ref<NSString> titleForSlideIndex(int index) = 0;
    virtual NSSize slideshowSizeForScreenSize(NSSize screen) { return screen; }
    virtual void renderSlideInContext(CGContextRef context, int slideIndex) = 0;
    // The player let go of the slide's picture: the source may free what it
    // kept for drawing it.
    virtual void slideshowPlayerReleaseResourcesForSlideIndex(long slideIndex) {}
};

// One prerendered page; the page owns its image.
class XylaraBookPage : public NSObject {
    KR_DECLARE_CLASS(XylaraBookPage, NSObject)
public:
    XylaraBookPage() = default;
    // Takes over the caller's reference.
    static Ref<XylaraBookPage> initWithCGImage(CGImageRef image);
    ~XylaraBookPage() override;
    CGImageRef bookPageImage() const { return _bookPageImage; }

private:
    CGImageRef _bookPageImage = nullptr;
};

class KRXylaraAssetDelegate : public NSObject, public XMAssetKeyDelegate {
    KR_DECLARE_CLASS(KRXylaraAssetDelegate, NSObject)
public:
    KRXylaraAssetDelegate() = default;
    // Neither the library nor the source is owned.
    static Ref<KRXylaraAssetDelegate> initWithDB(KRLibraryStore *db);
    static Ref<KRXylaraAssetDelegate> initWithSlideshowDelegate(KRXylaraSlideshowDelegate *delegate);
    KRXylaraSlideshowDelegate *slideshowDelegate() const { return _slideshowDelegate; }
    bool hasSlideshowDelegate() const { return _slideshowDelegate != nullptr; }

    // The photo's file for a library show (the size is not used); nil otherwise.
    Ref<NSString> absolutePathForAssetKey(const Ref<NSString> &key) override;
    Ref<NSString> absolutePathForAssetKey(const Ref<NSString> &key, NSSize) { return absolutePathForAssetKey(key); }
    Ref<NSString> absolutePathForStillAssetAtPath(const Ref<NSString> &path, NSSize) {
        return absolutePathForAssetKey(path);
    }
    // The prerendered page of the key's index, not retained for the caller.
    CGImageRef cgImageForAssetKey(const Ref<NSString> &key, NSSize size) const;
    void setBookPageImages(const Ref<NSArray> &pages) { _bookPageImages = pages ? pages : NSArray::array(); }
    NSUInteger bookPageCount() const { return _bookPageImages->count(); }
    // One page drawn by the source over black; the caller owns the image.
    // Null without a source or for a size that is not finite, below one
    // pixel or beyond kMaxPageSide.
    CGImageRef bookPageImageForIndex(int index, NSSize size) const;
    static constexpr double kMaxPageSide = 16384;
    static size_t bytesPerRowForWidth(size_t width) { return (width * 4 + 15) & ~size_t(15); }

    static int _indexForAssetPath(const Ref<NSString> &path);
    Ref<NSString> _pathForAssetPath(const Ref<NSString> &path) const;

private:
    KRLibraryStore *_db = nullptr;
    KRXylaraSlideshowDelegate *_slideshowDelegate = nullptr;
    Ref<NSArray> _bookPageImages = NSArray::array();
};
