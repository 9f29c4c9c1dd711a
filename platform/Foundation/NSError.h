// NSError: an error domain, a code and user info, for APIs that report
// failures through an out-parameter (Ref<NSError> *error).
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"


inline constexpr NSStringConstant NSCocoaErrorDomain{"NSCocoaErrorDomain"};
inline constexpr NSStringConstant NSPOSIXErrorDomain{"NSPOSIXErrorDomain"};
inline constexpr NSStringConstant NSOSStatusErrorDomain{"NSOSStatusErrorDomain"};
inline constexpr NSStringConstant NSLocalizedDescriptionKey{"NSLocalizedDescription"};
inline constexpr NSStringConstant NSLocalizedFailureReasonErrorKey{"NSLocalizedFailureReason"};
inline constexpr NSStringConstant NSUnderlyingErrorKey{"NSUnderlyingError"};
inline constexpr NSStringConstant NSFilePathErrorKey{"NSFilePath"};

class NSError : public NSObject {
    KR_DECLARE_CLASS(NSError, NSObject)
public:
    NSError() = default;
    NSError(Ref<NSString> domain, NSInteger code, Ref<NSDictionary> userInfo);

    static Ref<NSError> errorWithDomain(const Ref<NSString> &domain, NSInteger code,
                                        const Ref<NSDictionary> &userInfo);
    // A POSIX-domain error for errno, with the system's message.
    static Ref<NSError> posixError(int errnoValue, const Ref<NSString> &path = nullptr);

    const Ref<NSString> &domain() const { return mDomain; }
    NSInteger code() const { return mCode; }
    const Ref<NSDictionary> &userInfo() const { return mUserInfo; }
    // NSLocalizedDescriptionKey of the user info, else a text made of the
    // domain and code.
    Ref<NSString> localizedDescription() const;
    Ref<NSString> localizedFailureReason() const;

    Ref<NSString> description() const override;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    id copyWithZone(void *zone) const override;

private:
    Ref<NSString> mDomain;
    NSInteger mCode = 0;
    Ref<NSDictionary> mUserInfo;
};
