#include "platform/AppKit/NSControl.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(NSControl, NSView)

KR_METHODS(NSControl) {
    cls.addMethod("performClick:", &NSControl::performClick);
    cls.addMethod("takeStringValueFrom:", &NSControl::takeStringValueFrom);
    cls.addMethod("takeIntValueFrom:", &NSControl::takeIntValueFrom);
    cls.addMethod("takeDoubleValueFrom:", &NSControl::takeDoubleValueFrom);
}

NSControl::NSControl(NSRect frame) : NSView(frame) {}

Ref<NSCell> NSControl::makeCell() const { return makeRef<NSActionCell>(); }

NSCell *NSControl::cell() const {
    if (!mCell) {
        mCell = makeCell();
        mCell->setControlView(const_cast<NSControl *>(this));
    }
    return mCell.get();
}

void NSControl::setCell(const Ref<NSCell> &cell) {
    mCell = cell;
    if (mCell) mCell->setControlView(this);
    setNeedsDisplay(true);
}

void NSControl::setObjectValue(const id &value) { setThroughCell(&NSCell::setObjectValue, value); }
void NSControl::setStringValue(const Ref<NSString> &value) { setThroughCell(&NSCell::setStringValue, value); }
void NSControl::setIntValue(int value) { setThroughCell(&NSCell::setIntValue, value); }
void NSControl::setIntegerValue(NSInteger value) { setThroughCell(&NSCell::setIntegerValue, value); }
void NSControl::setFloatValue(float value) { setThroughCell(&NSCell::setFloatValue, value); }
void NSControl::setDoubleValue(double value) { setThroughCell(&NSCell::setDoubleValue, value); }

void NSControl::takeStringValueFrom(const id &sender) {
    if (auto *c = kr_cast<NSControl>(sender.get())) setStringValue(c->stringValue());
    else if (auto *cl = kr_cast<NSCell>(sender.get())) setStringValue(cl->stringValue());
}

void NSControl::takeIntValueFrom(const id &sender) {
    if (auto *c = kr_cast<NSControl>(sender.get())) setIntValue(c->intValue());
    else if (auto *cl = kr_cast<NSCell>(sender.get())) setIntValue(cl->intValue());
}

void NSControl::takeDoubleValueFrom(const id &sender) {
    if (auto *c = kr_cast<NSControl>(sender.get())) setDoubleValue(c->doubleValue());
    else if (auto *cl = kr_cast<NSCell>(sender.get())) setDoubleValue(cl->doubleValue());
}

void NSControl::setEnabled(bool flag) { cell()->setEnabled(flag); }
void NSControl::setFont(const Ref<NSFont> &font) { cell()->setFont(font); }
void NSControl::setAlignment(NSTextAlignment alignment) { cell()->setAlignment(alignment); }

bool NSControl::sendAction(SEL action, NSObject *target) {
    if (!action || !NSApp) return false;
    Ref<NSControl> keep(this);
    return NSApp->sendAction(action, target, self());
}

void NSControl::sizeToFit() { setFrameSize(cell()->cellSize()); }

void NSControl::performClick(const id &) {
    if (!isEnabled()) return;
    Ref<NSControl> keep(this);
    cell()->setHighlighted(true);
    displayIfNeeded();
    cell()->setHighlighted(false);
    cell()->performClickEffect();
    sendAction(action(), target());
}

void NSControl::drawRect(NSRect) { cell()->drawWithFrame(bounds(), this); }

void NSControl::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<NSControl> keep(this);
    Ref<NSCell> theCell(cell());
    if (!theCell->trackMouse(event, bounds(), this, true)) return;
    theCell->performClickEffect();
    if (theCell->actionMask() & KRActionOnMouseUp) sendAction(theCell->action(), theCell->target());
}

void NSControl::validate() {
    if (!action() || !NSApp) return;
    NSObject *taker = NSApp->targetForAction(action(), target(), self());
    bool enabled = taker != nullptr;
    if (auto *validator = dynamic_cast<NSUserInterfaceValidations *>(taker))
        enabled = validator->validateUserInterfaceItem(this);
    setEnabled(enabled);
}

void KRValidateControls(NSView *root) {
    if (!root) return;
    if (auto *control = kr_cast<NSControl>(static_cast<NSObject *>(root))) control->validate();
    for (auto &sub : std::vector<Ref<NSView>>(root->subviewList())) KRValidateControls(sub.get());
}
