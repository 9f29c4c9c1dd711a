#include "Browser/views/FaceSuggestionStickyHeader.h"

#include "Utils/StringUtil.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/search/KRHProgressIndicator.h"

KR_DEFINE_CLASS(FaceSuggestionStickyHeader, StickyHeader)

namespace {

// The bar, the four triangles and the text's attributes, made once.
struct HeaderArt {
    Ref<NSImage> bar, downNormal, rightNormal, downHilite, rightHilite;
    Ref<NSDictionary> attributes;
};

Ref<NSImage> flippedImageNamed(const char *name)
{
    Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String(name));
    if (image)
        image->setFlipped(true);
    return image;
}

const HeaderArt &art()
{
    static const HeaderArt shared = [] {
        HeaderArt a;
        a.bar = flippedImageNamed("subheader-dark");
        a.downNormal = flippedImageNamed("TriangleDownWN");
        a.rightNormal = flippedImageNamed("TriangleRightWN");
        a.downHilite = flippedImageNamed("TriangleDownWH");
        a.rightHilite = flippedImageNamed("TriangleRightWH");
        a.attributes = NSDictionary::dictionaryWithObjectsAndKeys(
            NSFont::fontWithName("Helvetica Neue Bold"_ns, 13), NSFontAttributeName, NSColor::whiteColor(),
            NSForegroundColorAttributeName);
        return a;
    }();
    return shared;
}

NSSize triangleSize()
{
    const Ref<NSImage> &triangle = art().downNormal;
    return triangle ? triangle->size() : NSZeroSize;
}

void drawWhole(const Ref<NSImage> &image, NSRect rect)
{
    if (image)
        image->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1.0);
}

}  // namespace

FaceSuggestionStickyHeader::FaceSuggestionStickyHeader(NSRect frame) : StickyHeader(frame)
{
    art();
    _progressView = makeRef<KRHProcessIndicator>(NSZeroRect);
    _progressView->setHidden(true);
    _progressView->setStyle(NSProgressIndicatorSpinningStyle);
    _progressView->setIndeterminate(true);
    _progressView->setUsesThreadedAnimation(true);
    _progressView->setControlSize(1);
    _progressView->setBezeled(false);
    addSubview(_progressView);
}

FaceSuggestionStickyHeader::~FaceSuggestionStickyHeader()
{
    _faceName = nullptr;
    if (_progressView->isHidden() == false)
        _progressView->stopAnimation(nullptr);
}

void FaceSuggestionStickyHeader::setShowActivity(bool flag)
{
    _showActivity = flag;
    if (flag && _progressView->isHidden()) {
        _progressView->startAnimation(nullptr);
        _progressView->setHidden(false);
    } else if (!flag && !_progressView->isHidden()) {
        _progressView->stopAnimation(nullptr);
        _progressView->setHidden(true);
    }
}

Ref<NSString> FaceSuggestionStickyHeader::headerText() const
{
    const bool suggestions = _imageCount != 0 || _showActivity;
    Ref<NSString> format = StringUtil::localizedString(suggestions ? "MoreFacesHeaderText"_ns : "MoreFacesNoneHeaderText"_ns);
    Ref<NSString> name = _faceName ? _faceName : ""_ns;
    return format ? NSString::stringWithFormat(format, name) : name;
}

NSRect FaceSuggestionStickyHeader::triangleRect() const
{
    const NSRect b = bounds();
    const NSSize s = triangleSize();
    return NSMakeRect(b.origin.x + 5, b.origin.y + 6, s.width, s.height);
}

void FaceSuggestionStickyHeader::drawRect(NSRect)
{
    const HeaderArt &a = art();
    const NSRect b = bounds();
    const NSRect bar = NSOffsetRect(b, 0, -2);
    drawWhole(a.bar, bar);
    const NSSize s = triangleSize();
    const Ref<NSImage> &triangle =
        _trackHilite ? (_open ? a.downHilite : a.rightHilite) : (_open ? a.downNormal : a.rightNormal);
    drawWhole(triangle, NSMakeRect(bar.origin.x + 5, bar.origin.y + 6, s.width, s.height));
    auto text = NSAttributedString::attributedStringWithString(headerText(), a.attributes);
    const NSPoint at = NSMakePoint(bar.origin.x + s.width + 12, bar.origin.y + 1);
    NSGraphicsContext::saveGraphicsState();
    if (Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext(); context && context->graphicsPort())
        CGContextSetShouldSmoothFonts(context->graphicsPort(), false);
    text->drawAtPoint(at);
    NSGraphicsContext::restoreGraphicsState();
    const NSRect indicator = NSMakeRect(at.x + text->size().width + 10, b.origin.y + 3, 16, 16);
    if (!NSEqualRects(_progressView->frame(), indicator))
        _progressView->setFrame(indicator);
}

void FaceSuggestionStickyHeader::mouseDown(NSEvent *event)
{
    const NSRect triangle = triangleRect();
    bool didTrack = false;
    if (!trackRect(this, triangle, event, &didTrack, &_trackHilite))
        return;
    _open = !_open;
    setNeedsDisplayInRect(triangle);
    const SEL toggle("toggleMoreFacesHeaderWithIndex:");
    if (NSObject *owner = delegate(); owner && owner->respondsToSelector(toggle))
        owner->performSelector(toggle, NSNumber::numberWithUnsignedLong(key()));
}
