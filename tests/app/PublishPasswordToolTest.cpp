// krtool publish and sync when the keyring has no password for the web
// gallery's account: the password comes from KR_PUBLISH_PASSWORD (standard
// input a pipe, never a terminal), is tried on the loopback gallery
// (tests/Publish/data/fake_gallery.py, account u / secret) and kept in a
// private keyring once the gallery took it (read back by secret-tool);
// without the variable the command ends with one line saying what to set and
// the gallery's request log stays empty.
#include "GalleryToolFixture.h"
#include "ToolStreams.h"

#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Publish/FakeGallery.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace app_test;

namespace {

class PublishPasswordToolTest : public GalleryToolTest {
protected:
    // The gallery and the account u in the preferences; each gallery has a
    // port of its own, so the keyring has no password for it yet.
    void useGallery(const FakeGallery &gallery)
    {
        ASSERT_GT(gallery.port(), 0);
        setGalleryPreferences(gallery);
        ASSERT_EQ(kept(gallery), "");
    }
    // The password the keyring holds for the account on the gallery (empty: none).
    static std::string kept(const FakeGallery &gallery)
    {
        return PrivateKeyring::output("secret-tool lookup kind inet server 127.0.0.1 port " +
                                      std::to_string(gallery.port()) + " account u 2>/dev/null");
    }
    ToolStreams run(const std::vector<std::string> &arguments, const std::string &password = "")
    {
        std::vector<std::pair<std::string, std::string>> variables = {{"XDG_DATA_HOME", mHome + "/.local/share"}};
        if (!password.empty()) variables.emplace_back("KR_PUBLISH_PASSWORD", password);
        return krtoolStreams(arguments, variables, mHome, std::chrono::seconds(150));
    }
};

// The password is tried once (a listing of the account's folder), the album
// published, the password kept; the next command needs no variable.
TEST_F(PublishPasswordToolTest, APasswordFromThePipeIsTriedOnTheGalleryAndKept)
{
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    const ToolStreams published = run({"publish", mRoot, "Lyon"}, "secret");
    ASSERT_EQ(published.status, 0) << published.out << published.err << gallery.log();
    EXPECT_NE(published.out.find("publish: \"Lyon\" published at " + gallery.address("/u/")), std::string::npos)
        << published.out;
    EXPECT_EQ(gallery.log().rfind("PROPFIND /u/ ", 0), 0u) << "the try comes first: " << gallery.log();
    EXPECT_EQ(gallery.log().find(" 401"), std::string::npos) << gallery.log();
    EXPECT_EQ(published.err, "") << "nothing for the user to read";
    EXPECT_EQ((published.out + published.err).find("secret"), std::string::npos) << "never printed";
    EXPECT_EQ(kept(gallery), "secret");

    const ToolStreams synced = run({"sync", mRoot, "Lyon"});
    ASSERT_EQ(synced.status, 0) << synced.out << synced.err << gallery.log();
    EXPECT_NE(synced.out.find("sync: \"Lyon\" sent 0 new photos"), std::string::npos) << synced.out;
    EXPECT_EQ(synced.err, "");
}

// No terminal and no variable: status 1, one line on standard error naming
// what to set, nothing on standard output, no request at the gallery.
TEST_F(PublishPasswordToolTest, WithNothingToAskTheCommandSaysWhatToSetAndSendsNothing)
{
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    const std::vector<std::vector<std::string>> commands = {{"publish", mRoot, "Lyon"}, {"sync", mRoot}};
    for (const auto &command : commands) {
        const ToolStreams r = run(command);
        EXPECT_EQ(r.status, 1) << command[0] << ": " << r.out << r.err;
        EXPECT_EQ(r.err,
                  "krtool: the web gallery account \"u\" has no password in the keyring; set KR_PUBLISH_PASSWORD, "
                  "or run krtool from a terminal to type it\n")
            << command[0];
        EXPECT_EQ(r.out, "") << command[0];
    }
    EXPECT_EQ(gallery.log(), "");
    EXPECT_EQ(kept(gallery), "");
}

// A password the gallery refuses: status 1, the refusal said, nothing
// published and nothing kept.
TEST_F(PublishPasswordToolTest, APasswordTheGalleryRefusesIsNotKept)
{
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    const ToolStreams r = run({"publish", mRoot, "Lyon"}, "wrong");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("krtool: the web gallery did not take the password of the account \"u\""), std::string::npos)
        << r.err;
    EXPECT_NE(gallery.log().find("PROPFIND /u/ 401"), std::string::npos) << gallery.log();
    EXPECT_EQ(gallery.log().find("MKCOL"), std::string::npos) << gallery.log();
    EXPECT_EQ(gallery.log().find("PUT"), std::string::npos) << gallery.log();
    EXPECT_EQ(kept(gallery), "");
}

}  // namespace
