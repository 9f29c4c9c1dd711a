// KRPersonToolTipView: the person tooltip over a face, a dark speech bubble
// (a capsule with a pointer in the middle of its top edge) showing the
// person's name, white, or "Unnamed" in grey, with a small arrow at its right
// end. Its content is a KRPersonToolTipContent. A click reports to the
// tooltip's owner when it takes clicks (KRPersonToolTipClickOwner).
#pragma once

#include "FaceDetection/FaceRecords.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/controls/KRToolTipManager.h"

#include "platform/AppKit/NSEvent.h"

// Implemented by tooltip owners that take clicks on person tooltips.
class KRPersonToolTipClickOwner {
public:
    virtual ~KRPersonToolTipClickOwner() = default;
    // `region` 1: the body, 2: the arrow; `toolTipRect` in screen coordinates.
    virtual void view(NSView *view, int clickForToolTip, NSRect toolTipRect, int clickRegion, NSEvent *event,
                      void *userData) = 0;
};

class KRPersonToolTipView : public KRToolTipView {
    KR_DECLARE_CLASS(KRPersonToolTipView, KRToolTipView)
public:
    KRPersonToolTipView() { makeAttrs(); }
    explicit KRPersonToolTipView(NSRect frame) : KRToolTipView(frame) { makeAttrs(); }

    // The shared name and unnamed text attributes and the ellipsizer, made once.
    static void makeAttrs();
    static Ref<NSDictionary> nameAttributes();
    static Ref<NSDictionary> unnamedAttributes();

    // Text width + 24 (at most 250) by text height + 14.
    NSSize sizeForContent(const id &content) const override;
    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;

    // The arrow's click region in the view (bounds inset by 1).
    static NSRect arrowRegion(NSRect bounds);

private:
    // The text shown and whether it is the unnamed text.
    static Ref<NSString> textFor(const id &content, bool *unnamed);
};
