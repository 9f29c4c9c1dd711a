#include "app/ProgramMail.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>
#include <vector>

extern char **environ;

ProgramMailCopier::ProgramMailCopier() : mManager(makeRef<TempImageManager>()) {}

// size: the bound of each copy's longest side (0: full size).
void ProgramMailCopier::addPhotos(const std::vector<KRPhotoInfo *> &photos, uint32_t format, int32_t size)
{
    for (KRPhotoInfo *photo : photos)
        mManager->addPhoto(photo, format, size > 0 ? uint32_t(size) : 0);
}

bool ProgramMailCopier::preparePhotosForEmailWithProgressTitle(const Ref<NSString> &progressTitle, NSWindow *window, bool includeGPS)
{
    return mManager->preparePhotosForEmailWithProgressTitle(progressTitle, window, includeGPS);
}

int32_t ProgramMailCopier::nbValidPhotos() const { return int32_t(mManager->nbValidPhotos()); }

Ref<NSString> ProgramMailCopier::pathForIndex(int32_t index) const
{
    return index < 0 ? nullptr : mManager->pathForIndex(uint32_t(index));
}

// The photos chosen in the library window; none without one.
std::vector<KRPhotoInfo *> ProgramMailHost::selectedPhotos(ArchiveDocument *document)
{
    ArchiveController *controller = document ? document->controller() : nullptr;
    return controller ? controller->selectedPhotos() : std::vector<KRPhotoInfo *>();
}

// The photos of a shared library are never open in this tool: their files are all local.
void ProgramMailHost::assureDPAPHiResImages(const std::vector<KRPhotoInfo *> &) {}

std::unique_ptr<MailPhotoCopier> ProgramMailHost::newCopier() { return std::make_unique<ProgramMailCopier>(); }

namespace {

std::mutex gMailCommandMutex;
std::string &mailCommand() {
    static auto *command = new std::string("xdg-email");
    return *command;
}

}  // namespace

void ProgramMailHost::setMailCommand(const std::string &program) {
    std::lock_guard<std::mutex> lock(gMailCommandMutex);
    mailCommand() = program.empty() ? "xdg-email" : program;
}

bool ProgramMailHost::composeEmailWithSubject(const Ref<NSString> &subject, const Ref<NSString> &body) {
    std::string program;
    {
        std::lock_guard<std::mutex> lock(gMailCommandMutex);
        program = mailCommand();
    }
    const std::string subjectText = subject ? subject->UTF8String() : "", bodyText = body ? body->UTF8String() : "";
    std::vector<const char *> argv = {program.c_str(), "--utf8", "--subject", subjectText.c_str(),
                                      "--body", bodyText.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = program.find('/') == std::string::npos
                       ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, const_cast<char **>(argv.data()), environ)
                       : posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char **>(argv.data()), environ);
    if (rc != 0) return false;
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
