#include "ui/hud/flip/FlipTextViews.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSGraphicsContext.h"

KR_DEFINE_CLASS(FlippedViewTextView, NSTextView)
KR_DEFINE_CLASS(NoSmoothingTextFieldCell, NSTextFieldCell)
KR_DEFINE_CLASS(NoSmoothingTextField, NSTextField)

namespace {
// Turns font smoothing off in the current context for one drawing.
class UnsmoothedText {
public:
    UnsmoothedText() : mPort(KRCurrentGraphicsPort()) {
        if (mPort) {
            CGContextSaveGState(mPort);
            CGContextSetShouldSmoothFonts(mPort, false);
        }
    }
    ~UnsmoothedText() {
        if (mPort) CGContextRestoreGState(mPort);
    }
    UnsmoothedText(const UnsmoothedText &) = delete;
    UnsmoothedText &operator=(const UnsmoothedText &) = delete;

private:
    CGContextRef mPort;
};
}  // namespace

// -- FlippedViewTextView ---------------------------------------------------------------------

FlippedViewTextView::FlippedViewTextView(NSRect frame) : NSTextView(frame) {
    setDrawsBackground(false);
    setInsertionPointColor(NSColor::lightGrayColor());
    setSelectable(true);
    setEditable(true);
    setVerticallyResizable(true);
    setHorizontallyResizable(true);
    setAllowsUndo(false);
    setFont(NSFont::fontWithName("Helvetica Neue Bold"_ns, 12));
    setTextColor(NSColor::whiteColor());
    auto lines = NSMutableParagraphStyle::paragraphStyle();
    lines->setMinimumLineHeight(17);
    lines->setMaximumLineHeight(17);
    setDefaultParagraphStyle(lines);
    setSelectedTextBackgroundColor(NSColor::colorWithCalibratedRed(79 / 255.0f, 129 / 255.0f, 190 / 255.0f, 1));
}

void FlippedViewTextView::setString(const Ref<NSString> &text) {
    NSTextView::setString(text && text->length() ? text : mPlaceholderText);
}

Ref<NSString> FlippedViewTextView::string() const {
    Ref<NSString> text = NSTextView::string();
    if (mPlaceholderText && text->isEqualToString(mPlaceholderText)) return nullptr;
    return text;
}

bool FlippedViewTextView::becomeFirstResponder() {
    Ref<FlippedViewTextView> keep(this);
    Ref<NSString> own = string();
    Ref<NSString> seed;
    if (auto *view = kr_cast<NSTextView>(mLocationParseField.get())) seed = view->string();
    else if (auto *field = kr_cast<NSTextField>(mLocationParseField.get())) seed = field->stringValue();
    bool announce = mLocationParseField && (!own || own->length() == 0) && seed && seed->length();
    NSTextView::becomeFirstResponder();
    setSelectedRange(NSMakeRange(0, currentValue()->length()));
    mHasFocus = true;
    setNeedsDisplay(true);
    if (announce)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSControlTextDidChangeNotification.str(), self());
    if (NSObject *d = delegate(); d && d->respondsToSelector(SEL("viewDidBecomFirstResponder:")))
        d->performSelector(SEL("viewDidBecomFirstResponder:"), self());
    return true;
}

void FlippedViewTextView::textDidEndEditing(NSNotification *) {
    mHasFocus = false;
    setNeedsDisplay(true);
}

void FlippedViewTextView::mouseEntered(NSEvent *) {
    mMouseOver = true;
    mOriginalColor = textColor();
    mFirstMouse = true;
    Ref<NSString> text = string();
    if (!text || (text->length() == 0 && mPlaceholderText)) setString(mPlaceholderText);
    setNeedsDisplay(true);
}

void FlippedViewTextView::mouseExited(NSEvent *) {
    if (mOverrideDismiss) return;
    Ref<FlippedViewTextView> keep(this);
    mMouseOver = false;
    mHasFocus = false;
    setSelectedRange(NSMakeRange(0, 0));
    if (window() && window()->firstResponder() == this) window()->makeFirstResponder(nullptr);
    setNeedsDisplay(true);
}

void FlippedViewTextView::overrideDismiss(bool flag) {
    mOverrideDismiss = flag;
    if (flag || !window() || !superview()) return;
    NSPoint p = superview()->convertPoint(window()->mouseLocationOutsideOfEventStream(), nullptr);
    if (!NSPointInRect(p, frame())) mouseExited(nullptr);
}

void FlippedViewTextView::setSelectedRange(NSRange range, NSSelectionAffinity affinity, bool stillSelecting) {
    if (mFirstMouse && range.length != currentValue()->length()) return;
    NSTextView::setSelectedRange(range, affinity, stillSelecting);
}

void FlippedViewTextView::mouseDown(NSEvent *event) {
    NSTextView::mouseDown(event);
    mFirstMouse = false;
}

void FlippedViewTextView::drawRect(NSRect dirtyRect) {
    UnsmoothedText unsmoothed;
    NSTextView::drawRect(dirtyRect);
}

NSRect FlippedViewTextView::roughUsedRect() {
    layoutManager()->ensureLayoutForTextContainer(textContainer());
    return layoutManager()->usedRectForTextContainer(textContainer());
}

// -- NoSmoothingTextField ------------------------------------------------------------------------

void NoSmoothingTextFieldCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    UnsmoothedText unsmoothed;
    NSTextFieldCell::drawInteriorWithFrame(frame, view);
}

Ref<NSCell> NoSmoothingTextField::makeCell() const {
    // The plain field's cell, its settings carried over to the final class.
    Ref<NSCell> plain = NSTextField::makeCell();
    auto cell = makeRef<NoSmoothingTextFieldCell>();
    cell->setEditable(plain->isEditable());
    cell->setBezeled(plain->isBezeled());
    cell->setAlignment(plain->alignment());
    if (auto *text = kr_cast<NSTextFieldCell>(plain.get())) cell->setDrawsBackground(text->drawsBackground());
    return cell;
}
