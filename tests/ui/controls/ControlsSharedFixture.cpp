#include "ControlsSharedFixture.h"

namespace controlsshared {
KR_DEFINE_CLASS(ActionCounter, NSObject)
KR_METHODS(ActionCounter) { cls.addMethod("fire:", &ActionCounter::fire); }

void ActionCounter::fire(const id &sender) {
    ++fired;
    lastSender = sender;
}
}  // namespace controlsshared
