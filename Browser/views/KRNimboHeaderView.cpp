#include "Browser/views/KRNimboHeaderView.h"

#include "Album/AlbumKinds.h"
#include "Browser/grid/PhotoViewer.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

KR_DEFINE_CLASS(KRNimboHeaderView, NSView)

namespace {

Ref<NSDictionary> attributes(CGFloat size, const Ref<NSColor> &colour) {
    return NSDictionary::dictionaryWithObjectsAndKeys(id(NSFont::fontWithName("Helvetica Neue Bold"_ns, size)),
                                                      id("NSFont"_ns), id(colour), id("NSColor"_ns));
}

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

Ref<NSAttributedString> line(const Ref<NSString> &text, const Ref<NSDictionary> &attrs) {
    return text && text->length() ? NSAttributedString::attributedStringWithString(text, attrs) : nullptr;
}

NSSize measured(const Ref<NSAttributedString> &text) {
    const NSSize s = text ? text->size() : NSZeroSize;
    return NSMakeSize(std::ceil(s.width), std::ceil(s.height));
}

}  // namespace

KRNimboHeaderView::KRNimboHeaderView(NSRect frame) : NSView(frame) {
    registerForDraggedTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns));
    _infoRectTracking = -1;
}

KRNimboHeaderView::~KRNimboHeaderView() = default;

void KRNimboHeaderView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    tile();
}

void KRNimboHeaderView::setAlbum(Album *album) {
    if (album == _album.get()) return;
    _album = album;
    tile();
}

NSSize KRNimboHeaderView::artSize() const { return sizeOf(_bgArt ? _bgArt : NSImage::imageNamed("nimbo-header"_ns)); }

void KRNimboHeaderView::loadArt() {
    if (_artLoaded) return;
    _artLoaded = true;
    _bgArt = NSImage::imageNamed("nimbo-header"_ns);
    _keyframe = NSImage::imageNamed("nimbo-headerKeyframe"_ns);
    _keyframeSelected = NSImage::imageNamed("nimbo-headerKeyframe-selected"_ns);
    _linkN = NSImage::imageNamed("nimbo-album_albumlink-N"_ns);
    _linkP = NSImage::imageNamed("nimbo-album_albumlink-P"_ns);
    _titleAttrs = attributes(14, NSColor::whiteColor());
    _infoAttrs = attributes(11, NSColor::colorWithCalibratedWhite(0.72, 1));
}

void KRNimboHeaderView::tile() {
    loadArt();
    const NSRect b = bounds();
    const NSSize key = sizeOf(_keyframe);
    _keyRect = NSMakeRect(b.origin.x + 11, b.origin.y + 4, key.width, key.height);
    auto *published = dynamic_cast<PublishedAlbum *>(_album.get());
    Ref<NSString> name = _album ? _album->name() : nullptr;
    Ref<NSString> address = published ? published->publishedURL() : nullptr;
    const CGFloat x = NSMaxX(_keyRect) + 6;
    const CGFloat width = std::max<CGFloat>(0, b.size.width - x);

    _titleStr = line(name, _titleAttrs);
    const NSSize t = measured(_titleStr);
    _titleRect = _titleStr ? NSMakeRect(x, b.origin.y + b.size.height - t.height + 1, std::min(t.width, width), t.height)
                           : NSZeroRect;
    _infoStr = line(address, _infoAttrs);
    const NSSize i = measured(_infoStr);
    _infoRect = _infoStr ? NSMakeRect(x, b.origin.y + 4, std::min(i.width, width), i.height) : NSZeroRect;
    const NSSize arrow = sizeOf(_linkN);
    _linkRect = _infoStr ? NSMakeRect(NSMaxX(_infoRect) + 3,
                                      _infoRect.origin.y + std::floor((_infoRect.size.height - arrow.height) / 2) - 1,
                                      arrow.width, arrow.height)
                         : NSZeroRect;
    _addressStr = (_infoStr || _progressText) ? line(_progressText, _infoAttrs) : nullptr;
    const NSSize a = measured(_addressStr);
    _addressRect = _addressStr ? NSMakeRect(b.origin.x + b.size.width - 11 - std::min(a.width, std::max<CGFloat>(0, b.size.width - x - 12)),
                                            b.origin.y + 4, std::min(a.width, std::max<CGFloat>(0, b.size.width - x - 12)), a.height)
                               : NSZeroRect;
    setNeedsDisplay(true);
}

void KRNimboHeaderView::mouseDown(NSEvent *event) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (NSPointInRect(p, _infoRect) || NSPointInRect(p, _linkRect)) _link();
}

bool KRNimboHeaderView::_link() { return PhotoViewer::_goToNimboAlbum(_album.get()); }
