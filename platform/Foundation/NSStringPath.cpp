// Path methods of NSString ('/'-separated paths).
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <climits>
#include <string_view>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
using U16 = std::u16string;

Ref<NSString> make(U16 s) { return NSString::stringWithUTF16(std::move(s)); }

using View = std::u16string_view;

// Most paths are clean already: no doubled slash, none at the end.
bool isClean(View p) { return p.find(u"//") == View::npos && !(p.size() > 1 && p.back() == '/'); }

// Collapses repeated slashes and drops a trailing slash (the root stays "/").
U16 cleanSlashes(U16 p) {
    if (isClean(p)) return p;
    U16 out;
    out.reserve(p.size());
    for (char16_t c : p) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::vector<U16> splitComponents(const U16 &p) {
    std::vector<U16> parts;
    U16 cur;
    for (char16_t c : p) {
        if (c == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

// A path's text with its slashes cleaned, read in place when it is clean
// already (the path outlives it).
class CleanPath {
public:
    explicit CleanPath(const U16 &p) : mText(p) {
        if (isClean(p)) return;
        mCleaned = cleanSlashes(p);
        mText = mCleaned;
    }
    CleanPath(const CleanPath &) = delete;
    CleanPath &operator=(const CleanPath &) = delete;
    View text() const { return mText; }

private:
    U16 mCleaned;
    View mText;
};

Ref<NSString> make(View s) { return NSString::stringWithCharacters(s.data(), s.size()); }

// Position of the extension's dot in the last component, or npos.
std::size_t extensionDot(View clean) {
    std::size_t slash = clean.rfind(u'/');
    std::size_t start = slash == View::npos ? 0 : slash + 1;
    std::size_t dot = clean.rfind(u'.');
    if (dot == View::npos || dot <= start || dot + 1 == clean.size()) return View::npos;  // ".profile", "name."
    return dot;
}

std::string homeOf(const std::string &user) {
    if (user.empty()) {
        if (const char *h = std::getenv("HOME"); h && *h) return h;
        struct passwd pw, *result = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result) return pw.pw_dir;
        return {};
    }
    struct passwd pw, *result = nullptr;
    std::vector<char> buf(16384);
    if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &result) == 0 && result) return pw.pw_dir;
    return {};
}

U16 expandTilde(const U16 &p) {
    if (p.empty() || p[0] != '~') return p;
    std::size_t slash = p.find(u'/');
    U16 user = p.substr(1, slash == U16::npos ? U16::npos : slash - 1);
    std::string home = homeOf(kr::utf16ToUtf8(user));
    if (home.empty()) return p;
    U16 rest = slash == U16::npos ? U16() : p.substr(slash);
    return cleanSlashes(kr::utf8ToUtf16(home) + rest);
}

U16 standardize(const U16 &input) {
    U16 p = expandTilde(input);
    if (p.empty()) return p;
    const bool absolute = p[0] == '/';
    std::vector<U16> out;
    for (U16 &c : splitComponents(p)) {
        if (c == u".") continue;
        if (c == u"..") {
            if (absolute) {
                if (!out.empty()) out.pop_back();  // ".." above the root stays at the root
                continue;
            }
            if (!out.empty() && out.back() != u"..") {
                out.pop_back();
                continue;
            }
        }
        out.push_back(std::move(c));
    }
    U16 r = absolute ? u"/" : U16();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i) r.push_back('/');
        r += out[i];
    }
    if (r.empty() && !absolute) return u".";
    return r;
}
}  // namespace

// What follows the last slash once the trailing ones are dropped: the same
// as in the cleaned path, read in place.
Ref<NSString> NSString::lastPathComponent() const {
    const View p = mChars;
    const std::size_t last = p.find_last_not_of(u'/');
    if (last == View::npos) return p.empty() ? make(View()) : "/"_ns;
    const std::size_t slash = p.rfind(u'/', last);
    const std::size_t start = slash == View::npos ? 0 : slash + 1;
    return make(p.substr(start, last + 1 - start));
}

Ref<NSString> NSString::pathExtension() const {
    const CleanPath clean(mChars);
    const View p = clean.text();
    std::size_t dot = extensionDot(p);
    return make(dot == View::npos ? View() : p.substr(dot + 1));
}

Ref<NSString> NSString::stringByAppendingPathComponent(const Ref<NSString> &component) const {
    static const U16 none;
    const U16 &c = component ? component->mChars : none;
    if (mChars.empty()) return make(cleanSlashes(c));
    if (c.empty()) return make(cleanSlashes(mChars));
    U16 joined;
    joined.reserve(mChars.size() + 1 + c.size());
    joined.append(mChars).append(1, u'/').append(c);
    return make(cleanSlashes(std::move(joined)));
}

Ref<NSString> NSString::stringByAppendingPathExtension(const Ref<NSString> &extension) const {
    if (!extension) kr::raiseInvalidArgument("stringByAppendingPathExtension: nil extension");
    if (extension->mChars.find(u'/') != U16::npos) return nullptr;
    U16 p = cleanSlashes(mChars);
    if (p.empty() || p == u"/" || p.back() == '~') return nullptr;
    return make(p + u"." + extension->mChars);
}

Ref<NSString> NSString::stringByDeletingLastPathComponent() const {
    const CleanPath clean(mChars);
    const View p = clean.text();
    if (p == u"/") return "/"_ns;
    std::size_t slash = p.rfind(u'/');
    if (slash == View::npos) return make(View());
    if (slash == 0) return "/"_ns;
    return make(p.substr(0, slash));
}

Ref<NSString> NSString::stringByDeletingPathExtension() const {
    const CleanPath clean(mChars);
    const View p = clean.text();
    std::size_t dot = extensionDot(p);
    return make(dot == View::npos ? p : p.substr(0, dot));
}

Ref<NSArray> NSString::pathComponents() const {
    std::vector<id> parts;
    if (mChars.empty()) return NSArray::array();
    if (mChars[0] == '/') parts.push_back("/"_ns);
    for (U16 &c : splitComponents(mChars)) parts.push_back(make(std::move(c)));
    if (mChars.size() > 1 && mChars.back() == '/') parts.push_back("/"_ns);
    return NSArray::arrayWithVector(std::move(parts));
}

Ref<NSString> NSString::pathWithComponents(const Ref<NSArray> &components) {
    U16 out;
    if (!components) return make(out);
    bool first = true;
    for (const id &o : *components) {
        auto s = kr_cast<NSString>(o);
        if (!s) kr::raiseInvalidArgument("pathWithComponents: a component is not a string");
        if (s->mChars == u"/") {
            out += u"/";
        } else {
            if (!first && (out.empty() || out.back() != '/')) out += u"/";
            out += s->mChars;
        }
        first = false;
    }
    return make(out.size() > 1 ? cleanSlashes(out) : out);
}

Ref<NSString> NSString::stringByExpandingTildeInPath() const { return make(expandTilde(mChars)); }

Ref<NSString> NSString::stringByAbbreviatingWithTildeInPath() const {
    U16 home = kr::utf8ToUtf16(homeOf(std::string()));
    if (home.empty() || home == u"/") return copy();
    U16 p = cleanSlashes(mChars);
    if (p == home) return "~"_ns;
    if (p.size() > home.size() && p.compare(0, home.size(), home) == 0 && p[home.size()] == '/')
        return make(u"~" + p.substr(home.size()));
    return make(p);
}

Ref<NSString> NSString::stringByStandardizingPath() const { return make(standardize(mChars)); }

Ref<NSString> NSString::stringByResolvingSymlinksInPath() const {
    U16 p = standardize(mChars);
    if (p.empty() || p[0] != '/') return make(p);
    char resolved[PATH_MAX];
    if (::realpath(kr::utf16ToUtf8(p).c_str(), resolved)) return NSString::stringWithUTF8String(resolved);
    return make(p);
}

bool NSString::isAbsolutePath() const { return !mChars.empty() && (mChars[0] == '/' || mChars[0] == '~'); }
