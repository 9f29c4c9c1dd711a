#include "platform/Foundation/NSURL.h"

#include "platform/Foundation/NSData.h"

#include <uriparser/Uri.h>

#include <cstring>
#include <functional>
#include <unistd.h>

KR_DEFINE_CLASS(NSURL, NSObject)

namespace {

bool isLegalURLByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c && std::strchr("-_.!~*'();/?:@&=+$,", c) != nullptr;
}

bool inSet(const std::u16string &set, unsigned char c) {
    return c < 0x80 && set.find(static_cast<char16_t>(c)) != std::u16string::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescapeBytes(std::string_view text, const std::u16string &leave) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            unsigned char b = static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            if (!inSet(leave, b)) {
                out.push_back(static_cast<char>(b));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

bool NSURL::parse(std::string text) {
    UriUriA uri;
    const char *error = nullptr;
    if (uriParseSingleUriA(&uri, text.c_str(), &error) != URI_SUCCESS) return false;
    const char *base = text.c_str();
    auto take = [&](const UriTextRangeA &r, Range &out) {
        if (!r.first) return;
        out.begin = static_cast<std::size_t>(r.first - base);
        out.end = static_cast<std::size_t>(r.afterLast - base);
        out.present = true;
    };
    take(uri.scheme, mScheme);
    take(uri.hostText, mHost);
    take(uri.portText, mPort);
    take(uri.query, mQuery);
    take(uri.fragment, mFragment);
    Range info;
    take(uri.userInfo, info);
    uriFreeUriMembersA(&uri);
    if (info.present) {
        std::size_t colon = text.find(':', info.begin);
        mUser = {info.begin, colon < info.end ? colon : info.end, true};
        if (colon < info.end) mPassword = {colon + 1, info.end, true};
    }
    // The path runs from behind the authority (or the scheme) to "?" or "#".
    std::size_t start = mScheme.present ? mScheme.end + 1 : 0;
    if (text.compare(start, 2, "//") == 0) start = std::min(text.find_first_of("/?#", start + 2), text.size());
    std::size_t end = std::min(text.find_first_of("?#", start), text.size());
    mPath = {start, end, true};
    mText = std::move(text);
    return true;
}

Ref<NSURL> NSURL::URLWithString(std::string_view text) {
    auto url = makeRef<NSURL>();
    if (!url->parse(std::string(text))) return nullptr;
    return url;
}

Ref<NSURL> NSURL::URLWithString(const Ref<NSString> &text) {
    if (!text) return nullptr;
    return URLWithString(text->UTF8String());
}

Ref<NSURL> NSURL::fileURLWithPath(const Ref<NSString> &path) {
    if (!path || !path->length()) return nullptr;
    Ref<NSString> full = path;
    if (!path->isAbsolutePath()) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return nullptr;
        full = NSString::stringWithUTF8String(cwd)->stringByAppendingPathComponent(path);
    }
    auto escaped = CFURLCreateStringByAddingPercentEscapes(nullptr, full, nullptr,
                                                           NSString::stringWithUTF8String(";?:@&=+$,"),
                                                           NSUTF8StringEncoding);
    if (!escaped) return nullptr;
    return URLWithString("file://" + escaped->UTF8String());
}

Ref<NSString> NSURL::part(const Range &r) const {
    if (!r.present) return nullptr;
    return NSString::stringWithUTF8String(std::string_view(mText).substr(r.begin, r.end - r.begin));
}

Ref<NSString> NSURL::absoluteString() const { return NSString::stringWithUTF8String(mText); }
Ref<NSString> NSURL::scheme() const { return part(mScheme); }
Ref<NSString> NSURL::query() const { return part(mQuery); }
Ref<NSString> NSURL::fragment() const { return part(mFragment); }
Ref<NSString> NSURL::rawPath() const { return part(mPath); }

Ref<NSString> NSURL::host() const {
    if (!mHost.present || mHost.begin == mHost.end) return nullptr;
    return part(mHost);
}

Ref<NSNumber> NSURL::port() const {
    if (!mPort.present || mPort.begin == mPort.end || mPort.end - mPort.begin > 9) return nullptr;
    return NSNumber::numberWithLongLong(std::stoll(mText.substr(mPort.begin, mPort.end - mPort.begin)));
}

Ref<NSString> NSURL::user() const {
    return mUser.present ? CFURLCreateStringByReplacingPercentEscapes(nullptr, part(mUser), nullptr) : nullptr;
}

Ref<NSString> NSURL::password() const {
    return mPassword.present ? CFURLCreateStringByReplacingPercentEscapes(nullptr, part(mPassword), nullptr)
                             : nullptr;
}

Ref<NSString> NSURL::path() const {
    auto p = CFURLCreateStringByReplacingPercentEscapes(nullptr, rawPath(), nullptr);
    return p ? p : NSString::string();
}

Ref<NSString> NSURL::lastPathComponent() const { return path()->lastPathComponent(); }

bool NSURL::isFileURL() const {
    auto s = scheme();
    return s && s->caseInsensitiveCompare(NSString::stringWithUTF8String("file")) == NSOrderedSame;
}

bool NSURL::isEqual(const id &other) const {
    auto o = kr_cast<NSURL>(other);
    return o && o->mText == mText;
}

NSUInteger NSURL::hash() const { return std::hash<std::string>()(mText); }

Ref<NSString> NSURL::description() const {
    if (!mPassword.present) return absoluteString();
    std::string masked = mText.substr(0, mPassword.begin) + "***" + mText.substr(mPassword.end);
    return NSString::stringWithUTF8String(masked);
}

id NSURL::copyWithZone(void *) const { return self(); }

CFURLRef CFURLCreateWithString(const void *, const CFStringRef &text, const CFURLRef &) {
    return NSURL::URLWithString(text);
}

CFStringRef CFURLCopyPath(const CFURLRef &url) { return url ? url->rawPath() : nullptr; }

CFStringRef CFURLCreateStringByAddingPercentEscapes(const void *, const CFStringRef &text, const CFStringRef &keep,
                                                    const CFStringRef &alsoEscape, NSStringEncoding encoding) {
    if (!text) return nullptr;
    auto data = text->dataUsingEncoding(encoding);
    if (!data) return nullptr;
    const std::u16string keepSet = keep ? keep->utf16() : std::u16string();
    const std::u16string escapeSet = alsoEscape ? alsoEscape->utf16() : std::u16string();
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    auto bytes = static_cast<const unsigned char *>(data->bytes());
    for (NSUInteger i = 0; i < data->length(); ++i) {
        unsigned char b = bytes[i];
        bool escape = b == '%' || ((!isLegalURLByte(b) || inSet(escapeSet, b)) && !inSet(keepSet, b));
        if (!escape) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        out.push_back('%');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return NSString::stringWithUTF8String(out);
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(const void *, const CFStringRef &text,
                                                       const CFStringRef &leaveEscaped) {
    if (!text) return nullptr;
    return NSString::stringWithUTF8String(unescapeBytes(text->UTF8String(),
                                                        leaveEscaped ? leaveEscaped->utf16() : std::u16string()));
}
