// The online account's status on the Web pane: the account is asked on a
// thread of its own, which hands every step that touches the utilities or
// the window to the main thread and waits for it.
#include "Utils/PreferenceController.h"

#include "Utils/PreferenceHost.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

namespace {

constexpr NSStringConstant kRecoverySuggestionKey{"NSLocalizedRecoverySuggestion"};

// The error as the error line shows it: the old description, and its
// recovery suggestion as the failure reason.
Ref<NSError> DisplayedError(const Ref<NSError> &error) {
    auto info = NSMutableDictionary::dictionary();
    if (auto text = error->localizedDescription()) info->setObject(text, NSLocalizedDescriptionKey);
    if (auto info0 = error->userInfo())
        if (auto suggestion = kr_cast<NSString>(info0->objectForKey(kRecoverySuggestionKey)))
            info->setObject(suggestion, NSLocalizedFailureReasonErrorKey);
    return NSError::errorWithDomain(error->domain(), error->code(), info);
}

}  // namespace

void PreferenceController::_nimboConfigChanged() { _updatePublishPrompt(); }

void PreferenceController::_updatePublishPrompt() {
    if (mWindow && mWindow->isKeyWindow()) return _updatePublishPrompt2();
    mUpdatePublishPromptWhenBecomeKey = true;
}

void PreferenceController::windowDidBecomeKey(NSNotification *) {
    if (!mUpdatePublishPromptWhenBecomeKey) return;
    mUpdatePublishPromptWhenBecomeKey = false;
    _updatePublishPrompt2();
}

void PreferenceController::_updatePublishPrompt2() {
    // The thread keeps the controller alive until its last step, which the
    // main thread runs and which lets it go there: the window may close and
    // the application drop the controller while the account is asked.
    retain();
    ++mAccountChecks;
    NSThread::detachNewThreadWithBlock([this] { _checkNimbo(); }, "Account check");
}

void PreferenceController::_checkNimbo() {
    Ref<NSError> error;
    KRPerformOnMainThread([this, &error] { _canTalkToNimbo(&error); }, true);
    Ref<NSError> shown = error ? DisplayedError(error) : nullptr;
    KRPerformOnMainThread([this, &shown] {
        if (shown) {
            _showQuotaFailure();
            _setPubSubError(shown);
        } else {
            _retrieveQuota();
        }
        updateControlsFromModels();
        --mAccountChecks;
        release();
    }, true);
}

bool PreferenceController::_canTalkToNimbo(Ref<NSError> *error) {
    PreferenceOnlineServiceUtils *utils = PreferenceHost::current().nimboUtils();
    return utils ? utils->canTalkToNimbo(error) : true;
}

void PreferenceController::_setPubSubRawError(const Ref<NSError> &error) {
    if (!error) return _setPubSubError(nullptr);
    PreferenceOnlineServiceUtils *utils = PreferenceHost::current().nimboUtils();
    auto text = utils ? utils->errorDisplayStringForError(error, utils->galleryUploadURL()) : nullptr;
    auto info = text ? NSDictionary::dictionaryWithObjectsAndKeys(text, NSLocalizedDescriptionKey) : nullptr;
    _setPubSubError(NSError::errorWithDomain(error->domain(), error->code(), info));
}

// Opens the service's storage page, when the string tables name one.
void PreferenceController::stowbinBuyMoreClick() {
    if (auto url = NSBundle::mainBundle()->lookUpLocalizedString("stowbinBuyMoreURL"_ns, nullptr))
        NSWorkspace::sharedWorkspace()->openURL(url);
}
