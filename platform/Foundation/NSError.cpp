#include "platform/Foundation/NSError.h"

#include <cstring>

KR_DEFINE_CLASS(NSError, NSObject)

NSError::NSError(Ref<NSString> domain, NSInteger code, Ref<NSDictionary> userInfo)
    : mDomain(std::move(domain)), mCode(code), mUserInfo(std::move(userInfo)) {}

Ref<NSError> NSError::errorWithDomain(const Ref<NSString> &domain, NSInteger code, const Ref<NSDictionary> &userInfo) {
    return makeRef<NSError>(domain ? domain->copy() : Ref<NSString>(), code,
                            userInfo ? userInfo->copy() : Ref<NSDictionary>());
}

Ref<NSError> NSError::posixError(int errnoValue, const Ref<NSString> &path) {
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSString::stringWithUTF8String(std::strerror(errnoValue)), NSLocalizedDescriptionKey);
    if (path) info->setObject(path, NSFilePathErrorKey);
    return errorWithDomain(NSPOSIXErrorDomain, errnoValue, info);
}

Ref<NSString> NSError::localizedDescription() const {
    if (mUserInfo)
        if (auto s = kr_cast<NSString>(mUserInfo->objectForKey(NSLocalizedDescriptionKey))) return s;
    return NSString::stringWithFormat("The operation could not be completed. (%@ error %ld.)", mDomain, mCode);
}

Ref<NSString> NSError::localizedFailureReason() const {
    return mUserInfo ? kr_cast<NSString>(mUserInfo->objectForKey(NSLocalizedFailureReasonErrorKey)) : nullptr;
}

Ref<NSString> NSError::description() const {
    return NSString::stringWithFormat("Error Domain=%@ Code=%ld \"%@\"", mDomain, mCode, localizedDescription());
}

bool NSError::isEqual(const id &other) const {
    auto e = kr_cast<NSError>(other);
    if (!e) return false;
    if (e.get() == this) return true;
    auto eq = [](const id &a, const id &b) { return a.get() == b.get() || (a && b && a->isEqual(b)); };
    return mCode == e->mCode && eq(mDomain, e->mDomain) && eq(mUserInfo, e->mUserInfo);
}

NSUInteger NSError::hash() const { return static_cast<NSUInteger>(mCode) ^ (mDomain ? mDomain->hash() : 0); }

id NSError::copyWithZone(void *) const { return self(); }
