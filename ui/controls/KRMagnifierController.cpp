#include "ui/controls/KRMagnifierController.h"

namespace {
KRMagnifierController *gShared = nullptr;  // installed at start-up, used on the main thread
}

KRMagnifierController *KRMagnifierController::magnifier() { return gShared; }

void KRMagnifierController::setShared(KRMagnifierController *magnifier) { gShared = magnifier; }
