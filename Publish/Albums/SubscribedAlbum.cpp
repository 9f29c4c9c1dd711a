// A subscription's life beyond its stored form: the class-wide poll of all
// subscriptions on the schedule the defaults give, updates through the
// subscription's web album, the album's and its event's name following the
// feed, the sign-in it asks for (the keychain first, then the prompts), and
// the errors of a subscription that never worked or stopped working.
#include "Album/AlbumAppHost.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumWriteTransaction.h"

#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "model/KRRoll.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <strings.h>
#include <mutex>

namespace {

constexpr NSStringConstant kLastPollTimeKey{"PublishLastPollTime"};
constexpr NSStringConstant kPollingIntervalKey{"PublishPollingInterval2"};
constexpr NSStringConstant kURLErrorDomain{"NSURLErrorDomain"};
constexpr NSStringConstant kStatusErrorKey{"TBPhotoAlbumUpdateStatusError"};
constexpr NSStringConstant kServerUsernameKey{"KRHPublishServerUsernameKey"};
constexpr NSInteger kUserAuthenticationRequired = -1013;
constexpr int32_t kStatusProgress = 2, kStatusEnded = 4;

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }
bool present(const Ref<NSString> &s) { return s && s->length() > 0; }

bool isAuthenticationRequired(const Ref<NSError> &error) {
    return error && error->code() == kUserAuthenticationRequired && error->domain() &&
           error->domain()->isEqualToString(kURLErrorDomain);
}

Ref<NSError> errorIn(const Ref<NSDictionary> &properties) {
    return properties ? kr_cast<NSError>(properties->objectForKey(kStatusErrorKey)) : nullptr;
}

// The class-wide schedule (main thread).
struct PollSchedule {
    Ref<NSDate> nextPollDate;
    Ref<NSTimer> timer;
    id defaultsObserver;
};
PollSchedule &schedule() {
    static auto *s = new PollSchedule;
    return *s;
}

}  // namespace

// The poll timer's target: the timer hands itself to the class.
class SubscriptionPollTarget : public NSObject {
    KR_DECLARE_CLASS(SubscriptionPollTarget, NSObject)
public:
    void updateAllSubscriptionsFromTimer(const id &timer) {
        SubscribedAlbum::updateAllSubscriptionsFromTimer(kr_cast<NSTimer>(timer).get());
    }
};

KR_DEFINE_CLASS(SubscriptionPollTarget, NSObject)
KR_METHODS(SubscriptionPollTarget) {
    cls.addMethod("updateAllSubscriptionsFromTimer:", &SubscriptionPollTarget::updateAllSubscriptionsFromTimer);
}

namespace {

// A one-shot timer to the next poll date, on the main run loop; its user
// information says whether errors show.
void schedulePollTimer(bool showErrors) {
    PollSchedule &s = schedule();
    if (!s.nextPollDate) return;
    static Ref<SubscriptionPollTarget> target = makeRef<SubscriptionPollTarget>();
    s.timer = NSTimer::timerWithTimeInterval(s.nextPollDate->timeIntervalSinceNow(), id(target),
                                             SEL("updateAllSubscriptionsFromTimer:"),
                                             NSNumber::numberWithBool(showErrors), false);
    NSRunLoop::mainRunLoop()->addTimer(s.timer.get(), NSDefaultRunLoopMode);
}

void endPollTimer() {
    PollSchedule &s = schedule();
    if (s.timer) s.timer->invalidate();
    s.timer = nullptr;
}

}  // namespace

// ---- Polling ----------------------------------------------------------------------------------------------

void SubscribedAlbum::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        calculateNextPollDate();
        schedule().defaultsObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            "UserDefaultsChanged"_ns, nullptr, [](NSNotification *) { _resetNextPollTimer(); });
        schedulePollTimer(true);
    });
}

void SubscribedAlbum::calculateNextPollDate() {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    auto last = kr_cast<NSDate>(defaults->objectForKey(kLastPollTimeKey));
    if (!last) last = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
    const NSInteger interval = defaults->integerForKey(kPollingIntervalKey);
    if (interval <= 0) {
        schedule().nextPollDate = nullptr;
        return;
    }
    Ref<NSDate> candidate = NSDate::dateWithTimeInterval(static_cast<double>(interval) * 3600.0, last);
    schedule().nextPollDate = candidate->timeIntervalSinceNow() < 0 ? NSDate::date() : candidate;
}

Ref<NSDate> SubscribedAlbum::nextPollDate() { return schedule().nextPollDate; }

NSTimer *SubscribedAlbum::pollTimer() { return schedule().timer.get(); }

void SubscribedAlbum::_resetNextPollTimer() {
    calculateNextPollDate();
    endPollTimer();
    schedulePollTimer(true);
}

void SubscribedAlbum::updateAllSubscriptionsFromTimer(NSTimer *timer) {
    auto info = timer ? kr_cast<NSNumber>(timer->userInfo()) : nullptr;
    updateAllSubscriptions(info ? info->boolValue() : true);
}

void SubscribedAlbum::updateAllSubscriptions(bool showErrors) {
    endPollTimer();
    NSUserDefaults::standardUserDefaults()->setObject(NSDate::date(), kLastPollTimeKey);
    calculateNextPollDate();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        "SubscriptionTimerFired"_ns, nullptr,
        NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(showErrors), "showErrors"_ns));
    // Every subscription (each listens for the request) updates through its web album.
    NSNotificationCenter::defaultCenter()->postNotificationName("SubscriptionUpdateRequested"_ns, nullptr);
    schedulePollTimer(showErrors);
}

Ref<NSString> SubscribedAlbum::_stripScheme(const Ref<NSString> &scheme, const Ref<NSString> &url) {
    if (!url || !scheme) return url;
    const std::string text = url->UTF8String(), prefix = scheme->UTF8String();
    if (text.size() < prefix.size() || strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) != 0) return url;
    return NSString::stringWithUTF8String(text.substr(prefix.size()));
}

// ---- Identity ---------------------------------------------------------------------------------------------

Ref<NSString> SubscribedAlbum::aeAlbumURL() const {
    Ref<NSString> url = mPublishedAlbumType == 1 ? subscriptionURL() : nullptr;
    return url ? url : ""_ns;
}

bool SubscribedAlbum::isEjectable() const {
    if (mDB) mDB->beginTransaction();
    const bool ejectable = publishedAlbum() && !wantsProgress();
    if (mDB) mDB->endTransaction();
    return ejectable;
}

// ---- Updates ----------------------------------------------------------------------------------------------

void SubscribedAlbum::makeSubscriptionWebAlbum(const Ref<NSString> &url) {
    resetWebAlbum(url ? AlbumPublishing().makeWebAlbum("KRHRSSServiceKey"_ns, *this) : nullptr);
    const std::shared_ptr<AlbumWebAlbum> &web = publishedAlbum();
    if (!web) return;
    web->updatePropertiesForPhotoDB(NSDictionary::dictionaryWithObjectsAndKeys(url, "TBPhotoAlbumRemoteURL"_ns));
    web->setSubscribeToPreviewsOnly(false);
    if (mDB) web->setPhotoShare(mDB->tbPhotoShare());
}

void SubscribedAlbum::updateNow(const id &) { PublishedAlbum::updateNow(); }

void SubscribedAlbum::updateNowIfNeeded() {
    if (!publishedAlbum()) return;
    PubSubOperation operation;
    operation.kind = PubSubOperation::UpdateNowIfNeeded;
    queuePubSubOperation(operation);
}

void SubscribedAlbum::_retryUpdate() {
    if (!publishedAlbum()) return;
    PubSubOperation operation;
    operation.kind = PubSubOperation::UpdateNow;
    forceQueuePubSubOperation(operation);
}

void SubscribedAlbum::updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) {
    if (!publishedAlbum()) return;
    PubSubOperation operation;
    operation.kind = PubSubOperation::UpdatePhoto;
    operation.uid = uid;
    operation.propertiesOnly = previewOnly;
    queuePubSubOperation(operation);
}

void SubscribedAlbum::albumProgressCanceled(const Ref<DVMessage> &) {
    AlbumWriteTransaction write(mDB);
    if (publishedAlbum()) publishedAlbum()->cancelUpdate();
}

void SubscribedAlbum::setName(const Ref<NSString> &name) {
    PublishedAlbum::setName(name);
    SqPublishedAlbum *row = sqPublishedAlbum();
    if (!mImagesArePending && row && mDB)
        if (KRRoll *event = mDB->rollForKey(static_cast<uint32_t>(row->rollKey))) {
            Ref<NSString> current = event->name(false, false);
            Ref<NSString> wanted = this->name();
            if (wanted && !(current && current->isEqualToString(wanted))) event->setName(wanted);
        }
    if (subscriptionURL()) SqSubscribedAlbumSetUrlValid(mSqSubscribedAlbum, true);
}

void SubscribedAlbum::_setSubscribedAlbumName(const Ref<NSString> &name) {
    AlbumWriteTransaction write(mDB);
    setName(name);
}

void SubscribedAlbum::_validateCredentialsMainThread(const Ref<NSMutableDictionary> &answer) {
    AlbumPublishPlugin *plugin = publishedAlbum() ? publishedAlbum()->servicePlugin() : nullptr;
    Ref<NSString> user = loginForAlbum();
    if (plugin && present(user) && subscriptionURL()) plugin->setUsername(user, passwordForAlbum());
    answer->setObject(NSNumber::numberWithBool(true), "validated"_ns);
}

// ---- Reports of the web album ---------------------------------------------------------------------------

void SubscribedAlbum::statusUpdated(int32_t code, const Ref<NSDictionary> &properties) {
    if (!subscriptionURL()) return;
    if (code == kStatusProgress) {
        const std::shared_ptr<AlbumWebAlbum> &web = publishedAlbum();
        auto remoteName = web ? kr_cast<NSString>(web->property("TBPhotoAlbumName"_ns)) : nullptr;
        if (remoteName && !(name() && remoteName->isEqualToString(name()))) _setSubscribedAlbumName(remoteName);
        PublishedAlbum::statusUpdated(code, properties);
        return;
    }
    if (code != kStatusEnded) {
        PublishedAlbum::statusUpdated(code, properties);
        return;
    }
    Ref<SubscribedAlbum> keep(this);
    Ref<NSDictionary> reduced = properties;
    if (isAuthenticationRequired(errorIn(properties))) {
        Ref<NSMutableDictionary> copy = properties->mutableCopy();
        copy->removeObjectForKey(kStatusErrorKey);
        reduced = copy;
        if (!present(loginForAlbum()) || !present(passwordForAlbum())) {
            if (!mTriedKeychain && !mFailedAuthentication) {
                mTriedKeychain = true;
                Ref<NSString> login, password;
                Ref<NSURL> url = NSURL::URLWithString(subscriptionURL());
                if (url) AlbumPublishing().guessLoginPasswordForURL(url, &login, &password);
                if (present(login) && present(password)) {
                    if (AlbumPublishing().isOnlineServiceURL(url)) {
                        NSRange at = login->rangeOfString("@"_ns);
                        if (at.location != NSNotFound) login = login->substringToIndex(at.location);
                    }
                    signInAs(login, password, true);
                    mFailedAuthentication = false;
                    _retryUpdate();
                } else {
                    _showAuthentication();
                }
            } else {
                _showAuthentication();
            }
        } else {
            _showAuthentication();
        }
    }
    PublishedAlbum::statusUpdated(code, reduced);
    _subUpdateComplete(properties);
}

void SubscribedAlbum::_subUpdateComplete(const Ref<NSDictionary> &properties) {
    {
        AlbumWriteTransaction write(mDB);
        mImagesArePending = false;
        Ref<NSError> error = errorIn(properties);
        if (error) mFailedAuthentication = isAuthenticationRequired(error);
        if (!error) {
            setName(name());
            if (count() == 0) {
                Ref<NSError> empty = NSError::errorWithDomain(
                    "Kestro"_ns, -1,
                    NSDictionary::dictionaryWithObjectsAndKeys(localized("SubscriptionEmptyMsg"),
                                                               Ref<NSString>(NSLocalizedDescriptionKey)));
                registerPublishError(empty, localized("SubscriptionEmptyTitle"));
            }
        }
    }
    doneWithChanges(true);
}

// ---- Signing in -----------------------------------------------------------------------------------------

void SubscribedAlbum::signInAs(const Ref<NSString> &user, const Ref<NSString> &password, bool remember) {
    AlbumWriteTransaction write(mDB);
    SqPublishedAlbumSetPublishUsername(sqPublishedAlbum(), user);
    if (publishedAlbum())
        publishedAlbum()->updatePropertiesForPhotoDB(
            NSDictionary::dictionaryWithObjectsAndKeys(user ? user : ""_ns, Ref<NSString>(kServerUsernameKey)));
    keepPassword(user, password, remember);
}

void SubscribedAlbum::_showAuthentication() {
    std::shared_ptr<AlbumSubscriptionPrompt> prompt = AlbumPublishing().makeSubscriptionPrompt();
    if (!prompt) return;
    NSWindow *window = mDB ? AlbumApp().documentWindow(mDB->document()) : nullptr;
    Ref<SubscribedAlbum> self(this);
    auto didEnd = [self, prompt](NSInteger code) { self->_authenticationDidEnd(code, *prompt); };
    if (mFailedAuthentication) prompt->beginRetryPromptForAlbum(*this, window, didEnd);
    else prompt->beginPasswordPromptForAlbum(*this, window, didEnd);
}

void SubscribedAlbum::_authenticationDidEnd(NSInteger returnCode, AlbumSubscriptionPrompt &prompt) {
    prompt.orderOut();
    if (returnCode != 1) {
        if (!urlIsValid()) {
            NSNotificationCenter::defaultCenter()->postNotificationName("SASubscribeCanceled"_ns, id(this));
            AlbumWriteTransaction write(mDB);
            setSubscriptionURL(nullptr);
            return;
        }
        Ref<NSError> bare = NSError::errorWithDomain(kURLErrorDomain, kUserAuthenticationRequired, nullptr);
        Ref<NSString> reason = AlbumPublishing().errorDisplayStringForError(bare, subscriptionURL());
        auto info = NSMutableDictionary::dictionary();
        info->setObject(NSString::stringWithFormat(localized("AlbumSubscribeOperationErrorTitle"), name() ? name() : ""_ns),
                        NSLocalizedDescriptionKey);
        if (reason) info->setObject(reason, NSLocalizedFailureReasonErrorKey);
        {
            AlbumWriteTransaction write(mDB);
            setPublishError(NSError::errorWithDomain("Kestro"_ns, -2, info));
            mFailedAuthentication = false;
            mTriedKeychain = false;
        }
        if (AlbumPublishing().isCurrentAlbum(*this)) _showPublishError();
        return;
    }
    const bool retry = prompt.showedRetry();
    Ref<NSString> user = retry ? prompt.retryUsername() : prompt.passwordUsername();
    Ref<NSString> password = retry ? prompt.retryPassword() : prompt.passwordPassword();
    const bool remember = retry ? prompt.retryRememberInKeychain() : prompt.passwordRememberInKeychain();
    signInAs(user, password, remember);
    mFailedAuthentication = true;
    mTriedKeychain = false;
    updateNow(nullptr);
}

void SubscribedAlbum::_showSubscriptionError(const Ref<NSError> &error) {
    if (mPublishedAlbumType != 1 || !error) return;
    AlbumPublishServices &services = AlbumPublishing();
    Ref<NSString> second;
    if (services.canDoNetDiagnostics() && services.isNetworkDisconnected())
        second = localized("AlbumPublishNoInternetErrorButton");
    if (urlIsValid()) {
        registerPublishError(error, localized("AlbumSubscribeOperationErrorTitle"));
        return;
    }
    Ref<NSString> address = subscriptionURL();
    Ref<NSURL> url = address ? NSURL::URLWithString(address) : nullptr;
    Ref<NSString> title;
    Ref<NSArray> parts = address ? address->componentsSeparatedByString("/"_ns) : nullptr;
    if (url && services.isOnlineServiceURL(url) && parts && parts->count() > 3)
        title = NSString::stringWithFormat(localized("AlbumSubscribeNeverWorkedOperationErrorTitleNimboUser"),
                                           kr_cast<NSString>(parts->objectAtIndex(3)));
    else
        title = NSString::stringWithFormat(localized("AlbumSubscribeNeverWorkedOperationErrorTitle"),
                                           name() ? name() : ""_ns);
    Ref<NSString> description = error->localizedDescription();
    const NSInteger chosen =
        NSRunInformationalAlertPanel(title, description ? description : ""_ns, localized("OK"), second, nullptr);
    Ref<SubscribedAlbum> keep(this);
    NSNotificationCenter::defaultCenter()->postNotificationName("SASubscribeCanceled"_ns, id(this));
    {
        AlbumWriteTransaction write(mDB);
        setSubscriptionURL(nullptr);
    }
    if (second && chosen == NSAlertAlternateReturn) services.showNetDiagnostics();
}
