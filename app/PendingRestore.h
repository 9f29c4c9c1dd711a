// A whole-library restore the library window recorded before it handed the
// library over to a new copy of the program (ProgramWindowServices): the new
// copy carries it out at start-up, before anything opens the library, and
// only once the old copy has let go of the program's running claim
// (NSWorkspace::claimApplicationIdentifier), which it holds until it ends.
// The wait has a deadline: a copy whose predecessor never ends leaves the
// library as it is.
#pragma once

#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <functional>
#include <optional>

struct KRPendingRestore {
    Ref<NSURL> snapshot;  // the snapshot's library folder
    Ref<NSString> root;   // the library it replaces
    bool reimport = false;
};

// Reads the request ("RetrovoRestoreURL", "RetrovoRootPath",
// "RetrovoReimport") and removes it from the defaults, so that a restore
// that fails or is cut short is not tried again at every start. Nothing
// when there is none, or when its URL is no file URL or its root no
// absolute path.
std::optional<KRPendingRestore> KRTakePendingRestore();

// Polls until the claim is no longer held elsewhere; false when the
// deadline passes first. The clock and the pause between polls can be
// replaced (by default the monotonic clock and a sleep).
struct KRClaimWait {
    std::function<bool()> claimedElsewhere;
    std::function<double()> now;        // seconds
    std::function<void(double)> pause;  // seconds
    double timeout = 30;
    double interval = 0.05;
};
bool KRWaitForClaimRelease(const KRClaimWait &wait);

enum class KRPendingRestoreOutcome {
    kNone,          // no request
    kRestored,      // the library holds the snapshot's copy
    kFailed,        // the restore failed; the library is as it was
    kStillClaimed,  // the old copy still runs at the deadline: nothing restored
};

struct KRPendingRestoreSteps {
    double timeout = 30;  // seconds the old copy is waited for
    double interval = 0.05;
    std::function<double()> now;  // as KRClaimWait
    std::function<void(double)> pause;
    // By default KRRestoreEntireLibraryFromSnapshot.
    std::function<bool(const KRPendingRestore &)> restore;
};

// At start-up: takes the request, waits for the identifier's claim to be
// let go, restores, then claims the identifier for this copy (also when
// there was nothing to restore).
KRPendingRestoreOutcome KRCarryOutPendingRestore(const Ref<NSString> &identifier,
                                                 const KRPendingRestoreSteps &steps = {});

// The identifier the program's copies claim: the main bundle's.
Ref<NSString> KRProgramIdentifier();
