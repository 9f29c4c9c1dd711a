#include "app/Kestro8UpgradeController.h"

#include "Upgrade/LibraryFinder.h"
#include "Utils/StringUtil.h"
#include "app/AppController.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"

#include <cmath>
#include <mutex>

KR_DEFINE_CLASS(Kestro8BottomWindowView, NSView)
KR_DEFINE_CLASS(Kestro8UpgradeController, NSObject)
KR_METHODS(Kestro8UpgradeController)
{
    cls.addMethod("leftButtonClicked:", &Kestro8UpgradeController::leftButtonClicked);
    cls.addMethod("rightButtonClicked:", &Kestro8UpgradeController::rightButtonClicked);
    cls.addMethod("chooseLibrary:", &Kestro8UpgradeController::chooseLibrary);
}

namespace {
Ref<Kestro8UpgradeController> &sharedSlot()
{
    static Ref<Kestro8UpgradeController> shared;
    return shared;
}
std::mutex gSharedLock;

Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSSTR(key)); }
}  // namespace

void Kestro8BottomWindowView::drawRect(NSRect)
{
    const NSRect b = bounds();
    NSColor::lightGrayColor()->set();
    NSBezierPath::fillRect(b);
    NSColor::grayColor()->set();
    Ref<NSBezierPath> line = NSBezierPath::bezierPath();
    line->setLineWidth(3.0);
    line->moveToPoint(NSMakePoint(NSMinX(b), NSMaxY(b)));
    line->lineToPoint(NSMakePoint(NSMaxX(b), NSMaxY(b)));
    line->stroke();
}

Kestro8UpgradeController *Kestro8UpgradeController::sharedInstance()
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    Ref<Kestro8UpgradeController> &shared = sharedSlot();
    if (!shared) {
        shared = makeRef<Kestro8UpgradeController>();
        shared->init();
    }
    return shared.get();
}

void Kestro8UpgradeController::resetSharedInstance()
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    Ref<Kestro8UpgradeController> &shared = sharedSlot();
    if (shared && shared->mWindow)
        shared->mWindow->close();
    shared = nullptr;
}

void Kestro8UpgradeController::init()
{
    KRBuildKestro8UpgraderLayout(this);
    mWindow->center();
    mWindow->setBackgroundColor(NSColor::whiteColor());
    mLibraryFinder = makeRef<LibraryFinder>();
}

void Kestro8UpgradeController::setLibraryPath(const Ref<NSString> &path)
{
    Ref<NSString> format = text("Kestro8UpgraderPrepareDescription");
    Ref<NSString> shown = path && path->length() > 0 ? path : text("Kestro8UpgraderNoneDescription");
    mDescription->setStringValue(NSString::stringWithFormat(format, shown));
}

void Kestro8UpgradeController::configurePrepareState(const Ref<NSString> &path)
{
    mState = kPrepare;
    mLeftButton->setTitle(text("Quit"));
    mRightButton->setTitle(text("SSContinueButton"));
    setLibraryPath(path);
    mTitle->setHidden(false);
    mTitle->setStringValue(text("Kestro8UpgraderPrepareTitle"));
    for (NSView *view : {static_cast<NSView *>(mDescription.get()), static_cast<NSView *>(mLeftButton.get()),
                         static_cast<NSView *>(mRightButton.get()), static_cast<NSView *>(mChooseLibraryButton.get())})
        view->setHidden(false);
    mProgressIndicator->setHidden(true);  // its animation goes on
    if (!mWindow->isVisible())
        mWindow->makeKeyAndOrderFront(nullptr);
}

void Kestro8UpgradeController::configureWorkState()
{
    mState = kWork;
    mLeftButton->setHidden(true);
    mRightButton->setHidden(true);
    mChooseLibraryButton->setHidden(true);
    mTitle->setStringValue(text("Kestro8UpgraderPrepareTitle"));
    mDescription->setStringValue(text("Kestro8UpgraderWorkingDescription"));
    mProgressIndicator->setHidden(false);
    mProgressIndicator->setMinValue(0.0);
    mProgressIndicator->setMaxValue(1.0);
    mProgressIndicator->setIndeterminate(true);
    mProgressIndicator->startAnimation(nullptr);
    mModalSession = NSApplication::sharedApplication()->beginModalSessionForWindow(mWindow.get());
    mWindow->displayIfNeeded();  // the work state shows before the work starts
}

void Kestro8UpgradeController::endWorkState()
{
    NSApplication::sharedApplication()->endModalSession(mModalSession);
    mModalSession = nullptr;
}

void Kestro8UpgradeController::setProgressStateWithText(const Ref<NSString> &newText, float value)
{
    if (newText)
        mDescription->setStringValue(newText);
    if (!(value >= 0.0f)) {  // below 0 or not a number
        mProgressIndicator->setIndeterminate(true);
        return;
    }
    mProgressIndicator->setIndeterminate(false);
    mProgressIndicator->setDoubleValue(double(value));
    mProgressIndicator->displayIfNeeded();
}

void Kestro8UpgradeController::keepResponsive()
{
    if (mModalSession)
        NSApplication::sharedApplication()->runModalSession(mModalSession);
}

void Kestro8UpgradeController::leftButtonClicked(const id &)
{
    if (mState != kPrepare)
        return;
    NSApplication::sharedApplication()->terminate(nullptr);
}

void Kestro8UpgradeController::rightButtonClicked(const id &)
{
    if (mState != kPrepare)
        return;
    configureWorkState();
    const bool ok = mAppController && mAppController->upgradeLibrary();
    endWorkState();
    if (ok)
        NSApplication::sharedApplication()->terminate(nullptr);
}

void Kestro8UpgradeController::chooseLibrary(const id &)
{
    if (mState != kPrepare || !mLibraryFinder)
        return;
    AppController *controller = mAppController;
    mLibraryFinder->chooseOtherLibrary(mWindow.get(), [controller](const Ref<NSString> &path) {
        if (controller)
            controller->newLibraryChosen(path);
    });
}
