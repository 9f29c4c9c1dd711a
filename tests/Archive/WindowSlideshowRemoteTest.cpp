// Slideshows the library window plays for scripts and the video chat, and
// the auxiliary video output it holds from the maker the program installs.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Archive/window/ArchiveAuxVideo.h"
#include "Archive/window/KRXylaraController.h"
#include "model/KRPhotoList.h"
#include "platform/Foundation/NSIndexSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace archive_test;

// A player that notes how each show is presented.
class NotingPlayer : public KRXylaraController {
public:
    void presentSlideshowForAlbum(Album *album, const id &, const KRPhotoList *list, bool fullscreen,
                                  const Ref<NSString> &, const Ref<NSString> &, bool) override
    {
        shows.push_back(std::string(fullscreen ? "full screen " : "windowed ") + name(album) + " " +
                        std::to_string(list->count()));
    }
    void presentRemoteSlideshowForAlbum(Album *album, const id &, const KRPhotoList *list, const Ref<NSString> &,
                                        const Ref<NSString> &) override
    {
        shows.push_back("remote " + name(album) + " " + std::to_string(list->count()));
    }
    static std::string name(Album *album)
    {
        return album && album->name() ? album->name()->UTF8String() : "(none)";
    }
    std::vector<std::string> shows;
};

// An output whose controller is a plain object, noting the window it was made for.
class NotedOutput : public ArchiveAuxVideoOutput {
public:
    id controller() override { return id(mController); }
    Ref<NSObject> mController = makeRef<NSObject>();
};

class WindowSlideshowRemoteTest : public ArchiveWindowTest {
protected:
    int photoCount() const override { return 3; }
    void SetUp() override
    {
        ArchiveSetAuxVideoMaker([this](ArchiveController &window) -> std::unique_ptr<ArchiveAuxVideoOutput> {
            madeFor.push_back(&window);
            auto output = std::make_unique<NotedOutput>();
            made = output->mController.get();
            return output;
        });
        ArchiveWindowTest::SetUp();
        KRXylaraControllerSetShared(&player);
    }
    void TearDown() override
    {
        KRXylaraControllerSetShared(nullptr);
        ArchiveWindowTest::TearDown();
        ArchiveSetAuxVideoMaker(nullptr);
    }
    void showLibrary()
    {
        Album *library = mgr->archiveAlbum();
        doc->setCurrentAlbum(library);
        c->selectAlbum(library);
    }
    NotingPlayer player;
    std::vector<ArchiveController *> madeFor;
    NSObject *made = nullptr;
};

TEST_F(WindowSlideshowRemoteTest, TheWindowHoldsTheOutputMadeForItAsItIsBuilt)
{
    ASSERT_EQ(madeFor, std::vector<ArchiveController *>{c});
    EXPECT_EQ(c->slideshowAuxVideoController().get(), made);
    EXPECT_NE(made, nullptr);
}

TEST_F(WindowSlideshowRemoteTest, TheChatsTheatreGoesToTheRemoteScreenAndAScriptsShowFullScreen)
{
    struct Case {
        bool fromScript, parlo;
        const char *shown;
    };
    const Case cases[] = {
        {false, false, "full screen Photos 3"},
        {true, false, "full screen Photos 3"},
        {false, true, "remote Photos 3"},
        {true, true, "remote Photos 3"},
    };
    showLibrary();
    ASSERT_EQ(NotingPlayer::name(c->currentAlbum()), "Photos") << "the library album's name";
    for (const Case &row : cases) {
        SCOPED_TRACE(std::to_string(row.fromScript) + " " + std::to_string(row.parlo));
        player.shows.clear();
        c->playCurrentSlideshowFromZentascript(row.fromScript, 0, row.parlo);
        EXPECT_EQ(player.shows, std::vector<std::string>{row.shown});
        EXPECT_FALSE(c->slideshowIsPlaying()) << "the window has no slideshow mode of its own";
    }
}

TEST_F(WindowSlideshowRemoteTest, AnEmptyAlbumPlaysNothing)
{
    const NSInteger row = rowNamed("Beach");
    ASSERT_GE(row, 0);
    auto *beach = kr_cast<Album>(c->outlineView()->itemAtRow(row).get());
    ASSERT_NE(beach, nullptr);
    doc->setCurrentAlbum(beach);
    c->selectAlbum(beach);
    ASSERT_EQ(c->currentAlbum(), beach);
    c->playCurrentSlideshowFromZentascript(false, 0, true);
    EXPECT_TRUE(player.shows.empty());
}

TEST_F(WindowSlideshowRemoteTest, AlbumsAreFoundByKeyInTheWindowsAlbumManager)
{
    const NSInteger row = rowNamed("Garden");
    ASSERT_GE(row, 0);
    auto *garden = kr_cast<Album>(c->outlineView()->itemAtRow(row).get());
    ASSERT_NE(garden, nullptr);
    EXPECT_EQ(c->albumWithKey(garden->key()), garden);
    EXPECT_EQ(c->albumWithKey(mgr->archiveAlbum()->key()), mgr->archiveAlbum());
    EXPECT_EQ(c->albumWithKey(0x7fff0000u), nullptr);
}

TEST(WindowSlideshowRemote, WithoutAMakerTheWindowHoldsNoOutput)
{
    ArchiveSetAuxVideoMaker(nullptr);
    EXPECT_FALSE(ArchiveAuxVideoMakerInstalled());
    Ref<ArchiveController> window = makeRef<ArchiveController>();
    EXPECT_EQ(window->slideshowAuxVideoController().get(), nullptr);
    EXPECT_EQ(window->albumWithKey(1), nullptr) << "no library, no albums";
}

}  // namespace
