#include "ui/controls/ImageCache.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(ImageCache, NSObject)
KR_DEFINE_CLASS(ThreePartButtonCell, NSButtonCell)
KR_DEFINE_CLASS(ThreePartButton, NSButton)
KR_DEFINE_CLASS(PushButton, ThreePartButton)

namespace {
// Name to cache; entries are shared with callers (main thread only).
std::map<std::string, Ref<ImageCache>> &registry() {
    static std::map<std::string, Ref<ImageCache>> caches;
    return caches;
}
}  // namespace

ImageCache::ImageCache(const Ref<NSString> &name, int leftSize, int middleSize, int rightSize, int spacing, int rows,
                       int columns)
    : m_name(name), m_image(NSImage::imageNamed(name)) {
    NSSize size = m_image ? m_image->size() : NSZeroSize;
    int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    m_leftSize = leftSize == -1 ? (columns > 0 ? w / columns : 0) : leftSize;
    m_middleSize = middleSize;
    m_rightSize = rightSize;
    m_spacing = spacing;
    m_rowCount = rows;
    m_rowHeight = rows > 0 ? h / rows : 0;
    m_blockWidth = m_leftSize + m_middleSize + m_rightSize + m_spacing;
    if (name) registry()[name->UTF8String()] = Ref<ImageCache>(this);
}

Ref<ImageCache> ImageCache::makeGrid(const Ref<NSString> &name, int columns, int rows) {
    return makeRef<ImageCache>(name, -1, 0, 0, 0, rows, columns);
}

void ImageCache::registerImageCacheWithName(const Ref<NSString> &name, int leftSize, int middleSize, int rightSize,
                                            int spacing, int rows) {
    makeRef<ImageCache>(name, leftSize, middleSize, rightSize, spacing, rows);
}

void ImageCache::registerImageCacheWithName(const Ref<NSString> &name, int rows) {
    makeRef<ImageCache>(name, -1, 0, 0, 0, rows);
}

void ImageCache::registerImageCacheWithName(const Ref<NSString> &name, int columns, int rows) {
    makeGrid(name, columns, rows);
}

Ref<ImageCache> ImageCache::imageCacheWithName(const Ref<NSString> &name) {
    if (!name) return nullptr;
    auto it = registry().find(name->UTF8String());
    return it == registry().end() ? nullptr : it->second;
}

Ref<NSImage> ImageCache::imagePart(int part, int state, int value) {
    value = std::min(value, m_rowCount - 1);
    std::string key = std::to_string(part) + "-" + std::to_string(state) + "-" + std::to_string(value);
    if (auto it = m_cachedParts.find(key); it != m_cachedParts.end()) return it->second;
    int offset = part == 1 ? m_leftSize : part == 2 ? m_leftSize + m_middleSize : 0;
    int width = part == 0 ? m_leftSize : part == 1 ? m_middleSize : part == 2 ? m_rightSize : 0;
    int height = m_rowHeight - m_spacing;
    auto piece = NSImage::imageWithSize(NSMakeSize(static_cast<CGFloat>(std::max(width, 0)),
                                                   static_cast<CGFloat>(std::max(height, 0))));
    if (m_image && width > 0 && height > 0) {
        // Rows count from the sheet's top; the source rect is y up.
        CGFloat sheetHeight = m_image->size().height;
        // In floating point: a far-off state or value gives a rect off the sheet, not an overflow.
        NSRect from = NSMakeRect(static_cast<CGFloat>(double(state) * m_blockWidth + offset),
                                 sheetHeight - static_cast<CGFloat>(double(value) * m_rowHeight) -
                                     static_cast<CGFloat>(height),
                                 static_cast<CGFloat>(width), static_cast<CGFloat>(height));
        piece->lockFocus();
        m_image->drawInRect(NSMakeRect(0, 0, width, height), from, NSCompositeCopy, 1.0);
        piece->unlockFocus();
    }
    m_cachedParts.emplace(key, piece);
    return piece;
}

NSSize ImageCache::cellSize() const {
    return NSMakeSize(static_cast<CGFloat>(m_leftSize + m_middleSize + m_rightSize), static_cast<CGFloat>(m_rowHeight));
}

void ImageCache::drawInRect(NSRect rect, NSView *view, int state, int value, float opacity, bool leftEnd,
                            bool rightEnd) {
    Ref<NSImage> left = imagePart(0, state, value);
    NSSize ls = left->size();
    CGContextRef c = KRCurrentGraphicsPort();
    bool flipped = view && view->isFlipped() && c;
    if (flipped) {
        CGFloat bh = std::trunc(view->bounds().size.height);
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, 0, bh);
        CGContextScaleCTM(c, 1, -1);
        rect.origin.y = bh - (rect.origin.y + rect.size.height);
    }
    CGFloat y = rect.size.height == 0 ? rect.origin.y - ls.height / 2
                                      : rect.origin.y + std::trunc((rect.size.height - ls.height) / 2);
    if (rect.size.width == 0) rect = NSMakeRect(rect.origin.x - ls.width / 2, rect.origin.y, ls.width, rect.size.height);
    auto draw = [&](const Ref<NSImage> &piece, CGFloat x, CGFloat w) {
        if (w > 0) piece->drawInRect(NSMakeRect(x, y, w, ls.height), NSZeroRect, NSCompositeSourceOver, opacity);
    };
    CGFloat x = rect.origin.x, w = rect.size.width;
    if (m_middleSize == 0 || m_rightSize == 0) {
        draw(left, x + std::trunc((w - ls.width) / 2), ls.width);
    } else {
        Ref<NSImage> middle = imagePart(1, state, value), right = imagePart(2, state, value);
        CGFloat rw = right->size().width;
        CGFloat middleStart = leftEnd ? x + ls.width : x;
        CGFloat middleEnd = rightEnd ? x + w - rw : x + w;
        draw(middle, middleStart, middleEnd - middleStart);
        if (rightEnd) draw(right, x + w - rw, rw);
        if (leftEnd) draw(left, x, ls.width);
    }
    if (flipped) CGContextRestoreGState(c);
}

// -- Buttons --------------------------------------------------------------------------------------

Ref<NSString> ThreePartButton::cacheName() const {
    NSLog("ThreePartButton - cacheName: needs to be implemented in subclass!");
    return nullptr;
}

void ThreePartButton::drawBackgroundInFrame(NSRect, bool highlight) {
    Ref<ImageCache> cache = ImageCache::imageCacheWithName(cacheName());
    if (!cache) return;
    cache->drawInRect(bounds(), this, backgroundState(highlight), backgroundValue());
}

void ThreePartButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    auto *button = kr_cast<ThreePartButton>(view);
    if (!button) return NSButtonCell::drawWithFrame(frame, view);
    bool unsmoothed = button->disableSmoothing(), shadowed = button->addShadow();
    button->drawBackgroundInFrame(frame, isHighlighted());
    CGContextRef c = KRCurrentGraphicsPort();
    bool saved = (unsmoothed || shadowed) && c;
    if (saved) {
        CGContextSaveGState(c);
        if (unsmoothed) CGContextSetShouldAntialias(c, false);
        if (shadowed) lightShadow()->set();
    }
    frame.origin.y += static_cast<CGFloat>(button->interiorVOffset());
    drawInteriorWithFrame(frame, view);
    if (saved) CGContextRestoreGState(c);
}

// -- Shadows --------------------------------------------------------------------------------------

namespace {
Ref<NSShadow> stockShadow(bool white, CGFloat alpha, CGFloat blur) {
    auto s = NSShadow::shadow();
    s->setShadowColor(white ? NSColor::colorWithCalibratedWhite(1, alpha) : NSColor::colorWithCalibratedWhite(0, alpha));
    s->setShadowBlurRadius(blur);
    s->setShadowOffset(NSMakeSize(0, -1));
    return s;
}
}  // namespace

Ref<NSShadow> darkShadow() { return stockShadow(false, 0.5, 0); }
Ref<NSShadow> mediumShadow() { return stockShadow(false, 0.5, 1); }
Ref<NSShadow> lightDarkShadow() { return stockShadow(true, 0.3, 0); }
Ref<NSShadow> lightShadow() { return stockShadow(true, 0.5, 0); }
