// PVScroller: a scroller that announces its mouse-downs to a target and can
// ignore value changes. SonvoScroller: a scroller drawn entirely from named
// art: a tiled track, a knob of two caps and a stretched middle, and arrows
// placed apart or together; knob and arrows dim when the window is not the
// active main window (or its sheet). FullScreenScroller: an announcing
// scroller drawn from one of three art sets (heads-up, dark, light), loaded
// per scroller when it first draws and again after a style change.
#pragma once

#include "platform/AppKit/NSScroller.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <vector>

class PVScroller : public NSScroller {
    KR_DECLARE_CLASS(PVScroller, NSScroller)
public:
    PVScroller() = default;
    explicit PVScroller(NSRect frame) : NSScroller(frame) {}
    void mouseDown(NSEvent *event) override;
    void setFloatValue(float value) override;
    void setFloatValue(float value, CGFloat proportion) override;
    NSObject *mouseAnnounceTarget() const { return _mouseAnnounceTarget.get(); }
    void setMouseAnnounceTarget(NSObject *target) { _mouseAnnounceTarget = target; }
    SEL mouseAnnounceAction() const { return _mouseAnnounceAction; }
    void setMouseAnnounceAction(SEL action) { _mouseAnnounceAction = action; }
    bool mouseDownStarting() const { return _mouseDownStarting; }
    void setMouseDownStarting(bool flag) { _mouseDownStarting = flag; }
    bool disableSetFloat() const { return _disableSetFloat; }
    void setDisableSetFloat(bool flag) { _disableSetFloat = flag; }

private:
    void announce();
    KRWeak<NSObject> _mouseAnnounceTarget;
    SEL _mouseAnnounceAction;
    bool _mouseDownStarting = false;
    bool _disableSetFloat = false;
};

class SonvoScroller : public PVScroller {
    KR_DECLARE_CLASS(SonvoScroller, PVScroller)
public:
    SonvoScroller() : SonvoScroller(NSZeroRect) {}
    explicit SonvoScroller(NSRect frame);
    float alpha() const { return _alpha; }
    void setAlpha(float alpha) { _alpha = alpha; }
    bool _isVertical() const;
    // The window is the main window without a sheet, or the main window's sheet.
    bool active() const;
    void drawKnobSlotInRect(NSRect slotRect, bool highlight) override;
    void drawKnob() override;
    void drawArrow(NSScrollerArrow arrow, bool highlight) override;
    void drawArrow(NSScrollerArrow arrow, NSInteger highlightPart);
    void drawImage(const Ref<NSImage> &image, NSRect inRect, NSRect fromRect, NSCompositingOperation operation,
                   CGFloat fraction, bool tileIfWide);
    void _drawHorzScaledWidgetInRect(NSRect rect, const Ref<NSImage> &leftImage, const Ref<NSImage> &centerImage,
                                     const Ref<NSImage> &rightImage, const Ref<NSImage> &symbolImage,
                                     NSCompositingOperation operation, CGFloat fraction, bool reduceAntiAliasing);
    void _drawVertScaledWidgetInRect(NSRect rect, const Ref<NSImage> &topImage, const Ref<NSImage> &centerImage,
                                     const Ref<NSImage> &bottomImage, const Ref<NSImage> &symbolImage,
                                     NSCompositingOperation operation, CGFloat fraction, bool reduceAntiAliasing);
    // The user's arrow placement: YES for both arrows together at the far end.
    virtual bool arrowsTogether() const;
    static void setArrowsTogetherDefault(bool flag);

    // The pieces a long image is drawn in (10000 points along the scroller).
    static std::vector<NSRect> pieces(NSRect rect, bool vertical, bool tile);
    // Start cap, middle and end cap of a three-part widget along x.
    static void scaledWidgetRects(NSRect r, NSSize start, NSSize end, bool hasStart, bool hasEnd, NSRect *startRect,
                                  NSRect *middle, NSRect *endRect);

protected:
    // Every piece of art goes through here (a hook for tests).
    virtual void drawArt(const Ref<NSImage> &image, NSRect dest, NSRect from, NSCompositingOperation operation,
                         CGFloat fraction);

private:
    void drawScaledWidget(NSRect rect, const Ref<NSImage> &start, const Ref<NSImage> &centre, const Ref<NSImage> &end,
                          const Ref<NSImage> &symbol, NSCompositingOperation operation, CGFloat fraction,
                          bool reduceAntiAliasing, bool vertical);
    float _alpha = 0.75f;
};

class FullScreenScroller : public PVScroller {
    KR_DECLARE_CLASS(FullScreenScroller, PVScroller)
public:
    // The art sets by style; any other style loads nothing.
    enum { kHUDStyle = 0, kDarkStyle = 1, kLightStyle = 2 };
    static constexpr int kImageCount = 46;

    FullScreenScroller() : FullScreenScroller(NSZeroRect) {}
    explicit FullScreenScroller(NSRect frame);
    ~FullScreenScroller() override;
    int fsScrollerStyle() const { return _fsStyle; }
    void setFSScrollerStyle(int style);
    float alpha() const { return _alpha; }
    void setAlpha(float alpha) { _alpha = alpha; }
    bool _isVertical() const;
    void _loadImages();
    void _unloadImages();
    void _ensureImages();
    // The prefix of a style's art names; null for an unknown style.
    static const char *stylePrefix(int style);
    // The art name of every image slot, without the style prefix.
    static const char *const *imageNames();

    void drawKnobSlotInRect(NSRect slotRect, bool highlight) override;
    void drawKnob() override;
    void drawArrow(NSScrollerArrow arrow, bool highlight) override;
    void drawArrow(NSScrollerArrow arrow, NSInteger highlightPart);
    void drawImage(const Ref<NSImage> &image, NSRect inRect, NSRect fromRect, NSCompositingOperation operation,
                   CGFloat fraction, bool tileIfWide);
    void _drawHorzScaledWidgetInRect(NSRect rect, const Ref<NSImage> &leftImage, const Ref<NSImage> &centerImage,
                                     const Ref<NSImage> &rightImage, const Ref<NSImage> &symbolImage,
                                     NSCompositingOperation operation, CGFloat fraction, bool reduceAntiAliasing);
    void _drawVertScaledWidgetInRect(NSRect rect, const Ref<NSImage> &topImage, const Ref<NSImage> &centerImage,
                                     const Ref<NSImage> &bottomImage, const Ref<NSImage> &symbolImage,
                                     NSCompositingOperation operation, CGFloat fraction, bool reduceAntiAliasing);
    // The user's arrow placement: YES for both arrows together at the far end.
    virtual bool arrowsTogether() const;

protected:
    // Every piece of art goes through here (a hook for tests).
    virtual void drawArt(const Ref<NSImage> &image, NSRect dest, NSRect from, NSCompositingOperation operation,
                         CGFloat fraction);

private:
    void drawScaledWidget(NSRect rect, const Ref<NSImage> &start, const Ref<NSImage> &centre, const Ref<NSImage> &end,
                          const Ref<NSImage> &symbol, NSCompositingOperation operation, CGFloat fraction,
                          bool reduceAntiAliasing, bool vertical);

public:
    // Slots of mImages, in the order of imageNames().
    enum Image {
        _leftArrowD, _leftArrowN, _leftArrowP, _topArrowD, _topArrowN, _topArrowP,
        _leftArrowTogetherD, _leftArrowTogetherN, _leftArrowTogetherP,
        _topArrowTogetherD, _topArrowTogetherN, _topArrowTogetherP,
        _rightArrowTogetherD, _rightArrowTogetherN, _rightArrowTogetherP,
        _bottomArrowTogetherD, _bottomArrowTogetherN, _bottomArrowTogetherP,
        _rightArrowD, _rightArrowN, _rightArrowP, _bottomArrowD, _bottomArrowN, _bottomArrowP,
        _thumbLeftCapD, _thumbLeftCapN, _thumbLeftCapP, _thumbTopCapD, _thumbTopCapN, _thumbTopCapP,
        _thumbRightCapD, _thumbRightCapN, _thumbRightCapP, _thumbBottomCapD, _thumbBottomCapN, _thumbBottomCapP,
        _thumbFillD, _thumbFillN, _thumbFillP, _thumbVerticalFillD, _thumbVerticalFillN, _thumbVerticalFillP,
        _trackFill, _trackVerticalFill, _leftNoArrow, _topNoArrow,
    };
    const Ref<NSImage> &image(Image which) const { return mImages[which]; }

private:
    Ref<NSImage> mImages[kImageCount];
    float _alpha = 0.75f;
    int _fsStyle = kHUDStyle;
};
