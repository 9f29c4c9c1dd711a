#include "ui/controls/EtchedText.h"

#include "platform/AppKit/NSSplitView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

namespace {
Ref<NSAttributedString> recoloured(const Ref<NSAttributedString> &text, const Ref<NSColor> &color) {
    auto copy = kr_cast<NSMutableAttributedString>(text->mutableCopy());
    if (color) copy->addAttribute(NSForegroundColorAttributeName, color, NSMakeRange(0, copy->length()));
    return copy;
}

void drawWithCopyAt(const Ref<NSAttributedString> &text, NSRect rect, const Ref<NSColor> &textColor,
                    const Ref<NSColor> &shadowColor, CGFloat dy, bool drawText) {
    if (!text) return;
    recoloured(text, shadowColor)->drawInRect(NSOffsetRect(rect, 0, dy));
    if (drawText) recoloured(text, textColor)->drawInRect(rect);
}

// Font smoothing off for a drawing when asked (back on afterwards).
class SmoothingOff {
public:
    explicit SmoothingOff(bool off) : mContext(off ? NSGraphicsContext::currentContext() : nullptr) {
        if (mContext) mContext->setShouldAntialias(false);
    }
    ~SmoothingOff() {
        if (mContext) mContext->setShouldAntialias(true);
    }

private:
    Ref<NSGraphicsContext> mContext;
};

Ref<NSAttributedString> textOfCell(const NSCell *cell, const Ref<NSColor> &color) {
    auto attributes = NSMutableDictionary::dictionary();
    if (cell->font()) attributes->setObject(cell->font(), NSFontAttributeName);
    if (color) attributes->setObject(color, NSForegroundColorAttributeName);
    // The text lies in its field as the cell aligns it.
    auto paragraph = makeRef<NSMutableParagraphStyle>();
    paragraph->setAlignment(cell->alignment());
    attributes->setObject(paragraph, NSParagraphStyleAttributeName);
    return NSAttributedString::attributedStringWithString(cell->stringValue() ? cell->stringValue() : ""_ns, attributes);
}
}  // namespace

// ---- EtchedTextFieldCell

KR_DEFINE_CLASS(EtchedTextFieldCell, NSTextFieldCell)

void EtchedTextFieldCell::_drawEtchedText(const Ref<NSAttributedString> &text, NSRect inRect,
                                          const Ref<NSColor> &textColor, const Ref<NSColor> &shadowColor) {
    drawWithCopyAt(text, inRect, textColor, shadowColor, 1, true);
}

void EtchedTextFieldCell::_drawUnderEtchedText(const Ref<NSAttributedString> &text, NSRect inRect,
                                               const Ref<NSColor> &textColor, const Ref<NSColor> &shadowColor) {
    drawWithCopyAt(text, inRect, textColor, shadowColor, -1, true);
}

void EtchedTextFieldCell::setEtched(bool flag) {
    if (flag) {
        NSTextFieldCell::setBordered(false);
        NSTextFieldCell::setBezeled(false);
    }
    _isEtched = flag;
}

void EtchedTextFieldCell::setBordered(bool flag) {
    if (flag) _isEtched = false;
    NSTextFieldCell::setBordered(flag);
}

void EtchedTextFieldCell::setBezeled(bool flag) {
    if (flag) _isEtched = false;
    NSTextFieldCell::setBezeled(flag);
}

void EtchedTextFieldCell::selectWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate,
                                          NSInteger start, NSInteger length) {
    _drawInterior = false;
    NSTextFieldCell::selectWithFrame(frame, view, editor, delegate, start, length);
}

void EtchedTextFieldCell::endEditing(NSTextView *editor) {
    _drawInterior = true;
    NSTextFieldCell::endEditing(editor);
}

Ref<NSAttributedString> EtchedTextFieldCell::attributedStringValue() const { return textOfCell(this, textColor()); }

Ref<NSAttributedString> EtchedTextFieldCell::etchedText(NSRect titleRect) {
    Ref<NSAttributedString> text = attributedStringValue();
    if (!_shouldElipsize || text->length() == 0) return text;
    Ref<NSDictionary> attributes = text->attributesAtIndex(0, nullptr);
    if (!_ellipsizer) _ellipsizer = Ellipsizer::ellipsizerWithAttributes(attributes);  // kept for the cell's life
    Ref<NSString> shortened = _ellipsizer->ellipsizedString(text->string(), static_cast<float>(titleRect.size.width), nullptr);
    return NSAttributedString::attributedStringWithString(shortened, attributes);
}

void EtchedTextFieldCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    if (!_drawInterior) return;
    SmoothingOff smoothing(!_shouldSmooth);
    if (!_isEtched) return NSTextFieldCell::drawInteriorWithFrame(frame, view);
    NSRect rect = titleRectForBounds(frame);
    _drawEtchedText(etchedText(rect), rect, textColor(), NSColor::colorWithCalibratedWhite(_shadow, 1));
}

// ---- EtchedText

KR_DEFINE_CLASS(EtchedText, NSTextField)

EtchedText::EtchedText(NSRect frame) : NSTextField(frame) {
    NSTextField::setEditable(false);
    NSTextField::setSelectable(false);
    NSTextField::setBordered(false);
    NSTextField::setBezeled(false);
    NSTextField::setDrawsBackground(false);
}

void EtchedText::drawRect(NSRect dirtyRect) {
    SmoothingOff smoothing(!_shouldSmooth);
    if (!_etched) return NSTextField::drawRect(dirtyRect);
    EtchedTextFieldCell::_drawEtchedText(textOfCell(cell(), textColor()), bounds(), textColor(),
                                         NSColor::colorWithCalibratedWhite(_shadow, 1));
}

// ---- EtchedButton

KR_DEFINE_CLASS(EtchedButtonCell, BackgroundButtonCell)

void EtchedButtonCell::_drawEtchedText(const Ref<NSAttributedString> &text, NSRect inRect, const Ref<NSColor> &,
                                       const Ref<NSColor> &shadowColor) {
    drawWithCopyAt(text, inRect, nullptr, shadowColor, 1, false);
}

void EtchedButtonCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    auto attributes = NSMutableDictionary::dictionary();
    if (font()) attributes->setObject(font(), NSFontAttributeName);
    auto title = NSAttributedString::attributedStringWithString(this->title() ? this->title() : ""_ns, attributes);
    _drawEtchedText(title, titleRectForBounds(frame), nullptr, NSColor::colorWithCalibratedWhite(0.9, 1));
    BackgroundButtonCell::drawInteriorWithFrame(frame, view);
}

KR_DEFINE_CLASS(EtchedButton, BackgroundButton)

Ref<NSCell> EtchedButton::makeCell() const { return makeRef<EtchedButtonCell>(); }

// ---- Rollover fields

void KRRollover::clearTrackingRect() {
    if (mTag > 0) mField->removeTrackingRect(mTag);
    mTag = 0;
}

void KRRollover::resetTrackingRect() {
    clearTrackingRect();
    if (!mField->inLiveResize() && mField->window()) mTag = mField->addTrackingRect(mField->bounds(), mField, nullptr, false);
}

void KRRollover::mouseEntered() {
    CGFloat r = _capRadius();
    NSRect b = mField->bounds();
    mPath = NSBezierPath::bezierPath();
    mPath->appendBezierPathWithArcWithCenter(NSMakePoint(r, r), r, 90, 270, false);
    mPath->appendBezierPathWithArcWithCenter(NSMakePoint(b.origin.x + b.size.width - r, r), r, 270, 90, false);
    mPath->closePath();
    mField->setNeedsDisplayInRect(mPath->bounds());
}

void KRRollover::mouseExited() {
    if (mPath) mField->setNeedsDisplayInRect(mPath->bounds());
    mPath = nullptr;
}

void KRRollover::viewWillMoveToWindow(NSObject *observer) {
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
    clearTrackingRect();
}

void KRRollover::viewDidMoveToWindow(NSObject *observer) {
    resetTrackingRect();
    NSView *outermost = nullptr;
    for (NSView *v = mField->superview(); v; v = v->superview())
        if (kr_cast<NSSplitView>(static_cast<NSObject *>(v))) outermost = v;
    if (!outermost) return;
    for (NSView *v = mField->superview(); v && v != outermost; v = v->superview()) {
        v->setPostsFrameChangedNotifications(true);
        NSNotificationCenter::defaultCenter()->addObserver(observer, SEL("_superviewChangedSize:"),
                                                           NSViewFrameDidChangeNotification, v);
    }
}

CGFloat KRRollover::textX(CGFloat textWidth) const {
    CGFloat w = mField->frame().size.width, h = _capRadius() / 2;
    switch (mField->alignment()) {
    case NSLeftTextAlignment: return h;
    case NSRightTextAlignment: return (w - h) - textWidth;
    case NSCenterTextAlignment: return w / 2 - textWidth / 2;
    default: return 0;
    }
}

namespace {
// Fills the capsule and turns the text white while the pointer is inside;
// the drawing runs in between, and the colour comes back afterwards.
void drawRollover(NSTextField *field, NSBezierPath *path, const std::function<void()> &drawText) {
    Ref<NSColor> remembered = field->textColor();
    if (path) {
        NSColor::grayColor()->setFill();
        path->fill();
        field->setTextColor(NSColor::whiteColor());
    }
    drawText();
    if (path && remembered) field->setTextColor(remembered);
}
}  // namespace

KR_DEFINE_CLASS(RolloverTextField, NSTextField)
KR_METHODS(RolloverTextField) { cls.addMethod("_superviewChangedSize:", &RolloverTextField::_superviewChangedSize); }

void RolloverTextField::drawRect(NSRect dirtyRect) {
    drawRollover(this, rolloverPath(), [&] { NSTextField::drawRect(dirtyRect); });
}

KR_DEFINE_CLASS(RolloverEtchedTextField, NSTextField)
KR_METHODS(RolloverEtchedTextField) {
    cls.addMethod("_superviewChangedSize:", &RolloverEtchedTextField::_superviewChangedSize);
}

void RolloverEtchedTextField::drawRect(NSRect) {
    drawRollover(this, rolloverPath(), [&] { _drawText(rolloverPath() == nullptr); });
}

void RolloverEtchedTextField::_drawText(bool withEtching) {
    Ref<NSFont> font = this->font();
    auto normal = NSMutableDictionary::dictionary(), etch = NSMutableDictionary::dictionary();
    if (font) normal->setObject(font, NSFontAttributeName), etch->setObject(font, NSFontAttributeName);
    if (textColor()) normal->setObject(textColor(), NSForegroundColorAttributeName);
    etch->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
    Ref<NSString> text = stringValue() ? stringValue() : ""_ns;
    NSSize size = NSAttributedString::attributedStringWithString(text, normal)->size();
    CGFloat y = (frame().size.height - size.height) / 2, x = textX(size.width);
    if (withEtching) NSAttributedString::attributedStringWithString(text, etch)->drawAtPoint(NSMakePoint(x, y + 1));
    NSAttributedString::attributedStringWithString(text, normal)->drawAtPoint(NSMakePoint(x, y));
}
