// NSException: a named error with a reason and user info, thrown as a C++
// exception.
//
// raise() throws an NSExceptionError (a std::exception holding the
// Ref<NSException>); catch it by const reference:
//   try { ... } catch (const NSExceptionError &e) { e.name(); e.reason(); }
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <exception>


// Standard exception names.
inline constexpr NSStringConstant NSGenericException{"NSGenericException"};
inline constexpr NSStringConstant NSRangeException{"NSRangeException"};
inline constexpr NSStringConstant NSInvalidArgumentException{"NSInvalidArgumentException"};
inline constexpr NSStringConstant NSInternalInconsistencyException{"NSInternalInconsistencyException"};
inline constexpr NSStringConstant NSMallocException{"NSMallocException"};
inline constexpr NSStringConstant NSObjectInaccessibleException{"NSObjectInaccessibleException"};
inline constexpr NSStringConstant NSObjectNotAvailableException{"NSObjectNotAvailableException"};
inline constexpr NSStringConstant NSDestinationInvalidException{"NSDestinationInvalidException"};
inline constexpr NSStringConstant NSPortTimeoutException{"NSPortTimeoutException"};
inline constexpr NSStringConstant NSInvalidSendPortException{"NSInvalidSendPortException"};
inline constexpr NSStringConstant NSInvalidReceivePortException{"NSInvalidReceivePortException"};
inline constexpr NSStringConstant NSPortSendException{"NSPortSendException"};
inline constexpr NSStringConstant NSPortReceiveException{"NSPortReceiveException"};
inline constexpr NSStringConstant NSCharacterConversionException{"NSCharacterConversionException"};
inline constexpr NSStringConstant NSFileHandleOperationException{"NSFileHandleOperationException"};
inline constexpr NSStringConstant NSParseErrorException{"NSParseErrorException"};
inline constexpr NSStringConstant NSInconsistentArchiveException{"NSInconsistentArchiveException"};
inline constexpr NSStringConstant NSUndefinedKeyException{"NSUndefinedKeyException"};

class NSException : public NSObject {
    KR_DECLARE_CLASS(NSException, NSObject)
public:
    NSException() = default;
    NSException(Ref<NSString> name, Ref<NSString> reason, Ref<NSDictionary> userInfo);

    static Ref<NSException> exceptionWithName(const Ref<NSString> &name, const Ref<NSString> &reason,
                                              const Ref<NSDictionary> &userInfo);

    const Ref<NSString> &name() const { return mName; }
    const Ref<NSString> &reason() const { return mReason; }
    const Ref<NSDictionary> &userInfo() const { return mUserInfo; }

    // Throws NSExceptionError carrying this exception.
    [[noreturn]] void raise() const;
    // Throws a new exception; the reason is a printf-style format with %@.
    template <class... A>
    [[noreturn]] static void raise(const Ref<NSString> &name, const Ref<NSString> &format, const A &...args) {
        raiseWithReason(name, NSString::stringWithFormat(format, args...));
    }
    template <class... A>
    [[noreturn]] static void raise(const Ref<NSString> &name, const char *format, const A &...args) {
        raiseWithReason(name, NSString::stringWithFormat(format, args...));
    }
    [[noreturn]] static void raiseWithReason(const Ref<NSString> &name, const Ref<NSString> &reason,
                                             const Ref<NSDictionary> &userInfo = nullptr);

    // The description of an exception is its reason.
    Ref<NSString> description() const override;

private:
    Ref<NSString> mName;
    Ref<NSString> mReason;
    Ref<NSDictionary> mUserInfo;
};

class NSExceptionError : public std::exception {
public:
    explicit NSExceptionError(Ref<NSException> exception);
    const Ref<NSException> &exception() const noexcept { return mException; }
    const Ref<NSString> &name() const noexcept { return mException->name(); }
    const Ref<NSString> &reason() const noexcept { return mException->reason(); }
    const Ref<NSDictionary> &userInfo() const noexcept { return mException->userInfo(); }
    // "name: reason"
    const char *what() const noexcept override { return mWhat.c_str(); }

private:
    Ref<NSException> mException;
    std::string mWhat;
};
