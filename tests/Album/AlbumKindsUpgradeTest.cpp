// The album kinds of an older library on the whole upgrade road: a folder
// with an album inside it, a saved slideshow, a subscription, a saved print
// project and an event album, read from the album folder of the oldest form
// and found afterwards in the new database, the metadata backup and both
// export files.
#include "AlbumTestSupport.h"

#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "Backup/BackupHost.h"
#include "Backup/LibraryBackup.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <fstream>
#include <sstream>

namespace {

const auto column = albumQuery;

// The source list's sections of the main window, for the export files.
class SectionsHost : public AlbumAppHost {
public:
    SectionsHost() { AlbumSetAppHost(this); }
    ~SectionsHost() override { AlbumSetAppHost(nullptr); }
    Ref<NSArray> albumMasksForSections() override {
        auto sections = NSMutableArray::array();
        for (uint64_t mask : {uint64_t(kArchiveAlbumGroup), uint64_t(kSubscriptionGroup),
                              uint64_t(kFolderGroup | kUserCreatedGroup | kSmartGroup | kTrashGroup),
                              uint64_t(kPrinterGroup | kBookGroup), uint64_t(kSlideshowGroup)})
            sections->addObject(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithUnsignedLongLong(mask),
                                                                          Ref<NSString>(AMSectionEntryGroupMaskKey)));
        return sections;
    }
};

// The backup of the converted library, written into a folder of the test's own.
class BackupTo : public BackupHost {
public:
    BackupTo(SqDB *db, std::string folder) : mDB(db), mFolder(std::move(folder)) {}
    SqDB *sqDB() override { return mDB; }
    Ref<NSString> root() override { return NSString::stringWithUTF8String(mFolder); }

private:
    SqDB *mDB;
    std::string mFolder;
};

bool writeAlbumFile(const std::string &root, const char *name, const Ref<Album> &album) {
    std::string path = root + "/Albums/" + name + "/Album.data";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return NSArchiver::archiveRootObject(album, NSString::stringWithUTF8String(path));
}

Ref<KeyMgr> keys(std::initializer_list<Key> list) {
    std::vector<Key> v(list);
    return KeyMgr::keyMgrWithKeys(v.data(), v.size());
}

// What an older library's albums hold (written through the album classes'
// own encoders; the keys lists carry duplicates and keys of missing photos).
bool writeOldAlbums(const std::string &root) {
    auto trips = makeRef<FolderAlbum>();
    trips->setName("Trips"_ns);
    trips->setKey(200);
    auto lyon = makeRef<Album>();
    lyon->setName("Lyon"_ns);
    lyon->setKey(201);
    lyon->setSortOrder(0);  // in its stored order
    lyon->_setKeys(keys({3, 1, 2, 1, 9999, 3}));
    trips->addChild(lyon);

    auto show = makeRef<SlideshowAlbum>();
    show->setName("Show"_ns);
    show->setKey(210);
    show->_setKeys(keys({5, 4}));
    show->setSlideshowDict(NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObject(NSNumber::numberWithInt(5)), "Slides"_ns, "kept as it is"_ns, "Note"_ns));

    // A user album with the older slideshow settings.
    auto beach = makeRef<Album>();
    beach->setName("Beach"_ns);
    beach->setKey(250);
    beach->setSortOrder(0);
    beach->_setKeys(keys({8}));
    beach->setAttribute("Seconds_Per_Slide"_ns, NSNumber::numberWithInt(5));
    beach->setAttribute("Transition_ID"_ns, "Page Flip"_ns);

    auto feed = makeRef<SubscribedAlbum>();
    feed->setName("Feed"_ns);
    feed->setKey(220);
    feed->setSubscriptionURL("photo://gallery.example.org/feed"_ns);

    auto print = makeRef<PrintAlbum>();
    print->setName("Prints"_ns);
    print->setKey(230);
    print->_setKeys(keys({6, 7}));
    print->setNumberOfContactSheetColumns(4);
    print->setPhotoLayoutPreference(2);
    print->setPaperSize(NSMakeSize(612, 792));
    print->setPrinter("Office"_ns);

    auto party = makeRef<EventAlbum>();
    party->setName("Party"_ns);
    party->setKey(240);
    party->setRollID(13);
    return writeAlbumFile(root, "Trips", trips) && writeAlbumFile(root, "Show", show) &&
           writeAlbumFile(root, "Feed", feed) && writeAlbumFile(root, "Prints", print) &&
           writeAlbumFile(root, "Party", party) && writeAlbumFile(root, "Beach", beach);
}

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs python over an export file: prints "<album name>:<keys comma-separated>"
// per album entry and "event <key>:<keys>" per event entry.
std::vector<std::string> exportLists(const std::string &path) {
    std::string script =
        "import plistlib,sys\n"
        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
        "def ks(e):\n"
        "  return e['KeyListString'] if 'KeyListString' in e else ','.join(str(k) for k in e['KeyList'])\n"
        "for a in d['List of Albums']:\n"
        "  print('%s:%s:%s' % (a['AlbumName'], a.get('Parent', ''), ks(a)))\n"
        "for r in d['List of Rolls']:\n"
        "  print('event %s:%s' % (r['RollID'], ks(r)))\n";
    std::string scriptPath = path + ".py", outPath = path + ".out";
    std::ofstream(scriptPath) << script;
    int rc = std::system(("LC_ALL=C.UTF-8 python3 '" + scriptPath + "' '" + path + "' > '" + outPath + "'").c_str());
    std::vector<std::string> lines;
    if (rc != 0) return {"python failed"};
    std::istringstream in(readText(outPath));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AlbumKindsUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumMgr::installStoreFactories();
        oldlib::OldLibrary lib = oldlib::sampleLibrary(12);  // photos 1-12, events 13 and 14
        ASSERT_TRUE(oldlib::writeImages(root.path, lib));
        ASSERT_TRUE(oldlib::writeArchiveLibrary(root.path, lib, 14));
        ASSERT_TRUE(writeOldAlbums(root.path));
        doc = makeRef<DBDocument>();
        ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
        main = root.file("KestroMain.db");
    }
    void TearDown() override {
        if (doc) doc->close();
    }
    std::vector<std::string> members(const char *album) {
        return column(main, std::string("SELECT sqPhotoInfo FROM AlbumsPhotosJoin JOIN SqAlbum ON SqAlbum.primaryKey = "
                                        "AlbumsPhotosJoin.sqAlbum WHERE SqAlbum.name = '") +
                                album + "' ORDER BY photosOrder");
    }
    AlbumFirstButtonAlerts alerts;
    SectionsHost host;
    AlbumTempFolder root;
    Ref<DBDocument> doc;
    std::string main;
};

}  // namespace

TEST_F(AlbumKindsUpgradeTest, AnAlbumInsideAFolderKeepsItsPhotosOnceInOrder) {
    // Duplicates keep their first place; the missing photo 9999 is left out.
    EXPECT_EQ(members("Lyon"), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(column(main, "SELECT parent FROM SqAlbum WHERE name = 'Lyon'"), std::vector<std::string>{"200"});
    EXPECT_EQ(column(main, "SELECT className FROM SqAlbum WHERE primaryKey = 200"), std::vector<std::string>{"FolderAlbum"});
    EXPECT_TRUE(members("Trips").empty());  // a folder computes its photos

    // The album in memory holds what its rows hold.
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(mgr);
    auto *lyon = dynamic_cast<Album *>(doc->db()->albumForKey(201));
    ASSERT_TRUE(lyon);
    EXPECT_EQ(lyon->photoKeys(), (std::vector<Key>{3, 1, 2}));
    EXPECT_EQ(lyon->parent()->key(), 200u);
    EXPECT_EQ(lyon->parent()->photoKeys().size(), 3u);

    // The metadata backup's album file lists the same photos.
    AlbumTempFolder backupRoot;
    BackupTo host(doc->db()->sqDB(), backupRoot.path);
    LibraryBackup backups(&host);
    backups.createBackupDirectoriesIfNeeded();
    backups.scheduleCompleteBackup();
    backups.archive(true);
    std::string backup = backupRoot.path + "/Metadata Backup/Albums/Album.201.krmeta";
    ASSERT_TRUE(std::filesystem::exists(backup));
    std::string script = "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); p=d['photos']; "
                         "print(p if isinstance(p,str) else ','.join(str(x) for x in p))";
    std::string out = root.path + "/backup.out";
    ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 python3 -c \"" + script + "\" '" + backup + "' > '" + out + "'").c_str()), 0);
    EXPECT_EQ(readText(out), "3,1,2\n");
}

TEST_F(AlbumKindsUpgradeTest, BothExportFilesListEveryAlbumOnceWithTheHiddenPhotoRulesOfTheirStyle) {
    // Photo 1 hidden by the user: listed in the new style only.
    ImageDB *db = doc->db();
    db->beginWriteTransaction();
    db->photoForKey(1)->setUserHidden(true, false);
    db->endTransaction();
    auto *lyon = dynamic_cast<Album *>(db->albumForKey(201));
    ASSERT_TRUE(lyon);
    lyon->clearSort();
    ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));

    auto newer = exportLists(root.file("AlbumData2.xml"));
    auto older = exportLists(root.file("AlbumData.xml"));
    EXPECT_TRUE(contains(newer, "Lyon:200:3,1,2")) << ::testing::PrintToString(newer);
    EXPECT_TRUE(contains(older, "Lyon:200:3,2")) << ::testing::PrintToString(older);
    // The folder holds its album's photos once each, in its own (date) order.
    EXPECT_TRUE(contains(newer, "Trips::1,2,3")) << ::testing::PrintToString(newer);
    EXPECT_TRUE(contains(newer, "Show::5,4"));
    EXPECT_TRUE(contains(older, "Prints::6,7"));
    // Every album once per file.
    for (const auto *lines : {&newer, &older})
        for (const char *name : {"Lyon:", "Trips:", "Show:", "Prints:", "Feed:", "Beach:"})
            EXPECT_EQ(std::count_if(lines->begin(), lines->end(), [&](const std::string &l) { return l.rfind(name, 0) == 0; }), 1)
                << name;
    // Event 13 holds photos 1-6: the new style lists photo 1, the old one does not.
    auto roll = std::find_if(newer.begin(), newer.end(), [](const std::string &l) { return l.rfind("event 13:", 0) == 0; });
    ASSERT_NE(roll, newer.end());
    EXPECT_NE(roll->find(":1,"), std::string::npos) << *roll;
    auto oldRoll = std::find_if(older.begin(), older.end(), [](const std::string &l) { return l.rfind("event 13:", 0) == 0; });
    ASSERT_NE(oldRoll, older.end());
    EXPECT_EQ(oldRoll->find(":1,"), std::string::npos) << *oldRoll;
    // The subscription's address is the album's published address.
    EXPECT_NE(readText(root.file("AlbumData2.xml")).find("http://gallery.example.org/feed"), std::string::npos);
}

TEST_F(AlbumKindsUpgradeTest, EveryKindKeepsItsOwnRowAndSettings) {
    EXPECT_EQ(column(main, "SELECT primaryKey FROM SqSlideshowAlbum"), std::vector<std::string>{"210"});
    EXPECT_EQ(members("Show"), (std::vector<std::string>{"5", "4"}));
    auto *show = dynamic_cast<SlideshowAlbum *>(doc->db()->albumForKey(210));
    ASSERT_TRUE(show);
    auto stored = show->slideshowDict();
    auto note = kr_cast<NSString>(stored->objectForKey("Note"_ns));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isEqualToString("kept as it is"_ns));
    EXPECT_EQ(column(root.file("KestroAux.db"), "SELECT count(*) FROM SqSlideshowAlbumOffline WHERE primaryKey = 210 "
                                                 "AND slideshowData IS NOT NULL"),
              std::vector<std::string>{"1"});
    // The older slideshow settings of a user album carried over to the engine's.
    auto *beach = dynamic_cast<Album *>(doc->db()->albumForKey(250));
    ASSERT_TRUE(beach);
    auto transition = kr_cast<NSString>(beach->attribute("XylaraTransitionID"_ns));
    ASSERT_TRUE(transition);
    EXPECT_TRUE(transition->isEqualToString("PageFlip"_ns));
    auto duration = kr_cast<NSNumber>(beach->attribute("XylaraTransitionDuration"_ns));
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->intValue(), 5);

    EXPECT_EQ(column(main, "SELECT subscriptionURL || ' ' || urlValid FROM SqSubscribedAlbum WHERE primaryKey = 220"),
              std::vector<std::string>{"http://gallery.example.org/feed 0"});  // as archived
    EXPECT_EQ(column(main, "SELECT count(*) FROM SqPublishedAlbum WHERE primaryKey = 220"), std::vector<std::string>{"1"});
    EXPECT_EQ(column(main, "SELECT albumGroup FROM SqAlbum WHERE primaryKey = 220"), std::vector<std::string>{"256"});

    EXPECT_EQ(column(main, "SELECT photoLayoutPref || ' ' || contactSheetColumns || ' ' || paperSizeWidth || ' ' || "
                           "paperSizeHeight || ' ' || printerName FROM SqPrintAlbum WHERE primaryKey = 230"),
              std::vector<std::string>{"2 4 612.0 792.0 Office"});
    EXPECT_EQ(column(main, "SELECT count(*) FROM SqBookAlbum WHERE primaryKey = 230"), std::vector<std::string>{"1"});
    EXPECT_EQ(members("Prints"), (std::vector<std::string>{"6", "7"}));

    auto *party = dynamic_cast<EventAlbum *>(doc->db()->albumForKey(240));
    ASSERT_TRUE(party);
    EXPECT_EQ(party->rollID(), 13u);
    EXPECT_EQ(column(main, "SELECT className || ' ' || albumGroup FROM SqAlbum WHERE primaryKey = 240"),
              std::vector<std::string>{"EventAlbum " + std::to_string(kEventGroup)});
    // The smart-album row keeps the event as a condition naming it.
    ASSERT_EQ(party->filterCount(), 1u);
    auto condition = kr_cast<Filter>(party->filters()->objectAtIndex(0));
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->type(), kFilterRoll);
    EXPECT_EQ(condition->operation(), kFilterEqual);
    EXPECT_EQ(condition->keyArg1(), 13u);
    EXPECT_EQ(column(main, "SELECT count(*) FROM SqFilterAlbum WHERE primaryKey = 240 AND filterArrayData IS NOT NULL"),
              std::vector<std::string>{"1"});

    // Opened again, each kind takes its settings back from its row.
    doc->close();
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    auto *print = dynamic_cast<PrintAlbum *>(doc->db()->albumForKey(230));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->numberOfContactSheetColumns(), 4);
    EXPECT_EQ(print->paperSize().height, 792);
    auto *feed = dynamic_cast<SubscribedAlbum *>(doc->db()->albumForKey(220));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->subscriptionURL()->isEqualToString("http://gallery.example.org/feed"_ns));
    auto *again = dynamic_cast<SlideshowAlbum *>(doc->db()->albumForKey(210));
    ASSERT_TRUE(again);
    auto kept = kr_cast<NSString>(again->slideshowDict()->objectForKey("Note"_ns));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isEqualToString("kept as it is"_ns));
    auto *event = dynamic_cast<EventAlbum *>(doc->db()->albumForKey(240));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->rollID(), 13u);
    doc->db()->beginTransaction();
    KRRoll *roll = doc->db()->rollForKey(13);
    EXPECT_TRUE(roll && event->name()->isEqualToString(roll->displayName(false, true)));  // the event's name
    doc->db()->endTransaction();
}

TEST_F(AlbumKindsUpgradeTest, EventAlbumsBelowTheLibraryAlbumBecomeEvents) {
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(mgr);
    ImageDB *db = doc->db();
    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    auto withPhotos = makeRef<RollAlbum>(), empty = makeRef<RollAlbum>();
    db->beginWriteTransaction();
    withPhotos->setKey(500);
    withPhotos->setRollID(9);
    withPhotos->_setKeys(keys({1, 2}));  // photos of event 13: not taken into event 500
    empty->setKey(501);
    library->addChild(withPhotos);
    library->addChild(empty);
    db->endTransaction();
    mgr->convertRollAlbums();
    for (const auto &child : library->children()) EXPECT_FALSE(child->isInGroup(kRollGroup)) << child->key();
    db->beginTransaction();
    KRRoll *event = db->rollForKey(500);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->count(), 0);
    EXPECT_EQ(event->rollID(), 9u);
    EXPECT_FALSE(db->rollForKey(501));
    EXPECT_EQ(db->rollForKey(13)->count(), 6);
    db->endTransaction();
}

// The same on an album archive written byte by byte by an independent writer
// (python, from the typed-stream layout): key objects and numbers alike in
// the key list, a duplicate and a key of no photo.
TEST(AlbumKindsIndependentArchiveTest, AFolderAndItsAlbumFromAnIndependentWriter) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    AlbumFirstButtonAlerts alerts;
    SectionsHost host;
    AlbumTempFolder root;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    ASSERT_TRUE(oldlib::writeImages(root.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(root.path, lib, 14));
    const std::string file = root.path + "/Albums/Travels/Album.data";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(std::system(("python3 '" KR_SOURCE_DIR "/tests/Album/data/write_old_album.py' '" + file + "'").c_str()), 0);
    auto doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    const std::string main = root.file("KestroMain.db");
    EXPECT_EQ(column(main, "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 301 ORDER BY photosOrder"),
              (std::vector<std::string>{"4", "2", "5"}));
    EXPECT_EQ(column(main, "SELECT name || ' ' || parent FROM SqAlbum WHERE primaryKey IN (300, 301) ORDER BY primaryKey"),
              (std::vector<std::string>{"Travels 0", "Paris 300"}));
    ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
    for (const char *name : {"AlbumData.xml", "AlbumData2.xml"}) {
        auto lines = exportLists(root.file(name));
        EXPECT_TRUE(contains(lines, "Paris:300:4,2,5")) << name << ::testing::PrintToString(lines);
    }
    doc->close();
}

TEST_F(AlbumKindsUpgradeTest, ARollAlbumsPhotosAndKeyPhoto) {
    ImageDB *db = doc->db();
    db->beginWriteTransaction();
    auto roll = RollAlbum::initWithDB(db, 600, false, 4);
    roll->_setKeys(keys({3, 4, 5}));
    roll->setKeyPhotoID(4);
    db->photoForKey(4)->setVisible(false, false);  // the stored key photo is hidden: the first visible one replaces it
    KRPhotoInfo *keyPhoto = roll->keyPhotoInfo();
    ASSERT_TRUE(keyPhoto);
    EXPECT_EQ(keyPhoto->key(), 3u);
    EXPECT_EQ(roll->keyPhotoID(), 3u);
    // The photo standing for the roll is made once, named after the roll.
    EXPECT_FALSE(db->photoForKey(600));
    KRPhotoInfo *made = roll->photoInfo();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->key(), 600u);
    EXPECT_TRUE(made->caption()->isEqualToString("Roll 4"_ns));
    EXPECT_EQ(roll->photoInfo(), made);
    // A new roll number renames the photo while it keeps the default name...
    roll->setRollID(5);
    EXPECT_TRUE(made->caption()->isEqualToString("Roll 5"_ns));
    // ...and a caption the user gave becomes the album's name instead.
    made->setCaption("Picnic"_ns, false, true);
    roll->setRollID(6);
    EXPECT_TRUE(roll->name()->isEqualToString("Picnic"_ns));
    EXPECT_TRUE(made->caption()->isEqualToString("Picnic"_ns));
    db->endTransaction();
}

TEST_F(AlbumKindsUpgradeTest, KeywordAlbumsLeaveTheLibraryAlbumAndTheTrashLetsGoOfShownPhotos) {
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(mgr);
    ImageDB *db = doc->db();
    Album *library = mgr->archiveAlbum();
    auto keyword = makeRef<KeywordAlbum>(), detail = makeRef<KeywordAlbum>();
    db->beginWriteTransaction();
    keyword->setKey(700);
    detail->setKey(999040);  // a keyword detail album stays
    library->addChild(keyword);
    library->addChild(detail);
    db->endTransaction();
    mgr->postLaunchCleanup();
    std::vector<Key> children;
    for (const auto &child : library->children()) children.push_back(child->key());
    EXPECT_EQ(std::count(children.begin(), children.end(), 700u), 0);
    EXPECT_EQ(std::count(children.begin(), children.end(), 999040u), 1);

    auto *trash = dynamic_cast<TrashAlbum *>(mgr->trashAlbum());
    ASSERT_TRUE(trash);
    db->beginWriteTransaction();
    EXPECT_TRUE(trash->addPhoto(2, true));
    EXPECT_FALSE(db->photoForKey(2)->isVisible());  // hidden everywhere else
    EXPECT_EQ(trash->trashState(), 2);
    EXPECT_TRUE(trash->addPhoto(1, true));
    db->photoForKey(1)->setVisible(true, false);  // shown again by a rebuild
    db->endTransaction();
    mgr->_scrubTrash();
    EXPECT_EQ(trash->photoKeys(), std::vector<Key>{2});
    db->beginWriteTransaction();
    EXPECT_TRUE(trash->removePhoto(2));
    EXPECT_TRUE(db->photoForKey(2)->isVisible());  // out of the trash: shown again
    EXPECT_EQ(trash->trashState(), 1);
    db->endTransaction();
}

TEST_F(AlbumKindsUpgradeTest, TheExportFileGivesASavedSlideshowsFixedAnswers) {
    ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
    // An independent reader of the export file: python's plistlib.
    std::string path = root.file("AlbumData2.xml"), scriptPath = path + ".show.py", outPath = path + ".show.out";
    std::ofstream(scriptPath) << "import plistlib,sys\n"
                                 "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                 "for a in d['List of Albums']:\n"
                                 "  if a['AlbumName']=='Show':\n"
                                 "    print(a.get('TransitionDirection'), a.get('TransitionSpeed'), a.get('SecondsPerSlide'),\n"
                                 "          repr(a.get('SongPath')))\n";
    ASSERT_EQ(std::system(("LC_ALL=C.UTF-8 python3 '" + scriptPath + "' '" + path + "' > '" + outPath + "'").c_str()), 0);
    EXPECT_EQ(readText(outPath), "1 1.0 3 ''\n") << "direction 1, speed 1.0, 3 s, no song";
}

TEST_F(AlbumKindsUpgradeTest, TheStoredSlideshowReachesTheNewLibraryAsArchived) {
    // An independent reader of the stored row: python's sqlite3 and its own
    // archive decoder. The old archive held the older form {"Slides": [5],
    // "Note": "kept as it is"}, which is converted only when a show is
    // first needed; after
    // the upgrade, and again once the library is opened and closed, the row
    // holds exactly that dictionary, and the bytes do not change between.
    const std::string aux = root.file("KestroAux.db"), scriptPath = root.path + "/show-row.py";
    std::ofstream(scriptPath) << "import sqlite3,sys,hashlib\n"
                                 "sys.path.insert(0, sys.argv[2])\n"
                                 "from typedstream import unarchive\n"
                                 "c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro', uri=True)\n"
                                 "rows=c.execute('SELECT slideshowData FROM SqSlideshowAlbumOffline WHERE primaryKey=210').fetchall()\n"
                                 "print(len(rows))\n"
                                 "blob=bytes(rows[0][0])\n"
                                 "print(sorted(unarchive(blob).items()))\n"
                                 "print(hashlib.sha256(blob).hexdigest())\n";
    auto run = [&](const char *tag) {
        const std::string out = root.path + "/show-row." + tag + ".out";
        EXPECT_EQ(std::system(("LC_ALL=C.UTF-8 python3 '" + scriptPath + "' '" + aux + "' '" KR_SOURCE_DIR
                               "/tests/fixtures/pyoldlib' > '" + out + "'")
                                  .c_str()),
                  0);
        std::istringstream in(readText(out));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> first = run("first");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], "1");
    EXPECT_EQ(first[1], "[('Note', 'kept as it is'), ('Slides', [5])]");
    doc->close();
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(NSString::stringWithUTF8String(root.path), true));
    auto *again = dynamic_cast<SlideshowAlbum *>(doc->db()->albumForKey(210));
    ASSERT_TRUE(again);
    again->slideshowDict();
    doc->close();
    doc = nullptr;
    EXPECT_EQ(run("again"), first) << "the row's bytes as the upgrade wrote them";
}
