// Blocking requests of one service from 4 threads, each on a connection of
// its own, two of them cancelled midway by shutting their connection down.
// Each cancelled one logs in separately: the server ends the session of a
// kept-alive connection that drops.
#include "ClientFixture.h"

#include <sys/socket.h>

namespace {

class ClientThreadTest : public client::ClientServerTest {};

TEST_F(ClientThreadTest, FourThreadsWithCancelMidway) {
    library.password = "p@ss";
    startServer();
    owner.passwords = {"p@ss"};
    std::atomic<int> answered{0}, failed{0};
    serveWhile([&] {
        std::shared_ptr<DMAPClientService> services[3] = {makeService(), makeService(), makeService()};
        for (auto& service : services) {
            ASSERT_TRUE(service->info());
            ASSERT_NE(service->sessionId(), 0u);
        }
        auto serviceOf = [&](int t) { return services[t == 0 ? 1 : t == 3 ? 2 : 0]; };
        int descriptors[4];
        for (int t = 0; t < 4; ++t) descriptors[t] = serviceOf(t)->newSocket(true);
        std::atomic<int> rounds{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 40; ++i) {
                    DMAPClientContainersRequest request(serviceOf(t), 1);
                    request.setSocket(descriptors[t]);
                    if (request.response()) {
                        ++answered;
                        EXPECT_EQ(request.containers().size(), 2u);
                    } else {
                        ++failed;
                        EXPECT_NE(request.condition(), ConditionNone);
                        break;
                    }
                    ++rounds;
                }
            });
        }
        // Cancel two connections once the exchanges are under way.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rounds.load() < 20 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        shutdown(descriptors[0], SHUT_RDWR);
        shutdown(descriptors[3], SHUT_RDWR);
        for (auto& thread : threads) thread.join();
        for (int fd : descriptors) HTTP::closeSocket(fd);
        for (auto& service : services) {
            service->unload();
            service->stop();
        }
    });
    EXPECT_EQ(failed.load(), 2);
    EXPECT_GE(answered.load(), 80);
    EXPECT_LT(answered.load(), 160);
    ASSERT_EQ(owner.errors.size(), 2u);
    for (size_t i = 0; i < owner.errors.size(); ++i)  // cancelled while writing or while reading
        EXPECT_TRUE(owner.conditions[i] == ConditionHTTPRequest || owner.conditions[i] == ConditionHTTPResponse)
            << owner.errors[i];
}

}  // namespace
