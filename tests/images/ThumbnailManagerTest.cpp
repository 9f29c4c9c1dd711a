#include "ThumbnailLibraryFixture.h"
#include "images/KRJPEGCodec.h"
#include "platform/Foundation/NSRunLoop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using kr_test::colourOf;
using kr_test::Kind;
using kr_test::ThumbnailLibrary;

namespace {

std::vector<Kind> mixedKinds(int n) {
    std::vector<Kind> kinds(size_t(n), Kind::Normal);
    for (int i = 3; i < n; i += 97) kinds[size_t(i)] = Kind::NoEvent;
    for (int i = 5; i < n; i += 101) kinds[size_t(i)] = Kind::Network;
    for (int i = 7; i < n; i += 103) kinds[size_t(i)] = Kind::MissingFile;
    return kinds;
}

// The photo's JPEG record decodes to its own colour.
void expectOwnRecord(ThumbnailManager &manager, KRPhotoInfo *photo, int i) {
    int32_t size = 0;
    KRDataBlock jpeg = manager.thumbnailDataForPhoto2(photo, ThumbnailManager::kTypeJPEG, &size, false);
    ASSERT_TRUE(jpeg) << i;
    EXPECT_LE(size, 8188);
    KRDecodedJPEG decoded;
    ASSERT_TRUE(KRDecodeJPEG(jpeg->data(), jpeg->size(), 0, decoded)) << i;
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(decoded.image, 5, 5, argb));
    auto c = colourOf(i);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(argb[k + 1], c[size_t(k)], 8) << "photo " << i;
    KRDataBlock square = manager.thumbnailDataForPhoto2(photo, ThumbnailManager::kType64, &size, false);
    ASSERT_TRUE(square);
    EXPECT_EQ(size, 16384);
}

class ThumbnailRebuildTest : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailManager::statistics().reset(); }
};

TEST_F(ThumbnailRebuildTest, RebuildLaysOutTheAlbumInOrder) {
    const int n = 1000;
    auto kinds = mixedKinds(n);
    kinds[10] = Kind::Large;
    ThumbnailLibrary library(kinds);
    auto manager = library.manager();
    ASSERT_TRUE(manager->hasCaches());
    manager->checkThumbCaches2(false);

    int32_t expected = 0;
    for (int i = 0; i < n; ++i) {
        KRPhotoInfo *photo = library.photo(i);
        Kind kind = kinds[size_t(i)];
        if (kind == Kind::Normal || kind == Kind::Large) {
            EXPECT_EQ(photo->thumbCacheIndex(), expected++) << i;
        } else if (kind == Kind::MissingFile) {
            EXPECT_EQ(photo->thumbCacheIndex(), -1) << i;
        }
    }
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), expected);
    EXPECT_EQ(manager->segmentCacheFileJPG()->segmentCount(), expected);
    // Progress: the text once at 0, then every fifth photo without text.
    ASSERT_EQ(library.host().values.size(), 200u);
    for (size_t k = 0; k < 200; ++k) EXPECT_DOUBLE_EQ(library.host().values[k], double(k * 5) / n);
    EXPECT_EQ(library.host().texts, std::vector<double>{0});
    for (int i : {0, 1, 2, 499, 998}) expectOwnRecord(*manager, library.photo(i), i);

    // The 400 x 300 thumbnail is stretched over the whole square.
    int32_t size = 0;
    KRDataBlock square = manager->thumbnailDataForPhoto2(library.photo(10), ThumbnailManager::kType64, &size, false);
    ASSERT_TRUE(square);
    for (size_t p = 0; p < square->size(); p += 4) ASSERT_EQ((*square)[p], 255) << p;

    // The headers hold the counts once the rebuild is over.
    auto header = kr_test::readAll(manager->segmentCacheFile64()->path()->UTF8String());
    EXPECT_EQ(kr_test::be32(header, 4), uint32_t(expected));
}

TEST_F(ThumbnailRebuildTest, RebuildsAreByteExact) {
    ThumbnailLibrary library(std::vector<Kind>(60, Kind::Normal));
    auto manager = library.manager();
    std::vector<std::vector<uint8_t>> runs[2];
    for (auto &files : runs) {
        manager->checkThumbCaches2(true);
        for (SegmentCacheFile *file : {manager->segmentCacheFile64(), manager->segmentCacheFileJPG()})
            files.push_back(kr_test::readAll(file->path()->UTF8String()));
    }
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[0][0].size(), 4096u + 60 * 16384);
    EXPECT_EQ(runs[0], runs[1]);
}

// One worker (a process held to one core) lays out the bytes that all the
// cores do.
TEST_F(ThumbnailRebuildTest, RebuildsAreByteExactWithOneWorkerOrMany) {
    ThumbnailLibrary library(std::vector<Kind>(80, Kind::Normal));
    auto manager = library.manager();
    auto files = [&] {
        std::vector<std::vector<uint8_t>> bytes;
        for (SegmentCacheFile *file : {manager->segmentCacheFile64(), manager->segmentCacheFileJPG()})
            bytes.push_back(kr_test::readAll(file->path()->UTF8String()));
        return bytes;
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
        manager->checkThumbCaches2(true);
        _exit(0);
    }
    int status = -1;
    for (int tries = 0; tries < 6000 && waitpid(child, &status, WNOHANG) == 0; ++tries) usleep(10000);
    if (!WIFEXITED(status)) kill(child, SIGKILL), waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the one-core rebuild failed or passed 60 s";
    auto one = files();
    manager->checkThumbCaches2(true);
    EXPECT_EQ(files(), one);
    EXPECT_EQ(one[0].size(), 4096u + 80 * 16384);
}

TEST_F(ThumbnailRebuildTest, WhenTheCachesAreRebuilt) {
    ThumbnailLibrary library(std::vector<Kind>(20, Kind::Normal));
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    ASSERT_EQ(manager->segmentCacheFile64()->segmentCount(), 20);
    size_t progress = library.host().texts.size();
    manager->checkThumbCaches2(false);  // both hold records: nothing to do
    EXPECT_EQ(library.host().texts.size(), progress);

    struct Case {
        const char *what;
        std::function<void()> damage;
    } cases[] = {
        {"one file empty", [&] { manager->segmentCacheFileJPG()->resetAndOpen(); }},
        {"counts differ", [&] { manager->segmentCacheFile64()->newIndex(); }},
        {"index beyond the count", [&] { library.photo(4)->setThumbCacheIndex(20, false); }},
    };
    for (const auto &c : cases) {
        c.damage();
        manager->checkThumbCaches2(false);
        EXPECT_EQ(library.host().texts.size(), ++progress) << c.what;
        EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 20) << c.what;
        EXPECT_EQ(manager->segmentCacheFileJPG()->segmentCount(), 20) << c.what;
        for (int i = 0; i < 20; ++i) EXPECT_EQ(library.photo(i)->thumbCacheIndex(), i) << c.what;
    }
    library.album().removeAll();  // an empty album rebuilds nothing, even forced
    manager->checkThumbCaches2(true);
    EXPECT_EQ(library.host().texts.size(), progress);
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 20);
}

TEST_F(ThumbnailRebuildTest, KilledRebuildIsDoneAgainOnReopen) {
    ThumbnailLibrary library(std::vector<Kind>(400, Kind::Normal));
    {
        auto manager = library.manager();
        manager->checkThumbCaches2(false);  // a complete cache with the old layout
    }
    // Reverse the album so that a rebuild gives every photo another index.
    std::vector<KRPhotoInfo *> reversed;
    for (int i = library.count() - 1; i >= 0; --i) reversed.push_back(library.photo(i));
    library.album().removeAll();
    for (KRPhotoInfo *photo : reversed) library.album().insertPhoto(photo, false, library.album().count(), false, false);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("KR_KILL_AT", "610", 1);  // two segment writes a photo: about 300 photos in
        KRFaultStepsReload();
        auto manager = library.manager();
        manager->checkThumbCaches2(true);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // The child's index changes died with it; its files say "empty".
    auto manager = library.manager();
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 0);
    manager->checkThumbCaches2(false);
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 400);
    for (int i = 0; i < 400; i += 37) expectOwnRecord(*manager, library.photo(i), i);
}

// With no library album to go by (the host answers none) the store's photos
// are laid out in ascending key order; the fixture's keys fall as its album
// goes on.
TEST_F(ThumbnailRebuildTest, WithoutALibraryAlbumTheStoresPhotosGoInKeyOrder) {
    ThumbnailLibrary library(std::vector<Kind>(30, Kind::Normal));
    library.host().album = nullptr;
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 30);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(library.photo(i)->thumbCacheIndex(), 29 - i) << i;
    for (int i : {0, 13, 29}) expectOwnRecord(*manager, library.photo(i), i);
}

// The files older libraries kept beside the caches go once the caches are
// laid out: not when there is nothing to lay out, and not when the rebuild
// is cut short.
TEST_F(ThumbnailRebuildTest, OlderCacheFilesGoOnlyOnceTheCachesStand) {
    ThumbnailLibrary library(std::vector<Kind>(400, Kind::Normal));
    const char *const old[] = {"Thumb32.map", "Thumb64.map", "ThumbJPG.map", "Thumb32Segment.data"};
    for (const char *name : old) kr_test::writeAll(library.folder().file(name), std::vector<uint8_t>{'o', 'l', 'd'});
    auto allThere = [&] {
        return std::all_of(std::begin(old), std::end(old),
                           [&](const char *name) { return ::access(library.folder().file(name).c_str(), F_OK) == 0; });
    };
    auto emptyAlbum = std::make_unique<KRPhotoList>();
    library.host().album = emptyAlbum.get();
    library.manager()->checkThumbCaches2(true);
    EXPECT_TRUE(allThere()) << "removed with nothing laid out";
    library.host().album = &library.album();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("KR_KILL_AT", "100", 1);  // some fifty photos in
        KRFaultStepsReload();
        library.manager()->checkThumbCaches2(true);
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(allThere()) << "removed before the caches were written";

    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 400);
    for (const char *name : old) EXPECT_NE(::access(library.folder().file(name).c_str(), F_OK), 0) << name;
}

// Cache files that are links (to a file outside the library, to nothing)
// are replaced by the rebuild; what they pointed at is not touched.
TEST_F(ThumbnailRebuildTest, LinkedCacheFilesAreReplacedNotFollowed) {
    ThumbnailLibrary library(std::vector<Kind>(20, Kind::Normal));
    kr_test::ScratchFolder outside;
    const std::vector<uint8_t> precious(5000, 0x5A);
    kr_test::writeAll(outside.file("photo.jpg"), precious);
    ASSERT_EQ(::symlink(outside.file("photo.jpg").c_str(), library.folder().file("Thumb64Segment.data").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("gone.data").c_str(), library.folder().file("ThumbJPGSegment.data").c_str()), 0);
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    EXPECT_EQ(kr_test::readAll(outside.file("photo.jpg")), precious);
    EXPECT_NE(::access(outside.file("gone.data").c_str(), F_OK), 0);
    for (const char *name : {"Thumb64Segment.data", "ThumbJPGSegment.data"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(library.folder().file(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 20);
    for (int i : {0, 19}) expectOwnRecord(*manager, library.photo(i), i);
}

// Records made ahead in one order are laid out in another, each photo with
// its own; two photos that share a thumbnail file both get its record.
TEST_F(ThumbnailRebuildTest, RecordsMadeAheadAreLaidOutInTheLaterOrder) {
    const int n = 40;
    ThumbnailLibrary library(std::vector<Kind>(size_t(n), Kind::Normal));
    library.photo(1)->storeImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(library.folder().path(),
                                                                               NSSTR("Thumbs/0.jpg"),
                                                                               FourCC("JPEG"))));
    auto manager = library.manager();
    manager->prefetchRecordsFromExistingImages(&library.album());
    KRPhotoList reversed;
    for (int i = n - 1; i >= 0; --i) reversed.insertPhoto(library.photo(i), false, reversed.count(), false, false);
    manager->rebuildFromExistingImages(&reversed, library.host());
    reversed.removeAll();
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(library.photo(i)->thumbCacheIndex(), n - 1 - i) << i;
    for (int i : {0, 2, 20, 39}) expectOwnRecord(*manager, library.photo(i), i);
    expectOwnRecord(*manager, library.photo(1), 0);
}

// A photo whose thumbnail is another file by the time the caches are laid
// out gets the records of that file, not those made ahead of its old one.
TEST_F(ThumbnailRebuildTest, RecordsMadeAheadOfAThumbnailSinceReplacedAreNotUsed) {
    const int n = 12;
    ThumbnailLibrary library(std::vector<Kind>(size_t(n), Kind::Normal));
    auto manager = library.manager();
    manager->prefetchRecordsFromExistingImages(&library.album());
    library.photo(3)->storeImage(kKRImageThumbnail, new KRFileImage(KRFileInfo(library.folder().path(),
                                                                               NSSTR("Thumbs/7.jpg"),
                                                                               FourCC("JPEG"))));
    manager->rebuildFromExistingImages(&library.album(), library.host());
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), n);
    expectOwnRecord(*manager, library.photo(3), 7);
    for (int i : {0, 2, 4, 7, 11}) expectOwnRecord(*manager, library.photo(i), i);
}

namespace {

// The threads of this process: id, state letter and niceness, read from
// /proc (fields 3 and 19 of a task's stat; the name in parentheses may hold
// spaces).
struct TaskState {
    pid_t tid;
    char state;
    int nice;
};
std::vector<TaskState> processTasks() {
    std::vector<TaskState> tasks;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        // A thread that ended meanwhile reads as nothing.
        std::string text(512, '\0');
        const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? -1 : ::read(fd, text.data(), text.size());
        if (fd >= 0) ::close(fd);
        text.resize(got > 0 ? size_t(got) : 0);
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (f.size() < 17) continue;  // f[0] is field 3
        tasks.push_back({pid_t(std::stoi(entry.path().filename().string())), f[0][0], std::stoi(f[16])});
    }
    return tasks;
}

std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    for (const TaskState &t : processTasks()) ids.insert(t.tid);
    return ids;
}

// Waits (20 s at most) until the threads started since `before` are all
// asleep; answers whether they got there, with them in `workers`.
bool waitForSleepingWorkers(const std::set<pid_t> &before, std::vector<TaskState> *workers) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        workers->clear();
        for (const TaskState &t : processTasks())
            if (!before.count(t.tid)) workers->push_back(t);
        if (!workers->empty() &&
            std::all_of(workers->begin(), workers->end(), [](const TaskState &t) { return t.state == 'S'; }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// The records made ahead for a library being converted: the commit waits for
// them, and workers below the caller's priority would wait for every other
// program of a busy machine. Once made, the workers sleep until the rebuild
// takes the records over: each of them has set its priority by then.
TEST_F(ThumbnailRebuildTest, RecordsMadeAheadForAConversionRunAtTheCallersPriority) {
    const int n = 24;
    ThumbnailLibrary library(std::vector<Kind>(size_t(n), Kind::Normal));
    auto manager = library.manager();
    const std::set<pid_t> before = threadIds();
    errno = 0;
    const int callerNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    manager->prefetchRecordsFromExistingImages(&library.album());
    std::vector<TaskState> workers;
    ASSERT_TRUE(waitForSleepingWorkers(before, &workers)) << "the record workers never went to sleep";
    for (const TaskState &t : workers) EXPECT_EQ(t.nice, callerNice) << "thread " << t.tid;
    manager->rebuildFromExistingImages(&library.album(), library.host());
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), n);
}

// Every record made ahead before the rebuild takes them over: the rebuild
// has none left to make and lays out each photo with its own.
TEST_F(ThumbnailRebuildTest, RecordsAllMadeAheadAreLaidOutWithoutMakingMore) {
    const int n = 30;
    ThumbnailLibrary library(std::vector<Kind>(size_t(n), Kind::Normal));
    auto manager = library.manager();
    const std::set<pid_t> before = threadIds();
    manager->prefetchRecordsFromExistingImages(&library.album());
    // The workers sleep once every record is made (the window is the whole list).
    std::vector<TaskState> workers;
    ASSERT_TRUE(waitForSleepingWorkers(before, &workers)) << "the record workers never went to sleep";
    manager->rebuildFromExistingImages(&library.album(), library.host());
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(library.photo(i)->thumbCacheIndex(), i) << i;
        expectOwnRecord(*manager, library.photo(i), i);
    }
}

class ThumbnailManagerThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailManager::statistics().reset(); }
    static bool waitFor(const std::function<bool()> &done) {
        return NSRunLoop::runUntil(done, 10.0, NSDefaultRunLoopMode);
    }
};

class Completion : public NSObject {
    KR_DECLARE_CLASS(Completion, NSObject)
public:
    Completion() = default;
    void done(const id &holder) {
        calls++;
        withHolder = holder != nullptr;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> withHolder{false};
};
KR_DEFINE_CLASS(Completion, NSObject)
KR_METHODS(Completion) { cls.addMethod("done:", &Completion::done); }

TEST_F(ThumbnailManagerThreadTest, ReadsHitsAndMisses) {
    ThumbnailLibrary library(std::vector<Kind>(12, Kind::Normal));
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    manager->emptyObjectCaches();
    auto &stats = ThumbnailManager::statistics();
    stats.reset();
    int32_t size = 0;
    EXPECT_FALSE(manager->thumbnailDataForPhoto2(library.photo(2), 3, &size, true));  // cached only, nothing cached
    KRDataBlock first = manager->thumbnailDataForPhoto2(library.photo(2), 3, &size, false);
    KRDataBlock second = manager->thumbnailDataForPhoto2(library.photo(2), 3, &size, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(stats.misses.load(), 1);
    EXPECT_EQ(stats.hits.load(), 1);
    EXPECT_FALSE(manager->thumbnailDataForPhoto2(library.photo(2), 4, &size, false));
    EXPECT_EQ(size, 0);
    library.photo(3)->setThumbCacheIndex(-1, false);
    EXPECT_FALSE(manager->thumbnailDataForPhoto2(library.photo(3), 3, &size, false));
    EXPECT_EQ(stats.misses.load() + stats.hits.load(), 2);
}

TEST_F(ThumbnailManagerThreadTest, ReadersOfOneThumbnailAtOnceShareOneBlock) {
    // A preload and readers on other threads all read the same records: each
    // record is read into memory once, and every reader holds that block.
    ThumbnailLibrary library(std::vector<Kind>(40, Kind::Normal));
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    manager->emptyObjectCaches();
    auto &stats = ThumbnailManager::statistics();
    stats.reset();
    auto *array = new ThumbDataArray;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < library.count(); ++i) array->addPhoto(library.photo(i), 3, uint32_t(i));
    constexpr int kReaders = 4;
    std::vector<std::vector<KRDataBlock>> got(kReaders, std::vector<KRDataBlock>(size_t(library.count())));
    std::vector<std::thread> readers;
    manager->preloadThumbnailDataForPhotos(array);
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            for (int i = 0; i < library.count(); ++i) {
                int32_t size = 0;
                got[size_t(r)][size_t(i)] = manager->thumbnailDataForPhoto2(library.photo(i), 3, &size, false);
            }
        });
    for (auto &reader : readers) reader.join();
    ASSERT_TRUE(waitFor([&] { return !manager->isPreloadingThumbnailData(); }));
    for (int i = 0; i < library.count(); ++i) {
        int32_t size = 0;
        KRDataBlock kept = manager->thumbnailDataForPhoto2(library.photo(i), 3, &size, true);
        ASSERT_TRUE(kept) << i;
        for (int r = 0; r < kReaders; ++r) EXPECT_EQ(got[size_t(r)][size_t(i)], kept) << r << " " << i;
    }
    EXPECT_EQ(stats.misses.load(), library.count());
    EXPECT_EQ(stats.cachedJPEG.load(), library.count());
}

TEST_F(ThumbnailManagerThreadTest, ThreadedRequestsInlineWhenMostlyCached) {
    ThumbnailLibrary library(std::vector<Kind>(10, Kind::Normal));
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    manager->emptyObjectCaches();
    auto &stats = ThumbnailManager::statistics();
    stats.reset();
    int32_t size;
    for (int i = 0; i < 9; ++i) manager->thumbnailDataForPhoto2(library.photo(i), 3, &size, false);
    ThumbDataArray array;
    for (int i = 0; i < 10; ++i) array.addPhoto(library.photo(i), 3, uint32_t(i));
    auto completion = makeRef<Completion>();
    ASSERT_TRUE(manager->thumbnailDataForPhotosThreaded(&array, true, SEL("done:"), completion.get()));
    EXPECT_EQ(stats.threadedRequests.load(), 1);  // 9 of 10 is not more than 0.9
    ASSERT_TRUE(waitFor([&] { return completion->calls == 1; }));
    EXPECT_TRUE(completion->withHolder);
    for (const auto &entry : array) EXPECT_TRUE(entry.data) << entry.tag;

    ThumbDataArray again;
    for (int i = 0; i < 10; ++i) again.addPhoto(library.photo(i), 3, uint32_t(i));
    ASSERT_TRUE(waitFor([&] { return !manager->isRunningThumbnailRequest(); }));
    ASSERT_TRUE(manager->thumbnailDataForPhotosThreaded(&again, true, SEL("done:"), completion.get()));
    EXPECT_EQ(stats.inlineRequests.load(), 1);
    EXPECT_EQ(completion->calls, 2);  // at once, on this thread, without argument
    EXPECT_FALSE(completion->withHolder);
}

TEST_F(ThumbnailManagerThreadTest, RequestsDuringARebuildAreRefused) {
    ThumbnailLibrary library(std::vector<Kind>(10, Kind::Normal));
    auto manager = library.manager();
    ThumbDataArray array;
    array.addPhoto(library.photo(0), 3, 0);
    bool refused = false;
    library.host().onResponsive = [&] {
        if (!refused) refused = !manager->thumbnailDataForPhotosThreaded(&array, false, SEL("done:"), nullptr);
    };
    manager->checkThumbCaches2(true);
    EXPECT_TRUE(refused);
    EXPECT_EQ(ThumbnailManager::statistics().threadedRejected.load(), 1);
}

TEST_F(ThumbnailManagerThreadTest, StoppedPreloadReadsAPrefix) {
    ThumbnailLibrary library(std::vector<Kind>(300, Kind::Normal));
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    manager->emptyObjectCaches();
    auto *array = new ThumbDataArray;
    for (int i = 0; i < library.count(); ++i) array->addPhoto(library.photo(i), 2, uint32_t(i));
    manager->preloadThumbnailDataForPhotos(array);  // the manager owns it now
    manager->stopPreloadingThumbnailData();
    EXPECT_FALSE(manager->isPreloadingThumbnailData());
    auto &stats = ThumbnailManager::statistics();
    EXPECT_EQ(stats.preloadRequests.load(), 1);
    size_t read = 0;
    while (read < array->size() && (*array)[read].data) ++read;
    for (size_t i = read; i < array->size(); ++i) EXPECT_FALSE((*array)[i].data) << i;
    EXPECT_EQ(stats.preloadsStopped.load(), read < array->size() ? 1 : 0);
}

TEST_F(ThumbnailManagerThreadTest, EachPreloadReadsItsWholeList) {
    // Preloads one after another, as the views start one after each frame,
    // each stopping the one before: every list handed over is read.
    ThumbnailLibrary library(std::vector<Kind>(30, Kind::Normal));
    auto manager = library.manager();
    manager->checkThumbCaches2(false);
    auto &stats = ThumbnailManager::statistics();
    stats.reset();
    for (int round = 0; round < 20; ++round) {
        manager->emptyObjectCaches();
        auto *array = new ThumbDataArray;
        for (int i = 0; i < library.count(); ++i) array->addPhoto(library.photo(i), 2 + round % 2, uint32_t(i));
        manager->preloadThumbnailDataForPhotos(array);
        if (round % 4 == 3) continue;  // the next one stops it wherever it is
        ASSERT_TRUE(waitFor([&] { return !manager->isPreloadingThumbnailData(); })) << round;
        for (const auto &entry : *array) EXPECT_TRUE(entry.data) << round << " " << entry.tag;
    }
    manager->stopPreloadingThumbnailData();  // the last one ends before its photos go
    EXPECT_EQ(stats.preloadRequests.load(), 20);
}

TEST_F(ThumbnailManagerThreadTest, AddThumbDataTakesOneIndexInBothFiles) {
    ThumbnailLibrary library({});
    auto manager = library.manager();
    for (int i = 0; i < 41; ++i) manager->addThumbData64(nullptr, 0, nullptr);
    std::vector<uint8_t> square(16384, 0x7F), jpeg = kr_test::patternJPEG(64, 48, kr_test::Pattern::Gradient);
    EXPECT_EQ(manager->addThumbData64(square.data(), 16384, &jpeg), 41);
    EXPECT_EQ(manager->segmentCacheFile64()->segmentCount(), 42);
    EXPECT_EQ(manager->segmentCacheFileJPG()->segmentCount(), 42);
    int32_t length = 0;
    auto back = manager->segmentCacheFileJPG()->readSegment(41, &length);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, jpeg);
}

TEST_F(ThumbnailManagerThreadTest, LargeArraysStayReadableAfterEviction) {
    // 3000 records of 16384 bytes do not fit a 40 MiB cache: the array's first
    // entries are evicted by its last ones while the caller still holds them.
    std::vector<Kind> kinds(3000, Kind::Normal);
    ThumbnailLibrary library(kinds);
    auto manager = library.manager();
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> square(16384, uint8_t(i));
        library.photo(i)->setThumbCacheIndex(manager->addThumbData64(square.data(), 16384, nullptr), false);
    }
    ThumbDataArray array;
    for (int i = 0; i < 3000; ++i) array.addPhoto(library.photo(i), 2, uint32_t(i));
    ASSERT_TRUE(manager->thumbnailDataForPhotos(&array, false));
    EXPECT_LT(manager->objectCache()->currentSize(), 40 << 20);
    for (const auto &entry : array) {
        ASSERT_TRUE(entry.data) << entry.tag;
        EXPECT_EQ(entry.dataSize, 16384);
        EXPECT_EQ((*entry.data)[16383], uint8_t(entry.tag));
    }
}

TEST_F(ThumbnailManagerThreadTest, TemporaryOrMountedLibrariesKeepNoCaches) {
    for (bool temporary : {true, false}) {
        ThumbnailLibrary library(std::vector<Kind>(2, Kind::Normal));
        library.store().mTemporary = temporary;
        library.host().mounted = !temporary;
        auto manager = library.manager();
        EXPECT_FALSE(manager->hasCaches());
        int32_t size = 5;
        EXPECT_FALSE(manager->thumbnailDataForPhoto2(library.photo(0), 3, &size, false));
        EXPECT_EQ(size, 0);
        EXPECT_EQ(manager->addThumbData64(nullptr, 0, nullptr), -1);
        EXPECT_FALSE(kr_test::readAll(library.folder().file("ThumbJPGSegment.data")).size());
    }
}

}  // namespace

// A rebuild started early lays out, while the caller goes on, what a rebuild
// run at once does; one not finished stops when its caches close, leaving
// them "empty" for the next check.
TEST_F(ThumbnailManagerThreadTest, ARebuildStartedEarlyLaysOutWhatOneRunAtOnceDoes) {
    auto kinds = std::vector<Kind>(150, Kind::Normal);
    kinds[7] = kinds[90] = Kind::MissingFile;
    kinds[40] = Kind::NoEvent;
    ThumbnailLibrary library(kinds);
    auto files = [](ThumbnailManager &manager) {
        std::vector<std::vector<uint8_t>> bytes;
        for (SegmentCacheFile *file : {manager.segmentCacheFile64(), manager.segmentCacheFileJPG()})
            bytes.push_back(kr_test::readAll(file->path()->UTF8String()));
        return bytes;
    };
    auto indexes = [&] {
        std::vector<int32_t> all;
        for (int i = 0; i < library.count(); ++i) all.push_back(library.photo(i)->thumbCacheIndex());
        return all;
    };
    auto manager = library.manager();
    manager->rebuildFromExistingImages(&library.album(), library.host());
    const auto atOnce = files(*manager);
    const auto indexesAtOnce = indexes();
    EXPECT_EQ(indexesAtOnce[7], -1);
    EXPECT_EQ(indexesAtOnce[8], 7);

    manager->startRebuildFromExistingImages(&library.album());
    size_t read = 0;  // the caller goes on reading its photos meanwhile
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < library.count(); ++i) read += library.photo(i)->eventKey();
    EXPECT_GT(read, 0u);
    manager->finishRebuildFromExistingImages(&library.album(), library.host());
    EXPECT_EQ(files(*manager), atOnce);
    EXPECT_EQ(indexes(), indexesAtOnce);

    manager->startRebuildFromExistingImages(&library.album());
    manager->closeCaches();
    manager->finishRebuildFromExistingImages(&library.album(), library.host());  // nothing left to finish
    auto reopened = library.manager();
    EXPECT_EQ(reopened->segmentCacheFile64()->segmentCount(), 0);
    reopened->rebuildFromExistingImages(&library.album(), library.host());
    EXPECT_EQ(files(*reopened), atOnce);
}
