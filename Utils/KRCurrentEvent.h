// What the utilities need to know of the application's current user-interface
// event: its modifier flags and its time stamp. The interface layer installs
// a provider; without one there is no current event.
#pragma once
#include <cstdint>

struct KRCurrentEventInfo {
    bool present = false;
    uint32_t modifierFlags = 0;  // caps lock 0x10000, shift 0x20000, control 0x40000, option 0x80000, command 0x100000
    double timestamp = 0;        // seconds
};

using KRCurrentEventProvider = KRCurrentEventInfo (*)();
void KRSetCurrentEventProvider(KRCurrentEventProvider provider);  // nullptr: no current event
KRCurrentEventProvider KRInstalledCurrentEventProvider();
KRCurrentEventInfo KRCurrentEvent();
