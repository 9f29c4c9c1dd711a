#include "ui/hud/flip/KRViewFlip.h"

#include "Utils/GeometryHelpers.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/Genie.h"
#include "ui/hud/HUDHost.h"
#include "ui/hud/windows/DisappearingWindow.h"
#include "ui/hud/windows/SVWindow.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRViewFlip, NSResponder)
KR_DEFINE_CLASS(FlipRolloverView, NSView)
KR_DEFINE_CLASS(ClickToSuperview, NSImageView)
KR_DEFINE_CLASS(KRFlipSkimView, NSView)

namespace {

constexpr double kTickSeconds = 0.01;
constexpr float kShadingPerProgress = 0.75f;
constexpr float kShadingRedrawDelta = 0.1f;
constexpr float kBackgroundAlpha = 0.05f;
constexpr unichar kLeftArrow = 0xF702, kRightArrow = 0xF703, kEscape = 0x1B;
constexpr unsigned long kCommandKey = 1ul << 20;

// A view over a window's whole content that swallows the mouse and keys.
Ref<TransparentView> eventSwallowingView(NSRect frame) {
    auto view = makeRef<TransparentView>(frame);
    view->suppressMouse(true);
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    return view;
}

Ref<NSImage> loadOnce(Ref<NSImage> &slot, const char *name) {
    if (!slot) slot = NSImage::imageNamed(NSString::stringWithUTF8String(name));
    return slot;
}

// One arrow: a missing neighbour shows the disabled art undimmed; an arrow
// that comes back gets its normal art (an enabled arrow is left as it is).
void setArrow(NSButton *button, bool exists, const Ref<NSImage> &normal, const Ref<NSImage> &disabled) {
    if (!button) return;
    if (!exists) {
        button->setImage(disabled);
        if (auto *cell = kr_cast<NSButtonCell>(button->cell())) cell->setImageDimsWhenDisabled(false);
        button->setEnabled(false);
    } else if (!button->isEnabled()) {
        button->setImage(normal);
        button->setEnabled(true);
    }
}

void detach(NSWindow *parent, NSWindow *child) {
    if (parent && child) parent->removeChildWindow(child);
}

}  // namespace

KRViewFlip::~KRViewFlip() {
    stopObserving();
    stopTimer();
    if (m_bg_window) {
        detach(m_bg_window.get(), m_window.get());
        detach(m_bg_window.get(), m_front_window.get());
        detach(mMainWindow.get(), m_bg_window.get());
    }
    for (NSWindow *w : {static_cast<NSWindow *>(m_window.get()), m_front_window.get(), m_bg_window.get()})
        if (w) w->orderOut(nullptr);
    if (m_window) {
        m_window->undoManager()->removeAllActionsWithTarget(this);
        m_window->setDelegate(nullptr);
        m_window->setKeyEventHandler(nullptr);
    }
}

NSRect KRViewFlip::shadingWindowFrame(NSWindow *mainWindow) {
    NSRect frame = mainWindow->frame();
    auto *sv = kr_cast<SVWindow>(mainWindow);
    frame.size.height -= sv ? sv->titleBarHeight() : 0;
    return frame;
}

void KRViewFlip::makeImageViews(const Ref<NSImage> &image, NSRect start, const char *backgroundArt, NSView *content,
                                Ref<NSImageView> &front, Ref<NSImageView> &background) {
    front = makeRef<NSImageView>(NSMakeRect(0, 0, start.size.width, start.size.height));
    front->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    front->setImage(image);
    m_front_window->contentView()->addSubview(front);
    Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(backgroundArt));
    NSSize size = art ? art->size() : m_window->frame().size;
    background = makeRef<NSImageView>(NSMakeRect(0, 0, size.width, size.height));
    background->setImage(art);
    background->setImageFrameStyle(NSImageFrameNone);
    background->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    background->setImageScaling(NSScaleToFit);
    m_window->contentView()->addSubview(background);
    if (content) background->addSubview(Ref<NSView>(content));
}

void KRViewFlip::setDoneButtonTitle(NSButton *button) {
    if (!button) return;
    button->setTitle(StringUtil::localizedString("DoneButtonLabel"_ns));
    button->setFont(NSFont::fontWithName("Lucida Grande Bold"_ns, 11));
    button->setAlignment(NSCenterTextAlignment);
}

Ref<NSButton> KRViewFlip::addPanelButtons(NSView *content) {
    auto button = [this, content](NSRect frame, const char *action) {
        auto b = makeRef<NSButton>(frame);
        b->setTarget(this);
        b->setAction(SEL(action));
        content->addSubview(b);
        return b;
    };
    setPrevButton(button(NSMakeRect(20, 10, 20, 20), "previous:"));
    setNextButton(button(NSMakeRect(45, 10, 20, 20), "next:"));
    return button(NSMakeRect(content->frame().size.width - 80, 10, 60, 22), "close:");
}

void KRViewFlip::setupForStartingAtGlobalRect(NSRect start, NSRect end, NSRect parentView) {
    NSWindow *main = NSApp ? NSApp->mainWindow() : nullptr;
    if (!main) return;  // nothing to flip over: the panel stays closed
    m_percent = 0;
    m_step = stepAmount();
    _animating = true;
    _direction = end.origin.x + end.size.width * 0.5 > start.origin.x ? 3 : 4;
    if (m_front_window) {
        m_bg_window->setFrame(shadingWindowFrame(main), false);
        m_front_window->setFrame(start, false);
        m_window->setFrame(end, false);
    } else {
        makeWindows(start, end, main);
    }
    placeShadingView(parentView);
    mMainWindow = main;
    setTransform();
    observeMainWindow(main);
}

void KRViewFlip::makeWindows(NSRect start, NSRect end, NSWindow *mainWindow) {
    m_front_window = makeRef<NSWindow>(start, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    m_front_window->setReleasedWhenClosed(false);
    m_front_window->setOpaque(false);
    m_front_window->setBackgroundColor(NSColor::clearColor());

    m_window = makeRef<DisappearingWindow>(end, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    m_window->setReleasedWhenClosed(false);
    m_window->setOpaque(false);
    m_window->setAlphaValue(0.999);
    m_window->setHasShadow(true);
    m_window->setBackgroundColor(NSColor::clearColor());
    m_window->setAcceptsMouseMovedEvents(true);
    m_window->setDelegate(this);
    m_window->setKeyEventHandler(this);

    NSRect shaded = shadingWindowFrame(mainWindow);
    m_bg_window = makeRef<NSWindow>(shaded, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    m_bg_window->setAlphaValue(0.999);
    Ref<TransparentView> content = eventSwallowingView(NSMakeRect(0, 0, shaded.size.width, shaded.size.height));
    content->setColor(NSColor::colorWithCalibratedWhite(0, kBackgroundAlpha));
    m_bg_window->setContentView(content);
    _shadingView = eventSwallowingView(NSZeroRect);
    content->addSubview(_shadingView);
    m_bg_window->setReleasedWhenClosed(false);
    m_bg_window->setOpaque(false);
    m_bg_window->setBackgroundColor(NSColor::clearColor());
}

void KRViewFlip::placeShadingView(NSRect parentView) {
    NSPoint origin = m_bg_window->convertScreenToBase(parentView.origin);
    _shadingView->setFrame(NSRect{origin, parentView.size});
}

void KRViewFlip::observeMainWindow(NSWindow *mainWindow) {
    stopObserving();
    KRWeak<KRViewFlip> weak(this);
    auto *center = NSNotificationCenter::defaultCenter().get();
    mResizeObserver = center->addObserverForName(NSWindowDidResizeNotification, mainWindow, [weak](NSNotification *) {
        if (Ref<KRViewFlip> flip = weak.strong()) flip->mainWindowResized();
    });
    mSheetObserver = center->addObserverForName(NSWindowDidEndSheetNotification, mainWindow, [weak](NSNotification *) {
        if (Ref<KRViewFlip> flip = weak.strong()) flip->locationSheetEnded();
    });
}

void KRViewFlip::stopObserving() {
    auto *center = NSNotificationCenter::defaultCenter().get();
    for (id *token : {&mResizeObserver, &mSheetObserver})
        if (*token) center->removeObserver(token->get()), *token = nullptr;
}

void KRViewFlip::show() {
    if (!m_window || !mMainWindow) return;
    placeWindows();
    animationAboutToStart();
    m_bg_window->orderFront(nullptr);
    m_window->orderFront(nullptr);
    m_front_window->orderFront(nullptr);
    runTimer();
}

void KRViewFlip::placeWindows() {
    Ref<NSWindow> main = mMainWindow.strong();
    if (!main || !m_bg_window) return;
    main->addChildWindow(m_bg_window.get(), NSWindowAbove);
    m_bg_window->addChildWindow(m_window.get(), NSWindowAbove);
    m_bg_window->addChildWindow(m_front_window.get(), NSWindowAbove);
}

void KRViewFlip::close(const id &) {
    Ref<KRViewFlip> keep(this);  // the commit may let the host go
    _animating = true;
    closeWithSave(true);
    stopObserving();
}

void KRViewFlip::closeWithSave(bool save) {
    if (!m_window) return;  // never opened
    Ref<KRViewFlip> keep(this);
    if (save) commitChanges();
    m_window->makeFirstResponder(nullptr);
    m_percent = 1;
    m_step = -stepAmount();
    runTimer();
    timerTick();
}

void KRViewFlip::hide() {
    if (!m_window) return;
    stopObserving();
    m_step = -stepAmount();
    runTimer();
}

void KRViewFlip::next(const id &) {
    clearUndos();
    commitChanges();
}

void KRViewFlip::previous(const id &) {
    clearUndos();
    commitChanges();
}

bool KRViewFlip::moveOnFromTextView(NSTextView *textView, NSTextView *own, SEL command) {
    if (!textView || textView != own || command != SEL("insertTab:") || !m_window) return false;
    // The text view is the first responder while its keys arrive: the next
    // key view is the one following it.
    m_window->selectNextKeyView(nullptr);
    return true;
}

bool KRViewFlip::finishNameField(NSControl *control, NSControl *name, SEL command) {
    if (!control || control != name || !m_window) return false;
    if ((command == SEL("insertNewline:") || command == SEL("insertNewlineIgnoringFieldEditor:")) &&
        m_window->makeFirstResponder(m_window.get()))
        return true;
    if (command != SEL("insertTab:")) return false;
    m_window->selectNextKeyView(nullptr);
    return true;
}

void KRViewFlip::updateButtonsForState() {
    const bool hasPrevious = _mListState == KRFlipPreviousOnly || _mListState == KRFlipBoth;
    const bool hasNext = _mListState == KRFlipNextOnly || _mListState == KRFlipBoth;
    if (_prevButton)
        setArrow(_prevButton.get(), hasPrevious, loadOnce(mPreviousButton, "event-info-arrowLeft-N"),
                 loadOnce(mPreviousButtonDisabled, "event-info-arrowLeft-D"));
    if (_nextButton)
        setArrow(_nextButton.get(), hasNext, loadOnce(mNextButton, "event-info-arrowRight-N"),
                 loadOnce(mNextButtonDisabled, "event-info-arrowRight-D"));
}

void KRViewFlip::updateAnimateRect(NSRect rect) {
    if (m_front_window) m_front_window->setFrame(rect, false);
}

// ---- The flip

void KRViewFlip::runTimer() {
    if (m_timer) return;
    KRWeak<KRViewFlip> weak(this);
    m_timer = NSTimer::scheduledTimerWithTimeInterval(kTickSeconds, true, [weak](NSTimer *) {
        if (Ref<KRViewFlip> flip = weak.strong()) flip->timerTick();
    });
}

void KRViewFlip::stopTimer() {
    if (!m_timer) return;
    Ref<NSTimer> timer = std::move(m_timer);
    timer->invalidate();
}

void KRViewFlip::timerTick() {
    if (!m_window) return;
    Ref<KRViewFlip> keep(this);  // the hooks may let the host go
    const float old = m_percent;
    m_percent += m_step;
    if (!(m_percent > 0)) {
        endClosing();
        return;
    }
    if (m_percent >= 1) {
        m_percent = 1;
        if (old == 1.0f) {
            m_window->makeKeyAndOrderFront(nullptr);
            stopTimer();
            animationCompleted();
        }
    }
    setTransform();
}

void KRViewFlip::endClosing() {
    stopTimer();
    m_bg_window->removeChildWindow(m_window.get());
    m_window->orderOut(nullptr);
    m_bg_window->removeChildWindow(m_front_window.get());
    if (Ref<NSWindow> main = mMainWindow.strong()) main->removeChildWindow(m_bg_window.get());
    m_front_window->orderOut(nullptr);
    m_bg_window->orderOut(nullptr);
    animationOutCompleted();
}

void KRViewFlip::setTransform() {
    if (!m_window) return;
    const float s = float((std::sin(double(m_percent) * M_PI - M_PI / 2) + 1) * 0.5);
    const float a = 2 * s;
    const float panelTurn = a - 1 < 0 ? 1 : 1 - (a - 1);
    const float frontTurn = std::min(1.0f, a);
    const int panelCode = _direction == 3 ? 3 : 4;
    const int frontCode = _direction == 3 ? 4 : 3;
    const NSRect target = midFrameFromRect(m_window->frame(), m_front_window->frame());
    spinWindow(m_window.get(), panelCode, panelTurn, target);
    spinWindow(m_front_window.get(), frontCode, frontTurn, target);
    setShadingAlpha(m_percent * kShadingPerProgress);
}

void KRViewFlip::setShadingAlpha(float alpha) {
    if (!(std::fabs(_lastShadingColorDrawn - alpha) > kShadingRedrawDelta)) return;
    _lastShadingColorDrawn = alpha;
    _shadingView->setColor(NSColor::colorWithCalibratedWhite(0, alpha));
}

NSRect KRViewFlip::midFrameFromRect(NSRect from, NSRect to) { return InterpolateRect(from, to, 0.5); }

// ---- Undo

void KRViewFlip::pushUndoDictionary() {
    if (!m_window) return;
    KRWeak<KRViewFlip> weak(this);
    Ref<NSDictionary> snapshot = currentUndoDictionary();
    m_window->undoManager()->registerUndo(this, [weak, snapshot] {
        if (Ref<KRViewFlip> flip = weak.strong()) flip->performUndo(snapshot);
    });
}

void KRViewFlip::performUndo(const Ref<NSDictionary> &dictionary) {
    if (!m_window) return;
    m_window->makeFirstResponder(nullptr);
    pushUndoDictionary();
    takeUndoValuesFromDictionary(dictionary.get());
    updateUI();
}

void KRViewFlip::clearUndos() {
    if (m_window) m_window->undoManager()->removeAllActions();
}

void KRViewFlip::mainWindowResized() { close(self()); }

void KRViewFlip::locationSheetEnded() {
    if (m_window) m_window->makeKeyAndOrderFront(nullptr);
}

// ---- The panel's window and fields

NSResponder *KRViewFlip::windowWillReturnFieldEditor(NSWindow *, const id &) {
    if (!mFieldEditor) mFieldEditor = HUDHost::current().makeFlipFieldEditor();
    return mFieldEditor.get();
}

void KRViewFlip::keyDown(NSEvent *event) {
    Ref<NSString> characters = event->charactersIgnoringModifiers();
    if (!characters || characters->length() == 0) return;
    const unichar c = characters->characterAtIndex(0);
    Ref<KRViewFlip> keep(this);
    if (c == kLeftArrow) previous(self());
    else if (c == kRightArrow) next(self());
    else if (c == kEscape) closeWithSave(false);
    if (event->modifierFlags() & kCommandKey) {
        if (c == '[') previous(self());
        else if (c == ']') next(self());
    }
}

bool KRViewFlip::textShouldBeginEditing(NSTextView *) {
    pushUndoDictionary();
    return true;
}

bool KRViewFlip::controlTextShouldBeginEditing(NSControl *, const id &) {
    pushUndoDictionary();
    return true;
}

Ref<NSArray> KRViewFlip::controlTextViewCompletions(NSControl *control, const id &, const Ref<NSArray> &, NSRange,
                                                    NSInteger *) {
    if (auto *field = kr_cast<NSTextField>(control)) field->abortEditing();
    return nullptr;
}

void KRViewFlip::controlTextDidBeginEditing(NSNotification *notification) {
    controlTextShouldBeginEditing(kr_cast<NSControl>(notification->object().get()), nullptr);
}

// ---- Shared by the panels' skimming views

int KRFlipSkimIndex(NSView *view, int count) {
    NSWindow *window = view->window();
    const CGFloat width = view->frame().size.width;
    if (!window || count <= 0 || !(width > 0)) return 0;
    const NSPoint p = view->convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr);
    const double f = std::clamp(double(p.x) / double(width), 0.0, 1.0);
    return std::min(int(double(count) * f), count - 1);
}

bool KRFlipResetTrackingRect(NSView *view, NSTrackingRectTag &tag, CGFloat inset) {
    NSView *superview = view->superview();
    NSWindow *window = view->window();
    if (!superview || !window) return false;
    if (tag > 0) superview->removeTrackingRect(tag);
    const NSPoint p = view->convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr);
    NSRect tracked = NSInsetRect(view->frame(), inset, inset);
    const NSSize size = tracked.size;
    const bool inside = NSPointInRect(p, NSMakeRect(2 + inset, inset, size.width, size.height));
    tracked.origin.x += 2;
    tag = superview->addTrackingRect(tracked, view, view, inside);
    return inside;
}

void KRFlipSkimView::dropImage() {
    if (mCurrentImage) CGImageRelease(mCurrentImage);
    mCurrentImage = nullptr;
}

void KRFlipSkimView::resetTrackingRect() {
    if (!KRFlipResetTrackingRect(this, mTrackingTag, mTrackingInset)) return;
    mInside = true;
    window()->makeFirstResponder(this);
    updateSkim();
}

void KRFlipSkimView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    resetTrackingRect();
}

void KRFlipSkimView::startSkimming() {
    mInside = true;
    if (window()) {
        window()->makeKeyAndOrderFront(nullptr);
        window()->makeFirstResponder(this);
    }
    updateSkim();
}

void KRFlipSkimView::stopSkimming() {
    mInside = false;
    if (window()) window()->makeFirstResponder(nullptr);
}

CGContextRef KRFlipCreateContext(NSView *view) {
    const CGFloat width = std::max<CGFloat>(0, std::trunc(view->frame().size.width));
    const CGFloat height = std::max<CGFloat>(0, std::trunc(view->frame().size.height));
    if (!(width >= 1 && height >= 1 && width <= 0x8000 && height <= 0x8000)) return nullptr;
    const size_t w = size_t(width), h = size_t(height);
    return CGBitmapContextCreate(nullptr, w, h, 8, w * 4, KRColorProfiles::currentMonitorColorSpace(),
                                 kCGImageAlphaPremultipliedFirst);
}

void KRFlipRotateAboutCentre(CGContextRef context, float rotation, CGFloat width, CGFloat height) {
    if (!(std::fabs(rotation) > 1.1920929e-7f)) return;
    CGContextTranslateCTM(context, width / 2, height / 2);
    CGContextRotateCTM(context, rotation * 0.01745329f);
    if (KRAngleIsQuarterTurn(rotation)) CGContextTranslateCTM(context, -height / 2, -width / 2);
    else CGContextTranslateCTM(context, -width / 2, -height / 2);
}

void KRFlipAnnounceSkimmedPlace(NSView *view, KRPhotoInfo *photo) {
    if (!photo || !photo->hasLocationForLookup()) return;
    const double latitude = photo->gpsLatitude(), longitude = photo->gpsLongitude();
    if (!(std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180)) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "SkimmingPhotoWithLocation"_ns, view,
        NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithFloat(float(latitude)), "latitude"_ns,
                                                   NSNumber::numberWithFloat(float(longitude)), "longitude"_ns));
}

// ---- FlipRolloverView

void FlipRolloverView::awakeFromNib() {
    if (NSView *superview = this->superview()) mTrackingRect = superview->addTrackingRect(frame(), this, nullptr, false);
}

void FlipRolloverView::setFrame(NSRect frame) {
    NSView *superview = this->superview();
    if (superview && mTrackingRect) superview->removeTrackingRect(mTrackingRect);
    NSView::setFrame(frame);
    if (superview) mTrackingRect = superview->addTrackingRect(frame, this, nullptr, false);
}

void FlipRolloverView::mouseEntered(NSEvent *) {
    mMouseOver = true;
    setNeedsDisplay(true);
}

void FlipRolloverView::mouseExited(NSEvent *) {
    mMouseOver = false;
    setNeedsDisplay(true);
}

bool FlipRolloverView::isLit() const {
    if (mMouseOver) return true;
    Ref<NSView> control = mControl.strong();
    if (!control) return false;
    if (control->window() && control->window()->firstResponder() == control.get()) return true;
    auto *field = kr_cast<NSTextField>(control.get());
    return field && field->isEditing();
}

void FlipRolloverView::drawRect(NSRect dirtyRect) {
    if (isLit()) {
        NSRect bounds = NSMakeRect(0, 0, frame().size.width, frame().size.height);
        NSColor::colorWithDeviceRed(0, 0, 0, 0.25)->setFill();
        NSBezierPath::fillRect(NSInsetRect(bounds, 1, 1));
        NSColor::colorWithDeviceRed(101 / 255.0, 101 / 255.0, 101 / 255.0, 1)->set();
        auto edge = NSBezierPath::bezierPathWithRect(bounds);
        edge->setLineWidth(1);
        edge->stroke();
    }
    NSView::drawRect(dirtyRect);
}

// ---- ClickToSuperview

void ClickToSuperview::mouseDown(NSEvent *event) {
    if (NSView *superview = this->superview()) superview->mouseDown(event);
}
