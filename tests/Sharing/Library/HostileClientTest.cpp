// Hostile clients of the library's sharing (python, bytes by hand): malformed
// heads, oversize and wrapping lengths and ids, bad sessions, out-of-range
// ranges and queries each get a clear refusal or a well-formed answer with no
// file bytes, and the server goes on answering; ten thousand wrong passwords
// make no session and leave no password in the log.
#include "LibrarySharingFixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST_F(LibrarySharingTest, HostileRequestsAreRefusedAndTheServerGoesOn) {
    startSharing();
    auto out = python("cases", "hostile_library_client.py");
    struct Case {
        const char *name, *status;
    } cases[] = {
        {"garbage", "400"}, {"no_version", "400"}, {"header_without_colon", "400"},
        {"head_70000", "400"}, {"many_headers", "400"}, {"content_length_huge", "400"},
        {"content_length_negative", "400"}, {"content_length_text", "400"}, {"percent_cut", "400"},
        {"percent_bad", "400"}, {"post_with_body", "400"}, {"absolute_target", "400"},
        // Sessions that are not the server's own.
        {"session_unknown", "403"}, {"session_zero", "403"}, {"session_negative", "403"},
        {"session_overflow", "403"}, {"session_text", "403"}, {"session_missing", "400"},
        {"session_logged_out", "403"}, {"session_valid", "200"},
        // Inside a valid session: ids past 32 bits do not wrap onto database or photo 1.
        {"traversal", "400"}, {"database_unknown", "404"}, {"database_wraps", "400"},
        {"container_unknown", "404"}, {"container_wraps", "400"}, {"index_whole_range", "200"},
        {"index_reversed", "200"}, {"index_text", "200"}, {"meta_10000", "400"}, {"query_open", "400"},
        {"query_unquoted", "400"}, {"query_nested_33", "400"}, {"query_id_wraps", "200"},
        {"thumb_of_hidden", "200"}, {"revision_wraps", "200"},
        // The version and the method do not change what is answered.
        {"bad_version", "200"}, {"bad_method", "200"},
    };
    for (const Case &c : cases) EXPECT_EQ(out[c.name], c.status) << c.name << "\n" << out["_raw"];
    for (const char *name : {"traversal", "container_unknown", "query_id_wraps", "thumb_of_hidden"})
        EXPECT_EQ(out[std::string(name) + "_filebytes"], "0") << name;
    EXPECT_EQ(out["query_id_wraps_listed"], "0");  // not photo 1
    EXPECT_EQ(out["thumb_of_hidden_listed"], "0");  // hidden, movie and trashed: never listed
    EXPECT_EQ(out["thumb_of_hidden_failed"], "0");
    EXPECT_EQ(out["index_reversed_listed"], "0");
    for (const char *name : {"index_whole_range", "index_reversed", "index_text", "query_id_wraps", "thumb_of_hidden"})
        EXPECT_EQ(out.count(std::string(name) + "_malformed"), 0u) << name;
    EXPECT_EQ(out["pipelined"], "200,400,closed");
    EXPECT_EQ(out["alive"], "200");
}

TEST_F(LibrarySharingTest, TenThousandWrongPasswordsMakeNoSessionAndNoLogOfThem) {
    password = "secret-p@ss-71";
    writeManifest();
    setBool("DPAPService.isAuthenticationRequired", true);
    host.memoryKeychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, password);
    startSharing();
    std::string logPath = root.path + "/stderr.log";
    fflush(stderr);
    int saved = dup(2);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(log, 0);
    dup2(log, 2);
    auto out = python("passwords 10000", "hostile_library_client.py");
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(log);
    EXPECT_EQ(out["refused"], "10000") << out["_raw"];
    EXPECT_EQ(out["other"], "0");
    // No wrong attempt took one of the ten sessions.
    EXPECT_EQ(out["logins"], "200,200,200,200,200,200,200,200,200,200,503,503");
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(password), std::string::npos);
    EXPECT_EQ(text.str().find("wrong-"), std::string::npos);
}

}  // namespace
