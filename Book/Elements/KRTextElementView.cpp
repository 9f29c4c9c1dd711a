#include "Book/Elements/KRTextElementView.h"

#include "Book/Elements/KRTextElement.h"

#include <cmath>

KR_DEFINE_CLASS(KRTextElementView, VAlignTextView)

KRTextElementView::KRTextElementView() { setUp(); }

KRTextElementView::KRTextElementView(NSRect frame) : VAlignTextView(frame) {
    mUnturnedFrame = NSIntegralRect(frame);
    setUp();
}

void KRTextElementView::setUp() {
    setAllowsUndo(false);
    setDrawsBackground(false);
}

void KRTextElementView::setTargetElement(KRTextElement *element) {
    mTargetElement = element;
    if (element) setTypingAttributes(element->textAttributes());
}

CGFloat KRTextElementView::verticalAlignmentWeight() const {
    KRTextElement *element = targetElement();
    return element ? element->verticalTextAlignmentWeight() : 0.5f;
}

void KRTextElementView::setFrame(NSRect frame) {
    NSRect r = NSIntegralRect(frame);
    mUnturnedFrame = r;
    if (mFrameRotation != 0) {
        // The rectangle turns about its centre: the origin moves by what the
        // turn does to the centre.
        const double t = double(mFrameRotation) * M_PI / 180.0;
        const double cx = r.size.width / 2, cy = r.size.height / 2;
        const double tx = cx * std::cos(t) - cy * std::sin(t), ty = cx * std::sin(t) + cy * std::cos(t);
        r.origin.x -= CGFloat(tx - cx);
        r.origin.y -= CGFloat(ty - cy);
    }
    VAlignTextView::setFrame(r);
}

void KRTextElementView::setFrameRotation(CGFloat degrees) {
    const NSRect kept = mUnturnedFrame;
    mFrameRotation = degrees;
    setFrame(kept);
}

void KRTextElementView::didChangeText() {
    if (Ref<KRTextElement> element = mTargetElement.strong()) element->textDidChange(this);
    VAlignTextView::didChangeText();
}
