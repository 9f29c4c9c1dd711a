// The system's sleep and wake, as the sharing switch hears them: the program
// installs the system's notifier; the application delegate registers with it
// at start and switches sharing off before a sleep and back after the wake.
#pragma once

#include <cstdint>
#include <functional>

class SystemPowerNotifier {
public:
    // The messages (their values as the power service numbers them).
    enum Message : uint32_t {
        kCanSystemSleep = 0xE0000270,
        kSystemWillSleep = 0xE0000280,
        kSystemHasPoweredOn = 0xE0000300,
    };
    // A message and its argument, on the run loop of the thread that registered.
    using Callback = std::function<void(uint32_t message, intptr_t argument)>;

    virtual ~SystemPowerNotifier() = default;
    // Starts the messages; false when the system's power service cannot be
    // reached (no message then comes).
    virtual bool registerForSystemPower(Callback callback) = 0;
    // Lets the sleep announced with this argument go ahead.
    virtual void allowPowerChange(intptr_t argument) = 0;
    // No message after this returns.
    virtual void deregisterForSystemPower() = 0;
};

void SharingSetPowerNotifier(SystemPowerNotifier* notifier);  // not owned
SystemPowerNotifier* SharingPowerNotifier();
