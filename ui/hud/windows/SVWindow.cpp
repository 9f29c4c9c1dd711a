#include "ui/hud/windows/SVWindow.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(SVWindowBackgroundView, NSView)
KR_DEFINE_CLASS(SVWindowResizeControl, NSView)
KR_DEFINE_CLASS(SVWindow, NSWindow)

namespace {
constexpr CGFloat kButtonInset = 21;      // window buttons sit at H − 21
constexpr CGFloat kDoubleClickStrip = 22;  // a double click this close to the top minimises
constexpr CGFloat kResizeControlSide = 18;
constexpr NSPoint kObscuredOrigin{-15000, -15000};
inline constexpr NSStringConstant kMiniaturizeOnDoubleClickKey{"ZentaMiniaturizeOnDoubleClick"};

// Autoresizing masks.
constexpr unsigned kStickToTop = 8;                 // bottom margin flexible
constexpr unsigned kStickToBottomRight = 1 | 32;    // left and top margins flexible
constexpr unsigned kDocumentButtonMask = 1 | 4 | 8; // left, right and bottom margins flexible

enum PaletteEntry {
    kBackground,
    kGradientStart,
    kGradientEnd,
    kGradientEndBottomBar,
    kEdge,
    kTopEdge,
    kBottomEdge,
    kTopWindowEdge,
    kBottomWindowEdge,
};
// White levels in 255ths: style 1 active, style 1 inactive, other style
// active, other style inactive.
constexpr double kPalette[][4] = {
    {224, 224, 177, 177}, {150, 207, 50, 107}, {197, 233, 97, 133}, {191, 229, 97, 135}, {226, 226, 176, 176},
    {102, 173, 0.4 * 255, 0.4 * 255}, {64, 135, 30, 71}, {222, 222, 189, 189}, {70, 100, 26, 26},
};

struct GradientEnds {
    CGFloat start[3], end[3];
};

void evaluateGradient(void *info, const CGFloat *in, CGFloat *out) {
    const auto *g = static_cast<const GradientEnds *>(info);
    for (int i = 0; i < 3; ++i) out[i] = g->start[i] + in[0] * (g->end[i] - g->start[i]);
    out[3] = 1;
}
}  // namespace

// -- SVWindowBackgroundView ---------------------------------------------------------------------

SVWindowBackgroundView::SVWindowBackgroundView(NSRect frame) : NSView(frame) {
    windowBackgroundViewPrivateInit();
    setAutoresizesSubviews(true);
}

void SVWindowBackgroundView::windowBackgroundViewPrivateInit() {
    mTitleBarHeight = mBottomBarHeight = 25;
    mMidBarHeight = mMidBarOriginY = 0;
    setTitle(window() ? window()->title() : nullptr);
    createWindowButtons();
}

Ref<NSButton> SVWindowBackgroundView::placeButton(NSButton *old, NSWindowButton which, unsigned styleMask,
                                                  NSPoint origin) {
    if (old) old->removeFromSuperview();
    Ref<NSButton> button = NSWindow::standardWindowButton(which, styleMask);
    if (!button) return nullptr;
    button->setFrameOrigin(origin);
    button->setAutoresizingMask(kStickToTop);
    button->setTarget(window());
    addSubview(button);
    return button;
}

void SVWindowBackgroundView::createWindowButtons() {
    CGFloat y = bounds().size.height - kButtonInset;
    mCloseButton = placeButton(mCloseButton.get(), NSWindowCloseButton, NSTitledWindowMask | NSClosableWindowMask,
                               NSMakePoint(8, y)).get();
    mMinimizeButton = placeButton(mMinimizeButton.get(), NSWindowMiniaturizeButton,
                                  NSTitledWindowMask | NSMiniaturizableWindowMask, NSMakePoint(29, y)).get();
    mZoomButton = placeButton(mZoomButton.get(), NSWindowZoomButton, NSTitledWindowMask | NSResizableWindowMask,
                              NSMakePoint(50, y)).get();
    if (NSView *old = mResizeControl.get()) old->removeFromSuperview();
    NSRect b = bounds();
    auto resize = makeRef<SVWindowResizeControl>(
        NSMakeRect(b.size.width - kResizeControlSide, 0, kResizeControlSide, kResizeControlSide));
    resize->setAutoresizingMask(kStickToBottomRight);
    addSubview(resize);
    mResizeControl = resize.get();
    _updateMouseTracking();
}

void SVWindowBackgroundView::refreshWindowButtons() {
    for (NSButton *b : {mCloseButton.get(), mMinimizeButton.get(), mZoomButton.get(), mDocumentButton.get()})
        if (b) b->setNeedsDisplay(true);
}

void SVWindowBackgroundView::setTitleBarHeight(CGFloat h) {
    mTitleBarHeight = h;
    setNeedsDisplay(true);
}

void SVWindowBackgroundView::setBottomBarHeight(CGFloat h) {
    mBottomBarHeight = h;
    setNeedsDisplay(true);
}

void SVWindowBackgroundView::setMidBarHeight(CGFloat h, CGFloat originY) {
    mMidBarHeight = h;
    mMidBarOriginY = originY;
    setNeedsDisplay(true);
}

void SVWindowBackgroundView::setTitle(const Ref<NSString> &title) {
    mWindowTitle = title;
    _updateDocumentButtonPosition();
}

void SVWindowBackgroundView::setRepresentedFilename(const Ref<NSString> &name) {
    if (NSButton *old = mDocumentButton.get()) old->removeFromSuperview();
    mDocumentButton = nullptr;
    if (!name || name->length() == 0) return;
    Ref<NSButton> button = NSWindow::standardWindowButton(NSWindowDocumentIconButton, NSTitledWindowMask | NSResizableWindowMask);
    if (!button) return;
    button->setFrameOrigin(NSMakePoint(NSMinX(titleTextFrame(mWindowTitle)) - 22, bounds().size.height - kButtonInset));
    button->setTarget(window());
    button->setAutoresizingMask(kDocumentButtonMask);
    addSubview(button);
    if (auto standard = kr_cast<KRStandardWindowButton>(id(button))) standard->setRepresentedFilename(name);
    mDocumentButton = button.get();
}

void SVWindowBackgroundView::setDocumentEdited(bool flag) {
    for (NSButton *b : {mCloseButton.get(), mDocumentButton.get()})
        if (auto standard = kr_cast<KRStandardWindowButton>(id(b))) standard->setDocumentEdited(flag);
}

void SVWindowBackgroundView::showsTrafficLights(bool flag) {
    for (NSButton *b : {mCloseButton.get(), mMinimizeButton.get(), mZoomButton.get()})
        if (b) b->setHidden(!flag);
}

void SVWindowBackgroundView::resizeSubviewsWithOldSize(NSSize oldSize) {
    NSView::resizeSubviewsWithOldSize(oldSize);
    _updateDocumentButtonPosition();
}

void SVWindowBackgroundView::mouseDown(NSEvent *event) {
    CGFloat y = event->locationInWindow().y;
    CGFloat h = window() ? window()->frame().size.height : bounds().size.height;
    if (event->clickCount() >= 2) {
        NSButton *minimize = mMinimizeButton.get();
        if (y <= h - kDoubleClickStrip || !minimize || !minimize->isEnabled() || minimize->isHidden()) return;
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->synchronize();
        id value = defaults->objectForKey(kMiniaturizeOnDoubleClickKey.str());
        if (!value || defaults->boolForKey(kMiniaturizeOnDoubleClickKey.str()))
            window()->miniaturize(self());
        return;
    }
    if (y < h - mTitleBarHeight) NSView::mouseDown(event);
}

void SVWindowBackgroundView::_setMouseEnteredGroup(bool flag) {
    if (flag == mMouseInGroup) return;
    mMouseInGroup = flag;
    for (NSButton *b : {mCloseButton.get(), mMinimizeButton.get(), mZoomButton.get()})
        if (b) b->setNeedsDisplay(true);
}

bool SVWindowBackgroundView::mouseInGroup(NSView *) const { return inLiveResize() ? false : mMouseInGroup; }

NSRect SVWindowBackgroundView::_buttonGroupRect() const {
    NSRect group = NSZeroRect;
    bool anyEnabled = false;
    for (NSButton *b : {mCloseButton.get(), mMinimizeButton.get(), mZoomButton.get()}) {
        if (!b) continue;
        group = NSIsEmptyRect(group) ? b->frame() : NSUnionRect(group, b->frame());
        anyEnabled = anyEnabled || b->isEnabled();
    }
    return anyEnabled ? group : NSZeroRect;
}

void SVWindowBackgroundView::_updateMouseTracking() {
    if (inLiveResize()) return;
    if (mButtonGroupTrackingTag != 0) removeTrackingRect(mButtonGroupTrackingTag);
    mButtonGroupTrackingTag = 0;
    NSRect group = _buttonGroupRect();
    if (NSIsEmptyRect(group) || !window()) return;
    mButtonGroupTrackingTag = addTrackingRect(group, this, reinterpret_cast<void *>(1), false);
}

void SVWindowBackgroundView::_updateDocumentButtonPosition() {
    if (NSButton *doc = mDocumentButton.get())
        doc->setFrameOrigin(NSMakePoint(NSMinX(titleTextFrame(mWindowTitle)) - 22, bounds().size.height - kButtonInset));
}

NSRect SVWindowBackgroundView::titleTextFrame(const Ref<NSString> &text) const {
    if (!text || text->length() == 0) return NSZeroRect;
    NSSize size = NSAttributedString::attributedStringWithString(
                      text, NSDictionary::dictionaryWithObject(titleFont(), NSFontAttributeName))
                      ->size();
    NSRect b = bounds();
    CGFloat x = CGFloat(static_cast<long long>(b.size.width - size.width) / 2);
    return NSMakeRect(x, b.size.height - 29, size.width, size.height);
}

Ref<NSFont> SVWindowBackgroundView::titleFont() { return NSFont::titleBarFontOfSize(13); }

// -- Drawing ------------------------------------------------------------------------------------

NSRect SVWindowBackgroundView::titleBarRect() const {
    NSRect b = bounds();
    return NSMakeRect(0, b.size.height - mTitleBarHeight, b.size.width, mTitleBarHeight);
}
NSRect SVWindowBackgroundView::midBarRect() const {
    return NSMakeRect(0, mMidBarOriginY, bounds().size.width, mMidBarHeight);
}
NSRect SVWindowBackgroundView::bottomBarRect() const {
    return NSMakeRect(0, 0, bounds().size.width, mBottomBarHeight);
}

void SVWindowBackgroundView::drawRect(NSRect dirty) {
    NSBezierPath::setDefaultLineWidth(1.0);
    NSColor::clearColor()->set();
    NSRectFill(dirty);
    backgroundColor()->set();
    NSRectFill(bounds());
    if (NSIntersectsRect(titleBarRect(), dirty)) {
        drawTitleBarInRect(titleBarRect());
        drawTitle();
    }
    if (mMidBarHeight > 0 && NSIntersectsRect(midBarRect(), dirty)) drawMidBarInRect(midBarRect());
    if (NSIntersectsRect(bottomBarRect(), dirty)) drawBottomBarInRect(bottomBarRect());
    drawWindowBevel(titleBarRect(), bounds(), true, true);
    drawWindowBevel(bottomBarRect(), bounds(), true, true);
}

namespace {
void strokeLine(const Ref<NSColor> &color, CGFloat x0, CGFloat x1, CGFloat y) {
    color->set();
    NSBezierPath::strokeLineFromPoint(NSMakePoint(x0, y), NSMakePoint(x1, y));
}
}  // namespace

void SVWindowBackgroundView::drawTitleBarInRect(NSRect r) {
    strokeLine(topWindowEdgeColor(), r.origin.x + 5, NSMaxX(r) - 5, NSMaxY(r) - 0.5);
    drawGradient(NSMakeRect(r.origin.x, r.origin.y + 1, r.size.width, r.size.height - 2), gradientStartColor(),
                 gradientEndColor());
    strokeLine(bottomEdgeColor(), r.origin.x, NSMaxX(r), r.origin.y + 0.5);
}

void SVWindowBackgroundView::drawMidBarInRect(NSRect r) {
    strokeLine(topEdgeColor(), r.origin.x, NSMaxX(r), NSMaxY(r) - 0.5);
    strokeLine(edgeColor(), r.origin.x, NSMaxX(r), NSMaxY(r) - 1.5);
    drawGradient(NSMakeRect(r.origin.x, r.origin.y + 1, r.size.width, r.size.height - 3), gradientStartColor(),
                 gradientEndColor());
    strokeLine(bottomEdgeColor(), r.origin.x, NSMaxX(r), r.origin.y + 0.5);
}

void SVWindowBackgroundView::drawBottomBarInRect(NSRect r) {
    strokeLine(topEdgeColor(), r.origin.x, NSMaxX(r), NSMaxY(r) - 0.5);
    strokeLine(edgeColor(), r.origin.x, NSMaxX(r), NSMaxY(r) - 1.5);
    drawGradient(NSMakeRect(r.origin.x, r.origin.y, r.size.width, r.size.height - 2), gradientStartColor(),
                 gradientEndColorBottomBar());
}

void SVWindowBackgroundView::drawGradient(NSRect rect, const Ref<NSColor> &start, const Ref<NSColor> &end) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || !start || !end || NSIsEmptyRect(rect)) return;
    GradientEnds ends{};
    CGFloat alpha = 0;
    start->colorUsingColorSpaceName(NSCalibratedRGBColorSpace)->getRed(&ends.start[0], &ends.start[1], &ends.start[2], &alpha);
    end->colorUsingColorSpaceName(NSCalibratedRGBColorSpace)->getRed(&ends.end[0], &ends.end[1], &ends.end[2], &alpha);
    static const CGFloat domain[] = {0, 1};
    static const CGFloat range[] = {0, 1, 0, 1, 0, 1, 0, 1};
    CGFunctionCallbacks callbacks{0, evaluateGradient, nullptr};
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGFunctionRef function = CGFunctionCreate(&ends, 1, domain, 4, range, &callbacks);
    CGShadingRef shading = CGShadingCreateAxial(space, CGPointMake(NSMinX(rect), NSMinY(rect)),
                                                CGPointMake(NSMinX(rect), NSMaxY(rect)), function, false, false);
    CGContextSaveGState(c);
    CGContextClipToRect(c, rect);
    CGContextDrawShading(c, shading);
    CGContextRestoreGState(c);
    CGShadingRelease(shading);
    CGFunctionRelease(function);
    CGColorSpaceRelease(space);
}

void SVWindowBackgroundView::drawTitle() {
    Ref<NSString> title = window() ? window()->title() : mWindowTitle;
    if (!title || title->length() == 0) return;
    NSRect b = bounds();
    auto paragraph = makeRef<NSMutableParagraphStyle>();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto draw = [&](const Ref<NSColor> &colour, CGFloat y) {
        auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(titleFont(), NSFontAttributeName, paragraph,
                                                                     NSParagraphStyleAttributeName, colour,
                                                                     NSForegroundColorAttributeName);
        NSAttributedString::attributedStringWithString(title, attributes)->drawInRect(NSMakeRect(0, y, b.size.width, 25));
    };
    bool light = mWindowStyle == 1;
    draw(NSColor::colorWithCalibratedWhite(light ? 1 : 0, 0.5), b.size.height - (light ? 30 : 28));
    Ref<NSColor> main = titleColor();
    if (!window() || !window()->isMainWindow())
        main = NSColor::colorWithCalibratedWhite(light ? 0.4 : (mUseLeopardStyle ? 0.9 : 0.6), 1);
    draw(main, b.size.height - 29);
}

void SVWindowBackgroundView::drawWindowBevel(NSRect clip, NSRect f, bool top, bool bottom) {
    bool clipped = !NSEqualRects(clip, f);
    if (clipped) {
        NSGraphicsContext::saveGraphicsState();
        NSBezierPath::clipRect(clip);
    }
    // A corner piece: the art, then its mask (destination-in) for the rounding.
    auto corner = [&](const char *name, const char *mask, NSPoint at) {
        Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(name));
        if (!art) return;
        if (!NSIntersectsRect(NSMakeRect(at.x, at.y, art->size().width, art->size().height), clip)) return;
        art->compositeToPoint(at, NSCompositeSourceOver);
        if (Ref<NSImage> m = NSImage::imageNamed(NSString::stringWithUTF8String(mask)))
            m->compositeToPoint(at, NSCompositeDestinationIn);
    };
    auto sizeOf = [](const char *name) {
        Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(name));
        return art ? art->size() : NSZeroSize;
    };
    auto bevel = [&](const char *name, CGFloat x, CGFloat width, bool atTop) {
        Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(name));
        if (!art || width <= 0) return;
        CGFloat h = art->size().height;
        NSRect r = NSMakeRect(x, atTop ? NSMaxY(f) - h : f.origin.y, width, h);
        if (NSIntersectsRect(r, clip)) art->drawInRect(r, NSZeroRect, NSCompositeSourceOver, 1.0);
    };
    NSSize tl = top ? sizeOf("SVTopLeftCorner") : NSZeroSize, tr = top ? sizeOf("SVTopRightCorner") : NSZeroSize;
    if (top) {
        corner("SVTopLeftCorner", "SVTopLeftCornerMask", NSMakePoint(f.origin.x, NSMaxY(f) - tl.height));
        corner("SVTopRightCorner", "SVTopRightCornerMask", NSMakePoint(NSMaxX(f) - tr.width, NSMaxY(f) - tr.height));
    }
    if (bottom) {
        NSSize bl = sizeOf("SVBottomLeftCorner"), br = sizeOf("SVBottomRightCorner");
        corner("SVBottomRightCorner", "SVBottomRightCornerMask", NSMakePoint(NSMaxX(f) - br.width, f.origin.y));
        corner("SVBottomLeftCorner", "SVBottomLeftCornerMask", NSMakePoint(f.origin.x, f.origin.y));
        bevel("SVBottomBevel", f.origin.x + bl.width, f.size.width - bl.width - br.width, false);
    }
    bevel("SVTopBevel", f.origin.x + tl.width, f.size.width - tl.width - tr.width, true);
    if (clipped) NSGraphicsContext::restoreGraphicsState();
}

// -- Palette ------------------------------------------------------------------------------------

bool SVWindowBackgroundView::isActive() const { return !mUseLeopardStyle || (window() && window()->isMainWindow()); }

Ref<NSColor> SVWindowBackgroundView::paletteColor(int entry) const {
    int column = (mWindowStyle == 1 ? 0 : 2) + (isActive() ? 0 : 1);
    return NSColor::colorWithCalibratedWhite(kPalette[entry][column] / 255.0, 1);
}

Ref<NSColor> SVWindowBackgroundView::backgroundColor() const { return paletteColor(kBackground); }
Ref<NSColor> SVWindowBackgroundView::gradientStartColor() const { return paletteColor(kGradientStart); }
Ref<NSColor> SVWindowBackgroundView::gradientEndColor() const { return paletteColor(kGradientEnd); }
Ref<NSColor> SVWindowBackgroundView::gradientEndColorBottomBar() const { return paletteColor(kGradientEndBottomBar); }
Ref<NSColor> SVWindowBackgroundView::edgeColor() const { return paletteColor(kEdge); }
Ref<NSColor> SVWindowBackgroundView::topEdgeColor() const { return paletteColor(kTopEdge); }
Ref<NSColor> SVWindowBackgroundView::bottomEdgeColor() const { return paletteColor(kBottomEdge); }
Ref<NSColor> SVWindowBackgroundView::topWindowEdgeColor() const { return paletteColor(kTopWindowEdge); }
Ref<NSColor> SVWindowBackgroundView::bottomWindowEdgeColor() const { return paletteColor(kBottomWindowEdge); }

Ref<NSColor> SVWindowBackgroundView::titleColor() const {
    if (mWindowStyle == 1) return NSColor::colorWithCalibratedRed(0, 0, 0, 0.9);
    return NSColor::colorWithCalibratedWhite(225 / 255.0, 1);
}

Ref<NSBezierPath> SVWindowBackgroundView::bezierPathWithRoundedRectangle(NSRect rect, CGFloat radius) {
    const CGFloat minX = NSMinX(rect), maxX = NSMaxX(rect), minY = NSMinY(rect), maxY = NSMaxY(rect);
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(NSMakePoint(NSMidX(rect), maxY));
    path->appendBezierPathWithArcFromPoint(NSMakePoint(minX, maxY), NSMakePoint(minX, minY), radius);
    path->appendBezierPathWithArcFromPoint(NSMakePoint(minX, minY), NSMakePoint(maxX, minY), radius);
    path->appendBezierPathWithArcFromPoint(NSMakePoint(maxX, minY), NSMakePoint(maxX, maxY), radius);
    path->appendBezierPathWithArcFromPoint(NSMakePoint(maxX, maxY), NSMakePoint(minX, maxY), radius);
    path->closePath();
    return path;
}

// -- Shadow -------------------------------------------------------------------------------------

namespace {

// The application's connection to the window server: one per process here,
// so every window of the program shares it.
int contextID() { return 0; }

// The screen holds its picture between the two for the whole connection.
void CGSDisableUpdate(int) { NSDisableScreenUpdates(); }
void CGSReenableUpdate(int) { NSEnableScreenUpdates(); }

// A live resize of the window's whole view tree (the window's private pair).
void _startLiveResize(NSWindow *window) { window->startLiveResize(); }
void _endLiveResize(NSWindow *window) { window->endLiveResize(); }

}  // namespace

// The shadow and the flushed picture reach the screen together.
void SVWindowBackgroundView::_drawFrameShadowAndFlushContext(NSGraphicsContext *context) {
    CGSDisableUpdate(contextID());
    _setShadowParameters();
    if (context) context->flushGraphics();
    CGSReenableUpdate(contextID());
}

void SVWindowBackgroundView::_setShadowParameters() {
    NSWindow *w = window();
    if (!w) return;
    auto *sv = dynamic_cast<SVWindow *>(w);
    const bool active = sv ? sv->_hasActiveAppearanceIgnoringKeyFocus() : w->isMainWindow() || w->isKeyWindow();
    KRWindowServer::ShadowParameters p;
    p.flags = 1;
    if (mUseLeopardStyle) {
        p.standardDeviation = active ? 20.0 : 10.0;
        p.density = active ? 0.49 : 0.44;
        p.offsetY = active ? 15 : 10;
        p.stretchX = p.stretchY = active ? 6 : 3;
    } else {
        p.standardDeviation = active ? 9.0 : 4.0;
        p.density = active ? 0.8 : 0.85;
        p.offsetY = active ? 8 : 3;
    }
    KRWindowServer::shared()->setWindowShadowParameters(w, p);
}

// -- SVWindowResizeControl ----------------------------------------------------------------------

void SVWindowResizeControl::drawRect(NSRect) {
    auto *w = dynamic_cast<SVWindow *>(window());
    if (!w || !w->showsResizeIndicator()) return;
    if (Ref<NSImage> art = NSImage::imageNamed("SVWindowResizeControl"_ns))
        art->drawInRect(NSMakeRect(0, 2, 16, 16), NSZeroRect, NSCompositeSourceOver, 1.0);
}

void SVWindowResizeControl::mouseDown(NSEvent *event) {
    Ref<NSWindow> w(window());
    if (!w) return;
    auto *sv = dynamic_cast<SVWindow *>(w.get());
    bool resizing = sv ? sv->showsResizeIndicator() : w->showsResizeIndicator();
    NSPoint start = w->convertBaseToScreen(event->locationInWindow());
    NSRect f0 = w->frame();
    NSSize minSize = w->minSize();
    NSPoint offset = NSMakePoint(start.x - f0.origin.x, start.y - f0.origin.y);
    if (resizing) _startLiveResize(w.get());
    for (;;) {
        Ref<NSEvent> e = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!e || e->type() == NSLeftMouseUp) break;
        if (e->type() != NSLeftMouseDragged) continue;
        NSPoint p = w->convertBaseToScreen(e->locationInWindow());
        NSRect f = f0;
        if (resizing) {
            CGFloat dx = p.x - start.x, dy = p.y - start.y;
            f.size.width = std::max(minSize.width, f0.size.width + dx);
            f.size.height = f0.size.height - dy;
            f.origin.y = f0.origin.y + dy;
            if (f.size.height < minSize.height) {
                f.size.height = minSize.height;
                f.origin.y = f0.origin.y + f0.size.height - minSize.height;
            }
            if (!NSEqualRects(f, w->frame())) w->setFrame(f, true);
        } else {
            f = w->frame();
            f.origin = NSMakePoint(p.x - offset.x, p.y - offset.y);
            Ref<NSScreen> main = NSScreen::mainScreen();
            if (main && NSMaxY(f) > NSMaxY(main->visibleFrame())) f.origin.y = NSMaxY(main->visibleFrame()) - f.size.height;
            w->setFrame(f, false);
        }
    }
    if (resizing) _endLiveResize(w.get());
    if (auto *background = dynamic_cast<SVWindowBackgroundView *>(superview())) background->_updateMouseTracking();
}

// -- SVWindow -----------------------------------------------------------------------------------

SVWindow::SVWindow(NSRect contentRect, unsigned, NSBackingStoreType backing, bool defer)
    : NSWindow(contentRect, NSMiniaturizableWindowMask, backing, defer) {
    NSRect f = frame();
    mSVBackgroundView = makeRef<SVWindowBackgroundView>(NSMakeRect(0, 0, f.size.width, f.size.height));
    setOpaque(false);
    setHasShadow(true);
    setMovableByWindowBackground(true);
    mShowResizeIndicator = true;
    mSVBackgroundView->showsTrafficLights(true);
    mWindowStyle = 2;
}

void SVWindow::awakeFromNib() {
    Ref<NSView> old(contentView());
    NSRect f = frame();
    mObscured = false;
    if (auto nibView = kr_cast<SVWindowBackgroundView>(id(old))) {
        nibView->setWindowStyle(mWindowStyle);
        nibView->setTitleBarHeight(mSVBackgroundView->titleBarHeight());
        nibView->setBottomBarHeight(mSVBackgroundView->bottomBarHeight());
        nibView->setMidBarHeight(mSVBackgroundView->midBarHeight(), mSVBackgroundView->midBarOriginY());
        nibView->setTitle(title());
        nibView->setRepresentedFilename(representedFilename());
        mSVBackgroundView = nibView;
    } else {
        Ref<NSArray> subviews = old ? old->subviews() : NSArray::array();
        NSWindow::setContentView(mSVBackgroundView);
        setFrame(NSMakeRect(f.origin.x, f.origin.y, f.size.width, f.size.height + titleBarHeight()), true);
        for (NSUInteger i = subviews->count(); i > 0; --i)
            mSVBackgroundView->addSubview(kr_cast<NSView>(subviews->objectAtIndex(i - 1)));
        mSVBackgroundView->setWindowStyle(mWindowStyle);
    }
    mSVBackgroundView->_updateMouseTracking();
    mSVBackgroundView->createWindowButtons();
}

void SVWindow::setContentView(const Ref<NSView> &view) {
    if (view.get() != mSVBackgroundView.get())
        if (auto background = kr_cast<SVWindowBackgroundView>(id(view))) mSVBackgroundView = background;
    NSWindow::setContentView(view);
}

void SVWindow::setDocumentEdited(bool flag) {
    NSWindow::setDocumentEdited(flag);
    mSVBackgroundView->setDocumentEdited(flag);
}

void SVWindow::setRepresentedFilename(const Ref<NSString> &name) {
    if (name) NSWindow::setRepresentedFilename(name);
    mSVBackgroundView->setRepresentedFilename(name);
}

void SVWindow::setTitle(const Ref<NSString> &title) {
    if (title) NSWindow::setTitle(title);
    mSVBackgroundView->setTitle(title);
    mSVBackgroundView->setNeedsDisplay(true);
}

void SVWindow::setWindowStyle(int style) {
    mWindowStyle = style;
    mSVBackgroundView->setWindowStyle(style);
    mSVBackgroundView->setNeedsDisplay(true);
}

void SVWindow::setFrame(NSRect frame, bool display, bool animate) {
    NSRect r = keepTopVisibleOnMajorityScreen(frame);
    NSWindow::setFrame(r, display, animate);
    updateOpaqueRegionForFrame(r);
    if (mSVBackgroundView) mSVBackgroundView->_updateMouseTracking();
}

void SVWindow::didOrderWindow() { updateOpaqueRegionForFrame(frame()); }

void SVWindow::didFlushWindow() {
    if (mSVBackgroundView && mSVBackgroundView->window() == this) mSVBackgroundView->_drawFrameShadowAndFlushContext(nullptr);  // flushed already
}

NSRect SVWindow::keepTopVisibleOnMajorityScreen(NSRect r) const {
    Ref<NSArray> screens = NSScreen::screens();
    double best = 0;
    NSRect winner = NSZeroRect;
    bool found = false;
    for (NSUInteger i = 0; screens && i < screens->count(); ++i) {
        NSRect visible = kr_cast<NSScreen>(screens->objectAtIndex(i))->visibleFrame();
        NSRect common = NSIntersectionRect(r, visible);
        double area = double(common.size.width) * double(common.size.height);
        if (area > best) {
            best = area;
            winner = visible;
            found = true;
        }
    }
    if (found && NSMaxY(r) > NSMaxY(winner)) r.origin.y -= NSMaxY(r) - NSMaxY(winner);
    return r;
}

void SVWindow::updateOpaqueRegionForFrame(NSRect f) {
    if (windowNumber() < 0) return;
    NSRect whole = NSMakeRect(0, 0, f.size.width, f.size.height);
    // The frame less a 7×7 square at each corner, where the corners are rounded.
    KRWindowServer::shared()->setWindowOpaqueShape(this, {NSInsetRect(whole, 0, 7), NSInsetRect(whole, 7, 0)});
}

// The close button's close: the delegate and the window are asked first
// (the library window's delegate turns its close into the program's quit).
void SVWindow::performClose(const id &sender) {
    mWindowIsClosing = true;
    NSWindow::performClose(sender);
}

bool SVWindow::validateMenuItem(NSMenuItem *item) {
    if (item && (item->action() == SEL("performMiniaturize:") || item->action() == SEL("performZoom:"))) return true;
    return NSWindow::validateMenuItem(item);
}

void SVWindow::becomeMainWindow() {
    NSWindow::becomeMainWindow();
    mSVBackgroundView->setNeedsDisplay(true);
    mSVBackgroundView->refreshWindowButtons();
}

void SVWindow::resignMainWindow() {
    NSWindow::resignMainWindow();
    if (mWindowIsClosing) return;
    mSVBackgroundView->setNeedsDisplay(true);
    mSVBackgroundView->refreshWindowButtons();
}

void SVWindow::obscure() {
    if (mObscured) return;
    mUnobscuredOrigin = frame().origin;
    mObscured = true;
    setFrameOrigin(kObscuredOrigin);
}

void SVWindow::unobscure() {
    if (!mObscured) return;
    mObscured = false;
    setFrameOrigin(mUnobscuredOrigin);
    mUnobscuredOrigin = NSZeroPoint;
}
