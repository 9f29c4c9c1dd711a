#include "Utils/URLExtensions.h"

#include "Utils/StringExtensions.h"
#include "Utils/TextEncodings.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSException.h"

#include <algorithm>

namespace {

Ref<NSString> S(std::string_view utf8) { return NSString::stringWithUTF8String(utf8); }

Ref<NSString> escape(const Ref<NSString> &text, const char *keep, const char *alsoEscape,
                     NSStringEncoding encoding = NSUTF8StringEncoding) {
    return CFURLCreateStringByAddingPercentEscapes(nullptr, text, keep ? S(keep) : nullptr,
                                                   alsoEscape ? S(alsoEscape) : nullptr, encoding);
}

Ref<NSString> unescape(const Ref<NSString> &text) {
    return CFURLCreateStringByReplacingPercentEscapes(nullptr, text, S(""));
}

Ref<NSString> orEmpty(const Ref<NSString> &s) { return s ? s : NSString::string(); }

bool empty(const Ref<NSString> &s) { return !s || !s->length(); }

}  // namespace

// ---- Quoting ----------------------------------------------------------------

Ref<NSString> stringByURLQuoting(const Ref<NSString> &text) {
    auto out = escape(text, "@?", nullptr);
    return out ? out : text;
}

Ref<NSString> stringByEscapingPathForURL(const Ref<NSString> &text) { return escape(text, "@?", nullptr); }
Ref<NSString> stringByEncodingSlashes(const Ref<NSString> &text) { return escape(text, nullptr, "/"); }

Ref<NSString> krh_stringByAddingPercentEscapesUsingEncoding(const Ref<NSString> &text, NSStringEncoding encoding,
                                                            const Ref<NSString> &legalURLCharactersToEscape) {
    return CFURLCreateStringByAddingPercentEscapes(nullptr, text, S("?@"), legalURLCharactersToEscape, encoding);
}

Ref<NSString> stringByPercentEscapesForMailtoURL(const Ref<NSString> &text) { return escape(text, nullptr, "=?&"); }

Ref<NSString> stringByPercentEscapingForGetArgument(const Ref<NSString> &text) {
    auto out = escape(text, nullptr, "&+?");
    return out ? out->stringByReplacingOccurrencesOfString(S("%20"), S("+")) : nullptr;
}

Ref<NSString> stringByURLUnquoting(const Ref<NSString> &text) {
    auto out = unescape(text);
    return out ? out : text;
}

Ref<NSString> stringByDecodingSlashes(const Ref<NSString> &text) { return unescape(text); }

Ref<NSString> krh_stringWithLegalURLCharactersThatShouldBeEscapedIfYouWantToEmbedThemInAURLSafely() {
    return S("!$&'()*+,./:;=?@~");
}

// ---- URLs from parts ----------------------------------------------------------

NSUInteger classicPortForScheme(const Ref<NSString> &scheme) {
    if (!scheme) return 0;
    std::string s = scheme->UTF8String();
    return s == "http" ? 80 : s == "https" ? 443 : s == "ftp" ? 21 : 0;
}

Ref<NSURL> URLWithDirtyString(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto clean = text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
    return NSURL::URLWithString(clean->stringByReplacingOccurrencesOfString(S(" "), S("%20")));
}

Ref<NSURL> URLWithSchemeHostPortURI(const Ref<NSString> &scheme, const Ref<NSString> &host, NSUInteger port,
                                    const Ref<NSString> &uri) {
    bool omitPort = port == 0 || port == classicPortForScheme(scheme);
    auto tail = uri ? stringByURLQuoting(uri) : S("/");
    auto text = omitPort ? NSString::stringWithFormat("%@://%@%@", scheme, host, tail)
                         : NSString::stringWithFormat("%@://%@:%lu%@", scheme, host, port, tail);
    return URLWithDirtyString(text);
}

Ref<NSURL> URLWithSchemeHostPortPath(const Ref<NSString> &scheme, const Ref<NSString> &host, NSUInteger,
                                     const Ref<NSString> &path) {
    return URLWithSchemeHostPortURI(scheme, host, 0, path);
}

Ref<NSURL> initWithSchemeHostPortPath(const Ref<NSString> &scheme, const Ref<NSString> &host, NSUInteger port,
                                      const Ref<NSString> &path) {
    if (port && (!path || !path->isAbsolutePath()))
        NSException::raise(NSInvalidArgumentException, "path %@ is not absolute.", path);
    auto s = escape(scheme, nullptr, nullptr), h = escape(host, nullptr, nullptr);
    auto p = stringByEscapingPathForURL(path);
    if (!s || !h || !p) return nullptr;
    if (port == 0) return NSURL::URLWithString(NSString::stringWithFormat("%@://%@%@", s, h, p));
    return NSURL::URLWithString(NSString::stringWithFormat("%@://%@:%li%@", s, h, long(port), p));
}

Ref<NSString> uri(const Ref<NSURL> &url) {
    if (!url) return nullptr;
    auto path = unescape(url->rawPath());
    if (!path) return nullptr;
    auto query = url->query();
    if (!query) return path;
    return NSString::stringWithFormat("%@?%@", stringByURLQuoting(path), query);
}

Ref<NSDictionary> queryParameters(const Ref<NSURL> &url) {
    auto out = NSMutableDictionary::dictionary();
    auto query = url ? url->query() : nullptr;
    if (!query) return out;
    auto pieces = query->componentsSeparatedByString(S("&"));
    for (NSUInteger i = 0; i < pieces->count(); ++i) {
        auto piece = kr_cast<NSString>(pieces->objectAtIndex(i));
        if (!piece->length()) continue;
        auto parts = piece->componentsSeparatedByString(S("="));
        auto key = kr_cast<NSString>(parts->objectAtIndex(0));
        if (parts->count() == 2 && key->length()) out->setObject(parts->objectAtIndex(1), key);
    }
    return out;
}

namespace {

Ref<NSURL> withUserPart(const Ref<NSURL> &url, const Ref<NSURL> &source, const Ref<NSString> &userPart) {
    auto prefix = url->scheme()->stringByAppendingString(S("://"));
    auto text = source->absoluteString();
    if (!text->hasPrefix(prefix)) return url;
    auto inserted = prefix->stringByAppendingString(userPart)->stringByAppendingString(
        text->substringFromIndex(prefix->length()));
    return URLWithDirtyString(inserted);
}

Ref<NSString> escapeUserPart(const Ref<NSString> &text) { return escape(text, nullptr, "?@/|:"); }

}  // namespace

Ref<NSURL> URLWithUsername(const Ref<NSURL> &url, const Ref<NSString> &user) {
    if (!url || !url->scheme()) return url;
    if (empty(user)) return URLWithoutUsername(url);
    auto escaped = escapeUserPart(user);
    if (!escaped) return nullptr;
    return withUserPart(url, url, NSString::stringWithFormat("%@@", escaped));
}

Ref<NSURL> URLWithUsername(const Ref<NSURL> &url, const Ref<NSString> &user, const Ref<NSString> &password) {
    if (!url || !url->scheme()) return url;
    if (empty(user)) return URLWithoutUsername(url);
    if (!password) return URLWithUsername(url, user);
    auto u = escapeUserPart(user), p = escapeUserPart(password);
    auto bare = URLWithoutUsername(url);
    if (!u || !p || !bare) return nullptr;
    return withUserPart(url, bare, NSString::stringWithFormat("%@:%@@", u, p));
}

Ref<NSURL> URLWithoutUsername(const Ref<NSURL> &url) {
    if (!url || !url->user()) return url;
    auto port = url->port();
    return URLWithSchemeHostPortURI(url->scheme(), orEmpty(url->host()), port ? port->unsignedLongValue() : 0,
                                    uri(url));
}

Ref<NSURL> URLWithoutPassword(const Ref<NSURL> &url) {
    if (!url || !url->user()) return url;
    return URLWithUsername(URLWithoutUsername(url), url->user());
}

Ref<NSURL> URLWithBase(const Ref<NSURL> &base, const Ref<NSString> &filename) {
    if (!base) return nullptr;
    auto path = base->path();
    if (!path->length()) path = S("/");
    auto port = base->port();
    auto url = initWithSchemeHostPortPath(base->scheme(), orEmpty(base->host()), port ? port->unsignedLongValue() : 0,
                                          path->stringByAppendingPathComponent(filename));
    return url ? URLWithUsername(url, base->user(), base->password()) : nullptr;
}

Ref<NSURL> URLByRemovingLastPathComponent(const Ref<NSURL> &url) {
    if (!url) return nullptr;
    auto path = url->path();
    auto parent = path->isEqualToString(S("/")) ? S("") : path->stringByDeletingLastPathComponent();
    auto out = URLWithSchemeHostPortURI(url->scheme(), orEmpty(url->host()), 0, parent);
    return out ? URLWithUsername(out, url->user(), url->password()) : nullptr;
}

// ---- Server file names -----------------------------------------------------

Ref<NSString> davCompatibleFilenameForFilename(const Ref<NSString> &name) {
    if (!name) return nullptr;
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name->UTF8String()) {
        if (isalnum(c) || std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos) {
            out.push_back(char(c));
            continue;
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return S(out);
}

Ref<NSString> publicNimboAccessFilename(const Ref<NSString> &name) {
    if (!name) return nullptr;
    auto data = name->dataUsingEncoding(NSMacOSRomanStringEncoding, true);
    if (!data) return nullptr;
    std::string out;
    for (NSUInteger i = 0; i < data->length(); ++i) {
        unsigned char b = data->bytes()[i];
        if (b < 0x80) out.push_back(char(b));
        else out += NSString::stringWithFormat(":%02X", unsigned(b))->UTF8String();
    }
    return S(out);
}

Ref<NSURL> publicNimboAccessURLWithBase(const Ref<NSURL> &base, const Ref<NSString> &name) {
    if (!base) return nullptr;
    return NSURL::URLWithString(NSString::stringWithFormat("%@/%@", base->absoluteString(),
                                                           publicNimboAccessFilename(name)));
}

Ref<NSString> StowbinSmallNameCompatibleNameForFilename(const Ref<NSString> &name) {
    if (!name) return nullptr;
    auto extension = name->pathExtension();
    auto stem = name->stringByDeletingPathExtension();
    auto join = [&] { return extension->length() ? stem->stringByAppendingPathExtension(extension) : stem; };
    auto joined = join();
    while (stem->length() && (!joined || davCompatibleFilenameForFilename(joined)->length() >= 31)) {
        stem = stem->substringToIndex(stem->length() - 1);
        joined = join();
    }
    return joined ? joined : S(".")->stringByAppendingString(extension);
}

// ---- KRHExtensions ---------------------------------------------------------

Ref<NSURL> URLWithURL(const Ref<NSURL> &url, const Ref<NSString> &user) {
    if (!url || url->user() || empty(user)) return url;
    auto made = NSURL::URLWithString(NSString::stringWithFormat("%@://%@@%@%@", url->scheme(), user,
                                                                orEmpty(url->host()), url->rawPath()));
    return made;
}

// ---- Server-safe names -------------------------------------------------------

Ref<NSString> _stringWithSpecialConversionForNameOnServer(const Ref<NSString> &text) {
    auto ascii = stringWithLossyASCIIConversion(text);
    if (!ascii || !ascii->length()) return text;
    auto questionMarks = [](const Ref<NSString> &s) { return std::count(s->utf16().begin(), s->utf16().end(), u'?'); };
    return questionMarks(ascii) == questionMarks(text) ? ascii : text;
}

Ref<NSString> krh_stringByCleaningForServer(const Ref<NSString> &text) {
    if (!text) return nullptr;
    auto name = text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
    if (name->length() > 50) name = name->substringToIndex(50);
    name = escape(name, "?@", nullptr);
    if (!name) return nullptr;
    for (char c : std::string_view(" ()'!%&.:;?@,=+$#\"~")) name = _stringByReplacingChar(name, c, '-');
    name = _stringByReplacingChar(_stringByReplacingChar(_stringWithSpecialConversionForNameOnServer(name), '/', '-'),
                                  '\\', '-');
    return name->length() > 50 ? name->substringToIndex(50) : name;
}
