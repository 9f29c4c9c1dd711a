// Notices to other programs of the desktop session: a notice named
// "a.b.c.Member" goes out as the signal Member of the interface a.b.c from
// the object /a/b/c on the session bus, without arguments. Without a session
// bus (or with a name that makes no valid signal) the notice is dropped; the
// bus is never started for it.
#pragma once

#include "platform/Foundation/NSString.h"

#include <string>

struct SessionBusSignal {
    std::string path, interface, member;
};

// The signal a notice name stands for; false when the name makes none.
bool SessionBusSignalForNotice(const std::string &name, SessionBusSignal &signal);

// Queues the notice's signal on the session bus (sent by the bus's own
// thread: the caller does not wait for it).
void SessionBusPostNotice(const Ref<NSString> &name);
