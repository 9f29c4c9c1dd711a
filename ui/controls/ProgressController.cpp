#include "ui/controls/ProgressController.h"

KR_DEFINE_CLASS(ProgressController, NSObject)

KR_METHODS(ProgressController) { cls.addMethod("cancel:", &ProgressController::cancel); }

ProgressController::ProgressController(NSWindow *window) : mWindow(window) {}

ProgressController::~ProgressController() { mProgressNibObjects = nullptr; }

NSWindow *ProgressController::window() const { return mWindow ? mWindow.get() : mSheet.get(); }

void ProgressController::setIndeterminate(bool flag) { KR_SEND(mProgressBar, setIndeterminate(flag)); }

bool ProgressController::isIndeterminate() const { return KR_SEND(mProgressBar, isIndeterminate()); }

void ProgressController::display() {
    if (mSheet && mSheet->contentView()) mSheet->contentView()->display();
}

void ProgressController::incrementBy(float amount) {
    double max = KR_SEND(mProgressBar, maxValue());
    double min = KR_SEND(mProgressBar, minValue());
    setPercentDone(static_cast<float>((static_cast<double>(mCurrentValue) + amount) / (max - min)));
}

void ProgressController::setCancelObject(NSObject *object, SEL cancelSelector) {
    mCancelObject = object;
    mCancelSelector = cancelSelector;
    mDoneSelector = SEL();
    _useCancel(true);
}

void ProgressController::setCancelObject(NSObject *object, SEL cancelSelector, SEL doneSelector) {
    mCancelObject = object;
    mCancelSelector = cancelSelector;
    mDoneSelector = doneSelector;
    _useCancel(true);
}

bool ProgressController::isCanceled() {
    if (modalSession && NSApp) NSApp->runModalSession(modalSession);
    return mCanceled;
}

void ProgressController::exceptionedOut() {
    modalSession = nullptr;
    mUsingSheet = false;
}
