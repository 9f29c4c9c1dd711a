// The system's sleep and wake from the login manager on the system bus: its
// "PrepareForSleep" signal (true before a sleep, false after the wake) and a
// delay inhibitor that holds the sleep back until the program lets it go.
// The bus is the one the environment names for the system bus.
#pragma once

#include "Sharing/Library/SharingPower.h"

#include <memory>

class LogindPowerNotifier : public SystemPowerNotifier {
public:
    ~LogindPowerNotifier() override;
    // Connects, takes the delay inhibitor and listens; false when the bus or
    // the login manager cannot be reached.
    bool registerForSystemPower(Callback callback) override;
    // Releases the inhibitor taken for the sleep with this argument.
    void allowPowerChange(intptr_t argument) override;
    void deregisterForSystemPower() override;

    struct State;

private:
    std::shared_ptr<State> mState;
};
