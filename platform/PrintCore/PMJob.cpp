// Print jobs: one document sent to a destination, then watched until the
// server is done with it.
#include "platform/PrintCore/PrintCoreCups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

class Options {
public:
    ~Options() { cupsFreeOptions(mCount, mOptions); }
    void add(const std::string &name, const std::string &value) {
        mCount = cupsAddOption(name.c_str(), value.c_str(), mCount, &mOptions);
    }
    int count() const { return mCount; }
    cups_option_t *get() const { return mOptions; }

private:
    int mCount = 0;
    cups_option_t *mOptions = nullptr;
};

// The settings' options, copies, the format's paper and orientation. Page
// ranges are the caller's: it sends only the pages it means to print.
void fillOptions(Options &options, const PMPrintSettings *settings, const PMPageFormat *format) {
    if (settings) {
        for (const auto &[name, value] : settings->mOptions) options.add(name, value);
        if (settings->mCopies > 1) options.add("copies", std::to_string(settings->mCopies));
    }
    if (format && format->mPaper && !format->mPaper->mID.empty()) options.add("media", format->mPaper->mID);
    if (format) options.add("orientation-requested", format->mLandscape ? "4" : "3");
}

bool ok(ipp_status_t status) { return status <= IPP_STATUS_OK_CONFLICTING; }

bool sendFile(http_t *http, int fd) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        if (cupsWriteRequestData(http, buffer, size_t(n)) != HTTP_STATUS_CONTINUE) return false;
    }
}

// A stopped queue holds its jobs until someone starts it again.
bool printerStopped(http_t *http, const cups_dest_t *dest) {
    cups_dest_t *now = cupsGetNamedDest(http, dest->name, dest->instance);
    if (!now) return true;
    const char *state = cupsGetOption("printer-state", now->num_options, now->options);
    const bool stopped = state && std::atoi(state) == IPP_PSTATE_STOPPED;
    cupsFreeDests(1, now);
    return stopped;
}

// kPMNoError once completed; kPMJobAborted once aborted or cancelled, or
// stopped (it is cancelled then: nothing will print it).
PMStatus waitForJob(http_t *http, cups_dest_t *dest, int jobID, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        cups_job_t *jobs = nullptr;
        const int n = cupsGetJobs2(http, &jobs, dest->name, 0, CUPS_WHICHJOBS_ALL);
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        for (int i = 0; i < n; ++i)
            if (jobs[i].id == jobID) state = jobs[i].state;
        cupsFreeJobs(n, jobs);
        if (state == IPP_JSTATE_COMPLETED) return kPMNoError;
        if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) return kPMJobAborted;
        if (state == IPP_JSTATE_STOPPED || printerStopped(http, dest)) {
            cupsCancelDestJob(http, dest, jobID);
            return kPMJobAborted;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    cupsCancelDestJob(http, dest, jobID);
    return kPMJobTimedOut;
}

}  // namespace

PMStatus PMPrinterPrintWithFile(PMPrinter *printer, const PMPrintSettings *settings, const PMPageFormat *format,
                                const Ref<NSString> &mimeType, const Ref<NSURL> &file, const Ref<NSString> &title,
                                double timeoutSeconds) {
    if (!printer || printer->mGeneric || !file || !mimeType || !(timeoutSeconds > 0)) return kPMInvalidParameter;
    const std::string path = file->path()->UTF8String();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return kPMInvalidParameter;
    struct stat st{};
    PMStatus status = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? kPMNoError : kPMInvalidParameter;
    kr::print::CupsConnection http;
    kr::print::CupsDest dest(http, *printer);
    if (status == kPMNoError && !dest) status = kPMServerNotFound;
    cups_dinfo_t *info = status == kPMNoError ? cupsCopyDestInfo(http.get(), dest.get()) : nullptr;
    if (status == kPMNoError && !info) status = kPMServerNotFound;
    if (status == kPMNoError) {
        Options options;
        fillOptions(options, settings, format);
        const std::string name = title ? title->UTF8String() : "Untitled";
        int jobID = 0;
        status = kPMGeneralError;
        if (ok(cupsCreateDestJob(http.get(), dest.get(), info, &jobID, name.c_str(), options.count(), options.get())) &&
            jobID > 0 &&
            cupsStartDestDocument(http.get(), dest.get(), info, jobID, name.c_str(), mimeType->UTF8String().c_str(), 0,
                                  nullptr, 1) == HTTP_STATUS_CONTINUE) {
            const bool sent = sendFile(http.get(), fd);
            const bool finished = ok(cupsFinishDestDocument(http.get(), dest.get(), info));
            status = sent && finished ? waitForJob(http.get(), dest.get(), jobID, timeoutSeconds) : kPMGeneralError;
        }
    }
    if (info) cupsFreeDestInfo(info);
    ::close(fd);
    return status;
}
