#include "app/ProgramAuxVideo.h"

#include "Archive/window/ArchiveController.h"
#include "Archive/window/KRXylaraController.h"
#include "SlideShow/AuxVideoController.h"

namespace {

// The window as the video chat's controller sees it; the controller is made
// and awoken with the output, as the window's interface would.
class WindowAuxVideo : public ArchiveAuxVideoOutput, public AuxVideoMainWindow {
public:
    explicit WindowAuxVideo(ArchiveController &window) : mWindow(window)
    {
        mController = AuxVideoController::initWithArchiveController(this);
        mController->awakeFromNib();
    }
    id controller() override { return id(mController); }

    Album *albumWithKey(uint32_t key) override { return mWindow.albumWithKey(key); }
    KRLibraryStore *db() override { return mWindow.library(); }
    void selectAlbum(Album *album) override { mWindow.selectAlbum(album); }
    void switchToEventView() override { mWindow.switchToEventViewForCurrentDetail(); }
    void installSelectionInEventView(KRSelectionList *selection) override
    {
        mWindow.installSelectionInEventView(selection);
    }
    void playCurrentSlideshowFromZentascript(bool fromScript, int displayIndex, bool parlo) override
    {
        mWindow.playCurrentSlideshowFromZentascript(fromScript, displayIndex, parlo);
    }
    void endCurrentSlideshow() override { mWindow.endCurrentSlideshow(); }
    // The installed player, when it renders for the chat too.
    AuxVideoPlayer *xylaraController() override { return dynamic_cast<AuxVideoPlayer *>(mWindow.xylaraController()); }

private:
    ArchiveController &mWindow;
    Ref<AuxVideoController> mController;
};

}  // namespace

void ProgramInstallAuxVideoMaker()
{
    ArchiveSetAuxVideoMaker([](ArchiveController &window) -> std::unique_ptr<ArchiveAuxVideoOutput> {
        return std::make_unique<WindowAuxVideo>(window);
    });
}
