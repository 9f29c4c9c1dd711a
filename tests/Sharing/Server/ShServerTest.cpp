// The server on loopback against the python test client (its own HTTP and
// tag reader): answers, gzip, the access rules, bad requests and ports.
#include "ShServerFixture.h"

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using fake::ServerFixture;

// The nonce clock: real seconds since 2001, or a frozen value when set.
std::atomic<uint32_t> gFrozenClock{0};
uint32_t TestClock() {
    uint32_t frozen = gFrozenClock.load();
    return frozen ? frozen : uint32_t(time(nullptr) - 978307200);
}

TEST_F(ServerFixture, ServerInfoInOrder) {
    library.password = "p@ss";
    startServer();
    auto out = python("serverinfo");
    EXPECT_EQ(out["status"], "200");
    EXPECT_EQ(out["type"], "application/x-dmap-tagged");
    EXPECT_EQ(out["outer"], "msrv");
    EXPECT_EQ(out["order"], "mstt,mpro,ppro,minm,mslr,mstm,msal,msau,msas,msix,msdc") << out["_raw"];
    EXPECT_EQ(out["mstt"], "0xC8/4");
    EXPECT_EQ(out["mpro"], "0x20000/4");
    EXPECT_EQ(out["ppro"], "0x10001/4");
    EXPECT_EQ(out["minm"], "Test Library/12");
    EXPECT_EQ(out["mslr"], "0x0/1");
    EXPECT_EQ(out["mstm"], "0x708/4");  // 1800
    EXPECT_EQ(out["msal"], "0x0/1");
    EXPECT_EQ(out["msau"], "0x2/1");
    EXPECT_EQ(out["msas"], "0x3/1");
    EXPECT_EQ(out["msix"], "0x0/1");
    EXPECT_EQ(out["msdc"], "0x1/4");
}

TEST_F(ServerFixture, ServerInfoWithoutNameHoldsOnlyTheStatus) {
    library.name = "";
    startServer();
    char address[256];
    server->listenerAddressText(address);
    EXPECT_STREQ(address, "0.0.0.0");
    EXPECT_EQ(hooks.sharedImages, 1);    // the shared database was told
    EXPECT_EQ(server->revision(), 5u);  // and its revision taken
    EXPECT_EQ(python("serverinfo")["order"], "mstt");
}

TEST_F(ServerFixture, ContentCodes) {
    startServer();
    auto out = python("contentcodes");
    EXPECT_EQ(out["status"], "200");
    EXPECT_EQ(out["first"], "mstt");
    EXPECT_EQ(out["mdcl"], "63");
    EXPECT_EQ(out["aply"], "dpap.databasecontainers/12");
    EXPECT_EQ(out["msas"], "dmap.authenticationschemes/5");
    EXPECT_EQ(out["pfdt"], "dpap.filedata/12");
}

TEST_F(ServerFixture, GzipListingInflatesToThePlainOne) {
    library.photoCount = 300;
    startServer();
    auto out = python("gzip");
    EXPECT_EQ(out["status"], "200,200");
    EXPECT_EQ(out["encoding"], "gzip");
    EXPECT_EQ(out["head"], "1F8B08000000000000FF");
    EXPECT_EQ(out["inflated_equal"], "1");
    EXPECT_EQ(out["mtco"], "300 mrco=300 items=300");
}

TEST_F(ServerFixture, ContainerListingFrame) {
    startServer();
    auto out = python("containers");
    EXPECT_EQ(out["status"], "200") << out["_raw"];
    EXPECT_EQ(out["outer"], "aply");
    EXPECT_EQ(out["frame"], "mstt,muty,mtco,mrco,mlcl");
    EXPECT_EQ(out["counts"], "2,2");
    EXPECT_EQ(out["containers"], "Test Library(base),A");  // B is not shared
    EXPECT_EQ(out["missing"], "404");
}

TEST_F(ServerFixture, AccessRules) {
    library.password = "p@ss";
    startServer();
    auto out = python("access p@ss");
    EXPECT_EQ(out["basic_wrong"], "401") << out["_raw"];
    EXPECT_EQ(out["basic_right"], "200");
    EXPECT_EQ(out["serverinfo_open"], "200");
    EXPECT_EQ(out["unknown_session"], "403");
    EXPECT_EQ(out["logout_unauthenticated"], "401");
    EXPECT_EQ(out["logout"], "HTTP/1.1 204 No Content length=0 body=0");
    EXPECT_EQ(out["after_logout"], "403");
    // basic_right's session plus ten: the table of ten is full at the eleventh.
    EXPECT_EQ(out["logins"], "200,200,200,200,200,200,200,200,200,503,503");
    EXPECT_EQ(out["http10"], "200 closed=1");
    EXPECT_EQ(out["keepalive_close"], "200 closed=1");
    EXPECT_EQ(out["keepalive"], "200,200");
}

TEST_F(ServerFixture, DigestIsBoundToItsTargetAndNonceAge) {
    library.password = "p@ss";
    ShHTTPLines::setClock(TestClock);
    gFrozenClock = 0;
    startServer();
    auto first = python("nonce");
    EXPECT_EQ(first["status"], "401");
    std::string header = first["authenticate"];
    ASSERT_EQ(header.rfind("Digest realm=\"daap\", nonce=\"", 0), 0u) << header;
    std::string nonce = header.substr(header.find("nonce=\"") + 7, 40);
    EXPECT_TRUE(ShHTTPLines::isValidNonce(nonce));
    EXPECT_EQ(python("digest " + nonce + " /login /login p@ss")["status"], "200");
    EXPECT_EQ(python("digest " + nonce + " /login /login wrong")["status"], "401");
    // RFC 2617's lower-case hex, inside the hashes too, logs in as well.
    EXPECT_EQ(python("digest " + nonce + " /login /login p@ss lower")["status"], "200");
    EXPECT_EQ(python("digest " + nonce + " /login /login wrong lower")["status"], "401");
    // The same header on another path: the digest names /login only.
    EXPECT_EQ(python("digest " + nonce + " /login /content-codes p@ss")["status"], "401");
    EXPECT_EQ(python("digest " + nonce + " /content-codes /content-codes p@ss")["status"], "200");
    // The clock set so that the nonce is 60, then 59 seconds old.
    uint32_t stamp = uint32_t(std::stoul(nonce.substr(0, 8), nullptr, 16));
    gFrozenClock = stamp + 60;
    EXPECT_EQ(python("digest " + nonce + " /login /login p@ss")["status"], "401");
    gFrozenClock = stamp + 59;
    EXPECT_EQ(python("digest " + nonce + " /login /login p@ss")["status"], "200");
    // Two refusals at least a second apart carry different nonces.
    gFrozenClock = stamp + 1;
    EXPECT_NE(python("nonce")["authenticate"], header);
}

TEST_F(ServerFixture, BadRequestsGet400AndNoFileBytes) {
    library.password = "p@ss";
    startServer();
    auto out = python("bad p@ss");
    EXPECT_EQ(out["traversal"], "400 body=0") << out["_raw"];
    EXPECT_EQ(out["dotdot"], "400 body=0");
    EXPECT_EQ(out["item0"], "400 body=0");
    EXPECT_EQ(out["nested33"], "400 body=0");
    EXPECT_EQ(out["nested32"], "200");
    EXPECT_EQ(out["head5000"], "400 body=0 closed=1");
    EXPECT_EQ(out["post_body"], "400 body=0 closed=1");
}

int Occupy(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(ServerFixture, TakenPortMovesToTheDynamicRange) {
    // 8770 is taken for the server: by the test, or already by another
    // program (a sharing library on the machine). The two dynamic ports are
    // needed free; another program may hold one for a while, so they are
    // tried again for at most 10 s before the test fails.
    const int held8770 = Occupy(8770);
    int held49152 = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int probe = Occupy(49153);
        held49152 = Occupy(49152);
        if (probe >= 0) close(probe);
        if (probe >= 0 && held49152 >= 0) break;
        if (held49152 >= 0) close(held49152);
        if (std::chrono::steady_clock::now() >= deadline) {
            if (held8770 >= 0) close(held8770);
            FAIL() << "ports 49152 and 49153 are not both free here";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    close(held49152);
    startServer(8770);
    EXPECT_EQ(server->port(), 49152);
    stopServer();
    held49152 = Occupy(49152);
    ASSERT_GE(held49152, 0);
    startServer(8770);
    EXPECT_EQ(server->port(), 49153);
    stopServer();
    if (held8770 >= 0) close(held8770);
    close(held49152);
}

}  // namespace

TEST(ShAppAdapterTest, DeletingAnAdapterRunsTheDerivedDestructor) {
    struct Counted : fake::Adapter {
        Counted(fake::Library& library, bool* gone) : Adapter(library), gone(gone) {}
        ~Counted() override { *gone = true; }
        bool* gone;
    };
    fake::Library library;
    bool gone = false;
    ShAppDeleteAdapter(new Counted(library, &gone));
    EXPECT_TRUE(gone);
    ShAppDeleteAdapter(nullptr);  // ignored
}
