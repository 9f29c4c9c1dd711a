#include "Browser/views/KRInstructionDetailHeaderView.h"

#include "ui/controls/EtchedText.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/StringUtil.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(KRInstructionDetailHeaderView, NSView)

namespace {

Ref<NSDictionary> attributes(const char *font, CGFloat size, const Ref<NSColor> &colour) {
    return NSDictionary::dictionaryWithObjectsAndKeys(id(NSFont::fontWithName(NSString::stringWithUTF8String(font), size)),
                                                      id("NSFont"_ns), id(colour), id("NSColor"_ns));
}

NSSize measure(const Ref<NSString> &text, const Ref<NSDictionary> &attrs) {
    if (!text) return NSZeroSize;
    return NSAttributedString::attributedStringWithString(text, attrs)->size();
}

NSSize artHeightOf(const Ref<KRStretchableImage> &art) {
    return art && art->srcImage() ? art->srcImage()->size() : NSZeroSize;
}

}  // namespace

KRInstructionDetailHeaderView::KRInstructionDetailHeaderView(NSRect frame) : NSView(frame) { initVariables(); }

KRInstructionDetailHeaderView::~KRInstructionDetailHeaderView() = default;

void KRInstructionDetailHeaderView::initVariables() {
    _bgFill = NSImage::imageNamed("toolbar_carved-BGFill"_ns);
    _buttonD = KRStretchableImage::imageNamedWithLeftCap("tools-carvedButton-D"_ns, 6);
    _buttonN = KRStretchableImage::imageNamedWithLeftCap("tools-carvedButton-N"_ns, 6);
    _buttonP = KRStretchableImage::imageNamedWithLeftCap("tools-carvedButton-P"_ns, 6);
    _backgroundColor = NSColor::colorWithCalibratedWhite(0.1, 1);
    _textAttributes = attributes("Lucida Grande Bold", 12, NSColor::whiteColor());
    _buttonTextAttributes = attributes("Lucida Grande", 12, NSColor::blackColor());
    _text = ""_ns;
    _target = nullptr;
    _continueAction = SEL();
    _cancelAction = SEL();
    _continueText = StringUtil::localizedString("InstructionHeaderContinueText"_ns);
    _cancelText = StringUtil::localizedString("InstructionHeaderCancelText"_ns);
    _needTile = true;
}

NSSize KRInstructionDetailHeaderView::artSize() const { return _bgFill ? _bgFill->size() : NSMakeSize(36, 36); }

void KRInstructionDetailHeaderView::setTextAttributes(const Ref<NSDictionary> &value) {
    if (value.get() == _textAttributes.get()) return;
    _textAttributes = value;
    _needTile = true;
}

void KRInstructionDetailHeaderView::setText(const Ref<NSString> &value) {
    if (value.get() == _text.get() || (value && _text && value->isEqualToString(_text))) return;
    _text = value;
    _needTile = true;
}

void KRInstructionDetailHeaderView::setButtonTextAttributes(const Ref<NSDictionary> &value) {
    if (value.get() == _buttonTextAttributes.get()) return;
    _buttonTextAttributes = value;
    _needTile = true;
}

void KRInstructionDetailHeaderView::setFrame(NSRect frame) {
    _needTile = true;
    NSView::setFrame(frame);
}

void KRInstructionDetailHeaderView::tile() {
    const NSRect b = bounds();
    const CGFloat labelHeight = std::ceil(measure(_continueText, _buttonTextAttributes).height);
    const CGFloat h = artHeightOf(_buttonN).height;
    _continueRect = NSMakeRect(b.origin.x + b.size.width - 90 - 15, std::floor((b.size.height - h) / 2) + b.origin.y, 90, h);
    _continueStrRect = _continueRect;
    _continueStrRect.origin.y = _continueRect.origin.y + std::floor((_continueRect.size.height - labelHeight) / 2) - 6;
    _cancelRect = _continueRect;
    _cancelRect.origin.x = _continueRect.origin.x - 90 - 15;
    _cancelStrRect = _cancelRect;
    _cancelStrRect.origin.y = _cancelRect.origin.y + std::floor((_cancelRect.size.height - labelHeight) / 2) - 6;
    const NSSize t = measure(_text, _textAttributes);
    _textRect = NSMakeRect(std::floor((b.size.width - t.width) / 2), b.origin.y + std::floor((b.size.height - t.height) / 2) + 2,
                           t.width + 10, t.height);
    _textRect = NSMakeRect(std::floor(_textRect.origin.x), std::floor(_textRect.origin.y), std::floor(_textRect.size.width),
                           std::floor(_textRect.size.height));
    _needTile = false;
    setNeedsDisplay(true);
}

void KRInstructionDetailHeaderView::drawRect(NSRect) {
    if (_needTile) tile();
    const NSRect b = bounds();
    if (_bgFill) {
        _bgFill->drawInRect(b, NSZeroRect, NSCompositeSourceOver, 1);
    } else if (_backgroundColor) {
        _backgroundColor->set();
        NSRectFill(b);
    }
    for (int i = 0; i < 2; ++i) {
        const bool pressed = i == 0 ? _hiliteContinue : _hiliteCancel;
        const Ref<KRStretchableImage> &art = pressed ? _buttonP : _buttonN;
        if (art) art->drawInRect(i == 0 ? _continueRect : _cancelRect);
    }
    if (_text) {
        NSColor *foreground = dynamic_cast<NSColor *>(_textAttributes ? _textAttributes->objectForKey("NSColor"_ns).get() : nullptr);
        EtchedTextFieldCell::_drawEtchedText(NSAttributedString::attributedStringWithString(_text, _textAttributes), _textRect,
                                             Ref<NSColor>(foreground ? foreground : NSColor::whiteColor().get()),
                                             NSColor::colorWithCalibratedWhite(0.2, 1));
    }
    NSAttributedString::attributedStringWithString(_continueText, _buttonTextAttributes)->drawInRect(_continueStrRect);
    NSAttributedString::attributedStringWithString(_cancelText, _buttonTextAttributes)->drawInRect(_cancelStrRect);
}

void KRInstructionDetailHeaderView::sendAction(SEL action) {
    if (_target && action && _target->respondsToSelector(action)) _target->performSelector(action, id(this));
}

void KRInstructionDetailHeaderView::mouseDown(NSEvent *event) {
    if (_needTile) tile();
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    bool didTrack = false;
    if (NSPointInRect(p, _continueRect)) {
        if (trackRect(this, _continueRect, event, &didTrack, &_hiliteContinue)) sendAction(_continueAction);
    } else if (NSPointInRect(p, _cancelRect)) {
        if (trackRect(this, _cancelRect, event, &didTrack, &_hiliteCancel)) sendAction(_cancelAction);
    }
}
