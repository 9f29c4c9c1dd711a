// Every slot the layers below the program declare for it to fill (an
// abstract host, service, factory or backend that answers "what nil
// answers" while it is empty), with a question that tells whether it is
// filled. KRInstallAppServices fills them; a slot the program leaves empty on
// purpose names its reason here.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct KRServiceSlotEntry {
    const char *name;
    // Whether the slot is filled; null where the layer offers no question
    // (then `unchecked` says why it is trusted).
    std::function<bool()> isInstalled;
    // Non-null: left empty on purpose, for this reason.
    const char *unsetReason = nullptr;
    const char *unchecked = nullptr;
};

const std::vector<KRServiceSlotEntry> &KRServiceSlots();
// The slots that are empty although the list wants them filled, and the
// slots filled although the list says they stay empty.
std::vector<std::string> KRMiswiredServiceSlots();
