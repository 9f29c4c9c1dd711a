#include "ui/hud/widgets/HUDView.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSShadow.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(HUDView, NSView)
KR_METHODS(HUDView) {
    cls.addMethod("defaultsChanged:", &HUDView::defaultsChanged);
    cls.addMethod("performClose:", &HUDView::performClose);
}

namespace {

constexpr NSStringConstant kTransparentHUDKey{"TransparentHUD"};

bool transparentHUDDefault() { return NSUserDefaults::standardUserDefaults()->boolForKey(kTransparentHUDKey); }

NSSize imageSize(NSButton *button) {
    Ref<NSImage> image = button ? button->image() : nullptr;
    return image ? image->size() : NSZeroSize;
}

void fillRect(NSRect rect, CGFloat white, CGFloat alpha) {
    NSColor::colorWithCalibratedWhite(white / 255.0, alpha)->set();
    NSRectFill(rect);
}

}  // namespace

Ref<NSBezierPath> HUDPanelPath(NSRect r, bool topRounded, bool bottomRounded) {
    const CGFloat x = r.origin.x, y = r.origin.y, X = NSMaxX(r), Y = NSMaxY(r);
    const CGFloat k = HUDView::kCornerRadius, c = HUDView::kCornerControl;
    auto path = NSBezierPath::bezierPath();
    if (bottomRounded) {
        path->moveToPoint(NSMakePoint(x + k, y));
        path->curveToPoint(NSMakePoint(x, y + k), NSMakePoint(x + c, y), NSMakePoint(x, y + c));
    } else {
        path->moveToPoint(NSMakePoint(x, y));
    }
    if (topRounded) {
        path->lineToPoint(NSMakePoint(x, Y - k));
        path->curveToPoint(NSMakePoint(x + k, Y), NSMakePoint(x, Y - c), NSMakePoint(x + c, Y));
        path->lineToPoint(NSMakePoint(X - k, Y));
        path->curveToPoint(NSMakePoint(X, Y - k), NSMakePoint(X - c, Y), NSMakePoint(X, Y - c));
    } else {
        path->lineToPoint(NSMakePoint(x, Y));
        path->lineToPoint(NSMakePoint(X, Y));
    }
    if (bottomRounded) {
        path->lineToPoint(NSMakePoint(X, y + k));
        path->curveToPoint(NSMakePoint(X - k, y), NSMakePoint(X, y + c), NSMakePoint(X - c, y));
    } else {
        path->lineToPoint(NSMakePoint(X, y));
    }
    path->closePath();
    return path;
}

// -- Creation ----------------------------------------------------------------------------------

HUDView::HUDView(NSRect frame, NSObject *delegate, bool showMenu, bool showClose, bool kestro8Style)
    : NSView(frame), mDelegate(delegate), mKestro8StyleHUD(kestro8Style) {
    if (kestro8Style) {
        mCloseButtonOffset = NSMakePoint(2, -1);
        mTitleOffset = NSMakePoint(0, -2);
    }
    _useTransparency = transparentHUDDefault();
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("defaultsChanged:"),
                                                       NSUserDefaultsDidChangeNotification, nullptr);
    const CGFloat x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
    if (showClose) {
        mCloseButton = makeBarButton(NSImage::imageNamed(kestro8Style ? "HUD2-Close"_ns : "hud_titlebar-close"_ns),
                                     SEL("closeHUD:"));
        const NSSize s = imageSize(mCloseButton.get());
        const CGFloat by = isDialogue() ? (h - s.height) / 2 + mCloseButtonOffset.y
                                        : y + h - s.height - 4.5 + mCloseButtonOffset.y;
        mCloseButton->setFrame(NSMakeRect(x + kButtonMargin + mCloseButtonOffset.x, by, s.width, s.height));
        addSubview(mCloseButton);
    }
    if (showMenu) {
        mMenuButton = makeBarButton(NSImage::imageNamed("hud_titlebar-menu"_ns), SEL("toggleHUDMenu:"));
        const NSSize s = imageSize(mMenuButton.get());
        mMenuButton->setFrame(NSMakeRect(w - kButtonMargin - s.width, h - s.height - kButtonMargin, s.width, s.height));
        addSubview(mMenuButton);
    }
}

HUDView::~HUDView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

Ref<HUDView> HUDView::dialogueViewWithOrigin(NSPoint origin, CGFloat width, NSObject *delegate) {
    return makeRef<HUDView>(NSMakeRect(origin.x, origin.y, width, kDialogueHeight), delegate, false, true, false);
}

Ref<NSButton> HUDView::makeBarButton(const Ref<NSImage> &image, SEL action) const {
    auto button = makeRef<NSButton>(NSZeroRect);
    button->setButtonType(NSMomentaryChangeButton);
    button->setBordered(false);
    button->setImage(image);
    button->setImagePosition(NSImageOnly);
    wire(button.get(), action);
    return button;
}

void HUDView::wire(NSButton *button, SEL action) const {
    NSObject *target = mDelegate.get();
    if (target && target->respondsToSelector(action)) {
        button->setAction(action);
        button->setTarget(target);
    } else {
        button->setAction(SEL());
        button->setTarget(nullptr);
    }
}

NSRect HUDView::frameRectForContentRect(NSRect rect) {
    rect.size.height += kTitleBarHeight;
    return rect;
}

// -- Title and message -------------------------------------------------------------------------

Ref<NSDictionary> HUDView::hudTextAttributes(NSLineBreakMode lineBreak, const Ref<NSFont> &font,
                                             const Ref<NSColor> &colour) {
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setLineBreakMode(lineBreak);
    paragraph->setAlignment(NSCenterTextAlignment);
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, -1));
    shadow->setShadowBlurRadius(1);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(paragraph, NSParagraphStyleAttributeName.str());
    attributes->setObject(shadow, NSShadowAttributeName.str());
    attributes->setObject(font, NSFontAttributeName.str());
    attributes->setObject(colour, NSForegroundColorAttributeName.str());
    return attributes;
}

Ref<NSDictionary> HUDView::titleAttributes() const {
    if (mKestro8StyleHUD)
        return hudTextAttributes(NSLineBreakByTruncatingTail, NSFont::fontWithName("LucidaGrande-Bold"_ns, 11),
                              NSColor::colorWithCalibratedRed(210 / 255.0, 210 / 255.0, 210 / 255.0, 1.0));
    return hudTextAttributes(NSLineBreakByTruncatingTail, NSFont::systemFontOfSize(11), NSColor::whiteColor());
}

Ref<NSDictionary> HUDView::messageAttributes() {
    return hudTextAttributes(NSLineBreakByWordWrapping, NSFont::systemFontOfSize(11), NSColor::whiteColor());
}

Ref<NSString> HUDView::cutTitleToFit(const Ref<NSString> &title, const Ref<NSDictionary> &attributes,
                                     CGFloat closeWidth) {
    const CGFloat room = bounds().size.width - (6 + closeWidth);
    if (_resizesToTitle || NSAttributedString::attributedStringWithString(title, attributes)->size().width <= room)
        return title;
    const CGFloat wWidth = NSAttributedString::attributedStringWithString("W"_ns, attributes)->size().width;
    const CGFloat fit = wWidth > 0 ? std::floor(room / wWidth) : 0;
    const NSUInteger n = fit > 0 ? NSUInteger(fit) : 0;
    if (n >= title->length()) return title;
    return title->substringToIndex(n)->stringByAppendingString("..."_ns);
}

void HUDView::setTitle(const Ref<NSString> &title) {
    if (StringUtil::sameText(title, _pTitle)) return;
    _pTitle = title ? title->copy() : nullptr;
    if (NSWindow *w = window()) w->setTitle(title ? title : NSString::string());
    const Ref<NSDictionary> attributes = titleAttributes();
    const CGFloat closeWidth = imageSize(mCloseButton.get()).width;
    if (_pTitle) _pTitle = cutTitleToFit(_pTitle, attributes, closeWidth);
    _pDisplayStr = NSAttributedString::attributedStringWithString(_pTitle ? _pTitle : NSString::string(), attributes);
    const NSSize size = _pDisplayStr->size();
    if (_resizesToTitle) resizeToTitle(size.width, closeWidth);
    placeTitle(size.width, size.height);
}

void HUDView::resizeToTitle(CGFloat titleW, CGFloat closeWidth) {
    const CGFloat needed = titleW + closeWidth + 6, have = bounds().size.width;
    if (needed > have)
        resizeWindowWidthKeepingCentre(titleW + 22 + closeWidth + 6);
    else if (have > needed)
        resizeWindowWidthKeepingCentre(titleW + 33 + closeWidth + 6);
}

void HUDView::resizeWindowWidthKeepingCentre(CGFloat width) {
    NSWindow *w = window();
    if (!w) return;
    NSRect f = w->frame();
    f.origin.x -= (width - f.size.width) / 2;
    f.size.width = width;
    w->setFrame(f, false);
}

void HUDView::placeTitle(CGFloat titleW, CGFloat titleH) {
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    const bool dialogue = isDialogue();
    const CGFloat y = dialogue ? (h - titleH) / 2 + 1 : h - 17;
    _strHitRect = NSMakeRect((w - titleW) / 2, y, titleW, titleH);
    setNeedsDisplayInRect(_strDrawRect);
    const CGFloat left = dialogue ? 22 : kTitleSideInset;
    _strDrawRect = NSMakeRect(left + mTitleOffset.x, y + mTitleOffset.y, w - 31, titleH);
    setNeedsDisplayInRect(_strDrawRect);
    _imagePoint = NSMakePoint(_strHitRect.origin.x + titleW, h - 16);
}

void HUDView::setMessage(const Ref<NSString> &message) {
    if (StringUtil::sameText(message, mMessage)) return;
    setStoredMessage(message, messageAttributes());
    const CGFloat width = mMessageAttString ? mMessageAttString->size().width : 0;
    if (_resizesToTitle && width > bounds().size.width) resizeWindowWidthKeepingCentre(width + 22);
}

void HUDView::setStoredMessage(const Ref<NSString> &message, const Ref<NSDictionary> &attributes) {
    mMessage = message ? message->copy() : nullptr;
    mMessageAttString = mMessage ? NSAttributedString::attributedStringWithString(mMessage, attributes) : nullptr;
}

// -- Size and background art -------------------------------------------------------------------

NSRect HUDView::contentRect() const {
    NSRect r = bounds();
    r.size.height = std::max<CGFloat>(0, r.size.height - kTitleBarHeight);
    return r;
}

void HUDView::composeBackground(NSSize size) {
    Ref<NSImage> art = NSImage::imageNamed("HUD2-BackgroundWithTitlebar"_ns);
    auto picture = NSImage::imageWithSize(size);
    if (art) {
        const CGFloat W = size.width, H = size.height, AW = art->size().width, AH = art->size().height;
        // Each slice: where it goes in the view, then where it comes from in the art.
        const CGFloat slices[9][2][4] = {
            {{0, 0, 20, 22}, {0, 0, 20, 22}},
            {{W - 20, 0, 20, 22}, {AW - 20, 0, 20, 22}},
            {{0, H - 26, 20, 26}, {0, AH - 26, 20, 26}},
            {{W - 20, H - 26, 20, 26}, {AW - 20, AH - 26, 20, 26}},
            {{20, 22, W - 40, H - 48}, {20, 22, AW - 40, AH - 48}},
            {{0, 22, 20, H - 48}, {0, 22, 20, AH - 48}},
            {{W - 20, 22, 20, H - 48}, {AW - 20, 22, 20, AH - 48}},
            {{20, H - 26, W - 40, 26}, {20, AH - 26, AW - 40, 26}},
            {{20, 0, W - 40, 22}, {20, 0, AW - 40, 22}},
        };
        picture->lockFocus();
        auto rect = [](const CGFloat (&r)[4]) { return NSMakeRect(r[0], r[1], r[2], r[3]); };
        for (const auto &slice : slices)
            if (!NSIsEmptyRect(rect(slice[0])) && !NSIsEmptyRect(rect(slice[1])))
                art->drawInRect(rect(slice[0]), rect(slice[1]), NSCompositeSourceOver, 1.0);
        picture->unlockFocus();
    }
    _bgImage = picture;
}

void HUDView::resizeToAccomodateSize(NSSize size) {
    if (mKestro8StyleHUD) composeBackground(size);
    resizeKeepingTop(size.width, size.height + kTitleBarHeight);
}

void HUDView::resizeKeepingTop(CGFloat width, CGFloat height) {
    NSRect f = frame();
    if (f.size.width == width && f.size.height == height) return;
    setFrame(NSMakeRect(f.origin.x, f.origin.y, width, height));
    NSWindow *w = window();
    if (!w) return;
    NSRect wf = w->frame();
    w->setFrame(NSMakeRect(wf.origin.x, wf.origin.y - (height - wf.size.height), width, height), true, true);
}

void HUDView::setUsesBGArt(bool flag, const Ref<NSString> &name) {
    mKestro8StyleHUD = false;
    storeBackgroundArt(flag, name);
}

void HUDView::storeBackgroundArt(bool flag, const Ref<NSString> &name) {
    if (!flag) {
        _bgImage = nullptr;
        return;
    }
    _bgImage = NSImage::imageNamed(name);
    NSWindow *w = window();
    if (w && _bgImage) {
        NSRect f = w->frame();
        f.size = _bgImage->size();
        w->setFrame(f, false);
    }
}

// -- Settings, delegate, menu ------------------------------------------------------------------

Ref<NSColor> HUDView::backgroundColor() const {
    return NSColor::colorWithCalibratedWhite(_backgroundGray / 255.0, panelAlpha());
}

void HUDView::setDelegate(NSObject *delegate) {
    mDelegate = delegate;
    if (mCloseButton) wire(mCloseButton.get(), SEL("closeHUD:"));
}

void HUDView::performClose(const id &) {
    NSObject *target = mCloseButton ? mCloseButton->target() : nullptr;
    if (target && target->respondsToSelector(SEL("closeHUD:"))) target->performSelector(SEL("closeHUD:"), self());
}

bool HUDView::validateMenuItem(NSMenuItem *item) {
    return item && item->action() == SEL("performClose:") && mCloseButton;
}

void HUDView::defaultsChanged(const Ref<NSNotification> &) {
    const bool transparent = transparentHUDDefault();
    if (transparent == _useTransparency) return;
    _useTransparency = transparent;
    setNeedsDisplay(true);
    displayIfNeeded();
}

// -- Geometry helpers --------------------------------------------------------------------------

NSPoint HUDView::dismissCenter() const {
    const NSRect b = bounds();
    return NSMakePoint(NSMinX(b) + kButtonMargin, NSMaxY(b) - 9.5);
}

NSPoint HUDView::inspectorCenter() const {
    const NSRect b = bounds();
    return NSMakePoint(NSMaxX(b) - kButtonMargin, NSMaxY(b) - 9.5);
}

static bool inZone(NSPoint p, NSPoint centre) {
    const CGFloat dx = p.x - centre.x, dy = p.y - centre.y;
    return dx * dx + dy * dy <= HUDView::kZoneRadiusSquared;
}

bool HUDView::dismissHitCheck(NSPoint point) const { return inZone(point, dismissCenter()); }
bool HUDView::inspectorHitCheck(NSPoint point) const { return inZone(point, inspectorCenter()); }

bool HUDView::menuHitCheck(NSPoint point) const {
    return NSPointInRect(point, NSMakeRect(_imagePoint.x - 3, _imagePoint.y - 3, 6, 6));
}

Ref<NSEvent> HUDView::doHUDMenu(NSEvent *event) const {
    NSPoint at = _strHitRect.origin;
    if (isFlipped()) at.y += _strHitRect.size.height;
    at = convertPointToView(at, nullptr);
    return NSEvent::mouseEventWithType(event->type(), at, event->modifierFlags(), event->timestamp(),
                                       event->windowNumber(), nullptr, event->eventNumber(),
                                       event->clickCount(), event->pressure());
}

// -- Dragging the window -----------------------------------------------------------------------

void HUDView::mouseDown(NSEvent *event) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (dismissHitCheck(p)) {
        _isDismissingWindow = _isAboutToDismiss = true;
    } else if (inspectorHitCheck(p)) {
        _isShowingInspector = _isAboutToShowInspector = true;
    } else if (NSWindow *w = window()) {
        _isMovingWindow = true;
        _initialWindowPos = w->frame().origin;
        _initialMousePos = w->convertBaseToScreen(event->locationInWindow());
    }
}

void HUDView::mouseDragged(NSEvent *event) {
    const NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (_isMovingWindow)
        moveWindow(event);
    else if (_isDismissingWindow)
        _isAboutToDismiss = dismissHitCheck(p);
    else if (_isShowingInspector)
        _isAboutToShowInspector = inspectorHitCheck(p);
}

void HUDView::moveWindow(NSEvent *) {
    NSWindow *w = window();
    if (!w) return;
    const NSPoint mouse = NSEvent::mouseLocation();
    NSPoint origin = NSMakePoint(mouse.x - _initialMousePos.x + _initialWindowPos.x,
                                 mouse.y - _initialMousePos.y + _initialWindowPos.y);
    if (Ref<NSScreen> screen = w->screen())
        origin.y = std::min(origin.y, NSMaxY(screen->visibleFrame()) - w->frame().size.height);
    w->setFrameOrigin(origin);
}

void HUDView::mouseUp(NSEvent *) {
    if (_isDismissingWindow || _isShowingInspector) {
        _isDismissingWindow = _isAboutToDismiss = false;
        _isShowingInspector = _isAboutToShowInspector = false;
    } else if (_isMovingWindow) {
        didMoveWindow();
        _isMovingWindow = false;
    }
}

void HUDView::didMoveWindow() {
    NSWindow *w = window();
    Ref<NSScreen> screen = w ? w->screen() : nullptr;
    if (!screen) return;
    const NSRect V = screen->visibleFrame(), F = w->frame();
    const CGFloat lowest = V.origin.y - F.size.height + kTitleBarHeight;
    if (lowest > F.origin.y && V.size.height > F.size.height) w->setFrameOrigin(NSMakePoint(F.origin.x, lowest));
}

// -- Drawing -----------------------------------------------------------------------------------

void HUDView::drawRect(NSRect dirtyRect) {
    const NSRect b = bounds();
    NSColor::clearColor()->set();
    NSRectFill(b);
    if (isDialogue()) {
        NSColor::colorWithCalibratedWhite(_backgroundGray / 255.0, 0.85)->setFill();
        HUDPanelPath(NSMakeRect(0, 0, b.size.width, b.size.height), true, true)->fill();
    } else {
        drawRegularPanel(b);
    }
    if (_pDisplayStr) _pDisplayStr->drawInRect(_strDrawRect);
    placeButtonsWhileDrawing(b, dirtyRect);
    if (_divideSubviews) drawDividers(b, b.size.height - kTitleBarHeight);
}

void HUDView::drawRegularPanel(NSRect b) {
    const CGFloat w = b.size.width, h = b.size.height;
    const CGFloat titleW = _pDisplayStr ? _pDisplayStr->size().width : 0;
    _strHitRect.origin = NSMakePoint(w / 2 - titleW / 2, h - kTitleBarHeight + 2);
    _strDrawRect.origin = NSMakePoint(_strHitRect.origin.x + mTitleOffset.x, _strHitRect.origin.y + mTitleOffset.y);
    _strDrawRect.size.width = titleW;
    if (_bgImage) {
        _bgImage->drawInRect(b, NSMakeRect(0, 0, _bgImage->size().width, _bgImage->size().height), NSCompositeCopy,
                             1.0);
        return;
    }
    const CGFloat alpha = panelAlpha();
    NSColor::colorWithCalibratedWhite(64 / 255.0, alpha)->setFill();
    HUDPanelPath(NSMakeRect(0, h - kTitleBarHeight, w, kTitleBarHeight), true, false)->fill();
    NSColor::colorWithCalibratedWhite(_backgroundGray / 255.0, alpha)->setFill();
    HUDPanelPath(NSMakeRect(0, 0, w, h - kTitleBarHeight), false, true)->fill();
    if (mMessageAttString) {
        const CGFloat mh = mMessageAttString->size().height;
        mMessageAttString->drawInRect(NSMakeRect(b.origin.x, (h - mh) / 2, w, mh));
    }
}

// The pass under way draws this view, then its buttons: the places a button
// leaves and takes are both drawn in it when they lie in the rect drawn. The
// marks of such a move are dropped, so the next pass (the next step of a
// fade) does not draw the panel again.
void HUDView::placeButtonsWhileDrawing(NSRect b, NSRect drawn) {
    NSWindow *w = window();
    const NSRect marked = w ? w->dirtyRect() : NSZeroRect;
    const bool unmarked = !needsDisplay();
    NSView *const buttons[] = {mCloseButton.get(), mMenuButton.get()};
    NSRect moved = NSZeroRect;
    auto addPlaces = [&] {
        for (NSView *button : buttons)
            if (button) moved = NSUnionRect(moved, button->frame());
    };
    addPlaces();
    placeButtons(b);
    addPlaces();
    if (!w || !unmarked || NSIsEmptyRect(moved) || !NSContainsRect(drawn, moved)) return;
    w->setViewsNeedDisplay(false);
    if (!NSIsEmptyRect(marked)) w->invalidateRect(marked);
    clearInvalidRect();
    for (NSView *button : buttons)
        if (button) button->clearInvalidRect();
}

void HUDView::placeButtons(NSRect b) {
    const CGFloat x0 = b.origin.x, y0 = b.origin.y, w = b.size.width, h = b.size.height;
    if (mCloseButton && _hasDismissButton) {
        const NSSize s = mCloseButton->frame().size;
        NSPoint at;
        if (isDialogue())
            at = NSMakePoint(x0 + 3, (h - s.height) / 2);
        else if (_bgImage)
            at = NSMakePoint(x0 + 9, y0 + h - s.height - 5);
        else
            at = NSMakePoint(x0 + 3, y0 + h - s.height - 3);
        moveButton(mCloseButton.get(), NSMakeRect(at.x + mCloseButtonOffset.x, at.y + mCloseButtonOffset.y, s.width,
                                                  s.height));
    }
    if (mMenuButton) {
        const NSSize s = imageSize(mMenuButton.get());
        moveButton(mMenuButton.get(), NSMakeRect(w - 3 - s.width - 0.5, h - s.height - 3, s.width, s.height));
    }
}

// A button already in place is left alone.
void HUDView::moveButton(NSView *button, NSRect frame) {
    if (!NSEqualRects(button->frame(), frame)) button->setFrame(frame);
}

void HUDView::drawDividers(NSRect b, CGFloat limit) {
    const CGFloat w = b.size.width, alpha = panelAlpha();
    const auto &subviews = subviewList();
    for (size_t i = 0; i + 1 < subviews.size(); ++i) {
        const CGFloat top = NSMaxY(subviews[i]->frame());
        if (top >= limit) continue;
        fillRect(KRFloorRect(NSMakeRect(14, top - 1, w - 28, 1)), 60, alpha);
        fillRect(KRFloorRect(NSMakeRect(14, top, w - 28, 1)), 22, alpha);
        if (!_bgImage) fillRect(NSMakeRect(14, top - 1, w - 28, 1), 22, alpha);
    }
}
