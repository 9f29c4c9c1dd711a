#include "Book/Elements/KRArtElement.h"

#include "Book/Elements/KRElementValues.h"

#include "model/KRImage.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSString.h"

KR_DEFINE_CLASS(KRArtElement, KRPageElement)

using namespace kr::elements;

namespace {
constexpr const char *kLogos[] = {"logo-zenta-gray.tiff", "logo-zenta-white.tiff", "logo-makrovane-gray.tiff",
                                  "logo-makrovane-white.tiff"};
constexpr int kThumbnails = 0, kScreen = 1, kPageRaster = 2, kPrint = 5;
}  // namespace

Ref<KRArtElement> KRArtElement::elementWithImageNamed(const Ref<NSString> &name, KRPageElementPage *page) {
    auto art = makeRef<KRArtElement>();
    art->mParent = page;
    art->setImageName(name);
    return art;
}

Ref<KRArtElement> KRArtElement::elementWithImage(const KRFileImage &image, const Ref<NSString> &name,
                                                KRPageElementPage *page) {
    auto art = elementWithImageNamed(name, page);
    const CGSize size = image.size(false);
    art->setSize(NSSize{size.width, size.height});
    return art;
}

void KRArtElement::setImageName(const Ref<NSString> &name) {
    mImageName = name && mParent ? mParent->relativeResourcePath(name) : name;
}

void KRArtElement::takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(dict, page);
    Ref<NSString> image = stringValue(dict, "Image");
    mImageName = image && page ? page->relativeResourcePath(image) : image;
    mThumbnailName = stringValue(dict, "ImageThumbnail");
    mIsBranding = boolValue(dict, "Branding").value_or(false);
}

void KRArtElement::encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const {
    setString(dict, "Image", mImageName ? mImageName : "ERROR: No Image Name"_ns);
    if (mThumbnailName) setString(dict, "ImageThumbnail", mThumbnailName);
    if (mIsBranding) setBool(dict, "Branding", true);
    KRPageElement::encodeWithDictionary(dict);
}

void KRArtElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    if (auto art = dynamic_cast<const KRArtElement *>(&other)) {
        mImageName = art->mImageName;
        mThumbnailName = art->mThumbnailName;
        mIsBranding = art->mIsBranding;
    }
}

id KRArtElement::copyWithZone(void *) const {
    auto copy = makeRef<KRArtElement>();
    copy->initWithElement(*this);
    return copy;
}

Ref<NSString> KRArtElement::description() const {
    return NSString::stringWithFormat("%@ {mImageName = %@ [x=%f,y=%f]}"_ns, KRPageElement::description(), mImageName,
                                      double(mLocation.x), double(mLocation.y));
}

bool KRArtElement::isLogo() const {
    if (!mImageName) return false;
    for (const char *logo : kLogos)
        if (mImageName->hasSuffix(NSString::stringWithUTF8String(logo))) return true;
    return false;
}

bool KRArtElement::isLocked() const {
    if (enclosingElement()) return enclosingElement()->isLocked();
    return mIsBranding ? false : KRPageElement::isLocked();
}

bool KRArtElement::containsPoint(NSPoint p) const { return !hiddenOnPage() && KRPageElement::containsPoint(p); }

void KRArtElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    KRPageElement::adjustToHorizontalScale(mIsBranding ? v : h, v);
}

void KRArtElement::addReferencedAssetsToSet(const Ref<NSMutableSet> &assets) const {
    if (mImageName) assets->addObject(mImageName);
    if (mThumbnailName) assets->addObject(mThumbnailName);
    KRPageElement::addReferencedAssetsToSet(assets);
}

bool KRArtElement::validate(const id &report) {
    auto text = kr_cast<NSMutableString>(report);
    Ref<NSString> design = mParent ? mParent->pageDesign() : nullptr;
    const KRPageElement *placed = enclosingElement() ? enclosingElement() : this;
    const int index = mParent ? mParent->indexOfElement(placed) : -1;
    bool valid = true;
    auto check = [&](const Ref<NSString> &path, const char *format) {
        if (!path || (mParent && mParent->pathForThemeResource(path))) return;
        valid = false;
        if (text) text->appendString(NSString::stringWithFormat(NSString::stringWithUTF8String(format), design, index, path));
    };
    check(mImageName, "Page %@, Element: %i: image resource %@ does not exist in theme\n");
    check(mThumbnailName, "Page %@, Element: %i: thumbnail resource %@ does not exist in theme\n");
    return valid;
}

// ---- Drawing -----------------------------------------------------------------------------

CGImageRef KRArtElement::_getImageForResolution(int r, CGFloat s) const {
    Ref<NSString> name = r == kThumbnails && mThumbnailName ? mThumbnailName : mImageName;
    if (!name || name->length() == 0 || !mParent) return nullptr;
    const bool onScreen = r == kThumbnails || r == kScreen;
    NSSize size = onScreen ? drawingRect(s).size : NSSize{0, 0};
    return mParent->copyImageResource(name, size, onScreen);
}

void KRArtElement::applyAlphaAndMirroring(CGContextRef c) const {
    if (mAlpha < 1) CGContextSetAlpha(c, mAlpha);
    if (mMirrorHorizontal || mMirrorVertical)
        CGContextScaleCTM(c, mMirrorHorizontal ? -1 : 1, mMirrorVertical ? -1 : 1);
}

void KRArtElement::fillElementContext(CGContextRef c, CGFloat, CGFloat s, int resolution) {
    if (hiddenOnPage()) return;
    if (!mImageName) {
        NSLog("KRArtElement: missing image name. (page design = %@)"_ns, mParent ? mParent->pageDesign() : nullptr);
        return;
    }
    CGImageRef image = _getImageForResolution(resolution, s);
    CGContextSaveGState(c);
    applyAlphaAndMirroring(c);
    if (image) {
        NSSize d = drawingRect(s).size;
        CGContextDrawImage(c, CGRectMake(0, 0, d.width, d.height), image);
    }
    CGContextRestoreGState(c);
    CGImageRelease(image);
}

void KRArtElement::drawVectorLogo(CGContextRef c, NSPoint p) const {
    Ref<NSString> name = mImageName->lastPathComponent()->stringByDeletingPathExtension();
    Ref<NSString> path = mParent->pathForApplicationResource(name, "pdf"_ns);
    CGPDFDocumentRef document = path ? KRPDFDocumentCreateWithPath(path->UTF8String().c_str()) : nullptr;
    CGPDFPageRef page = document ? CGPDFDocumentGetPage(document, 1) : nullptr;
    if (page) {
        CGRect box = CGPDFPageGetBoxRect(page, kCGPDFMediaBox);
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, p.x, p.y);
        if (box.size.width > 0) {
            const CGFloat k = drawingRect(1).size.width / box.size.width;
            CGContextScaleCTM(c, k, k);
        }
        CGContextDrawPDFPage(c, page);
        CGContextRestoreGState(c);
    }
    CGPDFDocumentRelease(document);
}

void KRArtElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                   bool drawSelection, int resolution) {
    if (hiddenOnPage()) return;
    const CGFloat savedAlpha = mAlpha;
    mAlpha *= alpha;
    CGImageRef image = _getImageForResolution(resolution, s);
    if (image) {
        CGContextSaveGState(c);
        applyAlphaAndMirroring(c);
        const NSSize d = drawingRect(s).size;
        const bool book = mParent->isBookProduct(), logo = isLogo();
        // Books put logos in the vector layer of print (5) and everything else in the raster (2).
        const bool drawImage = book ? !((resolution == kPageRaster && logo) || resolution == kPrint)
                                    : resolution != kPrint;
        if (drawImage) CGContextDrawImage(c, CGRectMake(p.x, p.y, d.width, d.height), image);
        if (book && resolution == kPrint && logo) drawVectorLogo(c, p);
        CGContextRestoreGState(c);
        CGImageRelease(image);
    }
    mAlpha = savedAlpha;
    KRPageElement::fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
}

void KRArtElement::drawSelectionInContext(CGContextRef c, NSPoint p, CGFloat s) const {
    const NSSize d = drawingRect(s).size;
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, 0.24f, 0.47f, 0.84f, 1);
    CGContextSetLineWidth(c, 2);
    CGContextAddRect(c, CGRectMake(p.x - 6, p.y - 6, d.width + 12, d.height + 12));
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}
