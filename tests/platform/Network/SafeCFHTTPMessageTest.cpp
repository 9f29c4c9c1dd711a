// Null-safe HTTP message wrappers: every missing argument gives the neutral
// answer without touching the message, and present arguments reach the
// message calls.
#include "platform/Network/SafeCFHTTPMessage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

TEST(SafeCFHTTPMessage, MissingArgumentsGiveNeutralValues) {
    auto url = NSURL::URLWithString("http://h.example/x");
    EXPECT_FALSE(SafeCFHTTPMessageCreateRequest(nullptr, nullptr, url, S("HTTP/1.1")));
    EXPECT_FALSE(SafeCFHTTPMessageCreateRequest(nullptr, S("GET"), nullptr, S("HTTP/1.1")));
    EXPECT_FALSE(SafeCFHTTPMessageCreateRequest(nullptr, S("GET"), url, nullptr));
    EXPECT_FALSE(SafeCFHTTPMessageCopyVersion(nullptr));
    EXPECT_FALSE(SafeCFHTTPMessageCopyBody(nullptr));
    EXPECT_FALSE(SafeCFHTTPMessageCopyHeaderFieldValue(nullptr, S("Host")));
    EXPECT_FALSE(SafeCFHTTPMessageAppendBytes(nullptr, reinterpret_cast<const uint8_t *>("x"), 1));
    EXPECT_FALSE(SafeCFHTTPMessageIsHeaderComplete(nullptr));
    EXPECT_FALSE(SafeCFHTTPMessageCopySerializedMessage(nullptr));
    EXPECT_FALSE(SafeCFHTTPMessageCopyRequestURL(nullptr));
    EXPECT_FALSE(SafeCFHTTPMessageCopyRequestMethod(nullptr));
    EXPECT_EQ(SafeCFHTTPMessageGetResponseStatusCode(nullptr), 0);
    EXPECT_FALSE(SafeCFHTTPMessageAddAuthentication(nullptr, nullptr, S("u"), S("p"), nullptr, false));
    SafeCFHTTPMessageSetBody(nullptr, NSData::data());
    SafeCFHTTPMessageSetHeaderFieldValue(nullptr, S("A"), S("b"));

    // A present message with a missing argument stays as it was.
    auto request = SafeCFHTTPMessageCreateRequest(nullptr, S("GET"), url, S("HTTP/1.1"));
    ASSERT_TRUE(request);
    SafeCFHTTPMessageSetHeaderFieldValue(request, S("X-Kept"), S("1"));
    SafeCFHTTPMessageSetHeaderFieldValue(request, S("X-Kept"), nullptr);
    SafeCFHTTPMessageSetHeaderFieldValue(request, nullptr, S("2"));
    EXPECT_TRUE(SafeCFHTTPMessageCopyHeaderFieldValue(request, S("X-Kept"))->isEqualToString(S("1")));
    EXPECT_FALSE(SafeCFHTTPMessageCopyHeaderFieldValue(request, nullptr));
    SafeCFHTTPMessageSetBody(request, NSData::dataWithBytes("abc", 3));
    SafeCFHTTPMessageSetBody(request, nullptr);
    EXPECT_EQ(SafeCFHTTPMessageCopyBody(request)->length(), 3u);
    EXPECT_FALSE(SafeCFHTTPMessageAddAuthentication(request, nullptr, nullptr, S("p"), nullptr, false));
    EXPECT_FALSE(SafeCFHTTPMessageAddAuthentication(request, nullptr, S("u"), nullptr, nullptr, false));
    EXPECT_TRUE(request->credentials.empty());
    EXPECT_FALSE(SafeCFHTTPMessageAppendBytes(SafeCFHTTPMessageCreateEmpty(nullptr, false), nullptr, 4));
}

TEST(SafeCFHTTPMessage, RequestRoundTrip) {
    auto request = SafeCFHTTPMessageCreateRequest(nullptr, S("POST"), NSURL::URLWithString("http://h.example/p?q=1"),
                                                  S("HTTP/1.1"));
    ASSERT_TRUE(request);
    SafeCFHTTPMessageSetHeaderFieldValue(request, S("Content-Type"), S("text/plain"));
    SafeCFHTTPMessageSetBody(request, NSData::dataWithBytes("hello", 5));
    EXPECT_TRUE(SafeCFHTTPMessageCopyRequestMethod(request)->isEqualToString(S("POST")));
    EXPECT_TRUE(SafeCFHTTPMessageCopyVersion(request)->isEqualToString(S("HTTP/1.1")));
    EXPECT_TRUE(SafeCFHTTPMessageCopyRequestURL(request)->absoluteString()->isEqualToString(S("http://h.example/p?q=1")));
    EXPECT_TRUE(SafeCFHTTPMessageAddAuthentication(request, nullptr, S("user"), S("secret"), S("Basic"), false));
    ASSERT_EQ(request->credentials.size(), 1u);
    EXPECT_EQ(request->credentials[0].user, "user");

    auto wire = SafeCFHTTPMessageCopySerializedMessage(request);
    ASSERT_TRUE(wire);
    std::string text(reinterpret_cast<const char *>(wire->bytes()), wire->length());
    EXPECT_EQ(text.rfind("POST /p?q=1 HTTP/1.1\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 9), "\r\n\r\nhello");
}

TEST(SafeCFHTTPMessage, ResponseParsedFromBytes) {
    auto response = SafeCFHTTPMessageCreateEmpty(nullptr, false);
    ASSERT_TRUE(response);
    const char head[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n";
    ASSERT_TRUE(SafeCFHTTPMessageAppendBytes(response, reinterpret_cast<const uint8_t *>(head), long(strlen(head))));
    EXPECT_FALSE(SafeCFHTTPMessageIsHeaderComplete(response));
    const char rest[] = "\r\nno";
    ASSERT_TRUE(SafeCFHTTPMessageAppendBytes(response, reinterpret_cast<const uint8_t *>(rest), long(strlen(rest))));
    EXPECT_TRUE(SafeCFHTTPMessageIsHeaderComplete(response));
    EXPECT_EQ(SafeCFHTTPMessageGetResponseStatusCode(response), 404);
    EXPECT_TRUE(SafeCFHTTPMessageCopyHeaderFieldValue(response, S("content-length"))->isEqualToString(S("2")));
    auto body = SafeCFHTTPMessageCopyBody(response);
    ASSERT_TRUE(body);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(body->bytes()), body->length()), "no");
}

}  // namespace
