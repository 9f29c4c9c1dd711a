// Request parsing: kinds, path words, query keys, the query language, the
// access checks, and the HTTP helpers they stand on.
#include "FakeSharing.h"
#include "Sharing/Server/ShHTTPLines.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace fake;

// A query tree as text: OR(...) / AND(...), leaves as op@field, strings with their text.
std::string Describe(SearchList* list) {
    if (!list) return "null";
    std::string out = (list->flags & kSearchListOr) ? "OR(" : "AND(";
    for (int32_t i = 0; i < list->termCount; ++i) {
        const SearchTerm& term = list->terms[i];
        if (i) out += ",";
        if (term.isSubList) {
            out += Describe(reinterpret_cast<SearchList*>(term.data));
            continue;
        }
        char leaf[32];
        std::snprintf(leaf, sizeof leaf, "%X@%u", term.op, term.property);
        out += leaf;
        if (!(term.op & 0x1000000)) continue;
        const void* bytes = nullptr;
        StringCatalogLock(&list->catalog);
        StringCatalogGet(&list->catalog, int32_t(term.data), &bytes, nullptr);
        HFSUniStr255 text{};
        std::memcpy(&text, bytes, term.dataLength);
        StringCatalogUnlock(&list->catalog);
        char utf8[1024];
        HFSUniStr255ToUTF8(&text, utf8, sizeof utf8 - 1);
        out += std::string("'") + utf8 + "'";
    }
    return out + ")";
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShInstallAppHooks(&hooks);
        adapter.setServer(&server);
    }
    std::unique_ptr<ShParsedRequest> parse(const std::string& target, const std::string& headers = "",
                                           const std::string& agent = "") {
        auto message = CFHTTPMessageCreateEmpty(nullptr, true);
        std::string head = "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
        EXPECT_TRUE(CFHTTPMessageAppendBytes(message, reinterpret_cast<const uint8_t*>(head.data()), long(head.size())));
        auto request = std::make_unique<ShParsedRequest>(&adapter);
        request->parse(message, agent, 1, 0);
        return request;
    }
    Library library;
    Hooks hooks;
    Adapter adapter{library};
    ShServer server{&adapter, 0, 10};
};

std::string Nested(int depth) {
    std::string q = "'dmap.itemid:1'";
    for (int i = 0; i < depth; ++i) q = "(" + q + ",'dmap.itemid:2')";
    return q;
}

// The parser's edge cases, one row each: target → status and kind, and
// whatever else the row checks.
TEST_F(RequestTest, EdgeCases) {
    using Check = std::function<void(ShParsedRequest&)>;
    struct Row {
        const char* what;
        std::string target;
        int32_t status, kind;
        Check check;
    } rows[] = {
        {"databases without a query", "/databases", 2, 7, nullptr},
        {"databases with a session", "/databases?session-id=7", 1, 7,
         [](ShParsedRequest& r) { EXPECT_EQ(r.sessionId, 7u); }},
        {"pause is kind 26", "/ctrl-int/1/pause", 6, 26, nullptr},
        {"playpause is tested first", "/ctrl-int/1/playpause", 6, 16, nullptr},
        {"item number 0", "/databases/1/items/0.jpeg?session-id=1", 2, 12, nullptr},
        {"item data", "/databases/1/items/41.jpeg?session-id=1", 1, 12,
         [](ShParsedRequest& r) {
             EXPECT_EQ(r.itemId, 41u);
             EXPECT_EQ(r.itemFormat, "jpeg");
         }},
        {"item path traversal", "/databases/1/items/..%2f..%2fetc%2fpasswd?session-id=1", 2, 12, nullptr},
        {"unknown first word", "/../x", 2, 0, nullptr},
        {"meta keys add up", "/databases/1/items?meta=a,b&meta=c", 1, 9,
         [](ShParsedRequest& r) { EXPECT_EQ(r.meta, (std::vector<std::string>{"a", "b", "c"})); }},
        {"containment criterion", "/databases/1/items?query='dmap.itemname:*sunset*'", 1, 9,
         [](ShParsedRequest& r) { EXPECT_EQ(Describe(r.query), "OR(1000002@2'sunset')"); }},
        {"prefix, suffix and negation", "/databases/1/items?query=('dmap.itemname!:sun*'+'dmap.itemname:*set')", 1, 9,
         [](ShParsedRequest& r) { EXPECT_EQ(Describe(r.query), "AND(OR(3000004@2'sun'),OR(1000008@2'set'))"); }},
        {"grouping", "/databases/1/items?query=('a:1'+'b:2'),'c:3'", 1, 9,
         [](ShParsedRequest& r) {
             EXPECT_EQ(Describe(r.query), "OR(AND(OR(1000001@2'1'),OR(1000001@2'2')),OR(1000001@2'3'))");
         }},
        {"numbers by operator", "/databases/1/items?query='dmap.itemid:0x1F','dmap.itemid+5'", 1, 9,
         [](ShParsedRequest& r) { EXPECT_EQ(Describe(r.query), "OR(OR(1@1),OR(10@1))"); }},
        {"a single quote", "/databases/1/items?query='a:1", 2, 9, nullptr},
        {"outer parentheses removed", "/databases/1/items?query=('a:1')", 1, 9,
         [](ShParsedRequest& r) { EXPECT_EQ(Describe(r.query), "OR(1000001@2'1')"); }},
        {"parenthesised single term", "/databases/1/items?query=('a:1'),'b:2'", 2, 9, nullptr},
        {"32 levels of nesting", "/databases/1/items?query=" + Nested(32), 1, 9, nullptr},
        {"33 levels of nesting", "/databases/1/items?query=" + Nested(33), 2, 9, nullptr},
        {"index from the end", "/databases/1/items?index=-5", 1, 9,
         [](ShParsedRequest& r) {
             for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(r.isInIndexRange(i, 3));
         }},
        {"single index", "/databases/1/items?index=2", 1, 9,
         [](ShParsedRequest& r) {
             EXPECT_FALSE(r.isInIndexRange(1, 3));
             EXPECT_TRUE(r.isInIndexRange(2, 3));
             EXPECT_FALSE(r.isInIndexRange(3, 5));
         }},
        {"type filter", "/databases/1/items?type=Movie,container", 1, 9,
         [](ShParsedRequest& r) { EXPECT_EQ(r.typeFilter, 4 | 8 | 1); }},
        {"containers", "/databases/1/containers?session-id=3", 1, 10, nullptr},
        {"container items", "/databases/1/containers/2/items?session-id=3", 1, 11,
         [](ShParsedRequest& r) { EXPECT_EQ(r.containerId, 2u); }},
        {"container 0", "/databases/1/containers/0/items", 2, 7, nullptr},
        {"browse", "/databases/1/browse/photos", 1, 8, nullptr},
        {"browse of no category", "/databases/1/browse/songs", 2, 8, nullptr},
        {"absolute URL", "http://127.0.0.1:8770/server-info", 1, 1, nullptr},
        {"login", "/login", 1, 2, nullptr},
        {"update needs a query", "/update", 2, 4, nullptr},
        {"content codes", "/content-codes", 1, 5, nullptr},
        {"extra word", "/databases/1/items/5.jpeg/more", 2, 7, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto request = parse(row.target);
        EXPECT_EQ(request->status, row.status);
        EXPECT_EQ(request->kind, row.kind);
        if (row.check) row.check(*request);
    }
}

TEST_F(RequestTest, HeadersAndRange) {
    auto request = parse("/databases/1/items/3.jpeg", "Range: bytes=5-10\r\nAccept-Encoding: gzip\r\n"
                                                       "Client-DAAP-Request-ID: 9\r\nActive-Remote: 12\r\n");
    EXPECT_EQ(request->rangeStart, 5);
    EXPECT_EQ(request->rangeEnd, 10);
    EXPECT_TRUE(request->acceptsGzip);
    EXPECT_EQ(request->requestId, 9u);
    EXPECT_EQ(request->activeRemote, 12u);
    auto open = parse("/databases/1/items/3.jpeg", "Range: bytes=-10\r\n");
    EXPECT_EQ(open->rangeStart, -1);
    EXPECT_EQ(open->rangeEnd, 10);
    EXPECT_EQ(parse("/server-info", "Range: lines=1-2\r\n")->rangeStart, -1);
}

// With a password: what each kind of credential opens.
TEST_F(RequestTest, Authentication) {
    library.password = "p@ss";
    std::string nonce = ShHTTPLines::makeNonce();
    auto digest = [&](const std::string& uri, const std::string& password) {
        std::string ha1 = ShHTTPLines::digestHA1("anyone", "daap", password);
        return "Authorization: Digest username=\"anyone\", realm=\"daap\", nonce=\"" + nonce + "\", uri=\"" + uri +
               "\", response=\"" + ShHTTPLines::digestResponse(ha1, nonce, "GET", uri) + "\"\r\n";
    };
    struct Row {
        const char* what;
        std::string target, headers, agent;
        int32_t status;
    } rows[] = {
        {"server info is open", "/server-info", "", "", 1},
        {"login without credentials", "/login", "", "", 4},
        {"logout without credentials", "/logout?session-id=5", "", "", 4},
        {"item data is open", "/databases/1/items/3.jpeg", "", "", 1},
        {"Basic, any user name", "/login", "Authorization: Basic YW55b25lOnBAc3M=\r\n", "", 1},
        {"Basic, wrong password", "/login", "Authorization: Basic eDp3cm9uZw==\r\n", "", 4},
        {"Digest", "/login", digest("/login", "p@ss"), "", 1},
        {"Digest of another target", "/content-codes", digest("/login", "p@ss"), "", 4},
        {"Digest, wrong password", "/login", digest("/login", "nope"), "", 4},
        {"old client, password in the URL", "http://cEBzcw==@host/login", "", "Kestro/4.0", 1},
        {"other client, password in the URL", "http://cEBzcw==@host/login", "", "Other/1.0", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(parse(row.target, row.headers, row.agent)->status, row.status);
    }
}

TEST_F(RequestTest, SharingOffRefusesLibraryRequests) {
    library.sharing = false;
    EXPECT_EQ(parse("/server-info")->status, kShParseNotImplemented);
    adapter.setServer(nullptr);
    EXPECT_EQ(parse("/server-info")->status, kShParseServerError);
}

TEST(ShHTTPLinesTest, LinesAndReasons) {
    char line[256];
    EXPECT_EQ(ShHTTPLines::statusLine(line, sizeof line, 418), 0u);
    ASSERT_GT(ShHTTPLines::statusLine(line, sizeof line, 401), 0u);
    EXPECT_STREQ(line, "HTTP/1.1 401 Authorization Required");
    EXPECT_EQ(ShHTTPLines::dateLine(line, 35), 0u);
    EXPECT_EQ(ShHTTPLines::dateLine(line, sizeof line), 35u);  // "Date: Fri, 18 Dec 2026 09:00:00 GMT"
    EXPECT_EQ(std::string(line).substr(0, 6), "Date: ");
    EXPECT_EQ(std::string(line).substr(31), " GMT");
    ShHTTPLines::contentRangeLine(line, sizeof line, 0, 99, 1000);
    EXPECT_STREQ(line, "Content-Range: bytes 0-99/1000");
    std::string header;
    ShHTTPLines::appendHeaderLine(header, "A: 1");
    ShHTTPLines::appendHeaderLine(header, "");
    ShHTTPLines::appendHeaderLine(header, "B: 2");
    EXPECT_EQ(header, "A: 1\r\nB: 2");
}

TEST(ShHTTPLinesTest, HeaderNumbers) {
    struct Row {
        const char* line;
        long value;
    } rows[] = {{"Content-Length: 42\r\n", 42}, {"Content-Length:\t7", 7},   {"Content-Length:", -1},
                {"Content-Length: \r\n", -1},   {"Content-Length: x", -2}, {"Content-Length 5", -1},
                {"Host: a", -1},                {"Content-Length: -1", -1}};
    for (const Row& row : rows) EXPECT_EQ(ShHTTPLines::headerNumber(row.line, "Content-Length"), row.value) << row.line;
}

TEST(ShHTTPLinesTest, AuthorizationHeaders) {
    auto basic = ShHTTPLines::parseAuthorization("Basic YW55b25lOnBAc3M=");
    EXPECT_EQ(basic["username"], "anyone");
    EXPECT_EQ(basic["password"], "p@ss");
    auto noColon = ShHTTPLines::parseAuthorization("Basic bm9jb2xvbg==");  // "nocolon"
    EXPECT_EQ(noColon.size(), 1u);
    EXPECT_EQ(noColon["Scheme"], "Basic");
    auto digest = ShHTTPLines::parseAuthorization(
        "Digest USERNAME=\"Ann \\\"A\\\"\", Realm=daap, NONCE=\"n1\", uri=\"/login?x=1\", response=abc");
    EXPECT_EQ(digest["Scheme"], "Digest");
    EXPECT_EQ(digest["username"], "Ann \\\"A\\\"");
    EXPECT_EQ(digest["realm"], "daap");
    EXPECT_EQ(digest["nonce"], "n1");
    EXPECT_EQ(digest["uri"], "/login?x=1");
    EXPECT_EQ(digest["response"], "abc");
    EXPECT_EQ(ShHTTPLines::parseAuthorization("Bearer xyz").size(), 1u);
}

uint32_t gNow = 1000000;
uint32_t FixedClock() { return gNow; }

// Digest responses for user "anyone", realm "daap", password "p@ss", GET
// /login, worked out with Python's hashlib: the server's upper-case hex and
// RFC 2617's lower-case hex (inside the hashes too) both log in, in any
// case of the response's digits; other passwords and targets do not.
TEST(ShHTTPLinesTest, DigestResponsesOfEitherCaseMatch) {
    const std::string nonce = "000000000123456789ABCDEF0123456789ABCDEF";
    const std::string ha1 = ShHTTPLines::digestHA1("anyone", "daap", "p@ss");
    EXPECT_EQ(ha1, "8469BF8B84B655B433E78CBC86F9DE83");
    EXPECT_EQ(ShHTTPLines::digestResponse(ha1, nonce, "GET", "/login"), "36A6C29026690EB7E93DD41B7F2A6F39");
    struct Row {
        const char* what;
        const char* response;
        bool matches;
    } rows[] = {
        {"upper case", "36A6C29026690EB7E93DD41B7F2A6F39", true},
        {"upper-case hashes, lower-case digits", "36a6c29026690eb7e93dd41b7f2a6f39", true},
        {"upper-case hashes, mixed digits", "36a6C29026690Eb7e93dd41b7f2A6F39", true},
        {"lower case", "39dfa788125bc6fa0c8dc464c844821d", true},
        {"lower-case hashes, upper-case digits", "39DFA788125BC6FA0C8DC464C844821D", true},
        {"another password", "1D9850B16A4A9F73FCECFFD978419CD2", false},
        {"another target", "93885742BDBBD1468D8688AF9D219A9B", false},
        {"one digit short", "36A6C29026690EB7E93DD41B7F2A6F3", false},
        {"empty", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShHTTPLines::digestMatches(ha1, nonce, "GET", "/login", row.response), row.matches) << row.what;
}

TEST(ShHTTPLinesTest, NonceAgeAndForm) {
    ShHTTPLines::setClock(FixedClock);
    gNow = 1000000;
    std::string nonce = ShHTTPLines::makeNonce();
    ASSERT_EQ(nonce.size(), 40u);
    EXPECT_EQ(nonce.substr(0, 8), "000F4240");
    EXPECT_TRUE(ShHTTPLines::isValidNonce(nonce));
    std::string lower = nonce.substr(0, 8);
    for (char c : nonce.substr(8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_FALSE(ShHTTPLines::isValidNonce(lower));
    std::string forged = "000F4241" + nonce.substr(8);
    EXPECT_FALSE(ShHTTPLines::isValidNonce(forged));
    gNow += 59;
    EXPECT_TRUE(ShHTTPLines::isFreshNonce(nonce));
    gNow += 1;
    EXPECT_FALSE(ShHTTPLines::isFreshNonce(nonce));
    ShHTTPLines::setClock(nullptr);
}

TEST(ShHTTPLinesTest, UnescapeAndBase64) {
    EXPECT_EQ(ShHTTPLines::unescape("a%2Fb%2f%27c%zz%4"), "a/b/'c%zz%4");
    std::string out;
    EXPECT_TRUE(ShHTTPLines::base64Decode("YW55b25lOnBAc3M=", &out));
    EXPECT_EQ(out, "anyone:p@ss");
    EXPECT_FALSE(ShHTTPLines::base64Decode("YW5*", &out));
    EXPECT_FALSE(ShHTTPLines::base64Decode("YQ==YQ", &out));
}

// Heads over a socket pair: what is refused and how.
TEST(ShHTTPLinesTest, RequestHeads) {
    struct Row {
        const char* what;
        std::string bytes;
        bool closeAfter;
        OSStatus result;
    } rows[] = {
        {"a whole head", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, 0},
        {"a body announced", "POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world", false, -50},
        {"a bad length", "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", false, -50},
        {"no length (-1)", "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false, 0},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false, -50},
        {"5000-byte head", "GET / HTTP/1.1\r\nX: " + std::string(5000, 'a') + "\r\n\r\n", false, -50},
        {"closed at once", "", true, 18010},
        {"closed midway", "GET / HT", true, -1},
        {"too slow", "GET / HTTP/1.1\r\n", false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::thread writer([&] {
            if (!row.bytes.empty()) send(pair[1], row.bytes.data(), row.bytes.size(), MSG_NOSIGNAL);
            if (row.closeAfter) shutdown(pair[1], SHUT_WR);
        });
        char buffer[ShHTTPLines::kHeadCapacity + 1];
        uint32_t length = 0;
        EXPECT_EQ(ShHTTPLines::readRequestHead(pair[0], buffer, &length, 1), row.result);
        writer.join();
        close(pair[0]);
        close(pair[1]);
    }
}

// A head is taken whole however it arrives, and nothing after it: a second
// request or an announced body stays in the socket.
TEST(ShHTTPLinesTest, RequestHeadTakesOnlyItsBytes) {
    const std::string first = "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", second = "GET /b HTTP/1.1\r\n\r\n";
    struct Row {
        const char* what;
        std::vector<std::string> pieces;  // sent 20 ms apart
        std::string head, left;           // what the first read answers, what stays
        OSStatus result;
    } rows[] = {
        {"two heads at once", {first + second}, first, second, 0},
        {"split inside the blank line", {"GET /a HTTP/1.1\r\nHost: x\r\n\r", "\n" + second}, first, second, 0},
        {"byte by byte", {"G", "ET /a HTTP/1.1\r", "\nHost: x\r\n", "\r", "\n"}, first, "", 0},
        {"a body after the head", {"POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"}, "", "hello", -50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        std::thread writer([&] {
            for (const std::string& piece : row.pieces) {
                send(pair[1], piece.data(), piece.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        char buffer[ShHTTPLines::kHeadCapacity + 1];
        uint32_t length = 0;
        EXPECT_EQ(ShHTTPLines::readRequestHead(pair[0], buffer, &length, 2), row.result);
        writer.join();
        if (row.result == 0) {
            EXPECT_EQ(std::string(buffer, length), row.head);
        }
        char rest[256];
        ssize_t got = recv(pair[0], rest, sizeof rest, MSG_DONTWAIT);
        EXPECT_EQ(std::string(rest, size_t(std::max<ssize_t>(got, 0))), row.left);
        close(pair[0]);
        close(pair[1]);
    }
}

}  // namespace
