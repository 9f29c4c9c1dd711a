#include "Browser/PeopleViewHost.h"

namespace {
PeopleViewHost *gPeopleViewHost = nullptr;
}

PeopleViewHost *PeopleViewHost::shared() { return gPeopleViewHost; }

void PeopleViewHost::setShared(PeopleViewHost *host) { gPeopleViewHost = host; }
