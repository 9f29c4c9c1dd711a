#include "Book/Project/KRBookController.h"

#include <atomic>

namespace {
std::atomic<bool> gAutoPageRotation{false};
}

bool KRBookController::autoPageRotationEnabled() { return gAutoPageRotation.load(); }

void KRBookController::setAutoPageRotationEnabled(bool flag) { gAutoPageRotation.store(flag); }
