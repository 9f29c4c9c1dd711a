// Slideshows the library window plays for scripts and for the video chat's
// auxiliary output, and the output the window holds.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"

namespace {

ArchiveAuxVideoMaker &installedMaker()
{
    static auto *maker = new ArchiveAuxVideoMaker;
    return *maker;
}

}  // namespace

void ArchiveSetAuxVideoMaker(ArchiveAuxVideoMaker maker) { installedMaker() = std::move(maker); }
bool ArchiveAuxVideoMakerInstalled() { return bool(installedMaker()); }

std::unique_ptr<ArchiveAuxVideoOutput> ArchiveMakeAuxVideoOutput(ArchiveController &window)
{
    const ArchiveAuxVideoMaker &maker = installedMaker();
    return maker ? maker(window) : nullptr;
}

void ArchiveController::playCurrentSlideshowFromZentascript(bool fromScript, int displayIndex, bool parlo)
{
    const int mode = (fromScript ? 1 : 0) | (parlo ? 2 : 0);
    showSlides(id(this), mode, displayIndex);
}

id ArchiveController::slideshowAuxVideoController() const
{
    return mSlideshowAuxVideoController ? mSlideshowAuxVideoController->controller() : nullptr;
}

Album *ArchiveController::albumWithKey(uint32_t key)
{
    auto *manager = mDocument ? dynamic_cast<AlbumMgr *>(mDocument->albumMgr()) : nullptr;
    return manager ? manager->albumWithKey(key) : nullptr;
}

void ArchiveController::installSelectionInEventView(KRSelectionList *selection)
{
    if (KREventViewController *events = selection ? eventViewController() : nullptr)
        events->installSelection(selection);
}
