// The library window's trash command, by album kind, tag and selection, and
// the View menu's sort commands as the shown album stores them.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/Filter.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "support/MessageChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using namespace archive_test;

class WindowCommandsTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        for (auto &album : made)
            album->prepareForRelease();
        made.clear();
        ArchiveWindowTest::TearDown();
    }
    FilterAlbum *smart()
    {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setDB(db);
        mgr->addAlbum(album, nullptr);
        album->addFilter(Filter::rankingFilterWithOperation(kFilterGreaterThanOrEqual, 0, 0));
        db->endTransaction();
        album->reobserveAllNotifications();
        made.push_back(album);
        return album.get();
    }
    void fill(Album *album, size_t count)
    {
        db->beginWriteTransaction();
        for (size_t i = 0; i < count && i < photos.size(); ++i)
            album->addPhoto(photos[i], true);
        db->endTransaction();
    }
    // Shows the album with its first photo chosen (or none).
    void show(Album *album, bool choose)
    {
        doc->setCurrentAlbum(album);
        c->selectAlbum(album);
        c->photoView()->deselectAll(nullptr);
        if (!choose)
            return;
        ASSERT_GT(c->photoView()->numberOfRows(), 0);
        c->photoView()->selectRowIndexes(NSIndexSet::indexSetWithIndex(0).get(), false);
    }
    // The command's answer and the title it leaves on an item of the tag.
    std::pair<bool, std::string> trashCommand(NSInteger tag)
    {
        auto item = makeRef<NSMenuItem>("Earlier"_ns, SEL("moveToTrash:"), ""_ns);
        item->setTag(tag);
        db->beginTransaction();
        const bool enabled = c->validateTrashMenuItem(item.get());
        db->endTransaction();
        return {enabled, item->title()->UTF8String()};
    }

    std::vector<Ref<FilterAlbum>> made;
};

TEST_F(WindowCommandsTest, TheTrashCommandFollowsTheAlbumKindTheTagAndTheChosenPhotos)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    fill(beach, 2);
    Album *trash = mgr->trashAlbum();
    ASSERT_NE(trash, nullptr);
    fill(trash, 1);
    enum Kind { library, plain, smartAlbum, trashAlbum };
    const struct {
        Kind kind;
        bool chosen;
        NSInteger tag;
        bool enabled;
        const char *title;
    } cases[] = {
        {library, true, 106, true, "Move to Trash"},
        {library, true, 107, true, "Move to Trash"},
        {library, false, 107, false, "Move to Trash"},
        {plain, true, 106, true, "Remove from Album"},
        {plain, true, 107, true, "Move to Trash"},
        {plain, true, 5, true, "Earlier"},
        {plain, false, 106, false, "Remove from Album"},
        {smartAlbum, true, 106, false, "Move to Trash"},
        {smartAlbum, true, 107, true, "Move to Trash"},
        {trashAlbum, true, 107, true, "Restore to Library"},
        {trashAlbum, false, 106, false, "Restore to Library"},
    };
    FilterAlbum *rated = smart();
    for (const auto &k : cases) {
        Album *album = k.kind == library ? mgr->archiveAlbum()
                       : k.kind == plain ? beach
                       : k.kind == smartAlbum ? static_cast<Album *>(rated)
                                              : trash;
        show(album, k.chosen);
        ASSERT_EQ(c->currentAlbum(), album);
        ASSERT_EQ(c->selectedPhotos().size(), k.chosen ? 1u : 0u) << int(k.kind);
        const auto [enabled, title] = trashCommand(k.tag);
        EXPECT_EQ(enabled, k.enabled) << int(k.kind) << " tag " << k.tag << " chosen " << k.chosen;
        EXPECT_EQ(title, k.title) << int(k.kind) << " tag " << k.tag;
    }
}

TEST_F(WindowCommandsTest, TheLibraryAlbumIsCurrentAndSpecialAnAlbumIsNeither)
{
    show(mgr->archiveAlbum(), false);
    EXPECT_TRUE(c->archiveAlbumIsCurrent());
    EXPECT_TRUE(c->currentAlbumIsSpecial());
    show(named("Beach"), false);
    EXPECT_FALSE(c->archiveAlbumIsCurrent());
    EXPECT_FALSE(c->currentAlbumIsSpecial());
}

// The direction command moves the event grouping to its pair's member:
// 3 (events by date... ascending) becomes 6 with the direction descending;
// the direction already in force changes nothing.
TEST_F(WindowCommandsTest, TheDirectionCommandMovesTheGroupingModeToItsPair)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    fill(beach, 3);
    show(beach, false);
    const struct {
        int32_t mode, direction, tag;
        int32_t storedMode, storedDirection;
    } cases[] = {
        {3, 0, 2, 6, 1}, {2, 0, 2, 5, 1}, {7, 1, 1, 4, 0}, {0, 0, 2, 0, 1}, {1, 1, 1, 1, 0}, {6, 1, 2, 6, 1},
    };
    for (const auto &k : cases) {
        db->beginWriteTransaction();
        beach->sortBy(1, k.direction, k.mode, false);
        db->endTransaction();
        auto item = makeRef<NSMenuItem>("Direction"_ns, SEL("sortDirectionAction:"), ""_ns);
        item->setTag(k.tag);
        c->sortDirectionAction(item);
        EXPECT_EQ(beach->sortHonorRolls(), k.storedMode) << k.mode << " tag " << k.tag;
        EXPECT_EQ(beach->sortDirection(), k.storedDirection) << k.mode << " tag " << k.tag;
    }
}

// The sort commands of an album sorted by photo date, descending, grouped
// by event (3): tag -> stored photo order, direction and grouping kept; the
// manual orders (1, 10) are stored as the album keeps a manual order, without
// direction or grouping; tags 6 and 8 change nothing.
TEST_F(WindowCommandsTest, TheSortCommandsStoreTheirOrderAndKeepDirectionAndGrouping)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    fill(beach, 3);
    show(beach, false);
    const struct {
        NSInteger tag;
        int32_t order, direction, mode;
    } cases[] = {
        {2, 2, 1, 3}, {3, 1, 1, 3}, {4, 3, 1, 3}, {5, 4, 1, 3}, {7, 6, 1, 3},
        {6, 1, 1, 3}, {8, 1, 1, 3}, {0, 1, 1, 3}, {1, 0, 0, 0}, {10, 0, 0, 0},
    };
    for (const auto &k : cases) {
        db->beginWriteTransaction();
        beach->sortBy(1, 1, 3, false);
        db->endTransaction();
        c->sortArchiveBy(k.tag);
        EXPECT_EQ(beach->sortOrder(), k.order) << "tag " << k.tag;
        EXPECT_EQ(beach->sortDirection(), k.direction) << "tag " << k.tag;
        EXPECT_EQ(beach->sortHonorRolls(), k.mode) << "tag " << k.tag;
    }
}

// The Events album orders its events: keywords (4) and rating (7) order them
// by date (as 3); the manual command in mode 6 stores mode 7, and the
// photos of the album stay by photo date, ascending.
TEST_F(WindowCommandsTest, TheEventsAlbumOrdersItsEventsByDateForTheCommandsItHasNoOrderFor)
{
    Album *events = mgr->eventsAlbum();
    ASSERT_NE(events, nullptr);
    show(events, false);
    ASSERT_EQ(c->currentAlbum(), events);
    const struct {
        int32_t mode;
        NSInteger tag;
        int32_t storedMode;
    } cases[] = {
        {6, 1, 7}, {2, 4, 2}, {6, 7, 5}, {4, 3, 2}, {2, 5, 3}, {5, 5, 6}, {3, 10, 4}, {0, 0, 2},
    };
    for (const auto &k : cases) {
        db->beginWriteTransaction();
        events->setSortHonorRolls(k.mode);
        events->setSortDirection(1);
        db->endTransaction();
        c->sortArchiveBy(k.tag);
        EXPECT_EQ(events->sortHonorRolls(), k.storedMode) << k.mode << " tag " << k.tag;
        EXPECT_EQ(events->sortOrder(), 1) << k.mode << " tag " << k.tag;
        EXPECT_EQ(events->sortDirection(), 0) << k.mode << " tag " << k.tag;
    }
}

}  // namespace

namespace {

using namespace archive_test;

class AlbumMessagesThreadTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
    }
    // Sends the message from a thread of its own, which must end without the
    // main thread's help (the window hands the message on without waiting).
    void sendFromThread(Album *album, uint32_t code, uint64_t fields)
    {
        auto sent = std::async(std::launch::async, [&] {
            db->beginWriteTransaction();  // as a writer that holds the library
            MessageSenderSend(album->messageSender(), code, SupportWord(album), SupportWord(&fields), 0);
            db->endTransaction();
        });
        ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the sender waited for the main thread";
    }
    bool pumpUntil(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }
};

// Progress and 'done' of the shown album sent by a writer thread reach the
// window on the main thread, in order: the progress marks the album, its
// 'done' clears the mark.
TEST_F(AlbumMessagesThreadTest, AWritersMessagesReachTheWindowInOrderWithoutWaiting)
{
    c->switchToOrganizeView();
    ASSERT_NE(c->photoDisplay(), nullptr);
    ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(c->photoDisplay()));
    Album *beach = nullptr;
    for (DBAlbum *a : mgr->dbAlbums())
        if (auto *album = dynamic_cast<Album *>(a); album && album->name() &&
                                                    std::string(album->name()->UTF8String()) == "Beach")
            beach = album;
    ASSERT_NE(beach, nullptr);
    doc->setCurrentAlbum(beach);
    c->selectAlbum(beach);
    ASSERT_EQ(c->currentAlbum(), beach);

    ASSERT_NO_FATAL_FAILURE(sendFromThread(beach, kMsgAlbumChanged, 0x1000000));
    EXPECT_TRUE(pumpUntil([&] { return c->progressChangedAlbum() == beach; }));
    ASSERT_NO_FATAL_FAILURE(sendFromThread(beach, kMsgAlbumChanged, 0x800000));
    ASSERT_NO_FATAL_FAILURE(sendFromThread(beach, kMsgDone, 0));
    EXPECT_TRUE(pumpUntil([&] { return c->progressChangedAlbum() == nullptr; }));

    // An album no longer current is not listened to.
    doc->setCurrentAlbum(mgr->archiveAlbum());
    c->selectAlbum(mgr->archiveAlbum());
    ASSERT_NO_FATAL_FAILURE(sendFromThread(beach, kMsgAlbumChanged, 0x1000000));
    NSRunLoop::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(c->progressChangedAlbum(), nullptr);
}

}  // namespace

namespace {

using namespace archive_test;

// A main-area mode that records the album switches it is told of.
class RecordingMode : public KRViewController {
public:
    void currentAlbumWillSwitchFromOldAlbum(Album *from, Album *to) override { switches.emplace_back(from, to); }
    std::vector<std::pair<Album *, Album *>> switches;
};

// The shown mode hears of its own library's switches, with the album left
// and the album coming; another library's switch is not passed on.
TEST_F(AlbumMessagesThreadTest, TheShownModeIsToldOfItsLibrarysAlbumSwitches)
{
    auto mode = makeRef<RecordingMode>();
    c->setDisplayView(mode.get());
    ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(mode.get()));
    Album *library = mgr->archiveAlbum();
    doc->setCurrentAlbum(library);
    mode->switches.clear();
    Album *garden = nullptr;
    for (DBAlbum *a : mgr->dbAlbums())
        if (auto *album = dynamic_cast<Album *>(a); album && album->name() &&
                                                    std::string(album->name()->UTF8String()) == "Garden")
            garden = album;
    ASSERT_NE(garden, nullptr);
    doc->setCurrentAlbum(garden);
    ASSERT_EQ(mode->switches.size(), 1u);
    EXPECT_EQ(mode->switches[0].first, library);
    EXPECT_EQ(mode->switches[0].second, garden);

    auto other = makeRef<DBDocument>();
    auto info = NSDictionary::dictionaryWithObjectsAndKeys(id(Ref<Album>(garden)), "ADAlbum"_ns,
                                                           id(Ref<Album>(library)), "ADNewAlbum"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName("DBCurrentAlbumWillSwitch"_ns, other, info);
    EXPECT_EQ(mode->switches.size(), 1u) << "another library's switch";
    c->setDisplayView(nullptr);
}

}  // namespace

namespace {

using namespace archive_test;

// A mode that takes sizes, a quarter of the range, with a cut-over.
class SizedMode : public KRViewController {
public:
    bool supportsResizeSlider() override { return true; }
    double sizeIncrement() override { return 0.25; }
    double sizeCutover() override { return cutover; }
    double cutover = 40;
};

// The slider shows the mode's size in its range (0 to 100: 25) and moves
// freely up to a cut-over of 40 with its special ticks; a negative cut-over
// turns the ticks off and keeps the free range.
TEST_F(AlbumMessagesThreadTest, TheSizeSliderFollowsTheShownModesSizeAndCutover)
{
    c->switchToOrganizeView();
    auto *sizer = kr_cast<ThumbnailSizer>(c->thumbnailSizer());
    ASSERT_NE(sizer, nullptr);
    auto mode = makeRef<SizedMode>();
    c->setDisplayView(mode.get());
    c->updateSliderForCurrentDisplay();
    EXPECT_TRUE(sizer->isEnabled());
    EXPECT_DOUBLE_EQ(sizer->doubleValue(), 25.0);
    EXPECT_DOUBLE_EQ(sizer->maxFreeSlideValue(), 40.0);
    EXPECT_TRUE(sizer->specialTicks());
    mode->cutover = -1;
    c->updateSliderForCurrentDisplay();
    EXPECT_FALSE(sizer->specialTicks());
    EXPECT_DOUBLE_EQ(sizer->maxFreeSlideValue(), 40.0);
    c->setDisplayView(nullptr);
}

}  // namespace

namespace {

using namespace archive_test;

// While edit mode is shown the trash command takes nothing from an album or
// the trash; in the library it still moves the chosen photos to the trash.
class WindowTrashInEditModeTest : public WindowCommandsTest {
protected:
    void SetUp() override
    {
        modes.withEdit = true;
        WindowCommandsTest::SetUp();
    }
};

TEST_F(WindowTrashInEditModeTest, InEditModeTheTrashCommandLeavesAlbumsAndTheTrashAlone)
{
    Album *beach = named("Beach");
    ASSERT_NE(beach, nullptr);
    fill(beach, 2);
    Album *trash = mgr->trashAlbum();
    fill(trash, 1);
    KRViewController *edit = c->editController();
    ASSERT_NE(edit, nullptr);
    const struct {
        Album *album;
        NSInteger tag;
        bool enabledOutside, enabledInEdit;
        const char *title;
    } cases[] = {
        {beach, 106, true, false, "Remove from Album"},
        {trash, 107, true, false, "Restore to Library"},
        {mgr->archiveAlbum(), 107, true, true, "Move to Trash"},
    };
    for (const auto &k : cases) {
        show(k.album, true);
        c->setDisplayView(nullptr);
        EXPECT_FALSE(c->isInEditMode());
        EXPECT_EQ(trashCommand(k.tag).first, k.enabledOutside) << k.title;
        c->setDisplayView(edit);
        EXPECT_TRUE(c->isInEditMode());
        const auto [enabled, title] = trashCommand(k.tag);
        EXPECT_EQ(enabled, k.enabledInEdit) << k.title;
        EXPECT_EQ(title, k.title);
    }
    c->setDisplayView(nullptr);
}

}  // namespace
