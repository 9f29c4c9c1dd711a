#include "ui/controls/PictureButtons.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

namespace {
// What every cell's initWithCell copies: a borderless momentary-change cell
// with the decoded cell's type, title, images, font, target and action.
void copyButtonBasics(NSButtonCell *to, NSButtonCell *from) {
    to->setButtonType(NSMomentaryChangeButton);
    to->setBordered(false);
    if (!from) return;
    to->setTitle(from->title());
    to->setImage(from->image());
    to->setAlternateImage(from->alternateImage());
    to->setImagePosition(from->imagePosition());
    to->setFont(from->font());
    to->setTarget(from->target());
    to->setAction(from->action());
    to->setControlSize(from->controlSize());
}

// The grey-to-clear ramp of the gradient cell: grey 187/255 throughout,
// opacity 1 - t.
void gradientRamp(void *, const CGFloat *in, CGFloat *out) {
    out[0] = out[1] = out[2] = in[0];
    out[3] = 1 - in[0];
}

void strokeLine(NSPoint a, NSPoint b, const Ref<NSColor> &color) {
    color->setStroke();
    auto path = NSBezierPath::bezierPath();
    path->setLineWidth(1);
    path->moveToPoint(a);
    path->lineToPoint(b);
    path->closePath();
    path->stroke();
}
}  // namespace

// ---- ImageTextButton

KR_DEFINE_CLASS(ImageTextButtonCell, NSButtonCell)

Ref<ImageTextButtonCell> ImageTextButtonCell::initWithCell(NSButtonCell *cell) {
    auto made = makeRef<ImageTextButtonCell>();
    copyButtonBasics(made.get(), cell);
    return made;
}

Ref<NSString> ImageTextButtonCell::text() const { return mText ? mText : NSString::string(); }

void ImageTextButtonCell::textRects(NSRect frame, bool flipped, NSRect *light, NSRect *dark) const {
    auto font = NSFont::boldSystemFontOfSize(NSFont::smallSystemFontSize());
    NSSize size = NSAttributedString::attributedStringWithString(
                      text(), NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName))
                      ->size();
    NSRect box = NSMakeRect(frame.origin.x + frame.size.width / 2 - size.width / 2,
                            NSMidY(frame) - size.height / 2, size.width, size.height);
    CGFloat up = flipped ? -1 : 1;  // a point above on screen
    *dark = NSOffsetRect(box, 1, up);
    *light = NSOffsetRect(box, 0, 2 * up);
}

void ImageTextButtonCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    NSButtonCell::drawInteriorWithFrame(frame, view);
    if (text()->length() == 0) return;
    auto font = NSFont::boldSystemFontOfSize(NSFont::smallSystemFontSize());
    NSRect light, dark;
    textRects(frame, view && view->isFlipped(), &light, &dark);
    auto draw = [&](NSRect r, const Ref<NSColor> &color) {
        NSAttributedString::attributedStringWithString(
            text(), NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, color, NSForegroundColorAttributeName))
            ->drawInRect(r);
    };
    draw(dark, NSColor::controlTextColor());
    draw(light, NSColor::whiteColor());
}

KR_DEFINE_CLASS(ImageTextButton, NSButton)

Ref<NSCell> ImageTextButton::makeCell() const { return makeRef<ImageTextButtonCell>(); }

Ref<NSString> ImageTextButton::text() const {
    auto *c = kr_cast<ImageTextButtonCell>(static_cast<NSObject *>(cell()));
    return c ? c->text() : NSString::string();
}

void ImageTextButton::setText(const Ref<NSString> &text) {
    if (auto *c = kr_cast<ImageTextButtonCell>(static_cast<NSObject *>(cell()))) c->setText(text);
    setNeedsDisplay(true);
}

// ---- BackgroundButton

KR_DEFINE_CLASS(BackgroundButtonCell, NSButtonCell)

Ref<BackgroundButtonCell> BackgroundButtonCell::initWithCell(NSButtonCell *cell) {
    auto made = makeRef<BackgroundButtonCell>();
    copyButtonBasics(made.get(), cell);
    return made;
}

void BackgroundButtonCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    Ref<NSImage> image = isHighlighted() && mBackgroundAlternate ? mBackgroundAlternate : mBackgroundImage;
    if (image) {
        NSSize s = image->size();
        bool flipped = view && view->isFlipped();
        // The image's top-left corner at the frame's top-left corner.
        NSPoint at = flipped ? NSMakePoint(frame.origin.x, frame.origin.y + s.height)
                             : NSMakePoint(frame.origin.x, NSMaxY(frame) - s.height);
        NSRect dest = NSMakeRect(at.x, flipped ? at.y - s.height : at.y, s.width, s.height);
        image->drawInRect(dest, NSMakeRect(0, 0, s.width, s.height), NSCompositeSourceAtop, 1.0);
    }
    NSButtonCell::drawInteriorWithFrame(frame, view);
}

KR_DEFINE_CLASS(BackgroundButton, FirstMouseButton)

BackgroundButton::BackgroundButton(NSRect frame) : FirstMouseButton(frame) { setAcceptsFirstMouse(false); }

Ref<NSCell> BackgroundButton::makeCell() const { return makeRef<BackgroundButtonCell>(); }

BackgroundButtonCell *BackgroundButton::backgroundCell() const {
    return kr_cast<BackgroundButtonCell>(static_cast<NSObject *>(cell()));
}

void BackgroundButton::setBackgroundImage(const Ref<NSImage> &image) {
    if (image == mBackgroundImage) return;
    mBackgroundImage = image;
    if (auto *c = backgroundCell()) c->setBackgroundImage(image);
    setNeedsDisplay(true);
}

void BackgroundButton::setBackgroundAlternate(const Ref<NSImage> &image) {
    if (image == mBackgroundAlternate) return;
    mBackgroundAlternate = image;
    if (auto *c = backgroundCell()) c->setBackgroundAlternate(image);
}

void BackgroundButton::sizeToFit() {
    NSButton::sizeToFit();
    NSRect f = frame(), grown = f;
    for (const Ref<NSImage> &image : {mBackgroundImage, mBackgroundAlternate}) {
        if (!image) continue;
        grown.size.width = std::max(grown.size.width, image->size().width);
        grown.size.height = std::max(grown.size.height, image->size().height);
    }
    if (!NSEqualRects(f, grown)) setFrame(grown);
}

// ---- TwoTargetButton

KR_DEFINE_CLASS(TwoTargetButton, NSButton)

// ---- ImagePopUpButton

KR_DEFINE_CLASS(ImagePopUpButtonCell, NSPopUpButtonCell)

ImagePopUpButtonCell::ImagePopUpButtonCell() : mButtonCell(makeRef<NSButtonCell>(""_ns)) {
    mButtonCell->setBordered(false);
    mButtonCell->setHighlightsBy(NSContentsCellMask);
    mButtonCell->setImagePosition(NSImageAbove);
}

Ref<ImagePopUpButtonCell> ImagePopUpButtonCell::initWithCell(NSPopUpButtonCell *cell) {
    auto made = makeRef<ImagePopUpButtonCell>();
    if (!cell) return made;
    made->NSCell::setTitle(cell->title());
    made->setFontForBoth(cell->font());
    made->setTarget(cell->target());
    made->setAction(cell->action());
    if (cell->menu()) made->setMenu(Ref<NSMenu>(cell->menu()));
    made->setPullsDown(cell->pullsDown());
    made->setAutoenablesItems(cell->autoenablesItems());
    made->setPreferredEdge(cell->preferredEdge());
    made->setUsesItemFromMenu(cell->usesItemFromMenu());
    made->setAltersStateOfSelectedItem(cell->altersStateOfSelectedItem());
    return made;
}

void ImagePopUpButtonCell::setImage(const Ref<NSImage> &image) {
    mImage = image;
    if (!image || !mButtonCell) {
        if (mButtonCell) mButtonCell->setImage(nullptr);
        return;
    }
    mImageSize = image->size();
    Ref<NSImage> source = image;
    if (usesItemFromMenu() && selectedItem() && selectedItem()->image())
        source = kr_cast<NSImage>(selectedItem()->image()->copy());
    NSSize s = mImageSize, arrow = arrowSize();
    auto picture = NSImage::imageWithSize(NSMakeSize(s.width + arrow.width, s.height));
    picture->lockFocus();
    source->drawInRect(NSMakeRect(0, 0, s.width, s.height), NSMakeRect(0, 0, source->size().width, source->size().height),
                       NSCompositeSourceOver, 1.0);
    if (mArrowImage)
        mArrowImage->drawInRect(NSMakeRect(s.width, 1, arrow.width, arrow.height),
                                NSMakeRect(0, 0, arrow.width, arrow.height), NSCompositeSourceOver, 1.0);
    picture->unlockFocus();
    mButtonCell->setImage(picture);
}

void ImagePopUpButtonCell::setEnabled(bool flag) {
    NSPopUpButtonCell::setEnabled(flag);
    if (mButtonCell) mButtonCell->setEnabled(flag);
}

void ImagePopUpButtonCell::setTitle(const Ref<NSString> &title) {
    NSPopUpButtonCell::setTitle(title);
    if (mButtonCell) mButtonCell->setTitle(title ? title : ""_ns);
}

void ImagePopUpButtonCell::setFontForBoth(const Ref<NSFont> &font) {
    setFont(font);
    if (mButtonCell) mButtonCell->setFont(font);
}

NSSize ImagePopUpButtonCell::cellSize() const { return mButtonCell ? mButtonCell->cellSize() : NSZeroSize; }

void ImagePopUpButtonCell::performClickEffect() {
    if (mButtonCell) mButtonCell->performClickEffect();
    NSPopUpButtonCell::performClickEffect();
}

void ImagePopUpButtonCell::setHighlighted(bool flag) {
    if (mButtonCell) mButtonCell->setHighlighted(flag);
    NSPopUpButtonCell::setHighlighted(flag);
}

void ImagePopUpButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    if (!mButtonCell) return;
    mButtonCell->drawWithFrame(frame, view);
}

KR_DEFINE_CLASS(ImagePopUpButton, NSPopUpButton)
KR_METHODS(ImagePopUpButton) {
    cls.addMethod("_windowBecameKey:", &ImagePopUpButton::_windowBecameKey);
    cls.addMethod("_windowResignedKey:", &ImagePopUpButton::_windowResignedKey);
}

ImagePopUpButton::~ImagePopUpButton() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

Ref<NSCell> ImagePopUpButton::makeCell() const { return makeRef<ImagePopUpButtonCell>(); }

ImagePopUpButtonCell *ImagePopUpButton::imageCell() const {
    return kr_cast<ImagePopUpButtonCell>(static_cast<NSObject *>(cell()));
}

void ImagePopUpButton::mouseDown(NSEvent *event) {
    for (NSInteger i = 0; i < numberOfItems(); ++i) {
        if (itemAtIndex(i)->state() != NSOnState) continue;
        popUpCell()->selectItem(itemAtIndex(i));
        break;
    }
    NSPopUpButton::mouseDown(event);
}

// ---- GradientButtonCell

KR_DEFINE_CLASS(GradientButtonCell, NSButtonCell)

GradientButtonCell::~GradientButtonCell() {
    if (mButtonShading) CGShadingRelease(mButtonShading);
    if (mShadingColorSpace) CGColorSpaceRelease(mShadingColorSpace);
    if (mShadingFunction) CGFunctionRelease(mShadingFunction);
}

Ref<GradientButtonCell> GradientButtonCell::initWithCell(NSButtonCell *cell) {
    auto made = makeRef<GradientButtonCell>();
    copyButtonBasics(made.get(), cell);
    return made;
}

void GradientButtonCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    CGFloat x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
    NSColor::colorWithCalibratedWhite(0.8627451, 1)->setFill();
    NSRectFill(frame);
    if (!mShadingColorSpace) mShadingColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    if (!mShadingFunction) {
        static const CGFloat domain[2] = {0, 1};
        static const CGFloat range[8] = {0.73333335f, 0.73333335f, 0.73333335f, 0.73333335f,
                                         0.73333335f, 0.73333335f, 0, 1};
        static const CGFunctionCallbacks callbacks = {0, gradientRamp, nullptr};
        mShadingFunction = CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks);
    }
    if (mButtonShading) CGShadingRelease(mButtonShading);
    mButtonShading = CGShadingCreateAxial(mShadingColorSpace, CGPointMake(x + w / 2, y + h), CGPointMake(x + w / 2, y),
                                          mShadingFunction, true, false);
    CGContextRef port = NSGraphicsContext::currentContext() ? NSGraphicsContext::currentContext()->graphicsPort() : nullptr;
    if (port) {
        CGContextSaveGState(port);
        CGContextClipToRect(port, frame);
        CGContextDrawShading(port, mButtonShading);
        CGContextRestoreGState(port);
    }
    auto grey = [](CGFloat white, CGFloat alpha) { return NSColor::colorWithCalibratedWhite(white, alpha); };
    if (isHighlighted()) {
        grey(0, 0.05)->setFill();
        NSRectFillUsingOperation(frame, NSCompositeSourceOver);
        grey(0.4, 1)->setStroke();
        NSBezierPath::strokeRect(frame);
        struct Rule { CGFloat x0, y0, x1, y1, alpha; } rules[] = {
            {1, 1, w - 1, 1, 1.0}, {1, 2, w - 1, 2, 0.85}, {1, 3, w - 1, 3, 0.3}, {1, 1, 1, h - 1, 0.4},
            {w - 1, 1, w - 1, h - 1, 0.4}, {1, h - 1, w - 1, h - 1, 0.6}, {1, h - 2, w - 1, h - 2, 0.35},
        };
        for (const Rule &r : rules) strokeLine(NSMakePoint(r.x0, r.y0), NSMakePoint(r.x1, r.y1), grey(0.3137255, r.alpha));
    } else {
        strokeLine(NSMakePoint(0, 0.5), NSMakePoint(w, 0.5), NSColor::whiteColor());
        if (!mNoRight) strokeLine(NSMakePoint(w - 0.5, 0), NSMakePoint(w - 0.5, h), grey(1, 0.4));
        if (!mNoBottom) strokeLine(NSMakePoint(0, h - 0.5), NSMakePoint(w, h - 0.5), grey(1, 0.4));
    }
    Ref<NSImage> image = isHighlighted() && alternateImage() ? alternateImage() : this->image();
    if (!image) return;
    NSSize s = image->size();
    image->setFlipped(true);
    image->drawInRect(NSMakeRect(std::floor(x + w / 2 - s.width / 2), std::floor(y + h / 2 - s.height / 2), s.width, s.height),
                      NSMakeRect(0, 0, s.width, s.height), NSCompositeSourceOver, 1.0);
    (void)view;
}
