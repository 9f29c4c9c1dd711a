// An older library's albums on the upgrade road: read from the album data of
// the old library file, then written into the new database with the special
// albums.
#include "AlbumTestSupport.h"

#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "platform/Foundation/NSArchiver.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
const auto column = albumQuery;

// The sample library (12 photos unless told) written at root as a
// generation-3 library and upgraded; null when that fails.
Ref<DBDocument> upgradedSampleLibrary(const AlbumTempFolder &root, int photos = 12) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    oldlib::OldLibrary lib = oldlib::sampleLibrary(photos);
    if (!oldlib::writeImages(root.path, lib) || !oldlib::writeGeneration3(root.path, lib)) return nullptr;
    auto doc = makeRef<DBDocument>();
    return doc->setRoot(NSString::stringWithUTF8String(root.path), true) ? doc : nullptr;
}
}  // namespace

TEST(AlbumUpgradeTest, OldAlbumsAndSpecialAlbumsReachTheNewDatabase) {
    AlbumTempFolder root;
    AlbumFirstButtonAlerts alerts;
    auto doc = upgradedSampleLibrary(root);
    ASSERT_TRUE(doc);
    const std::string main = root.file("KestroMain.db");
    auto keys = column(main, "SELECT primaryKey FROM SqAlbum ORDER BY primaryKey");
    for (const char *special : {"999000", "999004", "999008", "999035"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), special), keys.end()) << special;
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "999001"), keys.end());
    auto names = column(main, "SELECT name FROM SqAlbum WHERE albumGroup = 8192 ORDER BY name");
    EXPECT_EQ(names, (std::vector<std::string>{"Favourites", "Holiday"}));
    EXPECT_EQ(column(main, "SELECT className FROM SqAlbum WHERE primaryKey = 999004"), std::vector<std::string>{"TrashAlbum"});
    EXPECT_EQ(column(main, "SELECT visible FROM SqAlbum WHERE primaryKey = 999008"), std::vector<std::string>{"0"});

    // The upgrade ends with fresh export files.
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(mgr);
    EXPECT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
    for (const char *name : {"AlbumData.xml", "AlbumData2.xml"}) {
        ASSERT_TRUE(std::filesystem::exists(root.file(name))) << name;
        EXPECT_EQ(std::system(("xmllint --noout '" + root.file(name) + "'").c_str()), 0) << name;
        EXPECT_EQ(std::system(("LC_ALL=C.UTF-8 python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
                               "assert len(d[\"List of Keywords\"]) >= 3, d[\"List of Keywords\"]' '" + root.file(name) + "'").c_str()), 0) << name;
    }

    // The special albums as the manager keeps them.
    Album *rotation = mgr->rotationAlbum();
    ASSERT_TRUE(rotation);
    EXPECT_FALSE(rotation->isVisible());
    EXPECT_FALSE(mgr->albumWithKey(kRotationAlbumKey));
    EXPECT_EQ(mgr->trashAlbum()->group(), kTrashGroup);
    EXPECT_TRUE(mgr->trashAlbum()->isMemberOfClass(TrashAlbum::classObject()));
    EXPECT_EQ(mgr->trashAlbum()->acceptsInternalDrop(), 32u);
    EXPECT_EQ(mgr->trashAlbum()->acceptsExternalDrop(), 0u);
    EXPECT_EQ(mgr->trashAlbum()->acceptsAlbumDrop(), 32u);
    EXPECT_EQ(mgr->archiveAlbum()->key(), kLibraryAlbumKey);
    EXPECT_EQ(mgr->archiveAlbum()->photoKeys().size(), 12u);  // every visible photo
    EXPECT_EQ(mgr->shelfAlbum()->group(), kShelfGroup);
    FilterAlbum *events = mgr->eventsAlbum();
    ASSERT_EQ(events->filterCount(), 1u);
    EXPECT_EQ(events->group(), kAllEventsGroup);
    EXPECT_EQ(events->filterAtIndex(0)->type(), 0);  // after the distant past: every photo
    EXPECT_EQ(events->filterAtIndex(0)->operation(), 4);

    // A smart album over the converted photos takes those with the keyword.
    auto smart = makeRef<FilterAlbum>();
    smart->addFilter(Filter::textFilter(kFilterKeyword, kFilterEqual, "travel"_ns, false));
    ASSERT_TRUE(mgr->imageDB());
    ASSERT_EQ(smart->filterCount(), 1u);
    ASSERT_TRUE(smart->filterPhotos(*mgr));
    auto expected = column(main, "SELECT count(DISTINCT sqPhotoInfo) FROM KeywordsPhotosJoin JOIN SqKeyword "
                                 "ON SqKeyword.primaryKey = KeywordsPhotosJoin.sqKeyword WHERE SqKeyword.title = 'Travel'");
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(std::to_string(smart->photoKeys().size()), expected[0]);
    EXPECT_GT(smart->photoKeys().size(), 0u);

    // Event conditions: the newest event's photos.
    auto recent = makeRef<FilterAlbum>();
    recent->addFilter(Filter::rollFilterStartRoll(kFilterRoll, kFilterInLast, 1, 0));
    ASSERT_TRUE(recent->filterPhotos(*mgr));
    auto newest = column(main, "SELECT count(*) FROM SqPhotoInfo WHERE event = (SELECT max(primaryKey) FROM SqEvent)");
    EXPECT_EQ(std::to_string(recent->photoKeys().size()), newest[0]);
    doc->close();
}

namespace {

// The photos of each keyword title of the library's rows, read with SQLite.
std::vector<std::string> photosWithKeyword(const std::string &main, const std::string &title) {
    return column(main, "SELECT j.sqPhotoInfo FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = j.sqKeyword "
                        "WHERE k.title = '" + title + "' ORDER BY j.sqPhotoInfo");
}

// The photos a smart album on the keyword title takes, by key.
std::vector<std::string> smartAlbumOnKeyword(DBDocument *doc, const char *title) {
    auto smart = makeRef<FilterAlbum>();
    smart->addFilter(Filter::textFilter(kFilterKeyword, kFilterEqual, ns(title), false));
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    std::vector<std::string> keys;
    if (!mgr || !smart->filterPhotos(*mgr)) return {"<not filtered>"};
    for (uint32_t key : smart->photoKeys()) keys.push_back(std::to_string(key));
    std::sort(keys.begin(), keys.end(), [](const std::string &a, const std::string &b) { return std::stoul(a) < std::stoul(b); });
    return keys;
}

}  // namespace

// The upgraded library opened again: a keyword renamed and one added after
// the open are written into the library's keyword rows; smart albums on them
// hold the photos that carry them, before and after the library is opened
// once more.
TEST(AlbumUpgradeTest, KeywordsChangedInAnOpenedLibraryAreItsRows) {
    AlbumTempFolder root;
    AlbumFirstButtonAlerts alerts;
    auto doc = upgradedSampleLibrary(root);
    ASSERT_TRUE(doc);
    doc->close();
    const std::string main = root.file("KestroMain.db");
    const std::vector<std::string> travel = photosWithKeyword(main, "Travel");
    ASSERT_FALSE(travel.empty());
    ASSERT_EQ(column(main, "SELECT count(*) FROM KeywordsPhotosJoin WHERE sqPhotoInfo = 5"), std::vector<std::string>{"0"});

    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(ns(root.path.c_str()), false));
    ImageDB *db = doc->db();
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(db);
    ASSERT_TRUE(keywords);
    EXPECT_EQ(smartAlbumOnKeyword(doc.get(), "Travel"), travel) << "the library's own keyword";
    db->beginWriteTransaction();
    const NSUInteger index = keywords->findKeywordByString("Travel"_ns);
    ASSERT_NE(index, NSNotFound);
    EXPECT_TRUE(keywords->renameKeywordAtIndex(index, "Journeys"_ns));
    // The photos of the keyword, and only those, have their keywords marked changed.
    for (uint32_t key = 1; key <= 12; ++key) {
        const bool marked = db->photoForKey(key)->pendingChanges() & kKRChangeKeywords;
        EXPECT_EQ(marked, std::find(travel.begin(), travel.end(), std::to_string(key)) != travel.end()) << key;
    }
    db->photoForKey(5)->setKeywordStrings(NSArray::arrayWithObject("Harbour"_ns), true, true, false);
    db->endTransaction();
    EXPECT_EQ(smartAlbumOnKeyword(doc.get(), "Journeys"), travel);
    EXPECT_EQ(smartAlbumOnKeyword(doc.get(), "Harbour"), std::vector<std::string>{"5"});
    doc->close();

    EXPECT_EQ(column(main, "SELECT title FROM SqKeyword ORDER BY primaryKey"),
              (std::vector<std::string>{"_Favorite_", "Family", "Journeys", "Birthday", "Harbour"}));
    EXPECT_EQ(photosWithKeyword(main, "Journeys"), travel);
    EXPECT_EQ(photosWithKeyword(main, "Harbour"), std::vector<std::string>{"5"});
    doc = makeRef<DBDocument>();
    ASSERT_TRUE(doc->setRoot(ns(root.path.c_str()), false));
    EXPECT_EQ(smartAlbumOnKeyword(doc.get(), "Journeys"), travel);
    EXPECT_EQ(smartAlbumOnKeyword(doc.get(), "Harbour"), std::vector<std::string>{"5"});
    EXPECT_EQ(smartAlbumOnKeyword(doc.get(), "Travel"), std::vector<std::string>{});
    doc->close();
}

namespace {

// An album archive file of the oldest library form.
bool writeAlbumFile(const std::string &path, const Ref<Album> &album) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return NSArchiver::archiveRootObject(album, NSString::stringWithUTF8String(path));
}

}  // namespace

TEST(AlbumUpgradeTest, AlbumFolderOfTheOldestFormIsReadAndLeftUntilTheCommit) {
    AlbumTestPinEnvironment();
    AlbumMgr::installStoreFactories();
    AlbumFirstButtonAlerts alerts;
    AlbumTempFolder root;
    oldlib::OldLibrary lib = oldlib::sampleLibrary(12);
    ASSERT_TRUE(oldlib::writeImages(root.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(root.path, lib, 14));
    auto trip = makeRef<Album>();
    trip->setName("Trip"_ns);
    trip->_setKeys(KeyMgr::keyMgrWithKey(3));
    const std::string file = root.path + "/Albums/Trip/Album.data";
    ASSERT_TRUE(writeAlbumFile(file, trip));

    // Read the old library and its albums, short of the commit.
    auto doc = makeRef<DBDocument>();
    doc->_setRoot(NSString::stringWithUTF8String(root.path), true);
    ASSERT_TRUE(doc->db()->setRoot(NSString::stringWithUTF8String(root.path)));
    auto mgr = AlbumMgr::initWithDocument(doc.get(), true, false, false);
    mgr->readAlbums(true);
    std::vector<std::string> names;
    for (const auto &a : mgr->albumList())
        if (a->isInGroup(kUserCreatedGroup)) names.push_back(a->name()->UTF8String());
    EXPECT_EQ(names, std::vector<std::string>{"Trip"});
    // Nothing of the user's is gone before the new library is committed; the
    // file is only scheduled.
    EXPECT_TRUE(std::filesystem::exists(file));
    bool scheduled = false;
    for (const auto &p : doc->db()->oldPathsToDelete()) scheduled = scheduled || p->UTF8String() == file;
    EXPECT_TRUE(scheduled);
    mgr.reset();
    doc->close();

    // The whole road puts the album into the new database.
    AlbumTempFolder root2;
    ASSERT_TRUE(oldlib::writeImages(root2.path, lib));
    ASSERT_TRUE(oldlib::writeArchiveLibrary(root2.path, lib, 14));
    ASSERT_TRUE(writeAlbumFile(root2.path + "/Albums/Trip/Album.data", trip));
    auto doc2 = makeRef<DBDocument>();
    ASSERT_TRUE(doc2->setRoot(NSString::stringWithUTF8String(root2.path), true));
    EXPECT_EQ(column(root2.file("KestroMain.db"),
                     "SELECT sqPhotoInfo FROM AlbumsPhotosJoin JOIN SqAlbum ON SqAlbum.primaryKey = "
                     "AlbumsPhotosJoin.sqAlbum WHERE SqAlbum.name = 'Trip'"),
              std::vector<std::string>{"3"});
    doc2->close();
}

namespace {

// The events of an export file as "key:photo,photo ..." entries, one a line.
std::string exportedEvents(const std::string &file, bool newStyle) {
    const std::string script =
        "import plistlib,sys\n"
        "for r in plistlib.load(open(sys.argv[1],'rb'))['List of Rolls']:\n"
        "    keys = r['KeyListString'].split(',') if sys.argv[2] == 'new' else r['KeyList']\n"
        "    print('%d:%s' % (r['RollID'], ','.join(keys)))\n";
    const std::string command = "LC_ALL=C.UTF-8 python3 -c \"" + script + "\" '" + file + "' " + (newStyle ? "new" : "old");
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

}  // namespace

// The export files list each event as the Events album shows it (grouped by
// event, events by date), its photos sorted by the event sort: the store's,
// or the event detail album's once there is one.
TEST(AlbumUpgradeTest, ExportedEventsFollowTheEventSort) {
    AlbumTempFolder root;
    AlbumFirstButtonAlerts alerts;
    auto doc = upgradedSampleLibrary(root);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
    // Photo dates rise with the keys (1 to 6 in event 13, 7 to 12 in event 14).
    const std::string ascending = "13:1,2,3,4,5,6\n14:7,8,9,10,11,12\n";
    EXPECT_EQ(exportedEvents(root.file("AlbumData2.xml"), true), ascending);
    EXPECT_EQ(exportedEvents(root.file("AlbumData.xml"), false), ascending);

    ImageDB *db = doc->db();
    db->beginWriteTransaction();
    auto detail = Album::initWithDB(db, kEventDetailAlbumKey, false);
    detail->setSortOrder(1);
    detail->setSortDirection(1);
    db->endTransaction();
    ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
    EXPECT_EQ(exportedEvents(root.file("AlbumData2.xml"), true), "13:6,5,4,3,2,1\n14:12,11,10,9,8,7\n");
    detail.reset();
    doc->close();
}

namespace {

// A face store naming two persons, recording the orders it is asked for; a
// face of photo 1 for the photos' entries.
class TwoPersonsFaceSource : public AlbumFaceSource {
public:
    std::optional<std::vector<AlbumXMLPerson>> namedPersons(ImageDB *, AlbumPersonOrder order) override {
        asked.push_back(order);
        return std::vector<AlbumXMLPerson>{{7, "Ann & Bo"_ns, 3, 1, 2}, {9, "Cy"_ns, 5, 0, 1}};
    }
    std::vector<AlbumPersonOrder> asked;
};

class OneFaceServices : public KRFaceServices {
public:
    Ref<NSString> faceXMLForImageKey(KRLibraryStore *, uint32_t key) override {
        return key == 1 ? "<key>Faces</key>\n<array>\n<dict><key>face key</key><string>7</string></dict>\n</array>\n"_ns
                        : nullptr;
    }
};

std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The old-style export lists the face store's named persons, in the order
// the People album shows them, and each photo's faces in its entry; the new
// style lists neither.
TEST(AlbumUpgradeTest, OldStyleExportListsTheFaceStoresPersonsAndThePhotosFaces) {
    AlbumTempFolder root;
    AlbumFirstButtonAlerts alerts;
    auto doc = upgradedSampleLibrary(root);
    ASSERT_TRUE(doc);
    TwoPersonsFaceSource persons;
    OneFaceServices faces;
    AlbumSetFaceSource(&persons);
    KRFaceServices::setShared(&faces);
    auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
    ASSERT_TRUE(mgr);
    const bool hadPeopleAlbum = mgr->firstAlbumInGroup(kPeopleGroup) != nullptr;
    if (!hadPeopleAlbum) {
        ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
    }
    // People album sort order and direction -> the persons' order.
    const struct {
        int32_t order, direction;
        AlbumPersonOrder expected;
    } cases[] = {{4, 0, AlbumPersonOrder::kNameAscending},
                 {4, 1, AlbumPersonOrder::kNameDescending},
                 {1, 0, AlbumPersonOrder::kManual},
                 {0, 1, AlbumPersonOrder::kManual}};
    std::vector<AlbumPersonOrder> expected;
    if (!hadPeopleAlbum) expected.push_back(AlbumPersonOrder::kNameDescending);
    for (const auto &c : cases) {
        mgr->peopleAlbum()->setSortOrder(c.order);
        mgr->peopleAlbum()->setSortDirection(c.direction);
        ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));
        expected.push_back(c.expected);
    }
    EXPECT_EQ(persons.asked, expected);

    const std::string oldStyle = fileText(root.file("AlbumData.xml")), newStyle = fileText(root.file("AlbumData2.xml"));
    EXPECT_NE(oldStyle.find("<key>List of Faces</key>\n<dict>\n"
                            "<key>7</key><dict><key>key</key><string>7</string><key>name</key><string>Ann &amp; Bo"
                            "</string><key>key image</key><string>3</string><key>key image face index</key><integer>1"
                            "</integer><key>PhotoCount</key><integer>2</integer><key>Order</key><integer>0</integer>"
                            "</dict>\n<key>9</key><dict><key>key</key><string>9</string><key>name</key><string>Cy"
                            "</string><key>key image</key><string>5</string><key>key image face index</key><integer>0"
                            "</integer><key>PhotoCount</key><integer>1</integer><key>Order</key><integer>1</integer>"
                            "</dict>\n</dict>\n"),
              std::string::npos)
        << oldStyle;
    EXPECT_EQ(newStyle.find("List of Faces"), std::string::npos);
    // Photo 1's entry carries its face, no other photo has one.
    EXPECT_EQ(std::system(("LC_ALL=C.UTF-8 python3 -c 'import plistlib,sys; d = plistlib.load(open(sys.argv[1], \"rb\"));"
                           " f = {k: v[\"Faces\"] for k, v in d[\"Master Image List\"].items() if \"Faces\" in v};"
                           " assert f == {\"1\": [{\"face key\": \"7\"}]}, f' '" + root.file("AlbumData.xml") + "'")
                              .c_str()),
              0);
    EXPECT_EQ(newStyle.find("<key>Faces</key>"), std::string::npos);
    AlbumSetFaceSource(nullptr);
    KRFaceServices::setShared(nullptr);
    doc->close();
}

namespace {

// Faces for a few photos far apart.
class SpreadFaceServices : public KRFaceServices {
public:
    Ref<NSString> faceXMLForImageKey(KRLibraryStore *, uint32_t key) override {
        return key == 2 || key == 300 || key == 700
                   ? NSString::stringWithFormat("<key>Faces</key>\n<array>\n<dict><key>face key</key><string>%u</string>"
                                                "</dict>\n</array>\n"_ns,
                                                key)
                   : nullptr;
    }
};

}  // namespace

// A library of many photos: the old-style export holds every photo's entry
// once, in the library's photo order, each as the photo writes it alone
// (with its faces), whatever part of the list it falls in.
TEST(AlbumUpgradeTest, OldStyleExportHoldsEveryPhotosEntryInTheLibrarysOrder) {
    AlbumTempFolder root;
    AlbumFirstButtonAlerts alerts;
    auto doc = upgradedSampleLibrary(root, 700);
    ASSERT_TRUE(doc);
    SpreadFaceServices faces;
    KRFaceServices::setShared(&faces);
    ASSERT_TRUE(AlbumMgr::writeExportFilesNow(doc.get()));

    ImageDB *db = doc->db();
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    std::string keys;
    size_t entries = 0;
    db->beginTransaction();
    ImageDBPhotoIterator it(db);
    while (KRPhotoInfo *p = it.next()) {
        if (!p->isVisible() || p->isUserHidden()) continue;
        p->printLibraryXMLEntry(out, faces.faceXMLForImageKey(db, p->key()));
        keys += std::to_string(p->key()) + ",";
        ++entries;
    }
    db->endTransaction();
    std::fclose(out);
    const std::string alone(buffer, length);
    std::free(buffer);
    ASSERT_GT(entries, 600u);

    const std::string oldStyle = fileText(root.file("AlbumData.xml"));
    EXPECT_NE(oldStyle.find(alone), std::string::npos);
    // Read back: the keys once each in that order, the faces where given.
    EXPECT_EQ(std::system(("LC_ALL=C.UTF-8 python3 -c 'import plistlib,sys; d = plistlib.load(open(sys.argv[1], \"rb\"));"
                           " m = d[\"Master Image List\"]; k = \"\".join(x + \",\" for x in m);"
                           " assert k == sys.argv[2], k;"
                           " f = sorted(int(x) for x, v in m.items() if \"Faces\" in v); assert f == [2, 300, 700], f' '" +
                           root.file("AlbumData.xml") + "' '" + keys + "'")
                              .c_str()),
              0);
    KRFaceServices::setShared(nullptr);
    doc->close();
}
