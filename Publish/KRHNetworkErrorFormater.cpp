#include "Publish/KRHNetworkErrorFormater.h"

#include "Publish/KRHArchivedPhotoDB.h"
#include "Utils/PreferenceKeys.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Network/Reachability.h"

#include <mutex>

namespace {

constexpr NSStringConstant kTable{"PubSubErrors"};
constexpr NSStringConstant kSuffixesDefault{"KRHOnlineServiceDomainSuffixes"};

// What a text is filled with.
enum class Fill { None, URL, Host };

struct URLText {
    NSInteger code;
    Fill fill;
    const char *with;     // with the URL (or host)
    const char *without;  // without; the same text when `with` is null
};

// The code of each table's last row, which answers every code the others do not name.
constexpr NSInteger kOther = NSIntegerMin;

constexpr URLText kURLTexts[] = {
    {-1013, Fill::URL, "Authentication with server failed (%@). Please check your login and password information.",
     "Authentication with server failed. Please check your login and password information."},
    {-1001, Fill::URL, "Request to %@ timed out.", "Request timed out."},
    {-1102, Fill::URL, "Access to the Divevuvid Irazu %@ is not permitted.",
     "Access to the Divevuvid Irazu is not permitted."},
    {-3001, Fill::URL, "Divevuvid Irazu %@ could not be accessed. It may be used by someone else. Please try later.",
     "Divevuvid Irazu could not be accessed. It may be used by someone else. Please try later."},
    {-1101, Fill::URL, "The request on %@ generates a conflict.", "The request generates a conflict."},
    {-3000, Fill::URL, "Could not publish Divevuvid Irazu on %@. Disk might be full.",
     "Could not publish Divevuvid Irazu. Disk might be full."},
    {-3003, Fill::URL, "Could not publish Divevuvid Irazu on %@. Disk might be full.",
     "Could not publish Divevuvid Irazu. Disk might be full."},
    {-1000, Fill::URL, "%@ is not a valid location for this request", "This is not a valid location for this request"},
    {-1005, Fill::Host, "Connection with server %@ has been closed.", "Connection with server has been closed."},
    {-1100, Fill::None, nullptr, "Divevuvid Irazu could not be found or is invalid.."},
    {-1007, Fill::None, nullptr, "Divevuvid Irazu could not be found or is invalid.."},
    {-1009, Fill::None, nullptr, "Network is unreachable."},
    {-999, Fill::None, nullptr, "Request was aborted."},
    {kOther, Fill::URL, "Request to the server %@ failed.", "Request to the server failed."},
};

struct CodeText {
    NSInteger code;
    const char *text;
};

constexpr CodeText kOnlineURLTexts[] = {
    {-3003, "Could not publish Divevuvid Irazu. Stowbin might be full or your subscription has expired."},
    {-3001, "Divevuvid Irazu could not be accessed. It may be used by someone else. Please try later."},
    {-3000, ".Nimbo member name is not correct. Publishing to .Nimbo requires a properly configured .Nimbo account."},
    {-1102, ".Nimbo member name is not correct. Publishing to .Nimbo requires a properly configured .Nimbo account."},
    {-1101, "The request generates a conflict."},
    {-1100, "Divevuvid Irazu could not be found on .Nimbo server."},
    {-1007, "Divevuvid Irazu could not be found on .Nimbo server."},
    {-1013, "Your .Nimbo account information is not correct. The provided login or password is not valid."},
    {-1009, "Network is unreachable."},
    {-1005, "Connection with .Nimbo server has been closed."},
    {-1001, "Request to .Nimbo timed out."},
    {-1000, "This is not a valid location for this request."},
    {-999, "Request was aborted."},
    {kOther, "Request to the server failed"},
};

// Host-tested texts of one code: with host, without, online service. A
// `code` fill adds the error code (before the host where both are filled).
struct HostText {
    NSInteger code;
    const char *withHost, *withoutHost, *online;
    bool withCode;
};

constexpr HostText kPOSIXTexts[] = {
    {50, "Network is unreachable.", "Network is unreachable.", "Network is unreachable.", false},
    {51, "Network is unreachable.", "Network is unreachable.", "Network is unreachable.", false},
    {61, "Connection to the server %@ was refused.", "Request failed because the server refused the connection.",
     "Request failed because .Nimbo server refused the connection.", false},
    {64, "Connection to %@ failed because it is unreachable or down.",
     "Request failed because the server is unreachable or down.",
     "Request failed because the .Nimbo server is unreachable or down.", false},
    {65, "Connection to %@ failed because it is unreachable or down.",
     "Request failed because the server is unreachable or down.",
     "Request failed because the .Nimbo server is unreachable or down.", false},
    {kOther, "Request encountered an unexpected network error (code %li).",
     "Request encountered an unexpected network error (code %li).",
     "Request encountered an unexpected network error (code %li).", true},
};

constexpr HostText kNetDBTexts[] = {
    {4, "Can\\U2019t get info on %@.", "Can\\U2019t get info on host.", "Unable to contact .Nimbo", false},
    {7, "Server is currently unreachable or its name (%@) is invalid.",
     "Server is currently unreachable or its name is invalid.", "Unable to contact .Nimbo", false},
    {8, "Server is currently unreachable or its name (%@) is invalid.",
     "Server is currently unreachable or its name is invalid.", "Unable to contact .Nimbo", false},
    {kOther, "Unexpected name resolution error (code %li). The server name %@ may be incorrect.",
     "Unexpected name resolution error (code %li). The server name may be incorrect.",
     "Unexpected name resolution error (code %li). The server name may be incorrect.", true},
};

constexpr HostText kSSLTexts[] = {
    {kOther, "Unexpected secure name resolution error (code %li). The server name %@ may be incorrect.",
     "Unexpected secure name resolution error (code %li). The server name may be incorrect.",
     "Unexpected secure connection error (code %li).", true},
};

constexpr const char *kOSStatusText = "Request encountered an unexpected System error (code %li).";
constexpr const char *kUnknownDomainText = "Request encountered an unexpected error (domain %@ / code %li).";

struct CodeMap {
    NSInteger from, to;
};
constexpr CodeMap kKitCodes[] = {{101, -1013}, {102, -3003}, {103, -1005}, {104, -1100},
                                 {105, -1101}, {151, -1001}, {kOther, -1}};
constexpr CodeMap kHTTPCodes[] = {{-1, -1011},    {-2, -1007},    {-3, -1000},    {-1000, -1013},
                                  {-1001, -1013}, {-1002, -1013}, {-2097, -1005}, {kOther, -1}};

constexpr const char *kServiceKeys[] = {
    "There was a problem connecting to .Nimbo",
    ".Nimbo services may not be available at this time. You can try again later if it doesn't work.",
    "Your .Nimbo account configuration is not correct.",
    "You must set up your .Nimbo account in System Preferences.",
    ".Nimbo is not available.",
    "You don't have a connection to the Internet. You can try again later when you have a network connection.",
    "The operation could not be completed at this time. Please try again later.",
    ".Nimbo reported the following error.",
    ".Nimbo reported the following error. Please include this in a bug report.",
};

// The row of the code, else the default row (the last).
template <class Row, size_t N>
const Row &rowFor(const Row (&rows)[N], NSInteger code) {
    for (const auto &r : rows)
        if (r.code == code) return r;
    return rows[N - 1];
}
template <size_t N>
NSInteger mapCode(const CodeMap (&rows)[N], NSInteger code) {
    for (const auto &r : rows)
        if (r.from == code) return r.to;
    return rows[N - 1].to;
}

Ref<NSString> text(const char *key) {
    return NSBundle::mainBundle()->localizedStringForKey(NSString::stringWithUTF8String(key), ""_ns, kTable.str());
}
long codeOf(const Ref<NSError> &error) { return error ? static_cast<long>(error->code()) : 0; }
Ref<NSString> hostOf(const Ref<NSURL> &url) {
    auto host = url ? url->host() : nullptr;
    return host && host->length() ? host : nullptr;
}
Ref<NSString> shown(const Ref<NSURL> &url) { return KRHURLStringWithoutCredentials(url->absoluteString()); }

Ref<NSString> hostText(const HostText &row, const Ref<NSError> &error, const Ref<NSURL> &url, bool online) {
    long code = codeOf(error);
    if (online) return row.withCode ? NSString::stringWithFormat(text(row.online), code) : text(row.online);
    auto host = hostOf(url);
    if (!host) return row.withCode ? NSString::stringWithFormat(text(row.withoutHost), code) : text(row.withoutHost);
    if (row.withCode) return NSString::stringWithFormat(text(row.withHost), code, host);
    return NSString::stringWithFormat(text(row.withHost), host);
}

using General = Ref<NSString> (*)(const Ref<NSError> &, const Ref<NSURL> &);
using Online = Ref<NSString> (*)(const Ref<NSError> &);
struct DomainFormatters {
    const NSStringConstant *domain;
    General general;
    Online online;
};
const DomainFormatters kDomains[] = {
    {&NSOSStatusErrorDomain, &KRHNetworkErrorFormater::errorDisplayStringForOSStatusError,
     &KRHNetworkErrorFormater::nimboErrorDisplayStringForOSStatusError},
    {&NSPOSIXErrorDomain, &KRHNetworkErrorFormater::errorDisplayStringForPOSIXError,
     &KRHNetworkErrorFormater::nimboErrorDisplayStringForPOSIXError},
    {&KRHStreamSocketSSLErrorDomain, &KRHNetworkErrorFormater::errorDisplayStringForStreamSocketSSLError,
     &KRHNetworkErrorFormater::nimboErrorDisplayStringForStreamSocketSSLError},
    {&KRHURLErrorDomain, &KRHNetworkErrorFormater::errorDisplayStringForNSURLError,
     &KRHNetworkErrorFormater::nimboErrorDisplayStringForNSURLError},
    {&KRHOnlineServiceKitErrorDomain, &KRHNetworkErrorFormater::errorDisplayStringForNBKitError,
     &KRHNetworkErrorFormater::nimboErrorDisplayStringForNBKitError},
};

std::mutex gDiagnosticsMutex;
std::function<void()> gDiagnostics;

}  // namespace

bool KRHNetworkErrorFormater::isOnlineServiceURL(const Ref<NSURL> &url) {
    auto host = hostOf(url);
    auto suffixes = NSUserDefaults::standardUserDefaults()->arrayForKey(kSuffixesDefault.str());
    if (!host || !suffixes) return false;
    for (const auto &s : *suffixes) {
        auto suffix = kr_cast<NSString>(s);
        if (suffix && suffix->length() && host->rangeOfString(suffix).location != NSNotFound) return true;
    }
    return false;
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForError(const Ref<NSError> &error, const Ref<NSURL> &url) {
    bool online = isOnlineServiceURL(url);
    auto domain = error ? error->domain() : nullptr;
    for (const auto &d : kDomains)
        if (domain && domain->isEqualToString(d.domain->str())) return online ? d.online(error) : d.general(error, url);
    return NSString::stringWithFormat(text(kUnknownDomainText), domain ? domain : ""_ns, codeOf(error));
}

Ref<NSError> KRHNetworkErrorFormater::errorFromNBKitTransaction(const id &) { return nullptr; }

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForNSURLError(const Ref<NSError> &error,
                                                                      const Ref<NSURL> &url) {
    const auto &row = rowFor(kURLTexts, codeOf(error));
    if (row.fill == Fill::None) return text(row.without);
    if (row.fill == Fill::Host) {
        auto host = hostOf(url);
        return host ? NSString::stringWithFormat(text(row.with), host) : text(row.without);
    }
    return url ? NSString::stringWithFormat(text(row.with), shown(url)) : text(row.without);
}

Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForNSURLError(const Ref<NSError> &error) {
    return text(rowFor(kOnlineURLTexts, codeOf(error)).text);
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForPOSIXError(const Ref<NSError> &error,
                                                                      const Ref<NSURL> &url) {
    return hostText(rowFor(kPOSIXTexts, codeOf(error)), error, url, false);
}
Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForPOSIXError(const Ref<NSError> &error) {
    return hostText(rowFor(kPOSIXTexts, codeOf(error)), error, nullptr, true);
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForNetDBError(const Ref<NSError> &error,
                                                                      const Ref<NSURL> &url) {
    return hostText(rowFor(kNetDBTexts, codeOf(error)), error, url, false);
}
Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForNetDBError(const Ref<NSError> &error) {
    return hostText(rowFor(kNetDBTexts, codeOf(error)), error, nullptr, true);
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForStreamSocketSSLError(const Ref<NSError> &error,
                                                                                const Ref<NSURL> &url) {
    return hostText(kSSLTexts[0], error, url, false);
}
Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForStreamSocketSSLError(const Ref<NSError> &error) {
    return hostText(kSSLTexts[0], error, nullptr, true);
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForOSStatusError(const Ref<NSError> &error,
                                                                         const Ref<NSURL> &) {
    return NSString::stringWithFormat(text(kOSStatusText), codeOf(error));
}
Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForOSStatusError(const Ref<NSError> &error) {
    return errorDisplayStringForOSStatusError(error, nullptr);
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForNBKitError(const Ref<NSError> &error,
                                                                      const Ref<NSURL> &url) {
    return errorDisplayStringForNSURLError(translateNBKitError(error), url);
}
Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForNBKitError(const Ref<NSError> &error) {
    return nimboErrorDisplayStringForNSURLError(translateNBKitError(error));
}

Ref<NSString> KRHNetworkErrorFormater::errorDisplayStringForCFNetworkHTTPError(const Ref<NSError> &error,
                                                                              const Ref<NSURL> &url) {
    return errorDisplayStringForNSURLError(translateCFNetworkHTTPError(error), url);
}
Ref<NSString> KRHNetworkErrorFormater::nimboErrorDisplayStringForCFNetworkHTTPError(const Ref<NSError> &error) {
    return nimboErrorDisplayStringForNSURLError(translateCFNetworkHTTPError(error));
}

Ref<NSError> KRHNetworkErrorFormater::translateNBKitError(const Ref<NSError> &error) {
    return NSError::errorWithDomain(KRHURLErrorDomain.str(), mapCode(kKitCodes, codeOf(error)), nullptr);
}

Ref<NSError> KRHNetworkErrorFormater::translateCFNetworkHTTPError(const Ref<NSError> &error) {
    return NSError::errorWithDomain(KRHURLErrorDomain.str(), mapCode(kHTTPCodes, codeOf(error)), nullptr);
}

void KRHNetworkErrorFormater::pimsysErrorsThatNeedToBeLocalizedBeforeTheCodeContainingThemCanBeCheckedIn() {
    for (const char *key : kServiceKeys)
        NSBundle::mainBundle()->localizedStringForKey(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}

void KRSetNetDiagnosticsHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> g(gDiagnosticsMutex);
    gDiagnostics = std::move(handler);
}

bool KRNetDiagnosticsHandlerInstalled() {
    std::lock_guard<std::mutex> g(gDiagnosticsMutex);
    return bool(gDiagnostics);
}

bool KRCanDoNetDiagnostics() {
    std::lock_guard<std::mutex> g(gDiagnosticsMutex);
    return gDiagnostics && PreferenceKeys::systemVersionIsTiger();
}

bool KRWebHostReachable() { return InternetReachable(); }

bool KRIsNetworkDisconnected() { return !KRWebHostReachable(); }

void KRShowNetDiagnostics() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> g(gDiagnosticsMutex);
        handler = gDiagnostics;
    }
    if (handler && KRCanDoNetDiagnostics()) handler();
}
