// ImageCache: control art from one named sheet, a grid whose columns are
// states and whose rows are values; each cell is one image or three pieces
// (left end, stretchable middle, right end). Pieces are cut on first use and
// kept. Caches are registered by the art's name; the registry and every
// caller share ownership, so registering a new cache under a used name
// replaces the registry's entry without pulling a cache from under a caller
// that still holds the old one.
//
// ThreePartButton draws its background from the cache its subclass names
// (columns disabled, normal, pressed; rows off, on) and its title through
// ThreePartButtonCell, optionally unsmoothed, shadowed and nudged vertically.
// PushButton is its one concrete subclass.
//
// The stock text shadows of the drawing additions are free functions.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"

#include <map>
#include <string>

class ImageCache : public NSObject {
    KR_DECLARE_CLASS(ImageCache, NSObject)
public:
    ImageCache() = default;
    // initWithName:leftSize:middleSize:rightSize:spacing:rows:columns: loads
    // the sheet and enters the cache in the registry under the name. A left
    // size of -1 takes the sheet's width divided by the columns.
    ImageCache(const Ref<NSString> &name, int leftSize, int middleSize, int rightSize, int spacing, int rows,
               int columns = 3);
    // initWithName:columns:rows: equal one-piece cells.
    static Ref<ImageCache> makeGrid(const Ref<NSString> &name, int columns, int rows);

    static void registerImageCacheWithName(const Ref<NSString> &name, int leftSize, int middleSize, int rightSize,
                                           int spacing, int rows);
    static void registerImageCacheWithName(const Ref<NSString> &name, int rows);
    static void registerImageCacheWithName(const Ref<NSString> &name, int columns, int rows);
    static Ref<ImageCache> imageCacheWithName(const Ref<NSString> &name);

    // part 0 left, 1 middle, 2 right; the value is clamped to the last row.
    Ref<NSImage> imagePart(int part, int state, int value);
    void drawInRect(NSRect rect, NSView *view, int state, int value, float opacity = 1.0f, bool leftEnd = true,
                    bool rightEnd = true);
    NSSize cellSize() const;
    int height() const { return m_rowHeight; }
    Ref<NSString> name() const { return m_name; }
    size_t cachedPartCount() const { return m_cachedParts.size(); }

private:
    Ref<NSString> m_name;
    Ref<NSImage> m_image;
    std::map<std::string, Ref<NSImage>> m_cachedParts;
    int m_leftSize = 0, m_middleSize = 0, m_rightSize = 0, m_spacing = 0;
    int m_rowHeight = 0, m_blockWidth = 0, m_rowCount = 0;
};

class ThreePartButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(ThreePartButtonCell, NSButtonCell)
public:
    ThreePartButtonCell() = default;
    explicit ThreePartButtonCell(const Ref<NSString> &title) : NSButtonCell(title) {}
    void drawWithFrame(NSRect frame, NSView *view) override;
};

class ThreePartButton : public NSButton {
    KR_DECLARE_CLASS(ThreePartButton, NSButton)
public:
    ThreePartButton() = default;
    explicit ThreePartButton(NSRect frame) : NSButton(frame) {}
    Ref<NSCell> makeCell() const override { return makeRef<ThreePartButtonCell>(); }

    // The cache's name; a subclass answers it (the base logs and answers nil).
    virtual Ref<NSString> cacheName() const;
    virtual int interiorVOffset() const { return 0; }
    virtual bool disableSmoothing() const { return false; }
    virtual bool addShadow() const { return false; }
    // Column 0 disabled, 2 highlighted, 1 otherwise; row 1 when the value is
    // above 0. Drawn over the bounds (the frame is not used).
    void drawBackgroundInFrame(NSRect frame, bool highlight);
    // The column and row that drawBackgroundInFrame draws.
    int backgroundState(bool highlight) const { return !isEnabled() ? 0 : highlight ? 2 : 1; }
    int backgroundValue() const { return floatValue() > 0 ? 1 : 0; }
};

class PushButton : public ThreePartButton {
    KR_DECLARE_CLASS(PushButton, ThreePartButton)
public:
    using ThreePartButton::ThreePartButton;
    PushButton() = default;
    Ref<NSString> cacheName() const override { return "button-pushbutton"_ns; }
    int interiorVOffset() const override { return -1; }
    bool addShadow() const override { return true; }
};

// The stock text shadows: offset (0, -1).
Ref<NSShadow> darkShadow();       // black 0.5, no blur
Ref<NSShadow> mediumShadow();     // black 0.5, blur 1
Ref<NSShadow> lightDarkShadow();  // white 0.3, no blur
Ref<NSShadow> lightShadow();      // white 0.5, no blur
