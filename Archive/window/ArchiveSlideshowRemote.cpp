// Slideshows the library window plays for scripts and for the video chat's
// auxiliary output, and the output the window holds.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSAlert.h"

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

// The video chat's theatre needs 10.5 or later (only a beep before); a
// shown slideshow editor plays itself, else the instant slideshow runs.
void ArchiveController::playCurrentSlideshowFromZentascript(bool fromScript, int displayIndex, bool parlo)
{
    int mode = fromScript ? 1 : 0;
    if (parlo) {
        if (!PreferenceKeys::systemVersionIsLeopard()) {
            NSBeep();
            return;
        }
        mode |= 2;
    }
    if (_slideshowController && currentDisplay() == _slideshowController.get())
        _slideshowController->playCurrentSlideshowWithZentascriptMode(mode);
    else
        showSlides(id(this), mode, displayIndex);
}

bool ArchiveController::slideshowIsPlaying() const { return _slideshowController && _slideshowController->isOpened(); }

void ArchiveController::pauseCurrentSlideshow()
{
    if (slideshowIsPlaying())
        _slideshowController->pause();
}

void ArchiveController::playCurrentSlideshow()
{
    if (slideshowIsPlaying())
        _slideshowController->play();
}

void ArchiveController::nextSlideCurrentSlideshow()
{
    if (slideshowIsPlaying())
        _slideshowController->next(id(this));
}

void ArchiveController::previousSlideCurrentSlideshow()
{
    if (slideshowIsPlaying())
        _slideshowController->previous(id(this));
}

void ArchiveController::endCurrentSlideshow()
{
    if (slideshowIsPlaying())
        _slideshowController->close(id(this));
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
