// The upgrade of a library of the third generation with its thumbnails,
// phase by phase, against what the same work costs done plainly, measured in
// the same run on the same data, for libraries of 2,000, 10,000 and 50,000
// photos:
//   - ours: the road as the driver runs it: the library document reads the
//     old library, builds the new databases, adds the albums, makes the face
//     store, writes the metadata backup, builds the thumbnail caches and
//     commits; then the finishing steps (phase 2). The phases are told apart
//     by the services the road calls at their boundaries, wrapped here with a
//     clock;
//   - baseline: plain SQLite inserting one row per photo (one prepared
//     statement, one transaction) plus a libjpeg decode and encode of every
//     thumbnail on all cores.
// The thumbnails are 360 x 240 JPEG files, the size the older versions kept.
// A line per phase and size, and the total of each size:
//   upgrade <phase> photos=N ours_s=.. baseline=sqlite+jpeg baseline_s=.. ratio=.. main_cpu_s=..
// (main_cpu_s: the processor time of the thread driving the upgrade; what
// the phase took beyond it, that thread spent waiting.) Each phase is
// compared with the whole baseline of its size; then
//   upgrade spread ratio_min=.. ratio_max=.. spread=..
// the totals' ratios across the sizes (spread: max / min - 1).
// Target: the total of 10,000 photos at most 1.5 times the baseline, and the
// totals' ratios of the three sizes within 10 % of each other (spread at
// most 0.1). The machine should be quiet: the baseline uses every core.
//   bench_Upgrade [photos [runs]]   (without photos: the three sizes; runs: 3)
// For profiling and output checks (environment):
//   KR_BENCH_UPGRADE_LIBRARY=dir  the old library is kept in dir and taken
//                                 from there when it is already made (with
//                                 several sizes, in dir-<photos>);
//   KR_BENCH_UPGRADE_KEEP=dir     the last run's upgraded library is moved
//                                 to dir (replacing it; with several sizes,
//                                 dir-<photos>);
//   KR_BENCH_UPGRADE_NO_BASELINE=1  the baseline is not run.
// Under callgrind every phase's costs are dumped under the phase's name
// (callgrind_annotate them, or sum the "desc: Trigger" parts).
#include "../BenchTiming.h"
#include "Album/AlbumMgr.h"
#include "Backup/LibraryCommit.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <jpeglib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

namespace fs = std::filesystem;

const char *const kPhases[] = {"read",       "database", "albums", "faces",  "thumbnails",
                               "backup",     "commit",   "phase 2"};

// The calling thread's processor time, in seconds.
double threadCPUSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The time spent in each phase, and the processor time the driving thread
// spent in it (the difference is its waiting): mark() closes the running
// phase and opens the next.
class PhaseClock {
public:
    using Clock = std::chrono::steady_clock;
    void start(const char *phase)
    {
        mSeconds.clear();
        mCPUSeconds.clear();
        mPhase = phase;
        CALLGRIND_ZERO_STATS;
        mSince = Clock::now();
        mCPUSince = threadCPUSeconds();
    }
    void mark(const char *phase)
    {
        const auto now = Clock::now();
        const double cpu = threadCPUSeconds();
        if (mPhase) {
            mSeconds[mPhase] += std::chrono::duration<double>(now - mSince).count();
            mCPUSeconds[mPhase] += cpu - mCPUSince;
            CALLGRIND_DUMP_STATS_AT(mPhase);
        }
        mPhase = phase;
        mSince = now;
        mCPUSince = cpu;
    }
    const char *phase() const { return mPhase; }
    std::map<std::string, double> stop()
    {
        mark(nullptr);
        return mSeconds;
    }
    const std::map<std::string, double> &cpuSeconds() const { return mCPUSeconds; }

private:
    std::map<std::string, double> mSeconds, mCPUSeconds;
    const char *mPhase = nullptr;
    Clock::time_point mSince;
    double mCPUSince = 0;
};

PhaseClock gClock;

// The backup services: the new databases begin when the store asks to keep
// the library out of other backups; the backup runs from its scheduling to
// its state written into the database (the album export, written while the
// backup's threads write its files, counts as albums); the thumbnail caches'
// finish follows.
class TimedBackupHooks : public DBBackupHooks {
public:
    explicit TimedBackupHooks(DBBackupHooks *real) : mReal(real) {}
    void scheduleCompleteBackup(ImageDB *db) override
    {
        gClock.mark("backup");
        mReal->scheduleCompleteBackup(db);
    }
    void writeBackupsToDatabase(ImageDB *db) override
    {
        mReal->writeBackupsToDatabase(db);
        if (std::exchange(mBackedUp, false))
            gClock.mark("thumbnails");
    }
    void removePhotoBackup(ImageDB *db, uint32_t key) override { mReal->removePhotoBackup(db, key); }
    void removeEventBackup(ImageDB *db, uint32_t key) override { mReal->removeEventBackup(db, key); }
    void removeAlbumBackup(ImageDB *db, uint32_t key) override { mReal->removeAlbumBackup(db, key); }
    void scheduleTouchPhotosWithEvent(ImageDB *db, uint32_t eventKey) override
    {
        mReal->scheduleTouchPhotosWithEvent(db, eventKey);
    }
    void removeOldBackups(ImageDB *db) override { mReal->removeOldBackups(db); }
    void restoreBackupRuntimeFromDatabase(ImageDB *db) override { mReal->restoreBackupRuntimeFromDatabase(db); }
    void createBackupDirectoriesIfNeeded(ImageDB *db) override { mReal->createBackupDirectoriesIfNeeded(db); }
    void storeWillGoAway(ImageDB *db) override { mReal->storeWillGoAway(db); }
    bool writePhotoBackups(ImageDB *db, const std::vector<uint32_t> &keys) override
    {
        return mReal->writePhotoBackups(db, keys);
    }
    void keywordsNeedBackup(ImageDB *db) override { mReal->keywordsNeedBackup(db); }
    void excludeLibraryWhenRunning(ImageDB *db) override
    {
        if (!db->isTemporary())
            gClock.mark("database");
        mReal->excludeLibraryWhenRunning(db);
    }
    void backupNow(ImageDB *db, const std::function<void()> &meanwhile) override
    {
        const char *was = gClock.phase();
        gClock.mark("backup");
        mReal->backupNow(db, meanwhile);
        gClock.mark(was);
        mBackedUp = true;
    }

private:
    DBBackupHooks *mReal;
    bool mBackedUp = false;  // the next bookkeeping write ends the backup
};

// The album export files are written beside the new databases, while the
// backup's threads write its files.
class TimedUpgradeSteps : public DBUpgradeSteps {
public:
    explicit TimedUpgradeSteps(DBUpgradeSteps *real) : mReal(real) {}
    bool writeBesideNewDatabases(DBDocument *document, const Ref<NSString> &folder) override
    {
        const char *was = gClock.phase();
        gClock.mark("albums");
        const bool ok = mReal->writeBesideNewDatabases(document, folder);
        gClock.mark(was);
        return ok;
    }
    void finishBackgroundWork(DBDocument *document) override { mReal->finishBackgroundWork(document); }

private:
    DBUpgradeSteps *mReal;
};

// The face store is made after the albums and closed right before the
// commit.
class TimedFaceDetector : public ImageDBFaceDetector {
public:
    using ImageDBFaceDetector::ImageDBFaceDetector;
    ~TimedFaceDetector() override
    {
        if (std::string(gClock.phase() ? gClock.phase() : "") == "thumbnails")
            gClock.mark("commit");
    }
};

void installTimedServices()
{
    static TimedBackupHooks backups(DBBackup());
    static TimedUpgradeSteps steps(DBUpgradeStepsHook());
    DBSetBackupHooks(&backups);
    DBSetUpgradeSteps(&steps);
    DBSetAlbumManagerFactory([](DBDocument *document, bool special, bool rebuildKeys, bool rebuildArchive) {
        if (document->db() && !document->db()->isTemporary())
            gClock.mark("albums");
        return std::unique_ptr<DBAlbumManager>(AlbumMgr::initWithDocument(document, special, rebuildKeys, rebuildArchive));
    });
    DBSetFaceDetectorFactory([](ImageDB *db, const Ref<NSString> &root) -> std::unique_ptr<DBFaceDetector> {
        if (!db || !root)
            return nullptr;
        const char *was = gClock.phase();
        gClock.mark("faces");
        auto detector = std::make_unique<TimedFaceDetector>(db, root);
        gClock.mark(was);
        return detector;
    });
}

// The upgrade as the driver runs it, phase by phase.
std::map<std::string, double> upgradeOnce(const std::string &root)
{
    LibraryCommit lock(root);
    lock.lockLibrary();
    gClock.start("read");
    gUpgradeLibraryLoaded = false;
    auto document = makeRef<ArchiveDocument>();
    const bool converted = document->initializeForUpgradeFromPath(NSSTR(root)) && gUpgradeLibraryLoaded.load();
    document->close();
    gClock.mark("phase 2");
    const bool finished = converted && lock.finish([&] {
        KRWriteRootDirectory(NSSTR(root));
        return true;
    });
    auto seconds = gClock.stop();
    if (!finished) {
        std::fprintf(stderr, "bench_Upgrade: the upgrade of %s failed\n", root.c_str());
        std::exit(1);
    }
    return seconds;
}

// Pixels (rows of `components` bytes a pixel) as a JPEG in memory.
std::string encodeJPEG(const unsigned char *pixels, JDIMENSION width, JDIMENSION height, int components,
                       J_COLOR_SPACE space, int quality)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(pixels) + size_t(c.next_scanline) * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char *>(out), size);
    std::free(out);
    return bytes;
}

// A 360 x 240 JPEG with the texture of a photo (a gradient with grain).
std::string thumbnailBytes()
{
    const int width = 360, height = 240;
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    uint32_t seed = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        const size_t x = (i / 3) % width, y = i / 3 / width;
        pixels[i] = (unsigned char)((x * (i % 3 + 1) / 2 + y) % 200 + (seed >> 27));
    }
    return encodeJPEG(pixels.data(), width, height, 3, JCS_RGB, 85);
}

// The sample library's thumbnails, replaced by thumbnails of full size when
// `write` is set.
std::vector<std::string> thumbnails(const std::string &root, int photos, bool write)
{
    const std::string bytes = write ? thumbnailBytes() : std::string();
    std::vector<std::string> paths;
    for (const oldlib::Photo &p : oldlib::sampleLibrary(photos).photos) {
        if (p.thumbPath.empty())
            continue;
        paths.push_back(root + "/" + p.thumbPath);
        if (write)
            std::ofstream(paths.back(), std::ios::binary | std::ios::trunc) << bytes;
    }
    return paths;
}

const char *env(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// One decode and encode of a JPEG file in memory.
void recode(const std::string &path)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<unsigned char> pixels(size_t(d.output_width) * d.output_height * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + size_t(d.output_scanline) * d.output_width * d.output_components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    encodeJPEG(pixels.data(), d.output_width, d.output_height, d.output_components, d.out_color_space, 75);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(in);
}

double baseline(const std::vector<std::string> &thumbs, int photos, const std::string &scratch)
{
    return bench::Seconds([&] {
        sqlite3 *db = nullptr;
        fs::remove(scratch);
        sqlite3_open(scratch.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (k INTEGER PRIMARY KEY, caption TEXT, date REAL, event INTEGER)", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        for (int i = 1; i <= photos; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, "Photo", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, 200000000.0 + i);
            sqlite3_bind_int(insert, 4, i / 6);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
            workers.emplace_back([&] {
                for (size_t i; (i = next++) < thumbs.size();)
                    recode(thumbs[i]);
            });
        for (auto &w : workers)
            w.join();
    });
}

void report(const char *phase, int photos, double ours, double plain, double cpu)
{
    std::printf("upgrade %s photos=%d ours_s=%.3f baseline=sqlite+jpeg baseline_s=%.3f ratio=%.3g main_cpu_s=%.3f\n",
                phase, photos, ours, plain, ours / plain, cpu);
    std::fflush(stdout);
}

// A dir given in the environment, for one size of several.
std::string sizedPath(const char *dir, int photos, bool several)
{
    return several ? std::string(dir) + "-" + std::to_string(photos) : std::string(dir);
}

// The runs of one size: its phases' lines and its total; answers the
// total's ratio.
double benchSize(const std::string &work, int photos, int runs, bool several)
{
    const char *kept = env("KR_BENCH_UPGRADE_LIBRARY");
    const std::string pristine = kept ? sizedPath(kept, photos, several) : work + "/pristine-" + std::to_string(photos);
    const bool made = kept && fs::exists(pristine);
    std::string error;
    if (!made && !oldlib::makeOldLibrary(pristine, 3, photos, &error)) {
        std::fprintf(stderr, "bench_Upgrade: %s\n", error.c_str());
        std::exit(1);
    }
    const std::vector<std::string> thumbs = thumbnails(pristine, photos, !made);
    std::map<std::string, std::vector<double>> ours, cpu;
    std::vector<double> plain;
    for (int run = 0; run < runs; ++run) {
        const std::string root = work + "/run" + std::to_string(run);
        fs::copy(pristine, root, fs::copy_options::recursive);
        // The copy reaches the disk first: the commit's flush is timed on
        // the upgrade's own writes, as it is on a library long on disk.
        ::sync();
        double total = 0;
        for (const auto &[phase, seconds] : upgradeOnce(root)) {
            ours[phase].push_back(seconds);
            total += seconds;
        }
        ours["total"].push_back(total);
        double cpuTotal = 0;
        for (const auto &[phase, seconds] : gClock.cpuSeconds()) {
            cpu[phase].push_back(seconds);
            cpuTotal += seconds;
        }
        cpu["total"].push_back(cpuTotal);
        if (!env("KR_BENCH_UPGRADE_NO_BASELINE"))
            plain.push_back(baseline(thumbs, photos, work + "/plain.db"));
        if (const char *keep = env("KR_BENCH_UPGRADE_KEEP"); keep && run == runs - 1) {
            const std::string into = sizedPath(keep, photos, several);
            fs::remove_all(into);
            fs::rename(root, into);
        }
        fs::remove_all(root);
    }
    if (!kept)
        fs::remove_all(pristine);
    const double base = bench::Median(plain);
    for (const char *phase : kPhases)
        report(phase, photos, bench::Median(ours[phase]), base, bench::Median(cpu[phase]));
    const double total = bench::Median(ours["total"]);
    report("total", photos, total, base, bench::Median(cpu["total"]));
    return total / base;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes = {2000, 10000, 50000};
    if (argc > 1)
        sizes = {std::max(1, std::atoi(argv[1]))};
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string work = fs::temp_directory_path().string() + "/kr-bench-upgrade-" + std::to_string(::getpid());
    fs::create_directories(work);
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("KR_DEFAULTS_ROOT", (work + "/prefs").c_str(), 1);
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainResourcesPath(NSSTR(std::string(KR_BENCH_SOURCE_DIR "/resources")));
    KRInstallAppServices();
    DBSetUpgradeProgress(nullptr);  // no window here
    installTimedServices();
    NSUserDefaults::standardUserDefaults()->setBool(true, "BackUpMetadata"_ns);

    std::vector<double> ratios;
    for (int photos : sizes)
        ratios.push_back(benchSize(work, photos, runs, sizes.size() > 1));
    if (ratios.size() > 1 && !env("KR_BENCH_UPGRADE_NO_BASELINE")) {
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("upgrade spread ratio_min=%.3g ratio_max=%.3g spread=%.3g\n", *low, *high, *high / *low - 1);
    }
    fs::remove_all(work);
    return 0;
}
