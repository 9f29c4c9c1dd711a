#pragma once
// The library's transaction warnings logged while a TransactionWarnings
// lives: each is a change of library data made outside a write transaction
// (or a read outside a transaction away from the main thread). Other log
// lines still go to the standard error.
#include "platform/Foundation/NSLog.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace app_test {

class TransactionWarnings {
public:
    TransactionWarnings()
    {
        kr::setLogSink([this](const std::string &line) {
            if (line.find("Transaction Warning") == std::string::npos) {
                (void)!::write(STDERR_FILENO, line.data(), line.size());
                return;
            }
            std::lock_guard<std::mutex> guard(mLock);
            mLines.push_back(line);
        });
    }
    ~TransactionWarnings() { kr::setLogSink({}); }
    TransactionWarnings(const TransactionWarnings &) = delete;
    TransactionWarnings &operator=(const TransactionWarnings &) = delete;

    // The warnings so far, one a line.
    std::string text() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::string all;
        for (const std::string &line : mLines)
            all += line;
        return all;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mLines.size();
    }

private:
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};

}  // namespace app_test
