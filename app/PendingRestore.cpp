#include "app/PendingRestore.h"

#include "app/RetrovoRestore.h"

#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepSeconds(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

std::optional<KRPendingRestore> KRTakePendingRestore()
{
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> url = defaults->stringForKey(kRetrovoRestoreURLKey);
    Ref<NSString> root = defaults->stringForKey(kRetrovoRootPathKey);
    const bool reimport = defaults->boolForKey(kRetrovoReimportKey);
    if (!url && !root && !defaults->objectForKey(kRetrovoReimportKey))
        return std::nullopt;
    for (const NSStringConstant &key : {kRetrovoRestoreURLKey, kRetrovoRootPathKey, kRetrovoReimportKey})
        defaults->removeObjectForKey(key);
    defaults->synchronize();
    Ref<NSURL> snapshot = url ? NSURL::URLWithString(url) : nullptr;
    if (!snapshot || !snapshot->isFileURL() || !root || !root->isAbsolutePath()) {
        NSLog("The recorded restore is incomplete; the library stays as it is");
        return std::nullopt;
    }
    return KRPendingRestore{snapshot, root, reimport};
}

bool KRWaitForClaimRelease(const KRClaimWait &wait)
{
    const auto now = wait.now ? wait.now : monotonicSeconds;
    const auto pause = wait.pause ? wait.pause : sleepSeconds;
    const double timeout = std::isfinite(wait.timeout) ? std::max(0.0, wait.timeout) : 0.0;
    const double interval = std::isfinite(wait.interval) && wait.interval > 0 ? wait.interval : 0.05;
    const double deadline = now() + timeout;
    while (wait.claimedElsewhere()) {
        const double left = deadline - now();
        if (left <= 0)
            return false;
        pause(std::min(interval, left));
    }
    return true;
}

KRPendingRestoreOutcome KRCarryOutPendingRestore(const Ref<NSString> &identifier, const KRPendingRestoreSteps &steps)
{
    NSWorkspace *workspace = NSWorkspace::sharedWorkspace();
    KRPendingRestoreOutcome outcome = KRPendingRestoreOutcome::kNone;
    if (std::optional<KRPendingRestore> request = KRTakePendingRestore()) {
        KRClaimWait wait{[&] { return workspace->isApplicationRunning(identifier); }, steps.now, steps.pause,
                         steps.timeout, steps.interval};
        if (!KRWaitForClaimRelease(wait)) {
            NSLog("The restore did not start: the copy of the program that asked for it still runs");
            outcome = KRPendingRestoreOutcome::kStillClaimed;
        } else {
            const bool restored = steps.restore ? steps.restore(*request)
                                                : KRRestoreEntireLibraryFromSnapshot(request->snapshot, request->root,
                                                                                     request->reimport);
            outcome = restored ? KRPendingRestoreOutcome::kRestored : KRPendingRestoreOutcome::kFailed;
        }
    }
    workspace->claimApplicationIdentifier(identifier);
    return outcome;
}

Ref<NSString> KRProgramIdentifier()
{
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    Ref<NSString> identifier = bundle ? bundle->bundleIdentifier() : nullptr;
    return identifier && identifier->length() > 0 ? identifier : NSUserDefaults::applicationIdentifier();
}
