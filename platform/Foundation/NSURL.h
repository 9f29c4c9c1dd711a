// NSURL: an absolute or relative URL, checked by liburiparser (RFC 3986).
// The text it was made from is kept as it stands (absoluteString); the parts
// are read from it. A text that is not a valid URL gives nil.
// description() masks a password ("user:***@host") so that URLs can be
// logged; absoluteString() keeps it.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSValue.h"

class NSURL : public NSObject {
    KR_DECLARE_CLASS(NSURL, NSObject)
public:
    NSURL() = default;

    static Ref<NSURL> URLWithString(const Ref<NSString> &text);  // nil when invalid
    static Ref<NSURL> URLWithString(std::string_view text);
    static Ref<NSURL> fileURLWithPath(const Ref<NSString> &path);  // nil for a nil or empty path

    Ref<NSString> absoluteString() const;
    Ref<NSString> scheme() const;    // nil when none
    Ref<NSString> host() const;      // nil when none; IPv6 without brackets
    Ref<NSNumber> port() const;      // nil when none
    Ref<NSString> user() const;      // unescaped; nil when none
    Ref<NSString> password() const;  // unescaped; nil when none
    Ref<NSString> path() const;      // unescaped; "" when the URL has none
    Ref<NSString> rawPath() const;   // as written, escapes kept
    Ref<NSString> query() const;     // escapes kept; nil when none
    Ref<NSString> fragment() const;  // nil when none
    Ref<NSString> lastPathComponent() const;
    bool isFileURL() const;

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;

private:
    struct Range {
        std::size_t begin = 0, end = 0;
        bool present = false;
    };
    bool parse(std::string text);
    Ref<NSString> part(const Range &r) const;

    std::string mText;
    Range mScheme, mUser, mPassword, mHost, mPort, mPath, mQuery, mFragment;
};

// ---- Core Foundation style -------------------------------------------------

using CFURLRef = Ref<NSURL>;
using CFStringRef = Ref<NSString>;

CFURLRef CFURLCreateWithString(const void *allocator, const CFStringRef &text, const CFURLRef &base);
CFStringRef CFURLCopyPath(const CFURLRef &url);  // raw path; nil for nil
// Percent-escapes the text's bytes in the encoding: every byte that is not a
// legal URL character (letters, digits, "-_.!~*'()" and ";/?:@&=+$,") or is
// in alsoEscape is written "%XX" (upper case); characters in keep stay as they
// are; "%" is always escaped. nil when the text cannot be encoded.
CFStringRef CFURLCreateStringByAddingPercentEscapes(const void *allocator, const CFStringRef &text,
                                                    const CFStringRef &keep, const CFStringRef &alsoEscape,
                                                    NSStringEncoding encoding);
// Decodes every "%XX" whose character is not in leaveEscaped as UTF-8 bytes;
// nil when the result is not valid UTF-8.
CFStringRef CFURLCreateStringByReplacingPercentEscapes(const void *allocator, const CFStringRef &text,
                                                       const CFStringRef &leaveEscaped);
