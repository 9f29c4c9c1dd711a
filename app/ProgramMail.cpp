#include "app/ProgramMail.h"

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
