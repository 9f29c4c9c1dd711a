// Our client against our server on loopback: server info, the login with
// password attempts, the listings, a declined password, the logout.
#include "ClientFixture.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPItemFileStore.h"

#include <filesystem>

namespace {

using client::ClientServerTest;

TEST_F(ClientServerTest, LoginWithAttemptsThenListings) {
    library.password = "p@ss";
    startServer();
    owner.passwords = {"wrong", "p@ss"};
    serveWhile([&] {
        auto service = makeService();
        ASSERT_TRUE(service->info());
        EXPECT_TRUE(service->isCompatible());
        EXPECT_TRUE(service->isPasswordRequired());
        EXPECT_EQ(service->info()->name(), "Test Library");
        EXPECT_EQ(service->info()->timeoutInterval(), 1800u);
        EXPECT_NE(service->sessionId(), 0u);
        EXPECT_TRUE(service->isAuthenticated());

        DMAPClientDatabasesRequest databases(service);
        ASSERT_TRUE(databases.response());  // the fake library lists no database records
        const int32_t databaseId = 1;

        DMAPClientContainersRequest containers(service, databaseId);
        ASSERT_TRUE(containers.response());
        EXPECT_NE(containers.baseContainerId(), 0u);
        std::vector<std::string> names;
        int32_t albumA = 0;
        for (const DMAPDict& container : containers.containers()) {
            names.push_back(container.text("dmap.itemname"));
            if (names.back() == "A") albumA = int32_t(container.number("dmap.itemid"));
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Test Library", "A"}));

        DMAPClientContainerItemsRequest items(service, databaseId, albumA);
        ASSERT_TRUE(items.response());
        EXPECT_TRUE(items.items().empty());  // the fake library writes no container items

        DMAPClientContainerItemsRequest unshared(service, databaseId, 3);  // album B
        EXPECT_FALSE(unshared.response());
        EXPECT_EQ(unshared.condition(), ConditionHTTPStatus);
        std::string temp = service->tempPath();
        EXPECT_EQ(temp, this->temp + "/DPAP/127.0.0.1/" + std::to_string(server->port()));
        DPAPItemFileStore store(temp + "/hires");
        int file = store.openForWriting("1", "IMG.JPG");
        ASSERT_GE(file, 0);
        close(file);
        service->unload();
        EXPECT_FALSE(std::filesystem::exists(temp));
        service->stop();
    });
    EXPECT_EQ(owner.attempts, (std::vector<int>{0, 1}));
    EXPECT_EQ(owner.errors, (std::vector<std::string>{
                                "DMAPClientContainerItemsRequest (ConditionHTTPStatus) HTTPResponse (ErrorNone/404)"}));
}

TEST_F(ClientServerTest, DeclinedPasswordIsReportedOnce) {
    library.password = "p@ss";
    startServer();
    owner.passwords = {"wrong", "also wrong"};
    serveWhile([&] {
        auto service = makeService();
        ASSERT_TRUE(service->info());
        EXPECT_EQ(service->sessionId(), 0u);
        EXPECT_EQ(service->errorRequest(), nullptr);
        EXPECT_EQ(service->errorMessage(), nullptr);
        service->stop();
    });
    EXPECT_EQ(owner.attempts, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(owner.errors.size(), 1u);
    EXPECT_EQ(owner.errors[0], "DMAPClientLoginRequest (ConditionNoAuthentication) HTTPResponse (ErrorNone/401)");
    EXPECT_EQ(owner.conditions[0], ConditionNoAuthentication);
    EXPECT_EQ(owner.statuses, (std::vector<int>{401}));  // the failed request's answer, during the report only
}

TEST_F(ClientServerTest, OpenLibrarySendsNoCredentials) {
    startServer();
    serveWhile([&] {
        auto service = makeService();
        ASSERT_TRUE(service->info());
        EXPECT_FALSE(service->isPasswordRequired());
        EXPECT_EQ(service->authenticationString().value_or("<none>"), "");
        DMAPClientDatabasesRequest databases(service);
        std::string url = databases.requestURLString();
        EXPECT_EQ(url.find("revision"), std::string::npos) << url;
        EXPECT_NE(url.find("/databases?session-id="), std::string::npos) << url;
        ASSERT_TRUE(databases.response());
        service->unload();
    });
    EXPECT_TRUE(owner.attempts.empty());
}

TEST_F(ClientServerTest, RemoteDatabaseRequestsItsContainersOnFirstUse) {
    startServer();
    serveWhile([&] {
        auto service = makeService();
        ASSERT_TRUE(service->info());
        DPAPClientDatabase database(service);
        database.setId(1);
        database.setContainerCount(5);
        EXPECT_EQ(database.clientContainerCount(), 5u);  // from the databases answer until requested
        auto base = database.clientBaseContainer();
        EXPECT_NE(base->dmapId(), 0u);
        EXPECT_EQ(base->dmapName(), "Test Library");
        EXPECT_EQ(database.clientContainerCount(), 2u);
        std::vector<std::string> names;
        for (const auto& container : database.dmapContainers()) names.push_back(container->dmapName());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"A", "Test Library"}));
        database.unload();
        EXPECT_EQ(database.dmapContainerCount(), 0u);
        service->unload();
    });
    EXPECT_TRUE(owner.errors.empty());
}

TEST_F(ClientServerTest, ServerClosingTheSessionIsSeenOnTheMainLoop) {
    startServer();
    std::shared_ptr<DMAPClientService> service;
    serveWhile([&] {
        service = makeService();
        ASSERT_TRUE(service->info());
        EXPECT_NE(service->sessionId(), 0u);
    });
    ASSERT_TRUE(service);
    stopServer();  // the server closes the kept-alive session connection
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !owner.errors.empty(); }, 10));
    ASSERT_EQ(owner.errors.size(), 1u);
    EXPECT_EQ(owner.errors[0], "DMAPClientUpdateRequest (ConditionHTTPResponse) HTTPResponse (ErrorSocketEmpty/0)");
    EXPECT_EQ(service->retainSessionSocket(false), -1);  // closed
    service->stop();
}

}  // namespace
