// The grid's fixed header bars: which bar stands above the scroll view, the
// room it takes from it and gives back, the instruction bar in the
// toolbar's place, and the published album's address handed to the desktop.
#include "tests/Browser/GridEventsTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Browser/views/KRHeaderBar.h"
#include "SqDB/SqDB.h"
#include "tests/Publish/Albums/PublishFakes.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace gridevents;

namespace {

// A header bar that wants 50 points and counts its layouts.
class TestBar : public NSView, public KRHeaderBar {
public:
    TestBar() : NSView(NSZeroRect) {}
    void setAlbum(Album *album) override { shown = album; }
    NSSize artSize() const override { return NSMakeSize(1000, 50); }
    void tile() override { ++tiles; }
    Album *shown = nullptr;
    int tiles = 0;
};

class FixedHeaderTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        pvtest::pinEnvironment();
        openLibrary(12);
        if (HasFatalFailure()) return;
        container = makeRef<NSView>(NSMakeRect(0, 0, 1000, 640));
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 1000, 600));
        container->addSubview(scroll);
        grid = makeRef<PhotoViewer>(NSMakeRect(0, 0, 1000, 600));
        scroll->setDocumentView(grid);
        bar = makeRef<TestBar>();
        bar->setHidden(true);
        container->addSubview(bar);
        grid->setDetailHeaderView(bar);
        db->beginWriteTransaction();
        detail = Album::initWithDB(db, 999040, false);
        detail->addWithArray(photos);
        plain = Album::initWithDB(db, 500002, false);
        db->endTransaction();
    }
    void TearDown() override {
        scroll->setDocumentView(nullptr);
        grid = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    void show(Album *album) {
        grid->mCurrentAlbum = album;
        grid->updateFixedHeaderView();
    }

    Ref<NSView> container;
    Ref<NSScrollView> scroll;
    Ref<PhotoViewer> grid;
    Ref<TestBar> bar;
    Ref<Album> detail, plain;
};

bool same(NSRect a, NSRect b) { return NSEqualRects(a, b); }

}  // namespace

TEST_F(FixedHeaderTest, DetailHeaderTakesItsHeightAndGivesItBack) {
    show(detail.get());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->shown, detail.get());
    EXPECT_TRUE(same(scroll->frame(), NSMakeRect(0, 0, 1000, 550)));
    EXPECT_TRUE(same(bar->frame(), NSMakeRect(0, 550, 1000, 50)));
    EXPECT_EQ(bar->autoresizingMask(), 10u);

    // A second update changes nothing but lays the bar out again.
    const int tiles = bar->tiles;
    show(detail.get());
    EXPECT_TRUE(same(scroll->frame(), NSMakeRect(0, 0, 1000, 550)));
    EXPECT_EQ(bar->tiles, tiles + 1);

    show(plain.get());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->shown, nullptr);
    EXPECT_TRUE(same(scroll->frame(), NSMakeRect(0, 0, 1000, 600)));
}

TEST_F(FixedHeaderTest, AMissingHeaderLeavesTheScrollView) {
    grid->setDetailHeaderView(nullptr);
    show(detail.get());
    EXPECT_TRUE(same(scroll->frame(), NSMakeRect(0, 0, 1000, 600)));
}

TEST_F(FixedHeaderTest, InstructionBarStandsInTheToolbarsPlace) {
    auto toolbar = makeRef<NSView>(NSMakeRect(0, 600, 1000, 40));
    container->addSubview(toolbar);
    auto instruction = makeRef<TestBar>();
    instruction->setHidden(true);
    container->addSubview(instruction);
    grid->setToolbarView(toolbar);
    grid->setInstructionDetailHeaderView(instruction);

    grid->_personResetModeActive = true;
    show(plain.get());
    EXPECT_FALSE(instruction->isHidden());
    EXPECT_TRUE(toolbar->isHidden());
    EXPECT_TRUE(same(instruction->frame(), NSMakeRect(0, 600, 1000, 40)));
    EXPECT_EQ(instruction->autoresizingMask(), 34u);

    grid->_personResetModeActive = false;
    show(plain.get());
    EXPECT_TRUE(instruction->isHidden());
    EXPECT_FALSE(toolbar->isHidden());
    EXPECT_TRUE(same(toolbar->frame(), NSMakeRect(0, 600, 1000, 40)));
}

TEST_F(FixedHeaderTest, OverrideSwitchIsStored) {
    EXPECT_FALSE(grid->overridePlacesBrowser());
    grid->setOverrideHeader(true, true);
    EXPECT_TRUE(grid->overridePlacesBrowser());
}

// An announcement goes out for a published album only, and the album sends
// it only when this library published it.
TEST_F(FixedHeaderTest, AnnouncesOnlyAPublishedAlbumThroughItsOwnMail) {
    FakeServices services;
    PhotoViewer::_announceNimboAlbum(nullptr);
    PhotoViewer::_announceNimboAlbum(plain.get());
    EXPECT_TRUE(services.announced.empty()) << "not published";
    Ref<PublishedAlbum> album = makeGalleryAlbum(db, "Harbour"_ns, "harbour"_ns, {photos[0]});
    ASSERT_TRUE(services.web);
    services.web->publishedHere = false;
    PhotoViewer::_announceNimboAlbum(album.get());
    EXPECT_TRUE(services.announced.empty()) << "published by another library";
    services.web->publishedHere = true;
    PhotoViewer::_announceNimboAlbum(album.get());
    ASSERT_EQ(services.announced.size(), 1u);
    EXPECT_EQ(services.announced[0], album.get());
    album->prepareForRelease();
}

// The desktop's opener is a script here that writes down what it was given.
TEST_F(FixedHeaderTest, OnlyWebAddressesOfPublishedAlbumsAreOpened) {
    const std::string bin = std::string(root.path) + "/bin";
    mkdir(bin.c_str(), 0700);
    const std::string log = bin + "/opened";
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0700);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    db->beginWriteTransaction();
    Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, 500003, false);
    db->endTransaction();
    ASSERT_TRUE(album && album->sqPublishedAlbum());
    EXPECT_FALSE(PhotoViewer::_goToNimboAlbum(plain.get())) << "not published";
    EXPECT_FALSE(PhotoViewer::_goToNimboAlbum(album.get())) << "no address";
    album->sqPublishedAlbum()->publishedURL = "https://gallery.example/a/1"_ns;
    EXPECT_FALSE(PhotoViewer::_goToNimboAlbum(album.get())) << "not live";
    album->sqPublishedAlbum()->isLive = true;
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "httpx://a"}) {
        album->sqPublishedAlbum()->publishedURL = NSString::stringWithUTF8String(refused);
        EXPECT_FALSE(PhotoViewer::_goToNimboAlbum(album.get())) << refused;
    }
    album->sqPublishedAlbum()->publishedURL = "https://gallery.example/a/1"_ns;
    EXPECT_TRUE(PhotoViewer::_goToNimboAlbum(album.get()));
    album->sqPublishedAlbum()->publishedURL = "HTTP://gallery.example/b"_ns;
    EXPECT_TRUE(PhotoViewer::_goToNimboAlbum(album.get()));

    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(log);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        if (text.find("gallery.example/b") != std::string::npos && text.find("gallery.example/a/1") != std::string::npos)
            break;
        usleep(20000);
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_NE(text.find("https://gallery.example/a/1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("HTTP://gallery.example/b\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("file:"), std::string::npos) << text;
    EXPECT_EQ(text.find("javascript:"), std::string::npos) << text;
    EXPECT_EQ(text.find("smb:"), std::string::npos) << text;
}

// ---- Upload progress of the album shown

#include "Browser/views/KRNimboHeaderView.h"
#include "model/AlbumInterface.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/DravikCore/DVMessage.h"
#include "tests/fixtures/MainThreadFence.h"

namespace {

void reportUpload(Album *album, bool wanted, double value) {
    Ref<DVMessage> m = DVMessage::messageWithTarget(id(album), Album::kAlbumProgressUpdateTask);
    m->setValue(NSNumber::numberWithBool(wanted), kAlbumProgressWantedKey);
    m->setValue(NSNumber::numberWithDouble(value), kAlbumProgressValueKey);
    album->_updateProgressMsg(m);
}

std::string textOrNone(const Ref<NSString> &text) { return text ? text->UTF8String() : "(none)"; }

}  // namespace

// The albums broadcast their upload progress; the grid passes on to its web
// album header only the progress of the album it shows.
TEST_F(FixedHeaderTest, TheWebAlbumHeaderFollowsTheUploadOfTheShownAlbumOnly) {
    db->beginWriteTransaction();
    Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, 500008, false);
    db->endTransaction();
    ASSERT_TRUE(album && album->sqPublishedAlbum());
    album->sqPublishedAlbum()->publishedURL = "https://gallery.example/c"_ns;
    album->sqPublishedAlbum()->isLive = true;
    auto web = makeRef<KRNimboHeaderView>(NSMakeRect(0, 600, 1000, 40));
    container->addSubview(web);
    grid->setNimboHeaderView(web);
    web->setAlbum(album.get());
    grid->mCurrentAlbum = album;
    ASSERT_TRUE(web->progress());
    // With its row's indicator the album broadcasts every change of value.
    album->setProgressIndicator(makeRef<NSProgressIndicator>());

    reportUpload(plain.get(), true, 0.5);
    ASSERT_TRUE(DeliverMainThreadMessages());
    EXPECT_TRUE(web->progress()->isHidden()) << "another album's upload";

    reportUpload(album.get(), true, 0.5);
    ASSERT_TRUE(DeliverMainThreadMessages());
    EXPECT_FALSE(web->progress()->isHidden());
    EXPECT_EQ(textOrNone(web->progressText()), "Uploading…");
    EXPECT_DOUBLE_EQ(web->progress()->doubleValue(), 0.5);

    grid->_removeAlbumProgress();
    EXPECT_TRUE(web->progress()->isHidden());
    EXPECT_FALSE(web->progressText());
    grid->_createAlbumProgress();
    EXPECT_FALSE(web->progress()->isHidden());

    // A summary handed over directly works as one delivered.
    reportUpload(album.get(), true, 1.0);
    ASSERT_TRUE(DeliverMainThreadMessages());
    EXPECT_EQ(textOrNone(web->progressText()), "Finishing…");
    grid->_albumProgressMsg(NSDictionary::dictionaryWithObjectsAndKeys(id(plain), id(Ref<NSString>(Album::kAlbumTargetKey))));
    grid->_albumProgressMsg(nullptr);
    EXPECT_EQ(textOrNone(web->progressText()), "Finishing…");

    reportUpload(album.get(), false, 1.0);
    ASSERT_TRUE(DeliverMainThreadMessages());
    EXPECT_TRUE(web->progress()->isHidden()) << "no longer wanted";

    // A grid that went hears nothing more.
    scroll->setDocumentView(nullptr);
    grid = nullptr;
    reportUpload(album.get(), true, 0.25);
    EXPECT_TRUE(DeliverMainThreadMessages());
    EXPECT_TRUE(web->progress()->isHidden());
    web->removeFromSuperview();
    album->setProgressIndicator(nullptr);
}

#include "Browser/views/FilterController.h"
#include "Browser/views/FilterCriteria.h"
#include "model/KRPhotoList.h"

// The place criterion as the grid looks it up by name: it notes how many
// photos each focus brings.
class PlaceFilterCriteriaModel : public FilterCriteriaModel {
    KR_DECLARE_CLASS(PlaceFilterCriteriaModel, FilterCriteriaModel)
public:
    Ref<NSString> key() const override { return "Places"_ns; }
    void focusForPhotoList(KRPhotoList *photos) override { focused().push_back(photos ? long(photos->count()) : -1); }
    static std::vector<long> &focused() {
        static std::vector<long> counts;
        return counts;
    }
};
KR_DEFINE_CLASS(PlaceFilterCriteriaModel, FilterCriteriaModel)

// The Places album (empty itself) puts the place filter bar above the grid,
// focused on the library's 12 photos; a refresh notice focuses it again; a
// plain album takes the bar away.
TEST_F(FixedHeaderTest, ThePlacesBarWorksOnTheLibrarysPhotos) {
    db->beginWriteTransaction();
    Ref<Album> places = Album::initWithDB(db, 999046, false);
    db->endTransaction();
    ASSERT_EQ(places->visibleCount(), 0);
    PlaceFilterCriteriaModel::focused().clear();
    show(places.get());
    auto *filter = static_cast<FilterController *>(grid->placesFilterController());
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isInstalled());
    EXPECT_EQ(PlaceFilterCriteriaModel::focused(), (std::vector<long>{12}));
    show(places.get());
    EXPECT_EQ(PlaceFilterCriteriaModel::focused().size(), 1u) << "installed already, nothing new";
    grid->placesStatsChanges(nullptr);
    show(places.get());
    EXPECT_EQ(PlaceFilterCriteriaModel::focused(), (std::vector<long>{12, 12}));
    show(plain.get());
    EXPECT_EQ(grid->placesFilterController(), nullptr);
}
