// Stand-ins for the print project's map, page, theme, style and regions, as
// the print-map helpers see them, and a small bitmap to look at their ink.
#pragma once

#include "Location/BookMapServices.h"
#include "Location/KRMapElementMarker.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace bookmap_test {

class FakeTemplate : public BookMapTemplate {
public:
    int32_t productTypeCode() const override { return code; }
    Ref<NSImage> imageResourceNamed(const Ref<NSString> &name, NSSize, bool lowRes) override {
        return name && name->isEqualToString("Banner"_ns) && !lowRes ? banner : nullptr;
    }
    int32_t code = 6;
    Ref<NSImage> banner;
};

class FakePage : public NSObject, public BookMapPage {
public:
    bool pageLaysToRight() const override { return laysRight; }
    bool pageLaysToLeft() const override { return laysLeft; }
    NSObject *elementAtPoint(NSPoint point, CGFloat, bool) override {
        for (const auto &[rect, element] : elements)
            if (NSPointInRect(point, rect)) return element;
        return nullptr;
    }
    BookMapTemplate *bookTemplate() override { return &theme; }
    Ref<NSArray> selection() override { return selected; }

    bool laysRight = false, laysLeft = false;
    std::vector<std::pair<NSRect, NSObject *>> elements;  // what covers the page where
    FakeTemplate theme;
    Ref<NSMutableArray> selected = NSMutableArray::array();
};

class FakeStyle : public BookMapStyle {
public:
    CGFloat radius() const override { return mRadius; }
    Ref<NSColor> fillColor() const override { return fill; }
    Ref<NSColor> strokeColor() const override { return stroke; }
    CGFloat strokeWidth() const override { return 0; }
    Ref<NSColor> textColor() const override { return text; }
    Ref<NSColor> textStrokeColor() const override { return textStroke; }
    CGFloat textStrokeWidth() const override { return 0; }
    std::optional<BookMapTextStyle> textStyleForPageRef(BookMapPage *) const override {
        if (!font) return std::nullopt;
        return BookMapTextStyle{font, font->pointSize()};
    }
    CGFloat textBackgroundPadding() const override { return padding; }
    Ref<NSColor> textBackgroundColor() const override { return background; }
    Ref<NSColor> textBackgroundStrokeColor() const override { return backgroundStroke; }
    CGFloat textBackgroundStrokeWidth() const override { return 2; }
    CGFloat outerStrokeWidth() const override { return 0; }
    void drawPath(CGPathRef path, CGRect, CGContextRef, BookMapElement *, bool foundation, CGFloat scale,
                  CGPoint tileOrigin, bool closed, bool) override {
        painted.push_back({CGPathCreateCopy(path), tileOrigin, foundation && closed && scale == 1});
    }
    ~FakeStyle() override { clearPainted(); }
    void clearPainted() {
        for (auto &p : painted) CGPathRelease(p.path);
        painted.clear();
    }
    struct Painted {
        CGPathRef path;
        CGPoint tileOrigin;
        bool asAsked;
    };

    CGFloat mRadius = 0, padding = 0;
    Ref<NSColor> fill, stroke, text = NSColor::colorWithDeviceRed(0, 0, 1, 1), textStroke, background, backgroundStroke;
    Ref<NSFont> font;
    std::vector<Painted> painted;
};

class FakeRegion : public BookMapRegion {
public:
    FakeRegion(int32_t identifier, CGFloat width, bool visited) : mIdentifier(identifier), mVisited(visited) {
        mPath = CGPathCreateWithRect(CGRectMake(0, 0, width, 10), nullptr);
    }
    ~FakeRegion() override { CGPathRelease(mPath); }
    int32_t identifier() const override { return mIdentifier; }
    CGPathRef scaledPath() override { return mPath; }
    bool wasVisited() const override { return mVisited; }

private:
    int32_t mIdentifier;
    bool mVisited;
    CGPathRef mPath;
};

// A lock that tells whether it is held.
class WatchedLock : public NSLocking {
public:
    void lock() override {
        mLock.lock();
        held = true;
    }
    void unlock() override {
        held = false;
        mLock.unlock();
    }
    std::atomic<bool> held{false};

private:
    std::mutex mLock;
};

class FakeMap : public NSObject, public BookMapElement {
public:
    BookMapPage *parent() override { return page; }
    NSRect drawingRect(CGFloat scale) override {
        return NSMakeRect(frame.origin.x * scale, frame.origin.y * scale, frame.size.width * scale,
                          frame.size.height * scale);
    }
    bool isPageMap() const override { return pageMap; }
    bool markerTextIsHidden() const override { return textHidden; }
    Ref<NSArray> drawnMarkers() override { return drawn; }
    Ref<NSString> title() const override { return mTitle; }
    NSPoint titleInset() const override { return inset; }
    Ref<NSString> titleAlignment() const override { return alignment; }
    CGFloat titleChisel() const override { return chisel; }
    CGFloat titleRadius() const override { return radius; }
    Ref<NSString> titleBannerImage() const override { return bannerName; }
    NSSize titleBannerImageSize() const override { return bannerSize; }
    Ref<NSNumber> overrideForRegion(BookMapRegion *) override { return regionOverride; }
    bool regionTextIsSuppressed() const override { return suppressed; }
    void setRegionTextIsSuppressed(bool value) override { suppressed = value; }
    NSLocking &renderingLock() override { return lock; }
    void compositeIntoContext(CGContextRef context, CGFloat, CGFloat, CGRect fillRect, int32_t, bool lowRes) override {
        heldWhileDrawing = lock.held.load();
        drewLowRes = lowRes;
        CGContextSetRGBFillColor(context, 0, 1, 0, 1);
        CGContextFillRect(context, fillRect);
    }
    void setRenderingComplete(bool complete) override { renderingComplete = complete; }
    void clearElementCache(bool) override { ++cacheClears; }
    Ref<NSMutableArray> markers() override { return places; }
    void addMarker(const Ref<KRMapElementMarker> &marker) override { places->addObject(id(marker)); }
    void removeMarker(KRMapElementMarker *marker) override { places->removeObject(id(marker)); }
    void moveMarkerFrom(NSInteger from, NSInteger to) override { moves.push_back({from, to}); }
    void setTitle(const Ref<NSString> &title) override { mTitle = title; }
    bool connectMarkers() const override { return connect; }
    void setConnectMarkers(bool value) override { connect = value; }
    NSPoint centerCoordinates() const override { return centre; }
    CGFloat distanceScale() const override { return kilometresAcross; }
    void clearVisibleMarkerCache() override { ++visibleCacheClears; }
    void recalculateTransposedLongitudes() override { ++transposings; }
    void centerMapOnMarkers() override { ++centerings; }
    void setLoadNewRegions(bool load) override { loadNewRegions = load; }

    BookMapPage *page = nullptr;
    NSRect frame = NSMakeRect(0, 0, 400, 300);
    bool pageMap = true, textHidden = false, suppressed = false;
    Ref<NSMutableArray> drawn = NSMutableArray::array();
    Ref<NSString> mTitle, alignment, bannerName;
    NSSize bannerSize = NSZeroSize;
    NSPoint inset{0, 0};
    CGFloat chisel = 0, radius = 0;
    Ref<NSNumber> regionOverride;
    WatchedLock lock;
    std::atomic<bool> heldWhileDrawing{false}, drewLowRes{true}, renderingComplete{false};
    std::atomic<int> cacheClears{0};
    Ref<NSMutableArray> places = NSMutableArray::array();
    std::vector<std::pair<NSInteger, NSInteger>> moves;
    bool connect = false, loadNewRegions = false;
    NSPoint centre{2.35, 48.85};
    CGFloat kilometresAcross = 40075;
    int visibleCacheClears = 0, transposings = 0, centerings = 0;
};

// An RGBA bitmap, y up; `ink` is the box of the pixels with any alpha.
class Bitmap {
public:
    Bitmap(size_t width, size_t height) : mWidth(width), mHeight(height) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space, kCGImageAlphaPremultipliedLast);
        CGColorSpaceRelease(space);
    }
    ~Bitmap() { CGContextRelease(context); }
    const unsigned char *pixel(size_t x, size_t y) const {
        auto *data = static_cast<const unsigned char *>(CGBitmapContextGetData(context));
        return data + ((mHeight - 1 - y) * mWidth + x) * 4;
    }
    // The inked box in whole pixels (zero size when nothing is inked).
    NSRect ink() const {
        long x0 = long(mWidth), y0 = long(mHeight), x1 = -1, y1 = -1;
        for (size_t y = 0; y < mHeight; ++y)
            for (size_t x = 0; x < mWidth; ++x)
                if (pixel(x, y)[3] > 0) x0 = std::min(x0, long(x)), x1 = std::max(x1, long(x)),
                                        y0 = std::min(y0, long(y)), y1 = std::max(y1, long(y));
        return x1 < 0 ? NSZeroRect : NSMakeRect(CGFloat(x0), CGFloat(y0), CGFloat(x1 - x0 + 1), CGFloat(y1 - y0 + 1));
    }
    CGContextRef context = nullptr;

private:
    size_t mWidth, mHeight;
};

}  // namespace bookmap_test
