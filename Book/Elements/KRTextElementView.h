// The text view with which a text box's text is shown and edited in place.
//
// A text box makes its editors (its own primary editor and one for the
// inspector) and hands each its frame, rotation and vertical alignment; the
// editor takes the box's text attributes as typing attributes and sends
// every change of its text to the box before the text view's own handling.
// The box is not retained: when it goes, the editor no longer reaches it.
// Main thread only.
#pragma once

#include "ui/controls/TextEntryHelpers.h"

#include "platform/Foundation/KRWeak.h"

class KRTextElement;

class KRTextElementView : public VAlignTextView {
    KR_DECLARE_CLASS(KRTextElementView, VAlignTextView)
public:
    KRTextElementView();
    explicit KRTextElementView(NSRect frame);

    KRTextElement *targetElement() const { return mTargetElement.get(); }
    // Keeps the box (not retained) and takes its text attributes as typing attributes.
    void setTargetElement(KRTextElement *element);
    // The text changed since the view became the keyboard focus.
    bool textDidChange() const { return mTextDidChange; }
    void setTextDidChange(bool flag) { mTextDidChange = flag; }
    bool isPrimaryEditor() const { return mIsPrimaryEditor; }
    void setIsPrimaryEditor(bool flag) { mIsPrimaryEditor = flag; }
    // The box's weight for placing its text between top and bottom.
    CGFloat verticalAlignmentWeight() const;

    // The integral frame; a turned view keeps the rectangle's centre.
    void setFrame(NSRect frame) override;
    CGFloat frameRotation() const { return mFrameRotation; }
    // Turns the view (degrees, counter-clockwise) and keeps its frame.
    void setFrameRotation(CGFloat degrees);
    // The box hears of the change first.
    void didChangeText() override;

private:
    void setUp();
    KRWeak<KRTextElement> mTargetElement;
    bool mTextDidChange = false;
    bool mIsPrimaryEditor = false;
    CGFloat mFrameRotation = 0;
    NSRect mUnturnedFrame = NSZeroRect;
};
