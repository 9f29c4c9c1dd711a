// Warning badges and tool tips of elements being edited, and elements on the
// pasteboard and in drags.
#include "Book/Elements/KRPageElement.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "images/KRImageIO.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/ImageIO/ImageIO.h"

namespace {

// The file types an image resource may have, in the order they are looked for.
constexpr const char *kImageTypes[] = {"png", "tiff", "tif", "jpg", "pdf"};

CGImageRef loadBadge(const char *name) {
    Ref<NSString> path;
    for (const char *type : kImageTypes)
        if (!path)
            path = NSBundle::mainBundle()->pathForResource(NSString::stringWithUTF8String(name),
                                                           NSString::stringWithUTF8String(type));
    if (!path) return nullptr;
    Ref<KRImageIO> io = KRImageIO::sharedImageIO();
    CGImageSourceRef source = io->imageSourceCreateWithURL(path, nullptr);
    if (!source) return nullptr;
    CGImageRef image = io->imageSourceCreateImage(source, 0, nullptr);
    CGImageSourceRelease(source);
    return image;
}

bool insideBookView(NSView *view) {
    static NSClass *const bookView = NSClassFromString("KRBookView"_ns);
    NSView *super = view ? view->superview() : nullptr;
    return bookView && super && super->isKindOfClass(bookView);
}

}  // namespace

CGImageRef KRPageElement::lowQualityBadge() {
    static CGImageRef const badge = loadBadge("lq");
    return badge;
}

CGImageRef KRPageElement::clippedTextBadge() {
    static CGImageRef const badge = loadBadge("redWarning");
    return badge;
}

NSSize KRPageElement::lowQualityBadgeSize() {
    CGImageRef badge = lowQualityBadge();
    return badge ? NSSize{CGFloat(CGImageGetWidth(badge)), CGFloat(CGImageGetHeight(badge))} : NSSize{0, 0};
}

Ref<NSString> KRPageElement::lowResToolTip() {
    static const Ref<NSString> text = StringUtil::localizedString("BKLowResImageTooltip"_ns);
    return text;
}

Ref<NSString> KRPageElement::textWarningToolTip() {
    static const Ref<NSString> text = StringUtil::localizedString("BKTextWarningTooltip"_ns);
    return text;
}

void KRPageElement::setWarningToolTipRect(NSRect rect, NSView *view, const Ref<NSString> &warning) {
    if (!insideBookView(view)) return;
    if (mWarningToolTipTag != 0) view->removeToolTip(mWarningToolTipTag);
    mWarningToolTipTag = PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true)
                             ? view->addToolTipRect(rect, warning, nullptr)
                             : 0;
}

void KRPageElement::clearWarningToolTipFromView(NSView *view) {
    if (mWarningToolTipTag == 0 || !insideBookView(view)) return;
    view->removeToolTip(mWarningToolTipTag);
    mWarningToolTipTag = 0;
}

void KRPageElement::fillPasteboard(NSPasteboard *pasteboard) const {
    if (!pasteboard) return;
    auto dict = NSMutableDictionary::dictionary();
    encodeWithDictionary(dict);
    auto list = NSMutableArray::array();
    list->addObject(dict);
    pasteboard->declareTypes(NSArray::arrayWithObject(Ref<NSString>(NSStringPboardType)), nullptr);
    pasteboard->setPropertyList(list, Ref<NSString>(NSStringPboardType));
}

Ref<NSImage> KRPageElement::draggingImage(NSSize size) {
    Ref<NSImage> image = NSImage::imageWithSize(size);
    const NSRect own = drawingRect(1);
    if (!image || !(own.size.width > 0)) return image;
    image->lockFocus();
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    if (CGContextRef c = current ? current->graphicsPort() : nullptr) {
        // The opacity holds for every kind, also those whose fill takes no alpha.
        CGContextSaveGState(c);
        CGContextSetAlpha(c, 0.75f);
        fillElementContext(c, 0.75f, size.width / own.size.width, 0);
        CGContextRestoreGState(c);
    }
    image->unlockFocus();
    return image;
}
