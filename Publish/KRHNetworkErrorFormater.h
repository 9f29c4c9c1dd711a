// KRHNetworkErrorFormater: one sentence for the user from a publishing
// error and the address of its request. Texts come from the string table
// "PubSubErrors" (the English sentence is the key; a missing entry shows the
// key). Requests to the online service (its host contains one of the domain
// suffixes of the setting "KRHOnlineServiceDomainSuffixes", none by default)
// get texts that name the service.
//
// Addresses are shown without their "user:password@" part.
#pragma once

#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <functional>

inline constexpr NSStringConstant KRHURLErrorDomain{"NSURLErrorDomain"};
inline constexpr NSStringConstant KRHStreamSocketSSLErrorDomain{"NSStreamSocketSSLErrorDomain"};
inline constexpr NSStringConstant KRHOnlineServiceKitErrorDomain{"CUKitErrorDomain"};

class KRHNetworkErrorFormater {
public:
    static Ref<NSString> errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSError> errorFromNBKitTransaction(const id &transaction);  // always nil

    static Ref<NSString> errorDisplayStringForNSURLError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForNSURLError(const Ref<NSError> &error);
    static Ref<NSString> errorDisplayStringForPOSIXError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForPOSIXError(const Ref<NSError> &error);
    static Ref<NSString> errorDisplayStringForStreamSocketSSLError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForStreamSocketSSLError(const Ref<NSError> &error);
    static Ref<NSString> errorDisplayStringForOSStatusError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForOSStatusError(const Ref<NSError> &error);
    static Ref<NSString> errorDisplayStringForNBKitError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForNBKitError(const Ref<NSError> &error);
    static Ref<NSString> errorDisplayStringForNetDBError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForNetDBError(const Ref<NSError> &error);
    static Ref<NSString> errorDisplayStringForCFNetworkHTTPError(const Ref<NSError> &error, const Ref<NSURL> &url);
    static Ref<NSString> nimboErrorDisplayStringForCFNetworkHTTPError(const Ref<NSError> &error);

    // A new error of the URL-loading domain with the translated code.
    static Ref<NSError> translateNBKitError(const Ref<NSError> &error);
    static Ref<NSError> translateCFNetworkHTTPError(const Ref<NSError> &error);

    // Looks up the online service's further texts in the default table.
    static void pimsysErrorsThatNeedToBeLocalizedBeforeTheCodeContainingThemCanBeCheckedIn();

    static bool isOnlineServiceURL(const Ref<NSURL> &url);
};

// The interactive network diagnostics: whatever the program installs (none:
// no diagnostics).
void KRSetNetDiagnosticsHandler(std::function<void()> handler);
bool KRNetDiagnosticsHandlerInstalled();
bool KRCanDoNetDiagnostics();
// The web host (a setting) answers by name without a connection to be set
// up first: the host reachability of the network layer (InternetReachable).
bool KRWebHostReachable();
bool KRIsNetworkDisconnected();  // !KRWebHostReachable()
void KRShowNetDiagnostics();
