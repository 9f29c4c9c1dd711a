// The special albums as the manager makes them: each one's section, looks,
// order and sort, what it accepts and shows; the last-import album only for
// the main window's library; the last-months album behind the event detail
// album when the library has one; the last-import album named afresh and
// the albums that stand for others tied to them when the library is read.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdlib>
#include <string>

namespace {

class MainWindowHost : public AlbumAppHost {
public:
    MainWindowHost() { AlbumSetAppHost(this); }
    ~MainWindowHost() override { AlbumSetAppHost(nullptr); }
    DBDocument *archiveDocument() override { return mainDocument; }
    DBDocument *mainDocument = nullptr;
};

struct Look {
    const char *name;
    uint64_t group;
    const char *smallIcon, *largeIcon, *type;
    int32_t order, sortOrder;  // -1: not checked
    bool showRolls, removable, reorder;
    uint32_t albumDrop;
};

class AlbumSpecialAlbumsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(12); }

    void expectLook(Album *album, const Look &look) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(album);
        db->beginTransaction();
        EXPECT_EQ(album->group(), look.group);
        EXPECT_EQ(album->iconNameUsingLargeAppearance(false)->UTF8String(), std::string(look.smallIcon));
        EXPECT_EQ(album->iconNameUsingLargeAppearance(true)->UTF8String(), std::string(look.largeIcon));
        auto type = kr_cast<NSString>(album->attribute("Type"_ns));
        EXPECT_EQ(type ? type->UTF8String() : std::string(), std::string(look.type));
        if (look.order >= 0) {
            EXPECT_EQ(album->order(), look.order);
        }
        if (look.sortOrder >= 0) {
            EXPECT_EQ(album->sortOrder(), look.sortOrder);
        }
        EXPECT_EQ(album->showRolls(), look.showRolls);
        EXPECT_EQ(album->isRemovable(), look.removable);
        EXPECT_EQ(album->allowsReorderFlag(), look.reorder);
        EXPECT_EQ(album->acceptsAlbumDrop(), look.albumDrop);
        db->endTransaction();
    }
};

}  // namespace

// The settings each special album is made with.
TEST_F(AlbumSpecialAlbumsTest, EachSpecialAlbumHasItsSectionLooksAndOrder) {
    const std::vector<Key> events = [&] {
        std::vector<Key> keys;
        for (const auto &[key, roll] : db->rollsNoCopy())
            if (roll && roll->count() > 0) keys.push_back(key);
        return keys;
    }();
    ASSERT_FALSE(events.empty());
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(events[0]);
    db->endTransaction();
    // The albums made while the library was read have been numbered with the
    // list since (order -1); the events' and people's sorts are the library's.
    expectLook(mgr->eventsAlbum(), {"events", kAllEventsGroup, "sl-icon-small_events", "sl-icon_events", "Roll", -1, -1,
                                    true, false, false, 0});
    expectLook(mgr->peopleAlbum(), {"people", kPeopleGroup, "sl-icon-small_people", "sl-icon_people", "People", -1, -1,
                                    false, false, false, 0});
    expectLook(mgr->placesAlbum(), {"places", kPlacesGroup, "sl-icon-small_places", "sl-icon_places", "Places", -1, 1,
                                    false, false, false, 0});
    expectLook(mgr->lastNMonthsAlbum(), {"last months", kPredefinedGroup, "sl-icon-small_cal", "sl-icon_cal", "", -1, 1,
                                         false, false, false, 0});
    expectLook(mgr->emptyEventAlbum(), {"empty event", kPredefinedGroup, "sl-icon-small_event", "sl-icon_event", "Roll",
                                        1, 1, true, false, false, 0});
    expectLook(mgr->shelfAlbum(), {"shelf", kShelfGroup, "sl-icon-small_flag", "sl-icon_flag", "", -1, -1, false, false,
                                   false, 0});
    db->beginTransaction();
    EXPECT_EQ(mgr->eventsAlbum()->sortOrder(), db->eventSortOrder());
    EXPECT_EQ(mgr->peopleAlbum()->sortOrder(), db->peopleSortOrder());
    EXPECT_EQ(mgr->peopleAlbum()->sortHonorRolls(), 0);
    EXPECT_EQ(mgr->emptyEventAlbum()->representedAlbum(), mgr->eventsAlbum()) << "the empty event stands for the events";
    EXPECT_EQ(mgr->emptyEventAlbum()->acceptsInternalDrop(), 16u);
    EXPECT_TRUE(mgr->emptyEventAlbum()->keepRollsTogether());
    EXPECT_TRUE(mgr->lastNMonthsAlbum()->keepRollsTogether());
    // Made before the library's albums were tied to the albums they stand for: they keep the library album.
    for (Album *a : std::initializer_list<Album *>{mgr->eventsAlbum(), mgr->peopleAlbum(), mgr->placesAlbum(),
                                                   mgr->lastNMonthsAlbum()})
        EXPECT_EQ(a->representedAlbum(), mgr->archiveAlbum()) << a->key();
    EXPECT_TRUE(mgr->shelfAlbum()->ignoresRolls());
    Album *trash = mgr->trashAlbum();
    EXPECT_EQ(trash->acceptsInternalDrop(), 32u);
    EXPECT_EQ(trash->acceptsExternalDrop(), 0u);
    EXPECT_EQ(trash->acceptsAlbumDrop(), 32u);
    db->endTransaction();
}

TEST_F(AlbumSpecialAlbumsTest, TheLastImportAlbumIsMadeOnlyForTheMainWindowsLibrary) {
    MainWindowHost host;
    EXPECT_EQ(mgr->lastImportAlbum(), nullptr) << "no main window";
    auto other = makeRef<DBDocument>();
    host.mainDocument = other.get();
    EXPECT_EQ(mgr->lastImportAlbum(), nullptr) << "another library's window";
    host.mainDocument = doc.get();
    Album *last = mgr->lastImportAlbum();
    expectLook(last, {"last import", kPredefinedGroup, "sl-icon-small_roll", "sl-icon_lastImport", "Roll", 4, 1, true,
                      false, false, 0});
    db->beginTransaction();
    EXPECT_EQ(last->key(), kLastImportAlbumKey);
    EXPECT_EQ(last->sortHonorRolls(), 1);
    EXPECT_EQ(last->acceptsInternalDrop(), 0u);
    EXPECT_EQ(last->acceptsExternalDrop(), 0u);
    EXPECT_EQ(last->representedAlbum(), mgr->archiveAlbum());
    EXPECT_TRUE(last->isPersistent());
    EXPECT_EQ(mgr->albumWithKey(kLastImportAlbumKey), last);
    db->endTransaction();
    EXPECT_EQ(mgr->lastImportAlbum(), last) << "made once";
    host.mainDocument = nullptr;
}

TEST_F(AlbumSpecialAlbumsTest, TheLastMonthsAlbumFollowsTheEventDetailAlbumWhenThereIsOne) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Made again: the one the library opened with goes first.
    defaults->setBool(false, "ShowLastNMonthsAlbum"_ns);
    mgr->_updateLastNMonthsAlbum();
    ASSERT_EQ(mgr->lastNMonthsAlbumIfExists(), nullptr);
    auto detail = makeRef<Album>();
    db->beginWriteTransaction();
    detail->setKey(kEventDetailAlbumKey);
    detail->setDB(db);
    mgr->addAlbum(detail, nullptr);
    db->endTransaction();
    defaults->setBool(true, "ShowLastNMonthsAlbum"_ns);
    mgr->_updateLastNMonthsAlbum();
    FilterAlbum *months = mgr->lastNMonthsAlbum();
    ASSERT_TRUE(months);
    const auto &list = mgr->albumRecs();
    auto at = std::find(list.begin(), list.end(), detail);
    ASSERT_NE(at, list.end());
    ASSERT_NE(at + 1, list.end());
    EXPECT_EQ((at + 1)->get(), months);
    defaults->removeObjectForKey("ShowLastNMonthsAlbum"_ns);
}

// A change of the number of months gives the album's one condition the new
// span and the album its name; the condition stays the one it had.
TEST_F(AlbumSpecialAlbumsTest, TheLastMonthsAlbumKeepsOneConditionWithTheNewSpan) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    FilterAlbum *months = mgr->lastNMonthsAlbum();
    ASSERT_TRUE(months);
    db->beginTransaction();
    Ref<Filter> condition = months->filterAtIndex(0);
    db->endTransaction();
    struct Case {
        int months;
        const char *name;
        double minDays, maxDays;  // calendar months: 28..31 days each
    };
    for (const Case &c : {Case{3, "Last 3 Months", 89, 92}, Case{1, "Last Month", 28, 31},
                          Case{12, "Last 12 Months", 365, 366}}) {
        SCOPED_TRACE(c.months);
        defaults->setInteger(c.months, "NumberOfMonths"_ns);
        mgr->_updateLastNMonthsAlbum();
        ASSERT_EQ(mgr->lastNMonthsAlbum(), months) << "the same album";
        db->beginTransaction();
        ASSERT_EQ(months->filterCount(), 1u);
        Filter *now = months->filterAtIndex(0).get();
        EXPECT_EQ(now, condition.get()) << "condition 0 takes the new span";
        EXPECT_EQ(now->operation(), 6);
        const double days = (now->doubleArg2() - now->doubleArg1()) / 86400.0;
        EXPECT_GE(days, c.minDays - 1);  // a change of summer time takes an hour
        EXPECT_LE(days, c.maxDays + 1);
        EXPECT_EQ(months->name()->UTF8String(), std::string(c.name));
        db->endTransaction();
    }
    defaults->removeObjectForKey("NumberOfMonths"_ns);
}

// The special smart albums are made with one condition and refilter on the
// notification they observe, also after their conditions' interest was
// registered again (as the end of every change batch does).
TEST_F(AlbumSpecialAlbumsTest, SpecialSmartAlbumsKeepTheirNotificationWhenInterestIsRegisteredAgain) {
    struct Case {
        const char *what;
        FilterAlbum *album;
        const char *notification;
    } cases[] = {
        {"events", mgr->eventsAlbum(), "FALastNRollCountChanged"},
        {"people", mgr->peopleAlbum(), "FALastNRollCountChanged"},
        {"places", mgr->placesAlbum(), "FALastNRollCountChanged"},
        {"last months", mgr->lastNMonthsAlbum(), "FALastNMonthCountChanged"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.album) << c.what;
        db->beginTransaction();
        EXPECT_EQ(c.album->filterCount(), 1u) << c.what;
        c.album->photoKeys();
        c.album->reobserveAllNotifications();
        db->endTransaction();
        ASSERT_TRUE(c.album->photosAreComputed()) << c.what;
        db->beginTransaction();
        NSNotificationCenter::defaultCenter()->postNotificationName(NSString::stringWithUTF8String(c.notification), nullptr);
        db->endTransaction();
        EXPECT_FALSE(c.album->photosAreComputed()) << c.what;
    }
}

// The events and last-months albums have no rows of their own: opened
// again, they take the places the library's globals keep (written here by
// python's sqlite3).
TEST_F(AlbumSpecialAlbumsTest, TheEventsAndLastMonthsAlbumsTakeTheLibrarysStoredPlaces) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "ShowLastNMonthsAlbum"_ns);
    doc->close();
    const std::string command =
        "LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\nc = sqlite3.connect(sys.argv[1])\n"
        "c.execute('UPDATE SqGlobals SET eventLastScrollFloat = 150.5, eventLastScrollLong = 7, "
        "monthsLastScrollFloat = 42.25, monthsLastScrollLong = 3')\nc.commit()\" '" +
        root.file("KestroMain.db") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    auto *reopened = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(reopened);
    struct Case {
        Album *album;
        float y;
        int32_t line;
    } cases[] = {{reopened->eventsAlbum(), 150.5f, 7}, {reopened->lastNMonthsAlbum(), 42.25f, 3}};
    for (const Case &c : cases) {
        ASSERT_TRUE(c.album);
        EXPECT_FLOAT_EQ(c.album->lastScrollFloat(), c.y) << c.album->key();
        EXPECT_EQ(c.album->lastScrollLong(), c.line) << c.album->key();
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("ShowLastNMonthsAlbum"_ns);
}

namespace {

// Runs tests/Album/data/stand_in_albums.py on the library's database and
// answers what it printed (its first line).
std::string standInAlbums(const AlbumTempFolder &root, const std::string &arguments) {
    const std::string command = "LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_SOURCE_DIR "/tests/Album/data/stand_in_albums.py' '" +
                                root.file("KestroMain.db") + "' " + arguments;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "(no pipe)";
    char line[256] = {0};
    std::string out = fgets(line, sizeof line, pipe) ? line : "";
    if (pclose(pipe) != 0) return "(failed: " + command + ")";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

// A library whose last-import album was stored under another name (another
// language's): opened again, the album takes this system's name, and its row
// keeps it.
TEST_F(AlbumSpecialAlbumsTest, ReadingTheAlbumsNamesTheLastImportAlbumAfresh) {
    doc->close();
    ASSERT_EQ(standInAlbums(root, "add '999001:Album:Derniers ajouts:0:999000'"), "");
    ASSERT_EQ(standInAlbums(root, "name 999001"), "Derniers ajouts");
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    auto *reopened = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(reopened);
    Album *last = reopened->lastImportAlbum();
    ASSERT_TRUE(last);
    doc->db()->beginTransaction();
    EXPECT_EQ(last->key(), kLastImportAlbumKey);
    EXPECT_EQ(last->name()->UTF8String(), std::string("Last Import"));
    doc->db()->endTransaction();
    doc->close();
    EXPECT_EQ(standInAlbums(root, "name 999001"), "Last Import");
    doc = nullptr;
}

// Albums that stand for others, stored with the keys of the albums they stand
// for: the search-results album and the detail albums find theirs also below
// the library album, once the special albums are there (the events album has
// no row); the event detail album cannot be removed. Another album below the
// library stands for none.
TEST_F(AlbumSpecialAlbumsTest, TheStandInAlbumsFindTheAlbumsTheyStandForAnywhereInTheTree) {
    doc->close();
    ASSERT_EQ(standInAlbums(root, "add '999001:Album:Last Import:0:999000' '999037:Album:Search:999000:999038' "
                                  "'999039:Album:Event:999000:999000' '999040:Album:Months:999000:4242' "
                                  "'999041:Album:Imported:999000:999001' '5000:Album:Plain:999000:999000' "
                                  "'5001:Album:Top:0:999001'"),
              "");
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    auto *reopened = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(reopened);
    ImageDB *store = doc->db();
    auto album = [&](Key key) { return dynamic_cast<Album *>(store->albumForKey(key)); };
    struct Case {
        Key key;
        Album *standsFor;  // the album itself: it stands for none
        bool removable;
    } cases[] = {
        {999037, reopened->eventsAlbum(), true}, {999039, album(999000), false}, {999040, album(999040), true},
        {999041, album(999001), true},           {5000, album(5000), true},      {5001, album(999001), true},
    };
    store->beginTransaction();
    ASSERT_TRUE(album(999000));
    ASSERT_TRUE(album(999001));
    for (const Case &c : cases) {
        Album *a = album(c.key);
        ASSERT_TRUE(a) << c.key;
        EXPECT_EQ(a->parent() == nullptr, c.key == 5001) << c.key;
        EXPECT_EQ(a->representedAlbum(), c.standsFor) << c.key;
        EXPECT_EQ(a->isRemovable(), c.removable) << c.key;
    }
    store->endTransaction();
}
