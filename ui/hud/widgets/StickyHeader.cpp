#include "ui/hud/widgets/StickyHeader.h"

#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSImage.h"

KR_DEFINE_CLASS(StickyHeader, NSView)
KR_DEFINE_CLASS(StickyHeaderCollection, NSObject)
KR_DEFINE_CLASS(SonvoScrollView, NSScrollView)

namespace {
id keyNumber(unsigned long key) { return NSNumber::numberWithUnsignedLong(key); }
}  // namespace

StickyHeaderCollection::~StickyHeaderCollection() { removeAllHeaders(); }

void StickyHeaderCollection::addHeader(const Ref<StickyHeader> &header, unsigned long key) {
    removeHeaderWithKey(key);
    if (header) _headers->setObject(header, keyNumber(key));
}

StickyHeader *StickyHeaderCollection::headerWithKey(unsigned long key) const {
    return kr_cast<StickyHeader>(_headers->objectForKey(keyNumber(key)).get());
}

void StickyHeaderCollection::removeHeaderWithKey(unsigned long key) {
    Ref<StickyHeader> header(headerWithKey(key));
    if (!header) return;
    header->removeFromSuperview();
    _headers->removeObjectForKey(keyNumber(key));
}

void StickyHeaderCollection::removeAllHeaders() {
    Ref<NSArray> headers = allHeaders();
    for (NSUInteger i = 0; i < headers->count(); ++i)
        if (auto *header = kr_cast<NSView>(headers->objectAtIndex(i).get())) header->removeFromSuperview();
    _headers->removeAllObjects();
}

void StickyHeaderCollection::setAnimating(bool animating) {
    Ref<NSArray> headers = allHeaders();
    for (NSUInteger i = 0; i < headers->count(); ++i)
        if (auto *header = kr_cast<NSView>(headers->objectAtIndex(i).get())) header->setHidden(animating);
}

Ref<NSArray> StickyHeaderCollection::allHeaders() const { return _headers->allValues(); }

void SonvoScrollView::drawRect(NSRect dirtyRect) {
    NSScrollView::drawRect(dirtyRect);
    if (!hasHorizontalScroller() || !hasVerticalScroller()) return;
    Ref<NSImage> corner = NSImage::imageNamed("ScrollBar-corner"_ns);
    if (!corner) return;
    corner->setFlipped(isFlipped());
    NSSize size = corner->size();
    NSPoint at = NSMakePoint(frame().size.width - size.width, frame().size.height - size.height);
    corner->drawAtPoint(at, NSMakeRect(0, 0, size.width, size.height), NSCompositeCopy, 1.0);
}
