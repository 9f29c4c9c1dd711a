// krtool detect-faces LIBRARY: the library's open without a window. The
// program's services are installed, the library is opened, and its face
// store starts detecting the photos that wait (after an upgrade: all of
// them). The run prints the worker's progress and ends with it. SIGINT or
// SIGTERM asks the worker to stop as a quit would: the photo in hand is
// finished and stored, the others wait for the next open.
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "app/AppServices.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSThread.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gStopAsked = 0;

void askToStop(int) { gStopAsked = 1; }

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = askToStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

struct Progress {
    int phase = -1, completed = -1, total = -1;
    bool operator!=(const Progress &o) const { return phase != o.phase || completed != o.completed || total != o.total; }
};

Progress progressOf(NewFaceDetector &faces)
{
    return {faces.detectOnUpgradePhase(), faces.detectOnUpgradeCompletedItems(),
            faces.detectOnUpgradeTotalItems()};
}

void printProgress(NewFaceDetector &faces, const Progress &p)
{
    const double remaining = faces.detectOnUpgradeRemainingSeconds();
    std::printf("detect-faces: phase %d, %d of %d", p.phase, p.completed, p.total);
    if (remaining >= 0)
        std::printf(", %.0f s remaining", remaining);
    std::printf("\n");
    std::fflush(stdout);
}

// Follows the worker to its end. After a stop signal the worker is asked at
// every turn (a worker that has only just started has not yet joined the
// quit's queue and would miss a single question).
void followWorker(NewFaceDetector &faces)
{
    Progress shown;
    bool told = false;
    for (;;) {
        const bool ended = faces.waitForDetectOnUpgradeWorker(0.2);
        if (Progress now = progressOf(faces); now != shown)
            printProgress(faces, shown = now);
        if (ended)
            return;
        if (!gStopAsked)
            continue;
        id answer = faces.canTerminateDetectOnUpgrade();
        if (!told)
            std::printf("detect-faces: asked to stop (answer %d); the photo in hand is finished\n",
                        KR_SEND(kr_cast<NSNumber>(answer), intValue()));
        told = true;
        std::fflush(stdout);
    }
}

} // namespace

int krtoolDetectFaces(const std::vector<std::string> &arguments)
{
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    NSThread::setMainThread();
    catchStopSignals();
    KRInstallAppServices();
    auto document = makeRef<DBDocument>();
    if (!document->setRoot(NSString::stringWithUTF8String(arguments[0].c_str()), false) || !document->db()) {
        std::fprintf(stderr, "krtool: cannot open the library %s\n", arguments[0].c_str());
        return 1;
    }
    ImageDBFaceDetector *store = FaceDetectorOfStore(document->db());
    NewFaceDetector *faces = store ? store->detector() : nullptr;
    if (!faces || !faces->isOpen()) {
        std::fprintf(stderr, "krtool: the library %s has no readable face database\n", arguments[0].c_str());
        document->close();
        return 1;
    }
    followWorker(*faces);
    int64_t upgradeRows = 0, requestRows = 0;
    faces->countDetectOnUpgradeRows(&upgradeRows, &requestRows);
    std::printf("detect-faces: %s; %lld photos wait for detection or correlation\n",
                gStopAsked ? "stopped" : "done", (long long)(upgradeRows + requestRows));
    document->close();
    return 0;
}
