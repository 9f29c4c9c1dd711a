#include "platform/Network/HTTPMessage.h"

#include "support/ProtocolParsing.h"

#include <strings.h>

KR_DEFINE_CLASS(CFHTTPMessage, NSObject)

namespace {

Ref<NSString> S(std::string_view s) { return NSString::stringWithUTF8String(s); }
std::string U(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

std::string Trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

bool ParseFirstLine(CFHTTPMessage &m, const std::string &head) {
    char p1[64], p2[8192], p3[1024];
    uint32_t ho, hl, bo, bl;
    if (ParseHTTPHead(head.data(), uint32_t(head.size()), p1, sizeof p1, p2, sizeof p2, p3, sizeof p3, &ho, &hl, &bo,
                      &bl) != 0)
        return false;
    if (m.isRequest) {
        m.method = p1;
        m.url = NSURL::URLWithString(std::string_view(p2));
        m.version = p3;
        return true;
    }
    m.version = p1;
    char *end = nullptr;
    long code = std::strtol(p2, &end, 10);
    if (!end || *end || code < 100 || code > 999) return false;
    m.statusCode = code;
    m.reason = p3;
    return true;
}

bool ParseHead(CFHTTPMessage &m, const std::string &head) {
    std::size_t lineEnd = head.find("\r\n");
    if (!ParseFirstLine(m, head)) return false;
    std::size_t at = lineEnd + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        std::string_view line(head.data() + at, end - at);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        m.headers.emplace_back(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        at = end + 2;
    }
    return true;
}

}  // namespace

const std::string *CFHTTPMessage::header(std::string_view name) const {
    for (auto &[n, v] : headers)
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return &v;
    return nullptr;
}

void CFHTTPMessage::setHeader(std::string_view name, std::string value) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it->first.size() != name.size() || strncasecmp(it->first.data(), name.data(), name.size()) != 0) continue;
        if (value.empty()) headers.erase(it);
        else it->second = std::move(value);
        return;
    }
    if (!value.empty()) headers.emplace_back(std::string(name), std::move(value));
}

CFHTTPMessageRef CFHTTPMessageCreateRequest(const void *, const Ref<NSString> &method, const Ref<NSURL> &url,
                                            const Ref<NSString> &version) {
    if (!method || !url) return nullptr;
    auto m = makeRef<CFHTTPMessage>();
    m->isRequest = true;
    m->method = U(method);
    m->url = url;
    if (version) m->version = U(version);
    m->headerComplete = true;
    return m;
}

CFHTTPMessageRef CFHTTPMessageCreateResponse(const void *, long status, const Ref<NSString> &reason,
                                             const Ref<NSString> &version) {
    auto m = makeRef<CFHTTPMessage>();
    m->statusCode = status;
    m->reason = U(reason);
    if (version) m->version = U(version);
    m->headerComplete = true;
    return m;
}

CFHTTPMessageRef CFHTTPMessageCreateEmpty(const void *, bool isRequest) {
    auto m = makeRef<CFHTTPMessage>();
    m->isRequest = isRequest;
    return m;
}

Ref<NSString> CFHTTPMessageCopyVersion(const CFHTTPMessageRef &m) { return m ? S(m->version) : nullptr; }
Ref<NSData> CFHTTPMessageCopyBody(const CFHTTPMessageRef &m) {
    return m && m->body ? NSData::dataWithBytes(m->body->bytes(), m->body->length()) : nullptr;
}

void CFHTTPMessageSetBody(const CFHTTPMessageRef &m, const Ref<NSData> &body) {
    if (m && body) m->body = NSMutableData::dataWithBytes(body->bytes(), body->length());
}

Ref<NSString> CFHTTPMessageCopyHeaderFieldValue(const CFHTTPMessageRef &m, const Ref<NSString> &name) {
    const std::string *v = m && name ? m->header(U(name)) : nullptr;
    return v ? S(*v) : nullptr;
}

void CFHTTPMessageSetHeaderFieldValue(const CFHTTPMessageRef &m, const Ref<NSString> &name,
                                      const Ref<NSString> &value) {
    if (!m || !name) return;
    std::string v = U(value);
    if (v.find_first_of("\r\n") != std::string::npos) return;  // no header injection
    m->setHeader(U(name), std::move(v));
}

Ref<NSDictionary> CFHTTPMessageCopyAllHeaderFields(const CFHTTPMessageRef &m) {
    if (!m) return nullptr;
    auto d = NSMutableDictionary::dictionary();
    for (auto &[n, v] : m->headers) d->setObject(S(v), S(n));
    return d;
}

bool CFHTTPMessageAppendBytes(const CFHTTPMessageRef &m, const uint8_t *bytes, long length) {
    if (!m || !bytes || length < 0 || m->malformed) return false;
    if (m->headerComplete) {
        if (!m->body) m->body = NSMutableData::data();
        m->body->appendBytes(bytes, NSUInteger(length));
        return true;
    }
    m->pending.append(reinterpret_cast<const char *>(bytes), std::size_t(length));
    std::size_t end = m->pending.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (m->pending.size() > kHTTPMessageMaxHead) m->malformed = true;
        return !m->malformed;
    }
    if (end + 4 > kHTTPMessageMaxHead || !ParseHead(*m, m->pending.substr(0, end + 4))) {
        m->malformed = true;
        return false;
    }
    m->headerComplete = true;
    std::string rest = m->pending.substr(end + 4);
    m->pending.clear();
    m->body = NSMutableData::dataWithBytes(rest.data(), rest.size());
    return true;
}

bool CFHTTPMessageIsHeaderComplete(const CFHTTPMessageRef &m) { return m && m->headerComplete; }

Ref<NSData> CFHTTPMessageCopySerializedMessage(const CFHTTPMessageRef &m) {
    if (!m) return nullptr;
    std::string out;
    if (m->isRequest) {
        auto path = m->url ? m->url->rawPath() : nullptr;
        std::string target = path && path->length() ? U(path) : "/";
        if (m->url && m->url->query()) target += "?" + U(m->url->query());
        out = m->method + " " + target + " " + m->version + "\r\n";
    } else {
        out = m->version + " " + std::to_string(m->statusCode) + " " + m->reason + "\r\n";
    }
    for (auto &[n, v] : m->headers) out += n + ": " + v + "\r\n";
    out += "\r\n";
    auto data = NSMutableData::dataWithBytes(out.data(), out.size());
    if (m->body) data->appendData(m->body);
    return data;
}

Ref<NSURL> CFHTTPMessageCopyRequestURL(const CFHTTPMessageRef &m) { return m ? m->url : nullptr; }
Ref<NSString> CFHTTPMessageCopyRequestMethod(const CFHTTPMessageRef &m) {
    return m && m->isRequest ? S(m->method) : nullptr;
}
long CFHTTPMessageGetResponseStatusCode(const CFHTTPMessageRef &m) { return m && !m->isRequest ? m->statusCode : 0; }

Ref<NSString> CFHTTPMessageCopyResponseStatusLine(const CFHTTPMessageRef &m) {
    if (!m || m->isRequest) return nullptr;
    return S(m->version + " " + std::to_string(m->statusCode) + " " + m->reason);
}

bool CFHTTPMessageAddAuthentication(const CFHTTPMessageRef &request, const CFHTTPMessageRef &,
                                    const Ref<NSString> &user, const Ref<NSString> &password,
                                    const Ref<NSString> &method, bool forProxy) {
    if (!request || !request->isRequest) return false;
    auto &list = request->credentials;
    for (auto it = list.begin(); it != list.end();)
        it = it->forProxy == forProxy ? list.erase(it) : it + 1;
    list.push_back({U(user), U(password), method ? U(method) : "Basic", forProxy});
    return true;
}
