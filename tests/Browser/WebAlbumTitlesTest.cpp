// The grid's titles when it shows a web album: the service's captions
// setting turns them on (settings 1 and 2) or off (0 and 3), and an unknown
// setting or an album that is not published follows "ShowCaptions".
#include "tests/Publish/Albums/PublishFakes.h"
#include "tests/Browser/GridEventsTestSupport.h"

using namespace gridevents;

namespace {

class WebAlbumTitlesTest : public GridEventsTest {
protected:
    void SetUp() override {
        GridEventsTest::SetUp();
        if (HasFatalFailure()) return;
        db->beginWriteTransaction();
        web = PublishedAlbum::initWithDB(db, 500004, false);
        db->endTransaction();
        ASSERT_TRUE(web && web->sqPublishedAlbum());
        web->setSubgroup("vnd.test.Gallery"_ns);
        db->beginWriteTransaction();
        web->addWithArray(photos);
        db->endTransaction();
        grid->viewWasInstalled();  // as the window's controller installs it
    }
    void TearDown() override {
        web = nullptr;
        GridEventsTest::TearDown();
    }
    // The grid switched to the album (as the album change does), its titles on or off.
    bool titlesFor(Album *shown) {
        grid->mCurrentAlbum = shown;
        grid->rebuildView(static_cast<NSNotification *>(nullptr));
        return grid->viewState() & kPVShowCaptions;
    }
    void setShowCaptions(bool flag) { NSUserDefaults::standardUserDefaults()->setBool(flag, "ShowCaptions"_ns); }

    FakeServices services;
    Ref<PublishedAlbum> web;
};

}  // namespace

TEST_F(WebAlbumTitlesTest, TheServiceSettingDecidesTheTitles) {
    struct Case {
        int32_t plugin;
        bool userSetting;
        int32_t state;
        bool titles;
    } cases[] = {
        {0, true, 0, false},  {1, false, 1, true}, {2, false, 1, true},  {3, true, 0, false},
        {4, true, -1, true},  {4, false, -1, false}, {-1, true, -1, true}, {99, false, -1, false},
    };
    for (const Case &c : cases) {
        services.plugin.captions = c.plugin;
        setShowCaptions(c.userSetting);
        EXPECT_EQ(PhotoViewer::_nimboAlbumTitleState(web.get()), c.state) << c.plugin;
        EXPECT_EQ(titlesFor(web.get()), c.titles) << c.plugin << " user " << c.userSetting;
    }
}

TEST_F(WebAlbumTitlesTest, OtherAlbumsFollowTheUserSetting) {
    EXPECT_EQ(PhotoViewer::_nimboAlbumTitleState(album.get()), -1);
    EXPECT_EQ(PhotoViewer::_nimboAlbumTitleState(nullptr), -1);
    setShowCaptions(true);
    EXPECT_TRUE(titlesFor(album.get()));
    setShowCaptions(false);
    EXPECT_FALSE(titlesFor(album.get()));
    // A web album that turned the titles on hands over to the user's setting.
    services.plugin.captions = 2;
    EXPECT_TRUE(titlesFor(web.get()));
    EXPECT_FALSE(titlesFor(album.get()));
}
