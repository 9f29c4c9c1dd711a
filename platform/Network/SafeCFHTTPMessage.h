// Null-safe wrappers over the HTTP message calls, in the manner of the
// support library's SafeCF wrappers: a missing message, or a missing text,
// URL, body or byte pointer that the call reads, makes the wrapper do nothing
// and answer null, 0 or false. Creating an empty message takes no pointer and
// always passes through.
#pragma once

#include "platform/Network/HTTPMessage.h"

CFHTTPMessageRef SafeCFHTTPMessageCreateRequest(const void *allocator, const Ref<NSString> &method,
                                                const Ref<NSURL> &url, const Ref<NSString> &version);
CFHTTPMessageRef SafeCFHTTPMessageCreateEmpty(const void *allocator, bool isRequest);
Ref<NSString> SafeCFHTTPMessageCopyVersion(const CFHTTPMessageRef &message);
Ref<NSData> SafeCFHTTPMessageCopyBody(const CFHTTPMessageRef &message);
void SafeCFHTTPMessageSetBody(const CFHTTPMessageRef &message, const Ref<NSData> &body);
Ref<NSString> SafeCFHTTPMessageCopyHeaderFieldValue(const CFHTTPMessageRef &message, const Ref<NSString> &name);
void SafeCFHTTPMessageSetHeaderFieldValue(const CFHTTPMessageRef &message, const Ref<NSString> &name,
                                          const Ref<NSString> &value);
bool SafeCFHTTPMessageAppendBytes(const CFHTTPMessageRef &message, const uint8_t *bytes, long length);
bool SafeCFHTTPMessageIsHeaderComplete(const CFHTTPMessageRef &message);
Ref<NSData> SafeCFHTTPMessageCopySerializedMessage(const CFHTTPMessageRef &message);
Ref<NSURL> SafeCFHTTPMessageCopyRequestURL(const CFHTTPMessageRef &message);
Ref<NSString> SafeCFHTTPMessageCopyRequestMethod(const CFHTTPMessageRef &message);
// The failed response may be missing (credentials given before any answer);
// the method may be missing (the client's default).
bool SafeCFHTTPMessageAddAuthentication(const CFHTTPMessageRef &request, const CFHTTPMessageRef &failedResponse,
                                        const Ref<NSString> &user, const Ref<NSString> &password,
                                        const Ref<NSString> &method, bool forProxy);
long SafeCFHTTPMessageGetResponseStatusCode(const CFHTTPMessageRef &message);
