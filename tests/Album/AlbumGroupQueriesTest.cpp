// The album manager's lists, counts and indexes by group, checked against an
// independent reader of the same library database (python's sqlite3 over the
// album table and the album-photo join), and the cases of the list queries.
#include "AlbumSampleLibrary.h"

#include "DB/ImageDB.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSException.h"

#include <cstdio>
#include <set>
#include <sstream>

namespace {

std::string keysText(const std::vector<Album *> &albums) {
    std::string out;
    for (Album *a : albums) out += (out.empty() ? "" : ",") + std::to_string(a->key());
    return out;
}

std::string hex(uint64_t mask) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%#llx", (unsigned long long)mask);
    return buffer;
}

std::vector<std::string> runLines(const std::string &command) {
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

class AlbumGroupQueriesTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(12); }

    // A persistent album of the kind in the group, with the photos, at the top or in the parent.
    template <class Kind = Album>
    Album *make(uint64_t group, const char *name, std::vector<Key> held, Album *parent = nullptr, bool visible = true) {
        auto album = makeRef<Kind>();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setName(ns(name));
        album->setGroup(group);
        album->setVisible(visible);
        for (Key k : held) album->addPhoto(photos[k], false);
        if (parent) {
            album->setParent(parent);
            album->setOrder(int32_t(parent->children().size()));
        } else {
            mgr->addAlbum(album, nullptr);
        }
        return album.get();
    }

    // A tree of every kind of group run: exact runs, mixed masks, hidden albums, a folder.
    void buildTree() {
        db->beginWriteTransaction();
        make(kUserCreatedGroup, "Beach", {0, 1});
        make(kUserCreatedGroup, "Hidden", {2}, nullptr, false);
        Album *trips = make<FolderAlbum>(kFolderGroup, "Trips", {});
        make(kUserCreatedGroup, "Paris", {3, 4}, trips);
        make(kUserCreatedGroup, "Rome", {4, 5}, trips, false);
        make(kBookGroup, "Book", {5});
        make(kUserCreatedGroup | kSlideshowGroup, "Show", {6});
        make(kSubscriptionGroup, "Feed", {6, 7});
        make(kUserCreatedGroup, "Late", {8});
        // Only stored albums stay in the list: the reader sees what the database holds.
        std::vector<Ref<Album>> stored;
        for (const auto &a : mgr->albumRecs())
            if (a->isPersistent()) stored.push_back(a);
        mgr->setAlbumRecs(stored);
        db->endTransaction();
        mgr->sortAlbums(true);
    }

    std::vector<std::string> ourLines(const std::vector<uint64_t> &masks, const std::vector<Key> &probe) {
        std::vector<std::string> out;
        db->beginTransaction();
        std::vector<Album *> all = mgr->allAlbums(), visible;
        for (int32_t i = 0; Album *a = mgr->albumAtIndex(i); ++i) visible.push_back(a);
        out.push_back("alltop " + keysText(all));
        out.push_back("allvisible " + keysText(visible));
        for (uint64_t m : masks) {
            std::vector<Album *> byIndex, visibleByIndex;
            for (int32_t i = 0; Album *a = mgr->albumAtIndex(i, m, false); ++i) byIndex.push_back(a);
            for (int32_t i = 0; Album *a = mgr->albumAtIndex(i, m, true); ++i) visibleByIndex.push_back(a);
            EXPECT_EQ(byIndex, mgr->albumsInGroup(m));
            EXPECT_EQ(visibleByIndex, mgr->visibleAlbumsInGroup(m));
            for (size_t i = 0; i < byIndex.size(); ++i) EXPECT_EQ(mgr->indexOfAlbum(byIndex[i], m, false), int32_t(i));
            Album *last = mgr->lastAlbumInGroup(m);
            out.push_back("count " + hex(m) + " " + std::to_string(mgr->countAlbumsInGroup(m, false)));
            out.push_back("top " + hex(m) + " " + keysText(byIndex));
            out.push_back("visible " + hex(m) + " " + keysText(visibleByIndex));
            out.push_back("tree " + hex(m) + " " + keysText(mgr->allAlbumsInGroup(m)));
            out.push_back("treevisible " + hex(m) + " " + keysText(mgr->allVisibleAlbumsInGroup(m)));
            out.push_back("last " + hex(m) + " " + std::to_string(last ? last->key() : 0));
            out.push_back("start " + hex(m) + " " + std::to_string(mgr->startIndexOfGroup(m)));
            out.push_back("end " + hex(m) + " " + std::to_string(mgr->endIndexOfGroup(m)));
        }
        for (Key p : probe) {
            Album *first = mgr->firstAlbumContainingPhoto(p), *sub = mgr->firstSubscriptionAlbumContainingPhoto(p);
            out.push_back("containing " + std::to_string(p) + " " + std::to_string(first ? first->key() : 0));
            out.push_back("subscription " + std::to_string(p) + " " + std::to_string(sub ? sub->key() : 0));
        }
        db->endTransaction();
        return out;
    }
};

}  // namespace

TEST_F(AlbumGroupQueriesTest, ListsCountsAndIndexesAgreeWithAnIndependentReaderOfTheDatabase) {
    buildTree();
    const std::vector<uint64_t> masks = {kUserCreatedGroup,
                                         kFolderGroup,
                                         kBookGroup,
                                         kSubscriptionGroup,
                                         kUserCreatedGroup | kSlideshowGroup,
                                         kBookGroup | kSlideshowGroup,
                                         kArchiveAlbumGroup,
                                         kTrashGroup,
                                         kPeopleGroup,
                                         0xFFFFFFFF};
    std::vector<Key> probe;
    for (Key i : {0, 2, 4, 5, 6, 7, 9}) probe.push_back(photos[i]);
    std::string command = "LC_ALL=C python3 '" KR_SOURCE_DIR "/tests/Album/data/album_groups.py' '" + root.file("KestroMain.db") + "'";
    for (uint64_t m : masks) command += " " + hex(m);
    command += " --";
    for (Key p : probe) command += " " + std::to_string(p);
    std::vector<std::string> theirs = runLines(command);
    ASSERT_FALSE(theirs.empty()) << command;
    EXPECT_EQ(ourLines(masks, probe), theirs);
}

// The cases the reader does not see: invisible albums at the top, albums
// outside the list, a group of two for a singleton, moves.
TEST_F(AlbumGroupQueriesTest, IndexesCountInvisibleAlbumsOnlyWhereAsked) {
    buildTree();
    db->beginWriteTransaction();
    Album *hiddenTop = make(kUserCreatedGroup, "First and hidden", {}, nullptr, false);
    Album *loose = make(kUserCreatedGroup, "Loose", {});
    mgr->moveAlbum(hiddenTop, mgr->albumRecs().front().get());
    db->endTransaction();
    db->beginTransaction();
    ASSERT_EQ(mgr->albumRecs().front().get(), hiddenTop);
    // albumAtIndex: 0 counts only visible albums; indexOfAlbum counts every album.
    EXPECT_NE(mgr->albumAtIndex(0), hiddenTop);
    EXPECT_EQ(mgr->indexOfAlbum(hiddenTop), 0);
    EXPECT_EQ(mgr->indexOfAlbum(mgr->albumAtIndex(0)), 1);
    EXPECT_EQ(mgr->albumAtIndex(-1), nullptr);
    EXPECT_EQ(mgr->albumAtIndex(1000), nullptr);
    EXPECT_EQ(mgr->albumAtIndex(1000, kUserCreatedGroup, false), nullptr);
    // The count ignores the visible-only flag.
    EXPECT_EQ(mgr->countAlbumsInGroup(kUserCreatedGroup, false), mgr->countAlbumsInGroup(kUserCreatedGroup, true));
    // A child is had by the manager; an album out of the list is not.
    Album *paris = mgr->find(ns("paris"));
    ASSERT_TRUE(paris);
    EXPECT_TRUE(mgr->hasAlbum(paris));
    mgr->removeAlbum(Ref<Album>(loose), false, false);
    EXPECT_FALSE(mgr->hasAlbum(loose));
    EXPECT_EQ(mgr->indexOfAlbum(loose), 0x7fffffff);
    EXPECT_EQ(mgr->indexOfAlbum(loose, kUserCreatedGroup, false), 0x7fffffff);
    // A group of one is its singleton; a group of two or more raises.
    EXPECT_EQ(mgr->singletonInGroup(kBookGroup)->key(), mgr->firstAlbumInGroup(kBookGroup)->key());
    EXPECT_EQ(mgr->singletonInGroup(kPrinterGroup), nullptr);
    EXPECT_THROW(mgr->singletonInGroup(kUserCreatedGroup), NSExceptionError);
    db->endTransaction();
}

TEST_F(AlbumGroupQueriesTest, NamesFoundByOperationAndByExactCapitalization) {
    buildTree();
    db->beginTransaction();
    struct Case {
        const char *text;
        int operation;
        std::set<std::string> found;
    };
    const Case cases[] = {
        {"BEACH", 0, {"Beach"}},      {"r", 1, {"Rome"}},          {"E", 2, {"Rome", "Late"}},
        {"o", 3, {"Book", "Show", "Rome", "Favourites", "Holiday"}}, {"IS", 3, {"Paris"}},  {"beach", 7, {}},
        {"nowhere", 0, {}},
    };
    for (const auto &c : cases) {
        std::set<std::string> names;
        auto found = mgr->findAlbumObjects(ns(c.text), c.operation, kUserCreatedGroup | kBookGroup | kFolderGroup);
        for (Album *a : found) names.insert(a->name()->UTF8String());
        EXPECT_EQ(names, c.found) << c.text << " op " << c.operation;
        EXPECT_EQ(names.size(), found.size());
    }
    EXPECT_TRUE(mgr->albumExistsWithNameWithSameCapitalization(ns("Beach")));
    EXPECT_FALSE(mgr->albumExistsWithNameWithSameCapitalization(ns("beach")));
    EXPECT_FALSE(mgr->albumExistsWithNameWithSameCapitalization(ns("Paris"))) << "only the top level";
    db->endTransaction();
}
