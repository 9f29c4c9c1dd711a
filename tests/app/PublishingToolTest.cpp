// krtool publish, sync, unpublish and subscribe over an upgraded library and
// the loopback gallery (tests/Publish/data/fake_gallery.py), its password in
// a private keychain (a session bus and a keyring daemon of the test's own):
// the gallery's request log shows what each command sent; the library's rows
// are read back by python's sqlite3 and the gallery's album.xml by plistlib.
#include "GalleryToolFixture.h"
#include "ToolRun.h"

#include "Album/Album.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Publish/KRHKeychain.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/Publish/FakeGallery.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

using namespace app_test;

namespace {

// What the command prints (its output and its status).
std::string shell(const std::string &command, int *status = nullptr)
{
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        const int s = ::pclose(p);
        if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    return out;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t countOf(const std::vector<std::string> &lines, const std::string &part)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

class PublishingToolTest : public GalleryToolTest {
protected:
    // The gallery of the preferences, with the account u and its password in the keychain.
    void useGallery(const FakeGallery &gallery)
    {
        ASSERT_GT(gallery.port(), 0);
        setGalleryPreferences(gallery);
        auto item = NSURL::URLWithString(NSSTR("http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/"));
        auto keychain = KRHKeychain::sharedKeychain();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!keychain->loadKeychainInformationsForURL(item, nullptr) && std::chrono::steady_clock::now() < deadline) {
            keychain->saveKeychainInformationsForURL(item, "secret"_ns);  // the keyring may still be starting
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(keychain->loadKeychainInformationsForURL(item, nullptr)) << "the keyring keeps no password";
    }
    // The caption of the album's first photo changed in the library, as the
    // program changes it (the library opened in this process, then closed).
    void changeCaption(const std::string &name, const std::string &caption)
    {
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        ImageDB *db = document->db();
        auto *mgr = dynamic_cast<AlbumMgr *>(document->albumMgr());
        ASSERT_NE(mgr, nullptr);
        db->beginWriteTransaction();
        Album *album = nullptr;
        for (Album *a : mgr->allAlbumsInGroup(kAllGroups))
            if (a->name() && a->name()->UTF8String() == name && !a->isPublished()) album = a;
        KRPhotoInfo *photo = album && !album->photoKeys().empty() ? db->photoForKey(album->photoKeys().front()) : nullptr;
        if (photo) photo->setCaption(NSSTR(caption), true, false);
        db->endTransaction();
        NSRunLoop::runUntil([] { return false; }, 1);  // what the change sets off runs
        document->close();
        ASSERT_NE(photo, nullptr);
    }
    // In the library opened in this process: "Travel" renamed "Journeys" and
    // the new keyword "Harbour" given to photo 3, the library saved and closed.
    void changeKeywords()
    {
        NSUserDefaults::standardUserDefaults()->setBool(true, "BackUpMetadata"_ns);
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        ImageDB *db = document->db();
        KeywordMgr *keywords = AlbumKeywordManager::managerOf(db);
        ASSERT_NE(keywords, nullptr);
        db->beginWriteTransaction();
        const bool renamed = keywords->renameKeywordAtIndex(keywords->findKeywordByString("Travel"_ns), "Journeys"_ns);
        KRPhotoInfo *photo = db->photoForKey(3);
        if (photo) photo->setKeywordStrings(NSArray::arrayWithObject("Harbour"_ns), true, true, false);
        db->endTransaction();
        db->queueArchivingAsynch(false, false);
        document->close();
        ASSERT_TRUE(renamed);
        ASSERT_NE(photo, nullptr);
    }
    // What python finds of photos 1 to 3: the keyword titles of their rows
    // (sqlite3) and of their metadata backup files (plistlib), one line a
    // photo, then the titles of the backup's keyword list.
    std::string backedUpKeywords()
    {
        const std::string script = mHome + "/backed-up-keywords.py";
        std::ofstream(script)
            << "import plistlib, sqlite3, sys\n"
               "root = sys.argv[1]\n"
               "c = sqlite3.connect(root + '/KestroMain.db')\n"
               "for key in (1, 2, 3):\n"
               "    rows = sorted(t for (t,) in c.execute('SELECT k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k '\n"
               "                  'ON k.primaryKey = j.sqKeyword WHERE j.sqPhotoInfo = ?', (key,)))\n"
               "    with open(root + '/Metadata Backup/Photos/00/0000/Photo.%06d.krmeta' % key, 'rb') as f:\n"
               "        backup = plistlib.load(f)\n"
               "    print(key, rows, sorted(backup.get('Keywords', [])))\n"
               "with open(root + '/Metadata Backup/Keywords.krmeta', 'rb') as f:\n"
               "    keywords = plistlib.load(f)\n"
               "print(sorted(k['title'] for k in (keywords.values() if isinstance(keywords, dict) else keywords)))\n";
        return shell("python3 '" + script + "' '" + mRoot + "' 2>&1");
    }
    ToolRun run(const std::vector<std::string> &arguments)
    {
        ToolSetup setup;
        setup.environment = {{"XDG_DATA_HOME", mHome + "/.local/share"}};
        return krtool(arguments, std::chrono::seconds(150), setup);
    }
    // What the independent reader finds of the published albums: name and whether an address is kept.
    std::string publishedRows()
    {
        const std::string script =
            "import sqlite3,sys,glob\n"
            "c=sqlite3.connect(glob.glob(sys.argv[1]+'/**/KestroMain.db',recursive=True)[0])\n"
            "for r in c.execute('SELECT publishedName, publishedURL IS NOT NULL FROM SqPublishedAlbum WHERE "
            "publishedName IS NOT NULL OR publishedURL IS NOT NULL ORDER BY primaryKey'):\n"
            "    print('%s|%s' % r)\n";
        return shell("python3 -c \"" + script + "\" '" + mRoot + "' 2>&1");
    }
};

TEST_F(PublishingToolTest, WrongArgumentsAndMissingAlbumsEndWithTheirMessage)
{
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"publish", mRoot}, 2, "usage: krtool publish LIBRARY ALBUM [--display]"},
        {{"sync"}, 2, "usage: krtool sync LIBRARY [ALBUM] [--display]"},
        {{"unpublish", mRoot, "Lyon", "extra"}, 2, "usage: krtool unpublish LIBRARY ALBUM [--display]"},
        {{"subscribe", mRoot}, 2, "usage: krtool subscribe LIBRARY URL [--display]"},
        {{"publish", mHome + "/Nowhere", "Lyon"}, 1, "/Nowhere is not a library"},
        {{"publish", mRoot, "Nowhere"}, 1, "has no album named \"Nowhere\""},
        {{"unpublish", mRoot, "Lyon"}, 1, "the album \"Lyon\" is not a published album"},
        {{"sync", mRoot, "Lyon"}, 1, "the album \"Lyon\" is not a published album"},
        // The old library's published album "Web" never got a web album: nothing to sync with.
        {{"sync", mRoot}, 1, "the album \"Web\" has no web album to sync with"},
    };
    for (const auto &c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// "Lyon" holds three photos: published, they are the album folder's MKCOL,
// a folder and a preview each, album.xml and feed.xml written; the row keeps
// the album's name and address. After a caption change in the library the
// next sync sends no photo again but one album.xml, which holds the new
// caption; the unpublish deletes the album's folder and the row forgets the
// address.
TEST_F(PublishingToolTest, PublishSyncAndUnpublishReachTheGallery)
{
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    ASSERT_EQ(publishedRows(), "") << "no album of the library is published yet";
    const ToolRun published = run({"publish", mRoot, "Lyon"});
    ASSERT_EQ(published.status, 0) << published.output << gallery.log();
    EXPECT_NE(published.output.find("publish: \"Lyon\" published at " + gallery.address("/u/")), std::string::npos)
        << published.output;
    std::vector<std::string> log = linesOf(gallery.log());
    EXPECT_GE(countOf(log, "MKCOL /u/"), 1u) << gallery.log();
    EXPECT_EQ(countOf(log, "/preview.jpg 201"), 3u) << gallery.log();
    EXPECT_EQ(countOf(log, "/album.xml 201"), 1u) << gallery.log();
    EXPECT_EQ(countOf(log, " 401"), 0u) << "nothing refused: " << gallery.log();
    EXPECT_EQ(publishedRows(), "Lyon|1\n");
    // The gallery's album.xml names the three photos (python's plistlib).
    const std::string photos = shell("python3 -c \"import plistlib,glob; p=glob.glob('" + gallery.root() +
                                     "/u/*/album.xml')[0]; print(len(plistlib.load(open(p,'rb'))['photos']))\"");
    EXPECT_EQ(photos, "3\n");

    ASSERT_NO_FATAL_FAILURE(changeCaption("Lyon", "Quay at dawn"));
    const size_t before = linesOf(gallery.log()).size();
    const ToolRun synced = run({"sync", mRoot, "Lyon"});
    ASSERT_EQ(synced.status, 0) << synced.output << gallery.log();
    EXPECT_NE(synced.output.find("sync: \"Lyon\" sent 0 new photos, received 0"), std::string::npos) << synced.output;
    log = linesOf(gallery.log());
    const std::vector<std::string> since(log.begin() + long(before), log.end());
    EXPECT_EQ(countOf(since, ".jpg 201"), 0u) << "no photo again: " << gallery.log();
    EXPECT_EQ(countOf(since, "/album.xml 201"), 1u) << gallery.log();
    const std::string titles = shell("python3 -c \"import plistlib,glob; p=glob.glob('" + gallery.root() +
                                     "/u/*/album.xml')[0]; print(sorted(str(x.get('KRHPublishPhotoTitleKey')) "
                                     "for x in plistlib.load(open(p,'rb'))['photos']))\"");
    EXPECT_NE(titles.find("'Quay at dawn'"), std::string::npos) << titles;

    const ToolRun unpublished = run({"unpublish", mRoot, "Lyon"});
    ASSERT_EQ(unpublished.status, 0) << unpublished.output << gallery.log();
    log = linesOf(gallery.log());
    EXPECT_EQ(countOf(log, "DELETE /u/"), 1u) << gallery.log();
    EXPECT_EQ(shell("ls '" + gallery.root() + "/u'"), "") << "the album's folder is gone";
    EXPECT_EQ(publishedRows(), "");
}

// Keywords changed in the opened library and saved: the photos' rows, their
// metadata backup files and the backup's keyword list hold the new titles;
// published, the album's album.xml gives each photo the same titles
// (python's plistlib).
TEST_F(PublishingToolTest, KeywordsOfTheOpenedLibraryReachTheBackupAndTheGallery)
{
    ASSERT_NO_FATAL_FAILURE(changeKeywords());
    EXPECT_EQ(backedUpKeywords(), "1 ['Family'] ['Family']\n"
                                  "2 ['Journeys'] ['Journeys']\n"
                                  "3 ['Harbour'] ['Harbour']\n"
                                  "['Birthday', 'Family', 'Harbour', 'Journeys', '_Favorite_']\n");
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    const ToolRun published = run({"publish", mRoot, "Lyon"});
    ASSERT_EQ(published.status, 0) << published.output << gallery.log();
    const std::string keywords =
        shell("python3 -c \"import plistlib,glob; p=glob.glob('" + gallery.root() +
              "/u/*/album.xml')[0]; [print(x.get('KRHPublishPhotoTitleKey'), sorted(x.get('KRHPublishPhotoKeywordsKey', "
              "[]))) for x in sorted(plistlib.load(open(p,'rb'))['photos'], key=lambda x: x.get('KRHPublishPhotoTitleKey'))]\"");
    EXPECT_EQ(keywords, "Photo 1 ['Family']\nPhoto 2 ['Journeys']\nPhoto 3 ['Harbour']\n");
}

// A gallery that refuses every request: the publish ends with status 1 and
// the program's alert (its title, the server's text and its two buttons) on
// standard error.
TEST_F(PublishingToolTest, ARefusingGalleryEndsThePublishWithItsAlert)
{
    FakeGallery gallery("401");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    const ToolRun r = run({"publish", mRoot, "Lyon"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Alert: The album \"Lyon\" could not be brought up to date on the web.\n"
                            "Authentication with server failed (" + gallery.address("/") + ")."),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("[1] OK*  [2] Account Settings"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("krtool: publishing \"Lyon\" failed"), std::string::npos) << r.output;
}

// The subscription holds one photo per image item of the feed.
TEST_F(PublishingToolTest, ASubscriptionToAFeedFillsWithItsImages)
{
    FakeGallery gallery("open");
    ASSERT_GT(gallery.port(), 0);
    ASSERT_EQ(writeImageFeed(gallery, mHome), "4\n");
    const ToolRun r = run({"subscribe", mRoot, gallery.address("/feed.xml")});
    ASSERT_EQ(r.status, 0) << r.output << gallery.log();
    EXPECT_NE(r.output.find("holds 4 photos"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("asks for a name and password"), std::string::npos) << r.output;
}

// A protected feed: the password prompt comes up, is filled with the
// address's user name and the password of KR_PUBLISH_PASSWORD (never an
// argument, never printed), and the subscription fills.
TEST_F(PublishingToolTest, AProtectedFeedAsksForThePasswordAndFills)
{
    FakeGallery gallery("ok");
    ASSERT_GT(gallery.port(), 0);
    ASSERT_EQ(writeImageFeed(gallery, mHome), "4\n");
    ToolSetup setup;
    setup.environment = {{"XDG_DATA_HOME", mHome + "/.local/share"}, {"KR_PUBLISH_PASSWORD", "secret"}};
    const std::string address = "http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/feed.xml";
    const ToolRun r = krtool({"subscribe", mRoot, address}, std::chrono::seconds(150), setup);
    ASSERT_EQ(r.status, 0) << r.output << gallery.log();
    EXPECT_NE(r.output.find("subscribe: the address asks for a name and password"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("holds 4 photos"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("secret"), std::string::npos) << "the password is never printed: " << r.output;
    EXPECT_NE(gallery.log().find("GET /feed.xml 401"), std::string::npos) << gallery.log();
    EXPECT_NE(gallery.log().find("GET /feed.xml 200"), std::string::npos) << gallery.log();
}

// The old library of a second person, with its data folder: upgraded, its
// "Data" is the link "./Data.noindex" that packaging makes.
std::string subscriberLibrary(const std::string &home, std::string *error)
{
    const std::string root = home + "/Subscriber";
    if (!road_test::makeRoadLibraryWithAlbumKinds(root, 2, 6, error)) return "";
    std::filesystem::create_directories(root + "/Data/Previews");
    return root;
}

// The bytes of every file below the folder that holds the bytes of `sample`
// (python's filecmp), counted.
std::string filesLike(const std::string &folder, const std::string &sample)
{
    return shell("python3 -c \"import filecmp,os,sys; print(sum(filecmp.cmp(os.path.join(d,f), sys.argv[2], "
                 "shallow=False) for d,_,fs in os.walk(sys.argv[1]) for f in fs))\" '" + folder + "' '" + sample + "'");
}

// "Lyon" published, its photos given a large image on the gallery (a PNG
// other than their previews, their sizes saying so): the address publish
// prints, the album folder and the folder with a final "/" are each
// subscribed to by a library whose "Data" is a link. Each reads the album's
// album.xml and holds its three photos, nothing refused and nothing written
// outside a write transaction: every large image lands in the originals
// byte for byte, every preview in the data folder behind the link.
TEST_F(PublishingToolTest, EveryAddressOfAPublishedAlbumFillsASubscriptionWithItsImages)
{
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    const ToolRun published = run({"publish", mRoot, "Lyon"});
    ASSERT_EQ(published.status, 0) << published.output << gallery.log();
    const std::string cue = "published at ";
    const size_t at = published.output.find(cue) + cue.size();
    const std::string printed = published.output.substr(at, published.output.find('\n', at) - at);
    const std::string folder = printed.substr(0, printed.rfind('/') + 1);
    ASSERT_EQ(folder.rfind(gallery.address("/u/"), 0), 0u) << printed;
    const std::string png = mHome + "/large.png";
    ASSERT_TRUE(kr::fs::writeFile(png, kPNG.data(), kPNG.size()));
    const std::string large =
        "import glob,os,plistlib,shutil,sys; p=glob.glob(sys.argv[1]+'/u/*/album.xml')[0]; a=plistlib.load(open(p,'rb'))\n"
        "for x in a['photos']:\n"
        "    shutil.copy(sys.argv[2], os.path.join(os.path.dirname(p), x['KRHPublishPhotoUploadPath'], 'image.jpg'))\n"
        "    x['KRHPublishPhotoExistingSizesKey'] = x.get('KRHPublishPhotoExistingSizesKey', 4) | 32\n"
        "plistlib.dump(a, open(p,'wb')); print(len(a['photos']))\n";
    std::ofstream(mHome + "/large.py") << large;
    ASSERT_EQ(shell("python3 '" + mHome + "/large.py' '" + gallery.root() + "' '" + png + "'"), "3\n");

    std::string error;
    const std::string subscriber = subscriberLibrary(mHome, &error);
    ASSERT_FALSE(subscriber.empty()) << error;
    ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(subscriber));
    ASSERT_EQ(std::filesystem::read_symlink(subscriber + "/Data"), "./Data.noindex");
    const std::string album = folder.substr(gallery.address("").size());
    const std::string addresses[] = {printed, folder, folder.substr(0, folder.size() - 1)};
    for (const std::string &address : addresses) {
        SCOPED_TRACE(address);
        const size_t before = linesOf(gallery.log()).size();
        const ToolRun r = run({"subscribe", subscriber, address});
        EXPECT_EQ(r.status, 0) << r.output << gallery.log();
        EXPECT_NE(r.output.find("holds 3 photos"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("could not be written"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Transaction Warning"), std::string::npos) << "written in transactions: " << r.output;
        const std::vector<std::string> log = linesOf(gallery.log());
        const std::vector<std::string> since(log.begin() + long(before), log.end());
        EXPECT_EQ(countOf(since, "GET " + album + "album.xml 200"), 1u) << gallery.log();
        EXPECT_EQ(countOf(since, "/image.jpg 200"), 3u) << gallery.log();
        EXPECT_EQ(countOf(since, " 404"), 0u) << gallery.log();
    }
    EXPECT_EQ(filesLike(subscriber + "/Originals", png), "9\n");
    // The previews, rebuilt from the large images once these arrived: a JPEG each.
    EXPECT_EQ(shell("python3 -c \"import os,sys; print(sum(open(os.path.join(d,f),'rb').read(2) == b'\\xff\\xd8' "
                    "for d,_,fs in os.walk(sys.argv[1]) for f in fs))\" '" + subscriber + "/Data.noindex'"),
              "9\n");
}

// Any other feed, on the gallery's host too, is read as a feed: its own
// address is asked for, never an album.xml below it.
TEST_F(PublishingToolTest, AFeedOnTheGallerysHostIsReadAsAFeed)
{
    FakeGallery gallery("ok");
    ASSERT_NO_FATAL_FAILURE(useGallery(gallery));
    ASSERT_EQ(writeImageFeed(gallery, mHome), "4\n");
    ToolSetup setup;
    setup.environment = {{"XDG_DATA_HOME", mHome + "/.local/share"}, {"KR_PUBLISH_PASSWORD", "secret"}};
    const std::string address = "http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/feed.xml";
    const ToolRun r = krtool({"subscribe", mRoot, address}, std::chrono::seconds(150), setup);
    EXPECT_EQ(r.status, 0) << r.output << gallery.log();
    EXPECT_NE(r.output.find("holds 4 photos"), std::string::npos) << r.output;
    EXPECT_NE(gallery.log().find("GET /feed.xml 200"), std::string::npos) << gallery.log();
    EXPECT_EQ(gallery.log().find("album.xml"), std::string::npos) << gallery.log();
}

// A subscription whose first read failed ends with the alert's text and
// status 1, never as an empty subscription.
TEST_F(PublishingToolTest, ASubscriptionWhoseReadFailedEndsWithItsAlert)
{
    FakeGallery gallery("open");
    ASSERT_GT(gallery.port(), 0);
    const std::string address = gallery.address("/nowhere/feed.xml");
    const ToolRun r = run({"subscribe", mRoot, address});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Alert: Could not subscribe to \"" + address + "\"."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("krtool: subscribing to \"" + address + "\" failed"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("holds 0 photos"), std::string::npos) << r.output;
    EXPECT_NE(gallery.log().find("GET /nowhere/feed.xml 404"), std::string::npos) << gallery.log();
}

}  // namespace
