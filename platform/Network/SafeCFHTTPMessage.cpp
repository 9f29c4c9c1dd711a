#include "platform/Network/SafeCFHTTPMessage.h"

CFHTTPMessageRef SafeCFHTTPMessageCreateRequest(const void *allocator, const Ref<NSString> &method,
                                                const Ref<NSURL> &url, const Ref<NSString> &version) {
    if (!method || !url || !version) return nullptr;
    return CFHTTPMessageCreateRequest(allocator, method, url, version);
}

CFHTTPMessageRef SafeCFHTTPMessageCreateEmpty(const void *allocator, bool isRequest) {
    return CFHTTPMessageCreateEmpty(allocator, isRequest);
}

Ref<NSString> SafeCFHTTPMessageCopyVersion(const CFHTTPMessageRef &message) {
    return message ? CFHTTPMessageCopyVersion(message) : nullptr;
}

Ref<NSData> SafeCFHTTPMessageCopyBody(const CFHTTPMessageRef &message) {
    return message ? CFHTTPMessageCopyBody(message) : nullptr;
}

void SafeCFHTTPMessageSetBody(const CFHTTPMessageRef &message, const Ref<NSData> &body) {
    if (message && body) CFHTTPMessageSetBody(message, body);
}

Ref<NSString> SafeCFHTTPMessageCopyHeaderFieldValue(const CFHTTPMessageRef &message, const Ref<NSString> &name) {
    return message && name ? CFHTTPMessageCopyHeaderFieldValue(message, name) : nullptr;
}

void SafeCFHTTPMessageSetHeaderFieldValue(const CFHTTPMessageRef &message, const Ref<NSString> &name,
                                          const Ref<NSString> &value) {
    if (message && name && value) CFHTTPMessageSetHeaderFieldValue(message, name, value);
}

bool SafeCFHTTPMessageAppendBytes(const CFHTTPMessageRef &message, const uint8_t *bytes, long length) {
    return message && bytes && length >= 0 && CFHTTPMessageAppendBytes(message, bytes, length);
}

bool SafeCFHTTPMessageIsHeaderComplete(const CFHTTPMessageRef &message) {
    return message && CFHTTPMessageIsHeaderComplete(message);
}

Ref<NSData> SafeCFHTTPMessageCopySerializedMessage(const CFHTTPMessageRef &message) {
    return message ? CFHTTPMessageCopySerializedMessage(message) : nullptr;
}

Ref<NSURL> SafeCFHTTPMessageCopyRequestURL(const CFHTTPMessageRef &message) {
    return message ? CFHTTPMessageCopyRequestURL(message) : nullptr;
}

Ref<NSString> SafeCFHTTPMessageCopyRequestMethod(const CFHTTPMessageRef &message) {
    return message ? CFHTTPMessageCopyRequestMethod(message) : nullptr;
}

bool SafeCFHTTPMessageAddAuthentication(const CFHTTPMessageRef &request, const CFHTTPMessageRef &failedResponse,
                                        const Ref<NSString> &user, const Ref<NSString> &password,
                                        const Ref<NSString> &method, bool forProxy) {
    if (!request || !user || !password) return false;
    return CFHTTPMessageAddAuthentication(request, failedResponse, user, password, method, forProxy);
}

long SafeCFHTTPMessageGetResponseStatusCode(const CFHTTPMessageRef &message) {
    return message ? CFHTTPMessageGetResponseStatusCode(message) : 0;
}
