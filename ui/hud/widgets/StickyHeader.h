// Section headers that stay at the top of a scrolling grid, and the scroll
// view that draws the art scroller's corner piece.
//
// StickyHeader carries the band its owner lets it travel in (minY to maxY,
// in the owner view's coordinates), a key and a delegate; subclasses draw.
// StickyHeaderCollection holds one grid's headers by key; a header stored
// again under a used key takes the old one off the screen.
#pragma once

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSDictionary.h"

class StickyHeader : public NSView {
    KR_DECLARE_CLASS(StickyHeader, NSView)
public:
    StickyHeader() : StickyHeader(NSZeroRect) {}
    explicit StickyHeader(NSRect frame) : NSView(frame) {}

    float minY() const { return _minY; }
    void setMinY(float y) { _minY = y; }
    float maxY() const { return _maxY; }
    void setMaxY(float y) { _maxY = y; }
    unsigned long key() const { return _key; }
    void setKey(unsigned long key) { _key = key; }
    NSObject *delegate() const { return _delegate.get(); }
    void setDelegate(NSObject *delegate) { _delegate = delegate; }

private:
    float _minY = 0;
    float _maxY = 0;
    unsigned long _key = 0;
    KRWeak<NSObject> _delegate;
};

class StickyHeaderCollection : public NSObject {
    KR_DECLARE_CLASS(StickyHeaderCollection, NSObject)
public:
    StickyHeaderCollection() = default;
    ~StickyHeaderCollection() override;

    // Replaces (and takes off the screen) any header under the key; placing
    // the new one in a view is the caller's job.
    void addHeader(const Ref<StickyHeader> &header, unsigned long key);
    StickyHeader *headerWithKey(unsigned long key) const;
    void removeHeaderWithKey(unsigned long key);
    void removeAllHeaders();
    // Hides every header held now while animating, shows them after.
    void setAnimating(bool animating);
    Ref<NSArray> allHeaders() const;

private:
    Ref<NSMutableDictionary> _headers = NSMutableDictionary::dictionary();
};

// A scroll view that draws "ScrollBar-corner" where its two scrollers meet.
class SonvoScrollView : public NSScrollView {
    KR_DECLARE_CLASS(SonvoScrollView, NSScrollView)
public:
    SonvoScrollView() : SonvoScrollView(NSZeroRect) {}
    explicit SonvoScrollView(NSRect frame) : NSScrollView(frame) {}

    void drawRect(NSRect dirtyRect) override;
};
