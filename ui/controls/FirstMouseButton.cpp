#include "ui/controls/FirstMouseButton.h"

#include "platform/AppKit/NSSearchField.h"
#include "platform/Foundation/NSUndoManager.h"

// ---- KRFirstMouseRule

bool KRFirstMouseRule::windowKeyNow() const { return mControl->window() && mControl->window()->isKeyWindow(); }
bool KRFirstMouseRule::displayed() const { return mControl->NSControl::isEnabled(); }
void KRFirstMouseRule::display(bool enabled) { mControl->NSControl::setEnabled(enabled); }

void KRFirstMouseRule::setAcceptsFirstMouse(bool flag) {
    if (!windowKeyNow()) {
        if (flag && !mAcceptsFirstMouse) {
            if (mWasEnabled && !displayed()) display(true);
        } else if (!flag && mAcceptsFirstMouse) {
            mWasEnabled = displayed();
            if (mWasEnabled) display(false);
        }
    }
    mAcceptsFirstMouse = flag;
}

void KRFirstMouseRule::setEnabled(bool flag) {
    mWasEnabled = flag;
    if (windowKeyNow() || mAcceptsFirstMouse) display(flag);
}

bool KRFirstMouseRule::isEnabled() const {
    return !windowKeyNow() && !mAcceptsFirstMouse ? mWasEnabled : displayed();
}

void KRFirstMouseRule::viewWillMoveToWindow(NSObject *observer) {
    if (NSWindow *old = mControl->window()) {
        auto center = NSNotificationCenter::defaultCenter();
        center->removeObserver(observer, NSWindowDidBecomeKeyNotification, old);
        center->removeObserver(observer, NSWindowDidResignKeyNotification, old);
    }
    display(mWasEnabled);
}

void KRFirstMouseRule::viewDidMoveToWindow(NSObject *observer) {
    NSWindow *window = mControl->window();
    if (!window) return;
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(observer, SEL("_windowBecameKey:"), NSWindowDidBecomeKeyNotification, window);
    center->addObserver(observer, SEL("_windowResignedKey:"), NSWindowDidResignKeyNotification, window);
    mWindowIsKey = true;
    if (!window->isKeyWindow()) windowResignedKey();
}

void KRFirstMouseRule::windowBecameKey() {
    if (mWindowIsKey) return;
    mWindowIsKey = true;
    if (!mAcceptsFirstMouse && mWasEnabled && !displayed()) display(true);
}

void KRFirstMouseRule::windowResignedKey() {
    if (!mWindowIsKey) return;
    mWasEnabled = displayed();
    if (!mAcceptsFirstMouse && mWasEnabled) display(false);
    mWindowIsKey = false;
}

// ---- FirstMouseButton

KR_DEFINE_CLASS(FirstMouseButton, NSButton)
KR_METHODS(FirstMouseButton) {
    cls.addMethod("_windowBecameKey:", &FirstMouseButton::_windowBecameKey);
    cls.addMethod("_windowResignedKey:", &FirstMouseButton::_windowResignedKey);
}

FirstMouseButton::~FirstMouseButton() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// ---- Field-editor warm-up

void KRPrimeWindowFieldEditor(NSWindow *window) {
    if (!window) return;
    Ref<NSWindow> keep(window);
    NSUndoManager *undo = window->undoManager();
    if (undo) undo->disableUndoRegistration();
    auto field = makeRef<NSSearchField>(NSMakeRect(10, 10, 100, 20));
    NSView *content = window->contentView();
    if (content) content->addSubview(field);
    bool allowsUndo = field->textFieldCell()->allowsUndo();
    field->textFieldCell()->setAllowsUndo(false);
    Ref<NSResponder> savedFirst(window->firstResponder());
    Ref<NSView> savedInitial(window->initialFirstResponder());
    window->setInitialFirstResponder(field.get());
    window->makeFirstResponder(field.get());
    NSTextFieldCell *cell = field->textFieldCell();
    cell->selectWithFrame(field->bounds(), field.get(), window->fieldEditor(true, field), nullptr, 0, 0);
    cell->setStringValue("TEST"_ns);
    cell->selectWithFrame(field->bounds(), field.get(), window->fieldEditor(true, field), nullptr, 0, 4);
    if (NSTextView *editor = field->currentEditor() ? field->currentEditor() : window->fieldEditor(true, field)) {
        editor->selectAll(nullptr);
        editor->deleteBackward(nullptr);
    }
    field->textFieldCell()->setAllowsUndo(allowsUndo);
    window->makeFirstResponder(savedFirst.get());
    window->setInitialFirstResponder(savedInitial.get());
    field->removeFromSuperview();
    if (undo) undo->enableUndoRegistration();
}
