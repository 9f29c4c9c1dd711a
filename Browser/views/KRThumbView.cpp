// KRThumbView: records, set-up, change messages and geometry of the strip.
#include "Browser/views/KRThumbView.h"

#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/KRViewController.h"
#include "ui/controls/Scrollers.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"

#include <cmath>

KR_DEFINE_CLASS(KRThumbView, NSView)
KR_METHODS(KRThumbView) {
    cls.addMethod("photoRotated:", &KRThumbView::photoRotated);
    cls.addMethod("thumbChanged:", &KRThumbView::thumbChanged);
    cls.addMethod("_backgroundColorChanged:", &KRThumbView::_backgroundColorChanged);
    cls.addMethod("UpdatePreferences:", &KRThumbView::UpdatePreferences);
    cls.addMethod("scrollAnimator:", &KRThumbView::scrollAnimator);
    cls.addMethod("selectAll:", &KRThumbView::selectAll);
    cls.addMethod("selectNone:", &KRThumbView::selectNone);
}

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
inline constexpr NSStringConstant kBackgroundColorChanged{"BackgroundColorChanged"};
inline constexpr NSStringConstant kUserDefaultsChanged{"UserDefaultsChanged"};

}  // namespace

// ---- ThumbArray

long ThumbArray::append(const Thumb &thumb) {
    mThumbs.push_back(thumb);
    return count() - 1;
}

long ThumbArray::insert(const Thumb &thumb, long index) {
    if (index < 0 || index >= count()) return append(thumb);
    mThumbs.insert(mThumbs.begin() + index, thumb);
    return index;
}

void ThumbArray::remove(long index) {
    if (valid(index)) mThumbs.erase(mThumbs.begin() + index);
}

double KRThumbViewSlideDuration(float distance) {
    return std::floor(60.0 * std::fabs(std::log(double(distance) / 2.0 + 1.0) + 1.0)) / 1000.0;
}

// ---- Life

KRThumbView::KRThumbView(NSRect frame) : NSView(frame), mThumbs(std::make_unique<ThumbArray>()) {
    registerForDraggedTypes(NSArray::arrayWithObjects(id(ThumbPBoardType)));
    _backgroundColorChanged(nullptr);
    UpdatePreferences(nullptr);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, SEL("_backgroundColorChanged:"), kBackgroundColorChanged, nullptr);
    center->addObserver(this, SEL("UpdatePreferences:"), kUserDefaultsChanged, nullptr);
    MessageReceiverInit(&mMessageReceiver, KRThumbViewDBMessageHandler, this);
    MessageReceiverDisable(&mMessageReceiver);
    mShelvedBadge = NSImage::imageNamed("flag-overlay-small"_ns);
    mHiddenBadge = NSImage::imageNamed("hide-overlay-small"_ns);
    if (mShelvedBadge) mShelvedBadgeSize = mShelvedBadge->size(), mShelvedBadge->setScalesWhenResized(true);
    if (mHiddenBadge) mHiddenBadgeSize = mHiddenBadge->size(), mHiddenBadge->setScalesWhenResized(true);
}

KRThumbView::~KRThumbView() {
    MessageReceiverDispose(&mMessageReceiver);
    mThumbs.reset();
    _clearAnimationTimer();
    _clearATPAnimationTimer();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void KRThumbView::awakeFromNib() {
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return;
    if (NSScroller *old = scroll->horizontalScroller()) {
        originalScrollerTarget = old->target();
        originalScrollerSelector = old->action();
    }
    if (NSScroller *old = scroll->verticalScroller()) scroll->setVerticalScroller(makeRef<SonvoScroller>(old->frame()));
    if (NSScroller *old = scroll->horizontalScroller()) {
        auto scroller = makeRef<SonvoScroller>(old->frame());
        scroll->setHorizontalScroller(scroller);
        scroller->setTarget(this);
        scroller->setAction(SEL("scrollAnimator:"));
    }
}

// ---- Configuration

void KRThumbView::setBackgroundColor(const Ref<NSColor> &color) {
    Ref<NSColor> c = color;
    if (c && !c->colorSpaceName()->isEqualToString(NSCalibratedRGBColorSpace))
        c = c->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    mBackgroundColor = c;
}

void KRThumbView::clearThumbs() {
    if (mThumbs) mThumbs->removeAll();
}

void KRThumbView::setUsesCustomBackgroundColor(bool flag) {
    _useCustom = flag;
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(this, kBackgroundColorChanged, nullptr);
    if (!flag) center->addObserver(this, SEL("_backgroundColorChanged:"), kBackgroundColorChanged, nullptr);
}

void KRThumbView::UpdatePreferences(NSNotification *) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    mDrawBorder = defaults->boolForKey("ImageBorder"_ns);
    mDrawShadow = defaults->boolForKey("ImageDropShadow"_ns);
    mFrameClosedStacks = true;
    setNeedsDisplay(true);
}

// ---- Rebuilding and change messages

void KRThumbView::rebuildViewWithController(KRViewController *controller, bool) {
    mDoNotAnimateNextMove = true;
    mCurrentAlbum = nullptr;
    DBDocument *document = controller ? controller->document() : nullptr;
    ImageDB *db = document ? document->db() : nullptr;
    if (KRAlbumManagerInterface *albums = db ? db->albumManager() : nullptr)
        mCurrentAlbum = kr_cast<Album>(albums->currentAlbum());
}

void KRThumbView::activateMessageReceiver(MessageSender *sender) {
    if (!sender || MessageReceiverIsEnabled(&mMessageReceiver)) return;
    MessageSenderAddReceiver(sender, &mMessageReceiver);
    MessageReceiverEnable(&mMessageReceiver);
}

void KRThumbView::deactivateMessageReceiver() {
    if (MessageReceiverIsEnabled(&mMessageReceiver)) MessageReceiverDisable(&mMessageReceiver);
}

bool KRThumbView::messageReceiverEnabled() { return MessageReceiverIsEnabled(&mMessageReceiver); }

void KRThumbView::photoRotated(const id &) {
    long first = getFirstSelection();
    rebuildViewWithController(mController, false);
    setSelection(true, first);
}

void KRThumbView::thumbChanged(const id &sender) { photoRotated(sender); }

void KRThumbView::KRThumbViewDBMessageHandler(uint32_t, SupportWord, SupportWord data2, SupportWord, void *data) {
    auto *mask = reinterpret_cast<const uint32_t *>(data2);
    if (!mask || !data) return;
    uint32_t low = *mask;
    Ref<KRThumbView> view(static_cast<KRThumbView *>(data));
    bool rotated = (low & kKRChangeRotation) && (low & kKRChangeThumbnail) && !(low & kKRChangeThumbnailRebuilt);
    if (rotated)
        KRPerformOnMainThread([view] { view->photoRotated(nullptr); }, true);
    else if (low & kKRChangeThumbnailsRegenerated)
        KRPerformOnMainThread([view] { view->thumbChanged(nullptr); }, true);
}

// ---- Geometry

void KRThumbView::setThumbSizeInfo() {
    float cross = crossLength(frame());
    mThumbGutter = 10;
    mThumbSize = cross - 13;
    mThumbMaxSize = 2 * (cross - 13);
    if (mIsVertical)
        mHeight = cross + 20, mMaxHeight = 2 * (cross + 20);
    else
        mWidth = cross + 20, mMaxWidth = 2 * (cross + 20);
}

NSRect KRThumbView::_calcThumbRect(const Thumb *thumb, float size, float maxSize, bool variableHeight) {
    KRPhotoInfo *photo = photoInfoForThumb(thumb);
    if (!photo || !(size > 0)) return NSZeroRect;
    float a = photo->aspectRatio(kKRImageThumbnail, false);
    if (KRAngleIsQuarterTurn(photo->imageRotation(kKRImageThumbnail))) a = 1 / a;
    if (!(a > 0) || !std::isfinite(a)) a = 1.333f;
    float w, h;
    if (variableHeight) {
        w = std::floor(a * size), h = size;
        if (w > maxSize) w = maxSize, h = std::floor(maxSize / a);
    } else if (a >= 1) {
        w = size, h = std::floor(size / a);
    } else {
        w = std::floor(a * size), h = size;
    }
    return NSMakeRect(0, 0, w, h);
}

void KRThumbView::layoutThumbs(bool) {
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return;
    if (mIsVertical) {
        scroll->setVerticalLineScroll(frame().size.width);
        scroll->setVerticalPageScroll(frame().size.width);
    } else {
        scroll->setHorizontalLineScroll(frame().size.height);
        scroll->setHorizontalPageScroll(frame().size.height);
    }
}

float KRThumbView::alongAxisExtent(const Thumb *thumb) {
    if (!mVariableWidth) return pitch();
    return 2 * mThumbGutter + alongLength(_calcThumbRect(thumb, mThumbSize, mThumbMaxSize, mFixedHeight));
}

void KRThumbView::layoutLinearly() {
    setThumbSizeInfo();
    NSRect r = frame();
    r.origin = NSZeroPoint;
    setAlongLength(r, pitch());
    mSelectionExtentStart = mSelectionExtentEnd = mSelectionAnchor = -1;
    for (long i = 0; i < count(); ++i) {
        Thumb *t = mThumbs->at(i);
        float e = alongAxisExtent(t);
        setAlongLength(r, e);
        t->frame = t->imageRect = r;
        t->flags &= ~kThumbSliding;
        if (t->flags & kThumbSelected) {
            if (mSelectionExtentStart < 0) mSelectionExtentStart = mSelectionAnchor = i;
            mSelectionExtentEnd = i;
        }
        setAlong(r, along(r) + e);
    }
    _sizeFrameWidthOrHeight(along(r));
}

void KRThumbView::_sizeFrameWidthOrHeight(float end) {
    NSRect r = frame();
    float superLength = superview() ? alongLength(superview()->frame()) : 0;
    setAlongLength(r, std::max(superLength, end));
    if (!NSEqualRects(r, frame())) setFrame(r);
}

void KRThumbView::_calculateSlidesVisibleFrom(long *from, long *to, bool hardWay, bool useSelection,
                                              bool whollyVisible, NSRect subRect) {
    if (!from || !to) return;
    *from = 0, *to = -1;
    if (!mThumbs) return;
    NSRect v = NSEqualRects(subRect, NSZeroRect) ? visibleRect() : subRect;
    long n = count();
    if (hardWay) {
        bool seen = false;
        for (long i = 0; i < n; ++i) {
            const Thumb *t = mThumbs->at(i);
            if (useSelection && (t->flags & kThumbSelected)) continue;
            NSRect f = t->frame;
            bool visible = whollyVisible ? (f.origin.x >= v.origin.x && NSMaxX(f) < NSMaxX(v))
                                         : NSIntersectsRect(f, v);
            if (visible) {
                if (!seen) *from = i;
                *to = i, seen = true;
            } else if (seen) {
                break;
            }
        }
    } else {
        float p = pitch();
        if (!(p > 0) || !std::isfinite(p)) return;  // no pitch yet: nothing is placed
        double a = double(along(v)) - along(frame()), b = a + alongLength(v);
        double fa = a / p, fb = b / p;
        double ia = std::trunc(fa), ib = std::trunc(fb);
        if (!std::isfinite(fa) || !std::isfinite(fb)) return;
        if (whollyVisible) {
            if (fa - ia > kEpsilon) ia += 1;
            if (fb - ib > kEpsilon) ib -= 1;
        }
        *from = long(std::clamp(ia, -1.0, double(n)));
        *to = long(std::clamp(ib, -1.0, double(n)));
    }
    if (*to > n - 1) *to = n - 1;
}

long KRThumbView::thumbnailHitTest(NSPoint point, bool clip) {
    long n = count();
    if (!mVariableWidth) {
        float p = pitch();
        if (!(p > 0) || !std::isfinite(p)) return clip ? -1 : n;  // nothing placed without a pitch
        double i = std::trunc(double(mIsVertical ? point.y : point.x) / p);
        if (i < 0) return -1;
        if (i < n) return long(i);
        return clip ? n - 1 : n;
    }
    NSRect r = frame();
    r.origin = NSZeroPoint;
    long position = 0;
    for (long i = 0; i < n; ++i) {
        const Thumb *t = mThumbs->at(i);
        if (mInDrag && (t->flags & kThumbSelected) && position != mDropTargetIndex) continue;
        setAlongLength(r, alongAxisExtent(t));
        if (NSMouseInRect(point, r, true)) return position;
        setAlong(r, along(r) + alongLength(r));
        ++position;
    }
    return clip ? -1 : n;
}

void KRThumbView::dirtyThumbFrame(NSRect f) {
    if (!window() || !window()->isVisible()) return;
    NSRect r = bounds();
    setAlong(r, along(f));
    setAlongLength(r, alongLength(f));
    setNeedsDisplayInRect(r);
}

void KRThumbView::dirtyThumb(long index) {
    if (const Thumb *t = _thumbAtIndex(index)) dirtyThumbFrame(t->frame);
}
