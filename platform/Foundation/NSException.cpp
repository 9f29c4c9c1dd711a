#include "platform/Foundation/NSException.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSExceptionMaker.h"

#include <atomic>

namespace {
std::atomic<NSExceptionMaker> gMaker{nullptr};
}

void NSExceptionSetMaker(NSExceptionMaker maker) { gMaker.store(maker); }
NSExceptionMaker NSExceptionCurrentMaker() { return gMaker.load(); }

KR_DEFINE_CLASS(NSException, NSObject)

NSException::NSException(Ref<NSString> name, Ref<NSString> reason, Ref<NSDictionary> userInfo)
    : mName(std::move(name)), mReason(std::move(reason)), mUserInfo(std::move(userInfo)) {}

Ref<NSException> NSException::exceptionWithName(const Ref<NSString> &name, const Ref<NSString> &reason,
                                                const Ref<NSDictionary> &userInfo) {
    if (NSExceptionMaker maker = gMaker.load())
        return maker(name ? name->copy() : Ref<NSString>(), reason ? reason->copy() : Ref<NSString>(), userInfo);
    return makeRef<NSException>(name ? name->copy() : Ref<NSString>(), reason ? reason->copy() : Ref<NSString>(),
                                userInfo ? userInfo->copy() : Ref<NSDictionary>());
}

void NSException::raise() const { throw NSExceptionError(Ref<NSException>(const_cast<NSException *>(this))); }

void NSException::raiseWithReason(const Ref<NSString> &name, const Ref<NSString> &reason,
                                  const Ref<NSDictionary> &userInfo) {
    exceptionWithName(name, reason, userInfo)->raise();
}

Ref<NSString> NSException::description() const { return mReason ? mReason : NSString::string(); }

NSExceptionError::NSExceptionError(Ref<NSException> exception) : mException(std::move(exception)) {
    if (!mException) mException = makeRef<NSException>();
    mWhat = kr::toStdString(mException->name()) + ": " + kr::toStdString(mException->reason());
}
