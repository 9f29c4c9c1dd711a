// The library window's video-chat output as the program installs it: each
// window gets the chat's slideshow controller over itself, which answers a
// share request and renders through the window's slideshow player.
#include "Archive/window/ArchiveAuxVideo.h"
#include "Archive/window/ArchiveController.h"
#include "Archive/window/KRXylaraController.h"
#include "SlideShow/AuxVideoController.h"
#include "SlideShow/IMAVManager.h"
#include "app/AppServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A chat that asks for the library's show and notes what it is told.
class AskingManager : public IMAVManager {
public:
    int state() override { return IMAVRequested; }
    id _KestroAlbumIDToShare() override { return nullptr; }
    void setNumberOfAudioChannels(unsigned count) override { calls.push_back("channels " + std::to_string(count)); }
    void setVideoOptimizationOptions(unsigned) override {}
    void setVideoDataSource(IMVideoDataSource *) override {}
    void start() override {}
    void stop() override {}
    Ref<NSString> audioDeviceUID() override { return nullptr; }
    QTAudioContext *QTAudioContextCreateForAudioDevice(const Ref<NSString> &) override { return nullptr; }
    void QTAudioContextRelease(QTAudioContext *) override {}
    std::vector<std::string> calls;
};

// A slideshow player that also renders for the chat.
class RenderingPlayer : public KRXylaraController, public AuxVideoPlayer {
public:
    void presentSlideshowForAlbum(Album *, const id &, const KRPhotoList *, bool, const Ref<NSString> &,
                                  const Ref<NSString> &, bool) override {}
    void presentRemoteSlideshowForAlbum(Album *, const id &, const KRPhotoList *, const Ref<NSString> &,
                                        const Ref<NSString> &) override {}
    QTMovie *remoteAudioMovie() override { return nullptr; }
    void getOpenGLBufferContext(void **, void **) override {}
    bool renderIntoOpenGLBuffer(void *buffer, int *, const void *) override
    {
        rendered = buffer;
        return true;
    }
    void *rendered = nullptr;
};

TEST(AuxVideoInstallTest, EachWindowGetsTheChatsControllerOverItself)
{
    KRInstallAppServices();
    ASSERT_TRUE(ArchiveAuxVideoMakerInstalled());
    AskingManager manager;
    RenderingPlayer player;
    IMAVManager::setSharedAVManager(&manager);
    KRXylaraControllerSetShared(&player);
    {
        Ref<ArchiveController> window = makeRef<ArchiveController>();
        std::unique_ptr<ArchiveAuxVideoOutput> output = ArchiveMakeAuxVideoOutput(*window);
        ASSERT_NE(output, nullptr);
        auto *controller = kr_cast<AuxVideoController>(output->controller().get());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(manager.calls, std::vector<std::string>{"channels 1"}) << "the request was answered on waking";
        int buffer = 0, screen = 0;
        EXPECT_TRUE(controller->renderIntoOpenGLBuffer(&buffer, &screen, nullptr));
        EXPECT_EQ(player.rendered, &buffer) << "the frame comes from the window's player";
    }
    KRXylaraControllerSetShared(nullptr);
    IMAVManager::setSharedAVManager(nullptr);
}

}  // namespace
