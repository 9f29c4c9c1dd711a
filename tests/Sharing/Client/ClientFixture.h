// Our server over the fake library (the server tests' fixture) and a client
// service pointed at it, with an owner that gives passwords from a list.
#pragma once

#include "Sharing/Client/DMAPClientService.h"
#include "tests/Sharing/Server/ShServerFixture.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <vector>

namespace client {

class Owner : public DMAPClientServiceOwner {
public:
    std::optional<std::string> dmapServicePassword(DMAPClientService&, int attempt) override {
        std::lock_guard<std::mutex> hold(lock);
        attempts.push_back(attempt);
        if (size_t(attempt) < passwords.size()) return passwords[size_t(attempt)];
        return std::nullopt;
    }
    void dmapServiceError(DMAPClientService& service) override {
        // The service's lock is taken before this one (it is held while a
        // password is asked for), never after.
        DMAPClientRequest* failed = service.errorRequest();
        HTTPMessage* message = service.errorMessage();
        auto* response = dynamic_cast<HTTPResponse*>(message);
        std::lock_guard<std::mutex> hold(lock);
        errors.push_back(service.errorText());
        conditions.push_back(failed ? failed->condition() : ConditionNone);
        statuses.push_back(response ? int(response->status()) : message ? -1 : 0);
    }

    std::mutex lock;
    std::vector<std::string> passwords;
    std::vector<int> attempts;
    std::vector<std::string> errors;
    std::vector<int32_t> conditions;  // ConditionNone for a report without request
    std::vector<int> statuses;         // the failed message's status; -1 a request, 0 none
};

class ClientServerTest : public fake::ServerFixture {
protected:
    void SetUp() override {
        fake::ServerFixture::SetUp();
        mkdir(temp.c_str(), 0700);
        const char* previous = std::getenv("TMPDIR");
        if (previous) previousTMPDIR = previous;
        setenv("TMPDIR", temp.c_str(), 1);
    }
    void TearDown() override {
        fake::ServerFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(temp, ignored);
        // The next test's folder is made beside this one, not inside it.
        if (previousTMPDIR) setenv("TMPDIR", previousTMPDIR->c_str(), 1);
        else unsetenv("TMPDIR");
    }

    std::shared_ptr<DMAPClientService> makeService() {
        auto service = std::make_shared<DMAPClientService>("dpap", "Test Service", &owner);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->port());
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        service->setSocketAddress(address);
        return service;
    }

    Owner owner;
    std::optional<std::string> previousTMPDIR;
    std::string temp = ::testing::TempDir() + "share-client-" + std::to_string(getpid());
};

}  // namespace client
