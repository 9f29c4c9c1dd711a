// KRPageThumbCell: one page of the open project in the page strip: the
// page's picture on shadowed white paper, a light band behind every other
// spread, the selection and drop-target frames, the page's label, a warning
// badge and, for the lower page of a calendar month, the month and year.
// The cell asks its superview (the strip) for its orientation, its own index
// and the cell count, and its editor for the view style. Not flipped.
//
// The page keeps the cached picture; the cell asks for it at each drawing
// and is marked for redisplay when a fresh one is ready, from whatever
// thread made it, without waiting and only while the cell still exists.
#pragma once

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSImage.h"

#include <functional>
#include <memory>

class KRBookController;
class KRPage;
class NSNotification;

inline constexpr NSStringConstant BookPageTextChanged{"BookPageTextChanged"};

// What a cell asks of the strip that holds it.
class KRPageThumbCellHost {
public:
    virtual ~KRPageThumbCellHost() = default;
    virtual bool isVertical() const = 0;
    virtual long indexOfCell(const NSView *cell) const = 0;
    virtual long cellCount() const = 0;
};

class KRPageThumbCell : public NSView {
    KR_DECLARE_CLASS(KRPageThumbCell, NSView)
public:
    // Observes the page's contents, text and elements changing.
    KRPageThumbCell(NSRect frame, KRPage *page);
    ~KRPageThumbCell() override;

    void setController(KRBookController *controller);
    KRBookController *controller() const;
    KRPage *page() const { return mPage.get(); }
    Ref<NSString> key() const;
    bool isSelected() const { return mIsSelected; }
    void setIsSelected(bool flag);
    bool isDropTarget() const { return mIsDropTarget; }
    void setIsDropTarget(bool flag);
    bool shouldDrawSplitSpreads() const { return mDrawSplitSpreads; }
    void setDrawSplitSpreads(bool flag) { mDrawSplitSpreads = flag; }

    // 0 in a vertical strip, 30 in a horizontal one.
    float interpageGap() const;
    // Where the page picture goes, in the cell's coordinates.
    NSRect pageIconRect() const;
    // The page's picture for the icon rect scaled to fit 180 x 180.
    Ref<NSImage> thumbnail();

    bool isFlipped() const override { return false; }
    void drawRect(NSRect dirtyRect) override;
    // Without background: no band, label or month (the picture of a dragged page).
    void drawInteriorWithFrame(NSRect frame, bool withBackground, bool isSelected, bool isDropTarget);

    // The page's picture is stale: it is invalidated and the cell draws again.
    void _pageContentsChanged(NSNotification *notification);
    // The redisplay for a fresh picture, on the main thread.
    void _callbackWithThumb(NSImage *thumb);
    // What the page calls when a fresh picture is ready, on whatever thread
    // drew it: it posts the redisplay to the main thread without waiting,
    // and the redisplay finds nothing once the cell has gone.
    std::function<void(NSImage *)> pictureCallback() const;

private:
    // Cleared on the main thread when the cell goes; a posted redisplay finds nothing then.
    struct Liveness {
        KRPageThumbCell *cell;
    };

    const KRPageThumbCellHost *host() const;
    bool isVerticalStrip() const;
    // The view style 0, or the split-spreads flag off.
    bool drawsJoined() const;
    bool isInnerPage() const;
    void drawBand(NSRect frame) const;
    void drawPaper(NSRect icon) const;
    void drawSelection(NSRect icon) const;
    void drawLabel(NSRect icon) const;
    void drawBadge(NSRect icon) const;
    void drawMonth(NSRect frame) const;

    // Not owned: the editor owns the strip, which owns its cells.
    KRWeak<KRBookController> mBookController;
    Ref<KRPage> mPage;
    bool mIsSelected = false;
    bool mIsDropTarget = false;
    bool mDrawSplitSpreads = false;
    std::shared_ptr<Liveness> mLiveness;
};
