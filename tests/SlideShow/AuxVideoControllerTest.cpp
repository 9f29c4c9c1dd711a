// The video-chat source against a fake chat manager and a fake library
// window: what each manager state does, and the frames and song handed on.
#include "SlideShow/AuxVideoController.h"

#include "SlideShowGLSupport.h"

#include "Album/Album.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/model/FakeLibraryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakeContext : public QTAudioContext {};

class FakeManager : public IMAVManager {
public:
    int state() override { return current; }
    id _KestroAlbumIDToShare() override { return shared; }
    void setNumberOfAudioChannels(unsigned count) override { channels = static_cast<int>(count); }
    void setVideoOptimizationOptions(unsigned options) override { optimisation = static_cast<int>(options); }
    void setVideoDataSource(IMVideoDataSource *source) override { dataSource = source; }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    Ref<NSString> audioDeviceUID() override { return "chat-device"_ns; }
    QTAudioContext *QTAudioContextCreateForAudioDevice(const Ref<NSString> &uid) override {
        calls.push_back("create " + uid->UTF8String());
        return contextsFail ? nullptr : &context;
    }
    void QTAudioContextRelease(QTAudioContext *released) override {
        calls.push_back(released == &context ? "release" : "release other");
    }
    int current = IMAVInactive;
    id shared;
    int channels = -1, optimisation = -1;
    IMVideoDataSource *dataSource = nullptr;
    bool contextsFail = false;
    FakeContext context;
    std::vector<std::string> calls;
};

class FakeMovie : public QTMovie {
public:
    void setMovieAudioContext(QTAudioContext *context) override { audioContext = context; }
    QTAudioContext *audioContext = nullptr;
};

class FakePlayer : public AuxVideoPlayer {
public:
    QTMovie *remoteAudioMovie() override { return &movie; }
    void getOpenGLBufferContext(void **context, void **pixelFormat) override {
        *context = &movie;
        *pixelFormat = this;
    }
    bool renderIntoOpenGLBuffer(void *buffer, int *screen, const void *) override {
        lastBuffer = buffer;
        return screen && *screen == 0;
    }
    FakeMovie movie;
    void *lastBuffer = nullptr;
};

class FakeWindow : public AuxVideoMainWindow {
public:
    Album *albumWithKey(uint32_t key) override { return key == albumKey ? album.get() : nullptr; }
    KRLibraryStore *db() override { return library; }
    void selectAlbum(Album *selected) override {
        calls.push_back(selected == album.get() ? "select album" : "select another");
    }
    void switchToEventView() override { calls.push_back("event view"); }
    void installSelectionInEventView(KRSelectionList *selection) override {
        calls.push_back("install " + std::to_string(selection->count()));
        installedKey = selection->count() ? selection->selectableAtIndex(0)->key() : 0;
    }
    void playCurrentSlideshowFromZentascript(bool fromScript, int display, bool parlo) override {
        calls.push_back("play " + std::to_string(fromScript) + " " + std::to_string(display) + " " +
                        std::to_string(parlo));
    }
    void endCurrentSlideshow() override { calls.push_back("end"); }
    AuxVideoPlayer *xylaraController() override { return &player; }
    uint32_t albumKey = 0;
    Ref<Album> album = makeRef<Album>();
    KRLibraryStore *library = nullptr;
    FakePlayer player;
    std::vector<std::string> calls;
    uint32_t installedKey = 0;
};

class AuxVideoControllerTest : public slidetest::PrivateHomeTest {
protected:
    void SetUp() override {
        PrivateHomeTest::SetUp();
        IMAVManager::setSharedAVManager(&manager);
        library = makeRef<fixtures::FakeLibraryStore>(mHome);
        window.library = library.get();
        controller = AuxVideoController::initWithArchiveController(&window);
        controller->awakeFromNib();
        window.calls.clear();
    }
    void TearDown() override {
        controller = nullptr;
        // The events made here hold the library; they leave it before it goes.
        for (KRRoll *roll : mRolls) {
            library->removeRollFromDB(roll);
            roll->release();
        }
        mRolls.clear();
        library = nullptr;
        IMAVManager::setSharedAVManager(nullptr);
        PrivateHomeTest::TearDown();
    }
    void changeTo(int state) {
        manager.current = state;
        IMServiceNotificationCenter()->postNotificationName("IMAVManagerStateChangedNotification"_ns, nullptr);
    }
    // An event of the library holding photos 7 and 8.
    void addEvent(uint32_t key) {
        library->beginWriteTransaction();
        auto *roll = new KRRoll();
        roll->setKey(key);
        roll->setDatabase(library.get());
        library->addRollToDB(roll);
        mRolls.push_back(roll);
        for (uint32_t photoKey : {7u, 8u}) {
            auto *photo = new KRPhotoInfo(library.get(), nullptr);
            photo->setKey(photoKey, false);
            SqPhotoInfoSetPrimaryKey(photo->record(), photoKey);
            SqPhotoInfoSetIsVisible(photo->record(), true);
            KRPhotoInfo::flushPendingChanges(photo, false);
            library->adoptPhoto(photo);
            roll->KRPhotoList::insertPhoto(photo, false, -1, false, false);
        }
        library->endTransaction();
    }
    FakeManager manager;
    FakeWindow window;
    Ref<fixtures::FakeLibraryStore> library;
    Ref<AuxVideoController> controller;
    std::vector<KRRoll *> mRolls;
};

TEST_F(AuxVideoControllerTest, ARequestForAnAlbumSelectsItAndPlaysInTheTheatreWithOneChannel) {
    window.albumKey = 42;
    manager.shared = NSNumber::numberWithInt(42);
    changeTo(IMAVRequested);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"select album", "play 0 0 1"}));
    EXPECT_EQ(manager.channels, 1);
    EXPECT_EQ(manager.optimisation, 0);
    EXPECT_EQ(controller->albumKey(), 42u);
}

TEST_F(AuxVideoControllerTest, ARequestForAnEventShowsItsFirstPhotoInTheEventView) {
    addEvent(300);
    manager.shared = NSNumber::numberWithInt(300);
    changeTo(IMAVRequested);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"event view", "install 1", "play 0 0 1"}));
    EXPECT_EQ(window.installedKey, 7u);
    EXPECT_EQ(library->violations(), 0) << library->lastViolation();
}

TEST_F(AuxVideoControllerTest, ARequestWithoutAnIdentifierReusesTheLastKeyAndAnUnknownKeySelectsNothing) {
    window.albumKey = 42;
    manager.shared = NSNumber::numberWithInt(42);
    changeTo(IMAVRequested);
    manager.shared = nullptr;
    window.calls.clear();
    changeTo(IMAVRequested);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"select album", "play 0 0 1"}));
    manager.shared = NSNumber::numberWithInt(77);
    window.calls.clear();
    changeTo(IMAVRequested);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"play 0 0 1"})) << "the current album plays";
}

TEST_F(AuxVideoControllerTest, StartingAndPendingChangeNothingShuttingDownEndsTheShow) {
    manager.dataSource = controller.get();
    for (int state : {int(IMAVStarting), int(IMAVPending), 9}) changeTo(state);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(manager.calls.empty());
    for (int state : {IMAVShuttingDown, IMAVInactive}) {
        manager.dataSource = controller.get();
        window.calls.clear();
        changeTo(state);
        EXPECT_EQ(window.calls, (std::vector<std::string>{"end"})) << state;
        EXPECT_EQ(manager.dataSource, nullptr) << state;
    }
}

TEST_F(AuxVideoControllerTest, RunningSendsTheSongToTheChatsDevice) {
    changeTo(IMAVRunning);
    EXPECT_EQ(window.player.movie.audioContext, &manager.context);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"create chat-device", "release"}));
}

TEST_F(AuxVideoControllerTest, WithoutAMovieTheContextIsMadeAndReleasedAndAFailedOneTouchesNothing) {
    controller->setupSongForRemote(nullptr);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"create chat-device", "release"}));
    manager.calls.clear();
    manager.contextsFail = true;
    FakeMovie movie;
    controller->setupSongForRemote(&movie);
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"create chat-device"}));
    EXPECT_EQ(movie.audioContext, nullptr);
}

TEST_F(AuxVideoControllerTest, TheStartedShowFeedsTheManagerThroughThePlayer) {
    controller->slideshowStarted();
    EXPECT_EQ(manager.dataSource, controller.get());
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"start"}));
    void *context = nullptr, *format = nullptr;
    manager.dataSource->getOpenGLBufferContext(&context, &format);
    EXPECT_EQ(context, &window.player.movie);
    EXPECT_EQ(format, &window.player);
    int screen = 0, buffer = 0;
    EXPECT_TRUE(manager.dataSource->renderIntoOpenGLBuffer(&buffer, &screen, nullptr));
    EXPECT_EQ(window.player.lastBuffer, &buffer);
    screen = 1;
    EXPECT_FALSE(manager.dataSource->renderIntoOpenGLBuffer(&buffer, &screen, nullptr));
    controller->shutdown();
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(manager.dataSource, nullptr);
}

TEST_F(AuxVideoControllerTest, ALetGoControllerNoLongerFollowsTheManager) {
    controller = nullptr;
    window.albumKey = 42;
    manager.shared = NSNumber::numberWithInt(42);
    changeTo(IMAVRequested);
    EXPECT_TRUE(window.calls.empty());
}

TEST(AuxVideoControllerWithoutManager, NothingHappensWithoutTheChatsManager) {
    FakeWindow window;
    auto controller = AuxVideoController::initWithArchiveController(&window);
    controller->awakeFromNib();
    controller->slideshowStarted();
    controller->setupSongForRemote(&window.player.movie);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(window.player.movie.audioContext, nullptr);
    EXPECT_EQ(controller->numberOfAudioChannels(), 1u);
}

}  // namespace
