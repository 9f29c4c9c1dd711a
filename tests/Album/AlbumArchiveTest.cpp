// Albums of older libraries: the dictionary form, the coder forms of old
// class versions, closed event words, key rebuilding, and hostile album data
// archives.
#include "AlbumTestSupport.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/KeywordMgr.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSValue.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

Ref<Album> fromDictionary(const Ref<NSDictionary> &d, Ref<Album> album = makeRef<Album>()) {
    album->initWithDictionary(d);
    return album;
}

// Writes the coder form of an old Album class version field by field.
class OldAlbumWriter : public NSObject {
    KR_DECLARE_CLASS(OldAlbumWriter, NSObject)
public:
    OldAlbumWriter() = default;
    void encodeWithCoder(NSCoder &c) const override {
        auto keys = KeyMgr::keyMgrWithKey(7);
        if (version <= 6) keys->encodeWithCoder(c);
        c.encodeObject("Trip"_ns);
        c.encodeObject(nullptr);  // no attributes
        int32_t order = 2, direction = 1, n = 1;
        if (version >= 1) {
            c.encodeValueOfObjCType("i", &order);
            c.encodeValueOfObjCType("i", &direction);
        }
        if (version >= 2 && version <= 5) {
            c.encodeObject("ignored"_ns);
            c.encodeValueOfObjCType("i", &n);
            c.encodeObject("ignored too"_ns);
        }
        if (version >= 3) c.encodeObject(child ? NSArray::arrayWithObject(child) : NSArray::array());
        if (version >= 4) {
            char visible = 0;
            c.encodeValueOfObjCType("c", &visible);
            c.encodeObject(NSNumber::numberWithUnsignedLong(42));
        }
        if (version == 5) c.encodeObject("last ignored"_ns);
    }
    int version = 5;
    Ref<NSObject> child;  // written in the same old form
};
KR_DEFINE_CLASS(OldAlbumWriter, NSObject)

// An album kind no reader knows.
class RetiredAlbumKind : public Album {
    KR_DECLARE_CLASS(RetiredAlbumKind, Album)
public:
    RetiredAlbumKind() = default;
    void encodeWithCoder(NSCoder &c) const override {
        Album::encodeWithCoder(c);
        c.encodeObject("its own part"_ns);
    }
};
KR_DEFINE_CLASS(RetiredAlbumKind, Album)

// A record of another application's album format.
class NimboWriter : public NSObject {
    KR_DECLARE_CLASS(NimboWriter, NSObject)
public:
    NimboWriter() = default;
    void encodeWithCoder(NSCoder &c) const override { c.encodeObject(NSDictionary::dictionary()); }
};
KR_DEFINE_CLASS(NimboWriter, NSObject)

Ref<Album> named(const char *name, Key key) {
    auto a = makeRef<Album>();
    a->setName(ns(name));
    a->setKey(key);
    return a;
}

class AlbumArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        AlbumTestPinEnvironment();
        AlbumRegisterClasses();
    }
};

}  // namespace

TEST_F(AlbumArchiveTest, DictionaryFormDefaults) {
    auto plain = fromDictionary(NSDictionary::dictionaryWithObjectsAndKeys("A"_ns, "Name"_ns));
    EXPECT_EQ(plain->uid()->length(), 36u);  // a new UID
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->group(), kUserCreatedGroup);
    auto roll = fromDictionary(NSDictionary::dictionary(), makeRef<RollAlbum>());
    EXPECT_FALSE(roll->isVisible());
    auto search = fromDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithUnsignedLong(999037), "Key"_ns));
    EXPECT_EQ(search->group(), kSearchResultsGroup);
    EXPECT_EQ(search->representedAlbumKeyForLoading(), 999037u);
    auto grouped = fromDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithUnsignedLongLong(0x800), "Group"_ns, "OLD"_ns, "AlbumPublishedURL"_ns, "U1"_ns, "UID"_ns));
    EXPECT_EQ(grouped->group(), kFolderGroup);
    EXPECT_TRUE(grouped->lumiflowURL()->isEqualToString("OLD"_ns));
    EXPECT_TRUE(grouped->uid()->isEqualToString("U1"_ns));

    // Round trip through the dictionary form, children included.
    auto parent = named("Folder", 10);
    parent->addChild(named("Inner", 11));
    parent->_setKeys(KeyMgr::keyMgrWithKey(5));
    auto d = NSMutableDictionary::dictionary();
    parent->encodeWithDictionary(d);
    EXPECT_FALSE(d->objectForKey("Showing_Children"_ns));
    auto back = fromDictionary(d);
    EXPECT_EQ(back->key(), 10u);
    ASSERT_EQ(back->children().size(), 1u);
    EXPECT_EQ(back->children()[0]->parent(), back.get());
    EXPECT_EQ(back->photoKeys(), (std::vector<Key>{5}));
}

TEST_F(AlbumArchiveTest, OldCoderVersions) {
    for (int version : {3, 5}) {
        auto writer = makeRef<OldAlbumWriter>();
        writer->version = version;
        auto child = makeRef<OldAlbumWriter>();
        child->version = version;
        writer->child = child;
        Ref<NSArchiver> a(new NSArchiver());
        a->encodeClassName("OldAlbumWriter", "Album");
        NSClass *cls = OldAlbumWriter::classObject();
        cls->setVersion(version);
        a->encodeObject(writer);
        a->encodeObject("after"_ns);
        NSUnarchiver u(a->archiverData());
        auto album = kr_cast<Album>(u.decodeObject());
        ASSERT_TRUE(album) << version;
        EXPECT_TRUE(album->name()->isEqualToString("Trip"_ns)) << version;
        EXPECT_EQ(album->sortDirection(), 1) << version;
        EXPECT_EQ(album->children().size(), 1u) << version;
        EXPECT_EQ(album->photoKeys(), (std::vector<Key>{7})) << version;
        EXPECT_EQ(album->key(), version == 5 ? 42u : 0u) << version;
        EXPECT_EQ(album->isVisible(), version != 5) << version;
        auto after = kr_cast<NSString>(u.decodeObject());
        ASSERT_TRUE(after) << version;
        EXPECT_TRUE(after->isEqualToString("after"_ns));
    }
}

// The oldest form stores no sort order: the album keeps its stored order,
// as every fresh plain album does; the kinds that compute their photos
// start sorted by date.
TEST_F(AlbumArchiveTest, OldestCoderVersionKeepsTheStoredOrder) {
    auto writer = makeRef<OldAlbumWriter>();
    writer->version = 0;
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeClassName("OldAlbumWriter", "Album");
    OldAlbumWriter::classObject()->setVersion(0);
    a->encodeObject(writer);
    NSUnarchiver u(a->archiverData());
    auto album = kr_cast<Album>(u.decodeObject());
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->name()->isEqualToString("Trip"_ns));
    EXPECT_EQ(album->photoKeys(), (std::vector<Key>{7}));
    EXPECT_EQ(album->sortOrder(), 0);
    EXPECT_EQ(makeRef<Album>()->sortOrder(), 0);
    EXPECT_EQ(makeRef<TrashAlbum>()->sortOrder(), 0);
    EXPECT_EQ(makeRef<ArchiveAlbum>()->sortOrder(), 1);
    EXPECT_EQ(makeRef<FolderAlbum>()->sortOrder(), 1);
    EXPECT_EQ(makeRef<FilterAlbum>()->sortOrder(), 1);
}

TEST_F(AlbumArchiveTest, ClosedEventWordsFollowTheArchiveByteOrder) {
    const uint8_t words[] = {0, 0, 0, 5, 0x05, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF};  // 3 words and a partial one
    auto data = NSData::dataWithBytes(words, sizeof words);
    auto big = AlbumClosedKeysFromData(data, true, nullptr);
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->containsIndex(5));
    EXPECT_TRUE(big->containsIndex(0x05000000));
    EXPECT_TRUE(big->containsIndex(0x00010000));
    EXPECT_EQ(big->count(), 3u);
    auto little = AlbumClosedKeysFromData(data, false, nullptr);
    EXPECT_TRUE(little->containsIndex(0x05000000));
    EXPECT_TRUE(little->containsIndex(5));
    EXPECT_TRUE(little->containsIndex(0x100));
    EXPECT_FALSE(AlbumClosedKeysFromData(NSData::dataWithBytes(words, 3), true, nullptr));
    auto round = AlbumClosedKeysFromData(AlbumClosedKeysData(big), false, nullptr);
    EXPECT_TRUE(round->isEqual(big));
}

// Album archives of an Intel and of a PowerPC machine, written by an
// independent writer (python, from the typed-stream layout), with the closed
// words in the writing machine's byte order. Both give the same keys,
// including those above 0xFFFF (a reading that swapped every word above
// 0xFFFF would turn 65536 into 256 and lose 70000 and 0x12345).
TEST_F(AlbumArchiveTest, ClosedWordsOfIntelAndPowerPCArchivesFromAnIndependentWriter) {
    AlbumTempFolder folder;
    for (const char *machine : {"little", "big"}) {
        SCOPED_TRACE(machine);
        const std::string file = folder.file(machine);
        ASSERT_EQ(std::system(("python3 '" KR_SOURCE_DIR "/tests/Album/data/write_closed_keys_album.py' '" + file + "' " +
                               machine).c_str()),
                  0);
        auto data = NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(file.c_str()));
        ASSERT_TRUE(data);
        NSUnarchiver u(data);
        EXPECT_EQ(u.isBigEndianArchive(), std::string(machine) == "big");
        auto album = kr_cast<Album>(u.decodeObject());
        ASSERT_TRUE(album);
        EXPECT_EQ(album->key(), 410u);
        auto keysOf = [](const Ref<NSIndexSet> &set) {
            std::vector<NSUInteger> keys;
            if (set)
                for (NSUInteger k : *set) keys.push_back(k);
            return keys;
        };
        EXPECT_EQ(keysOf(album->closedRolls()), (std::vector<NSUInteger>{5, 300, 65536, 70000}));
        EXPECT_EQ(keysOf(album->closedStacks()), (std::vector<NSUInteger>{7, 0x12345}));
    }
}

// Older archives hold single keys and key list entries as archived key
// objects or as numbers: both read alike.
TEST_F(AlbumArchiveTest, KeysAsKeyObjectsOrNumbers) {
    auto entries = NSArray::arrayWithObjects(KeyClass::keyWithUnsignedLong(7), NSNumber::numberWithUnsignedLong(3),
                                             KeyClass::keyWithUnsignedLong(7), "not a key"_ns);
    auto d = NSDictionary::dictionaryWithObjectsAndKeys(KeyClass::keyWithUnsignedLong(42), "Key"_ns, entries, "Keys"_ns,
                                                        KeyClass::keyWithUnsignedLong(999039), "Represented_Key"_ns);
    auto album = fromDictionary(d);
    EXPECT_EQ(album->key(), 42u);
    EXPECT_EQ(album->photoKeys(), (std::vector<Key>{7, 3, 7}));
    EXPECT_EQ(album->representedAlbumKeyForLoading(), 999039u);
    auto numbers = fromDictionary(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithUnsignedLong(43), "Key"_ns));
    EXPECT_EQ(numbers->key(), 43u);
    EXPECT_EQ(numbers->representedAlbumKeyForLoading(), 43u);
}

TEST_F(AlbumArchiveTest, RebuildAndRemapKeys) {
    auto a = makeRef<Album>();
    Key keys[] = {7, 3, 7, 9};
    a->_setKeys(KeyMgr::keyMgrWithKeys(keys, 4));
    a->rebuildKeys();
    EXPECT_EQ(a->photoKeys(), (std::vector<Key>{7, 3, 9}));
    AlbumKeyRemap remap = {{3, 30}, {9, 90}, {4, 40}};
    a->remapKeys(&remap);
    EXPECT_EQ(a->photoKeys(), (std::vector<Key>{7, 30, 90}));
}

TEST_F(AlbumArchiveTest, HostileAlbumDataArchiveKeepsTheAlbumsBeforeTheDamage) {
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeClassName("NimboWriter", "NimboAlbum");
    a->encodeClassName("RetiredAlbumKind", "RetiredAlbumKindOfOldVersions");
    a->encodeInt(2);
    a->encodeObject(named("One", 101));
    a->encodeObject("a stray string"_ns);
    a->encodeObject(makeRef<NimboWriter>());
    a->encodeObject(named("Two", 102));
    auto retired = makeRef<RetiredAlbumKind>();
    retired->setName("Three"_ns);
    a->encodeObject(retired);
    a->encodeObject(named("Four", 104));
    Ref<NSData> whole = a->archiverData();
    auto truncated = NSData::dataWithBytes(whole->bytes(), whole->length() - 6);

    AlbumMgr mgr(nullptr, nullptr);
    mgr.readAlbumDataArchive(truncated);
    std::vector<std::string> names;
    for (const auto &album : mgr.albumList()) names.push_back(album->name()->UTF8String());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_TRUE(mgr.albumList()[2]->isMemberOfClass(Album::classObject()));
}

namespace {

// Reads the album data archive in a child process and answers the names of
// the albums read, or nullopt when the reading did not end within 5 seconds
// (the child is then killed).
std::optional<std::vector<std::string>> albumNamesReadWithin5Seconds(const Ref<NSData> &data) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        AlbumMgr mgr(nullptr, nullptr);
        mgr.readAlbumDataArchive(data);
        std::string names;
        for (const auto &album : mgr.albumList()) names += std::string(album->name() ? album->name()->UTF8String() : "") + "\n";
        names += "end\n";
        ssize_t written = write(fds[1], names.data(), names.size());
        _exit(written == ssize_t(names.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[256];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    close(fds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (out.size() < 4 || out.compare(out.size() - 4, 4, "end\n") != 0) return std::nullopt;
    std::vector<std::string> names;
    std::istringstream lines(out.substr(0, out.size() - 4));
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
}

}  // namespace

// Damaged archives whose reading once went on without end after their bytes
// were used up (one found by fuzzing): the reading ends, keeping exactly the
// albums read before the damage.
TEST_F(AlbumArchiveTest, ReadingStopsAtTheEndOfADamagedAlbumDataArchive) {
    auto fuzzed = NSData::dataWithContentsOfFile(
        NSString::stringWithUTF8String(KR_SOURCE_DIR "/tests/Album/corpus/fuzz_album_decoding/endless-archive"));
    ASSERT_TRUE(fuzzed);
    auto names = albumNamesReadWithin5Seconds(fuzzed);
    ASSERT_TRUE(names) << "the reading did not end";
    EXPECT_TRUE(names->empty());

    // Two albums and then no end mark: both are kept and the reading ends.
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeInt(2);
    a->encodeObject(named("One", 101));
    a->encodeObject(named("Two", 102));
    names = albumNamesReadWithin5Seconds(a->archiverData());
    ASSERT_TRUE(names) << "the reading did not end";
    EXPECT_EQ(*names, (std::vector<std::string>{"One", "Two"}));
}

// Writes the seed corpus of the album decoding fuzz target into the folder
// named by KR_ALBUM_SEEDS (run with --gtest_also_run_disabled_tests).
TEST_F(AlbumArchiveTest, DISABLED_WriteFuzzSeeds) {
    const char *folder = std::getenv("KR_ALBUM_SEEDS");
    ASSERT_TRUE(folder);
    auto write = [&](const char *name, const Ref<NSData> &data) {
        ASSERT_TRUE(data->writeToFile(NSString::stringWithFormat("%s/%s", folder, name), true));
    };
    auto filters = NSArray::arrayWithObjects(Filter::textFilter(2, 6, "sea"_ns, false), Filter::rankingFilterWithOperation(6, 2, 4),
                                             Filter::gpsRegionFilter(NSMakeRect(170, -10, -170, 10), true));
    write("filters", FilterArrayData(filters));
    auto mgr = KeywordMgr::initWithDB(nullptr);
    mgr->findOrAddKeywordByString("Beach"_ns);
    mgr->addSubcategoryNamed("Travel"_ns, nullptr);
    write("keywords", mgr->keywordData());
    auto parent = named("Folder", 10);
    parent->addChild(named("Inner", 11));
    write("album", NSArchiver::archivedDataWithRootObject(parent));
}
