#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/ProtocolParsing.h"

namespace {
std::string Part(const URLPart& p) { return p.text ? std::string(p.text, p.length) : "<none>"; }
std::string Decode(const std::string& text) {
    std::vector<uint8_t> out(3 * text.size() / 4 + 1, 0xEE);
    uint32_t n = Base64Decode(text.data(), uint32_t(text.size()), out.data());
    EXPECT_LE(n, 3 * text.size() / 4);
    EXPECT_EQ(out[3 * text.size() / 4], 0xEE);  // nothing beyond the documented size
    return std::string(out.begin(), out.begin() + n);
}
}  // namespace

TEST(Base64Test, DecodesWithPaddingAndSkipsForeignCharacters) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {{"YWJj", "abc"},        {"YW\r\nJj", "abc"},   {"YWI=", "ab"},
                          {"YQ==", "a"},          {"", ""},              {"====", ""},
                          {"YQ==YWI=", "aab"},    {"Y", ""},             {"YWJjZA", "abcd"},
                          {"*Y*W*J*j*", "abc"},   {"TWFu\nTWFu", "ManMan"}};
    for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(ParseURLTest, SplitsEveryPart) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* user;
        const char* password;
        const char* host;
        int32_t port;
        const char* path;
        const char* fileName;
        const char* extension;
    };
    const Case cases[] = {
        {"http://joe:secret@[fe80::1]:3689/databases/1/items/photo.jpeg?session-id=7", "http", "joe", "secret",
         "[fe80::1]", 3689, "databases/1/items/photo.jpeg?session-id=7", "photo.jpeg", "jpeg"},
        {"daap://host.local/", "daap", "<none>", "<none>", "host.local", 0, "", "<none>", "<none>"},
        {"host:80", "<none>", "<none>", "<none>", "host", 80, "<none>", "<none>", "<none>"},
        {"//user@h/a/b", "<none>", "user", "<none>", "h", 0, "a/b", "b", "<none>"},
        {"http://h:99999999999/x.gif", "http", "<none>", "<none>", "h", -1, "x.gif", "x.gif", "gif"},
        {"http://[::1", "http", "<none>", "<none>", "[::1", 0, "<none>", "<none>", "<none>"},
        {"", "<none>", "<none>", "<none>", "<none>", 0, "<none>", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        URLParts p;
        ParseURL(c.url, &p);
        EXPECT_EQ(Part(p.scheme), c.scheme) << c.url;
        EXPECT_EQ(Part(p.user), c.user) << c.url;
        EXPECT_EQ(Part(p.password), c.password) << c.url;
        EXPECT_EQ(Part(p.host), c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(Part(p.path), c.path) << c.url;
        EXPECT_EQ(Part(p.fileName), c.fileName) << c.url;
        EXPECT_EQ(Part(p.extension), c.extension) << c.url;
    }
}

TEST(ParseHTTPHeadTest, ReportsFirstLineHeaderBlockAndBody) {
    std::string msg = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nbody";
    char a[16], b[16], c[16];
    uint32_t ho, hl, bo, bl;
    ASSERT_EQ(ParseHTTPHead(msg.data(), uint32_t(msg.size()), a, sizeof a, b, sizeof b, c, sizeof c, &ho, &hl, &bo,
                            &bl),
              0);
    EXPECT_STREQ(a, "HTTP/1.1");
    EXPECT_STREQ(b, "200");
    EXPECT_STREQ(c, "OK");
    EXPECT_EQ(msg.substr(ho, hl), "Content-Type: text/plain\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(msg.substr(bo, bl), "body");
}

TEST(ParseHTTPHeadTest, MalformedOrIncompleteHeads) {
    struct Case {
        std::string data;
        uint32_t partMax;
        OSStatus status;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", 16, 0},
        {"GET /a-long-path HTTP/1.1\r\n\r\n", 8, supParamErr},     // part does not fit
        {"GET/ HTTP/1.1\r\n\r\n", 16, supParamErr},                 // one space only
        {"GET / HTTP/1.1", 16, supParamErr},                        // no line end
        {"GET / HTTP/1.1\r\nHost: x\r\n", 16, supEOFErr},           // no blank line yet
        {"GET / HTTP/1.1\r\nHost: x\r\n\r", 16, supEOFErr},
        {std::string("GET / X\r\n\r\n") + std::string(4, '\0'), 16, 0},
    };
    for (const Case& c : cases) {
        // Exactly the data, so that a read past the end is caught by the sanitizers.
        std::vector<char> exact(c.data.begin(), c.data.end());
        char a[64], b[64], p3[64];
        uint32_t bo = 99;
        EXPECT_EQ(ParseHTTPHead(exact.data(), uint32_t(exact.size()), a, c.partMax, b, c.partMax, p3, c.partMax,
                                nullptr, nullptr, &bo, nullptr),
                  c.status)
            << c.data;
    }
}
