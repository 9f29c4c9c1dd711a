// The application hooks as the server calls them: each passes its call and
// its arguments to the installed hooks, and answers nothing without them.
#include "FakeSharing.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

using namespace fake;

class AppHooksTest : public ::testing::Test {
protected:
    void TearDown() override { ShInstallAppHooks(nullptr); }
    Library library;
    Hooks hooks;
};

TEST_F(AppHooksTest, WithoutHooksEveryAnswerIsEmpty) {
    ShInstallAppHooks(nullptr);
    ShAppObject db = &library;
    char line[64] = "untouched";
    uint32_t ids[4] = {7, 7, 7, 7};
    EXPECT_EQ(ShAppNextDatabase(db), nullptr);
    EXPECT_FALSE(ShAppIsDatabaseShared(db));
    EXPECT_EQ(ShAppDatabaseRevision(db), 0u);
    EXPECT_EQ(ShAppMessageSenderOf(db), nullptr);
    EXPECT_EQ(ShAppNewContainerIterator(db), nullptr);
    EXPECT_FALSE(ShAppIsContainerShared(db));
    EXPECT_EQ(ShAppContainerForKey(db, 2), nullptr);
    EXPECT_EQ(ShAppItemForKey(db, 1), nullptr);
    EXPECT_EQ(ShAppServerHeader(line, sizeof line), 0u);
    EXPECT_STREQ(line, "untouched");
    EXPECT_EQ(ShAppClientVersionHeaderName(), nullptr);
    EXPECT_EQ(ShAppBrowseCategory("photos"), 0u);
    EXPECT_EQ(ShAppFieldBitsForMetaList({"dmap.itemid", "dmap.itemname"}), 0u);
    EXPECT_EQ(ShAppFieldIndexForBit(0x40), 0u);
    EXPECT_FALSE(ShAppAddQueryTerm(nullptr, "dmap.itemid", false, ':', "5", nullptr));
    EXPECT_FALSE(ShAppResolve(nullptr, nullptr, ids));
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(ShAppPlaySpecified(nullptr, nullptr), supParamErr);
    EXPECT_EQ(ShAppGetProperty(nullptr, nullptr), supParamErr);
    for (uint32_t code : {ShAppServerDatabasesCode(), ShAppDatabaseItemsCode(), ShAppDatabaseContainersCode(),
                          ShAppContainerItemsCode(), ShAppControlInterfacesCode(), ShAppResolveCode(),
                          ShAppResolveResultCode()})
        EXPECT_EQ(code, 0u);
    // The calls that answer nothing do nothing.
    ShAppSetDatabaseSharedImages(db, true);
    ShAppDeleteContainerIterator(nullptr);
    ShAppServerMessageHandler(nullptr, kMsgDone, 0, 0, 0);
    ShAppAddServerInfoFields(nullptr);
    ShAppAddContentCodes(nullptr);
    EXPECT_EQ(hooks.sharedImages, 0);
    EXPECT_EQ(hooks.doneMessages, 0);
}

TEST_F(AppHooksTest, EachCallReachesTheInstalledHooksWithItsArguments) {
    ShInstallAppHooks(&hooks);
    library.photoCount = 3;
    ShAppObject db = &library;
    EXPECT_EQ(ShAppDatabaseRevision(db), 5u);
    EXPECT_TRUE(ShAppIsDatabaseShared(db));
    ShAppSetDatabaseSharedImages(db, true);
    EXPECT_EQ(hooks.sharedImages, 1);
    EXPECT_EQ(ShAppItemForKey(db, 3), reinterpret_cast<ShAppObject>(uintptr_t(3)));
    EXPECT_EQ(ShAppItemForKey(db, 4), nullptr);
    EXPECT_EQ(ShAppBrowseCategory("photos"), 1u);
    EXPECT_EQ(ShAppBrowseCategory("artists"), 0u);
    EXPECT_EQ(ShAppFieldBitsForMetaList({"a", "b", "c"}), 3u);
    EXPECT_EQ(ShAppFieldIndexForBit(0x40), 0x40u);
    char line[64] = {};
    EXPECT_EQ(ShAppServerHeader(line, sizeof line), std::strlen("DPAP-Server: Kestro/9.0 (Mac OS X)"));
    EXPECT_STREQ(line, "DPAP-Server: Kestro/9.0 (Mac OS X)");
    EXPECT_STREQ(ShAppClientVersionHeaderName(), "Client-DPAP-Version");
    uint32_t ids[4] = {};
    EXPECT_FALSE(ShAppResolve(nullptr, nullptr, ids));
    EXPECT_EQ(ids[0], 1u);  // the hooks' own answer came through
    EXPECT_EQ(ShAppPlaySpecified(nullptr, nullptr), -43);
    EXPECT_EQ(ShAppServerDatabasesCode(), FourCC("avdb"));
    EXPECT_EQ(ShAppDatabaseItemsCode(), FourCC("adbs"));
    EXPECT_EQ(ShAppDatabaseContainersCode(), FourCC("aply"));
    EXPECT_EQ(ShAppContainerItemsCode(), FourCC("apso"));
    EXPECT_EQ(ShAppControlInterfacesCode(), FourCC("caci"));
    EXPECT_EQ(ShAppResolveCode(), FourCC("arsv"));
    EXPECT_EQ(ShAppResolveResultCode(), FourCC("arif"));
    ShAppServerMessageHandler(nullptr, kMsgDone, 0, 0, 0);
    EXPECT_EQ(hooks.doneMessages, 1);
    ShContainerIterator* walk = ShAppNewContainerIterator(db);
    ASSERT_NE(walk, nullptr);
    ShAppDeleteContainerIterator(walk);
}

}  // namespace
