// NSBox: a frame that groups views, with an optional title; a separator when
// its type is NSBoxSeparator. The content view lies inside the border.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

enum NSBoxType { NSBoxPrimary = 0, NSBoxSecondary = 1, NSBoxSeparator = 2, NSBoxOldStyle = 3, NSBoxCustom = 4 };
enum NSBorderType { NSNoBorder = 0, NSLineBorder = 1, NSBezelBorder = 2, NSGrooveBorder = 3 };
enum NSTitlePosition {
    NSNoTitle = 0,
    NSAboveTop = 1,
    NSAtTop = 2,
    NSBelowTop = 3,
    NSAboveBottom = 4,
    NSAtBottom = 5,
    NSBelowBottom = 6,
};

class NSBox : public NSView {
    KR_DECLARE_CLASS(NSBox, NSView)
public:
    NSBox();
    explicit NSBox(NSRect frame);

    Ref<NSString> title() const { return mTitle; }
    void setTitle(const Ref<NSString> &title);
    Ref<NSFont> titleFont() const { return mTitleFont; }
    void setTitleFont(const Ref<NSFont> &font) { mTitleFont = font; tile(); }
    NSTitlePosition titlePosition() const { return mTitlePosition; }
    void setTitlePosition(NSTitlePosition position);
    NSBoxType boxType() const { return mBoxType; }
    void setBoxType(NSBoxType type);
    NSBorderType borderType() const { return mBorderType; }
    void setBorderType(NSBorderType type);
    NSSize contentViewMargins() const { return mMargins; }
    void setContentViewMargins(NSSize margins);
    Ref<NSColor> fillColor() const { return mFillColor; }
    void setFillColor(const Ref<NSColor> &color) { mFillColor = color; setNeedsDisplay(true); }
    Ref<NSColor> borderColor() const { return mBorderColor; }
    void setBorderColor(const Ref<NSColor> &color) { mBorderColor = color; setNeedsDisplay(true); }
    NSView *contentView() const { return mContentView.get(); }
    void setContentView(const Ref<NSView> &view);
    // The rect the border encloses, in the box's coordinates.
    NSRect borderRect() const;
    NSRect titleRect() const;
    void sizeToFit();

    void drawRect(NSRect dirtyRect) override;
    void resizeSubviewsWithOldSize(NSSize oldSize) override;

private:
    void tile();
    Ref<NSString> mTitle;
    Ref<NSFont> mTitleFont;
    NSTitlePosition mTitlePosition = NSAtTop;
    NSBoxType mBoxType = NSBoxPrimary;
    NSBorderType mBorderType = NSGrooveBorder;
    NSSize mMargins{5, 5};
    Ref<NSColor> mFillColor;
    Ref<NSColor> mBorderColor;
    Ref<NSView> mContentView;
};
