// OverlayWindow and OverlayView: a large, dark, rounded label floating over a
// rect of a view while its content scrolls: one or two lines of white text
// with a soft shadow, a checkmark for the favourite keyword, or five rating
// symbols in star mode. The window is a fading disappearing window at the
// status level that never becomes key or main.
#pragma once

#include "ui/hud/windows/DisappearingWindow.h"

#include "platform/Graphics/NSAttributedString.h"

class Ellipsizer;
class NSImage;

class OverlayView : public NSView {
    KR_DECLARE_CLASS(OverlayView, NSView)
public:
    explicit OverlayView(NSRect frame);  // initWithFrame: the art, empty text

    bool isFlipped() const override { return true; }
    Ref<NSString> label() const { return mLabel; }
    Ref<NSString> second() const { return mSecond; }
    bool starMode() const { return mStarMode; }
    void setStarMode(bool flag);
    // Keeps the lines (either may be nil), ellipsizes them to the bounds
    // less 18 points each side and redraws; the same strings again change
    // nothing.
    void setLabel(const Ref<NSString> &label, const Ref<NSString> &second);
    // The text as shown (ellipsized and styled).
    Ref<NSAttributedString> shownText() const { return mTrunc; }
    void drawRect(NSRect dirtyRect) override;

    static Ref<NSDictionary> largeOverlayAttributes();  // 30 points
    static Ref<NSDictionary> smallOverlayAttributes();  // 24 points
    static Ellipsizer *largeOverlayEllipser();
    static Ellipsizer *smallOverlayEllipser();
    static CGFloat largeStringWidth(const Ref<NSString> &string);
    static CGFloat smallStringWidth(const Ref<NSString> &string);
    // The rating a star-mode text stands for: its first integer, -1 when it
    // holds none.
    static int ratingOfText(const Ref<NSString> &text);

private:
    void drawStars(NSRect bounds) const;

    Ref<NSString> mLabel, mSecond;
    Ref<NSAttributedString> mTrunc;
    Ref<NSImage> mStar, mDot, mFavorite;
    bool mStarMode = false;
};

class OverlayWindow : public DisappearingWindow {
    KR_DECLARE_CLASS(OverlayWindow, DisappearingWindow)
public:
    explicit OverlayWindow(NSRect contentRect);  // initWithContentRect:

    // An overlay window over the rect of the view (the view's coordinates),
    // with an overlay view filling it, ordered front.
    static Ref<OverlayWindow> showForRect(NSRect rect, NSView *view);
    // The width of the longest month name in a 36-point label font.
    static CGFloat maxMonthWidth();

    OverlayView *overlayView() const;
    // An array of 0, 1 or 2 strings: the first and second line.
    void setLabel(const Ref<NSArray> &lines);
    void setLabel(const Ref<NSString> &label, const Ref<NSString> &second);
    void setStarMode(bool flag);
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};
