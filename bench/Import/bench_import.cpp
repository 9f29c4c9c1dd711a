// A copy import of 12-megapixel JPEG files into a fresh library, against what
// the same work costs done plainly, measured in the same run on the same
// files:
//   - ours: an import session into a library just made (the copies, the
//     480/360 pictures, the thumbnail files, the cache entries, the metadata
//     and the commit), from the start of the session to its end notice;
//   - baseline: per file a copy, a libvips thumbnail to 360 saved as JPEG, an
//     exiv2 EXIF read and one row through one prepared SQLite insert (all in
//     one transaction), on as many threads as the session has workers; and
//     the same on every core.
// The files are made in the run: 4000 x 3000 pictures (a gradient with
// noise, so that they compress like photographs) at quality 90, their EXIF
// written by exiv2. Each side is reported by the median of its runs.
//   import <case> ours_s=.. baseline=<name> baseline_s=.. ratio=..
// Goal: ours at most 1.5 times the session-worker baseline.
//   bench_Import [photos [runs]]     (200 photos and 3 runs unless told)
#include "../BenchTiming.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportLoad.h"
#include "Import/ImportSession2.h"
#include "images/ImageServices.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <sqlite3.h>
#include <vips/vips.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000, kHeight = 3000, kQuality = 90;

// Runs body(i) for i in [0, count) on `threads` threads.
void parallelFor(int count, int threads, const std::function<void(int)> &body) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i; (i = next++) < count;) body(i);
        });
    for (std::thread &thread : pool) thread.join();
}

// One synthetic photograph: a diagonal gradient of its own hue with noise.
bool writeJPEG(const std::string &path, unsigned seed) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::minstd_rand noise(seed + 1);
    std::vector<JSAMPLE> row(size_t(kWidth) * 3);
    const int hue = int(seed * 37 % 256);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < kWidth; ++x) {
            const int n = int(noise() % 24);
            row[size_t(x) * 3 + 0] = JSAMPLE((x * 255 / kWidth + hue + n) & 0xFF);
            row[size_t(x) * 3 + 1] = JSAMPLE((y * 255 / kHeight + n) & 0xFF);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) * 255 / (kWidth + kHeight) + 255 - hue + n) & 0xFF);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

// The camera's EXIF, written by exiv2.
bool writeEXIF(const std::string &path, int index) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        char date[32];
        std::snprintf(date, sizeof date, "2008:06:14 %02d:%02d:%02d", 8 + index / 3600 % 12, index / 60 % 60,
                      index % 60);
        exif["Exif.Image.Make"] = "Kestro";
        exif["Exif.Image.Model"] = "Bench Camera";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.DateTimeOriginal"] = date;
        exif["Exif.Photo.PixelXDimension"] = uint32_t(kWidth);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(kHeight);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError &) {
        return false;
    }
}

std::vector<std::string> makePhotos(const std::string &folder, int count) {
    fs::create_directories(folder);
    std::vector<std::string> paths(static_cast<size_t>(count));
    std::atomic<bool> ok{true};
    parallelFor(count, int(std::thread::hardware_concurrency()), [&](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
        paths[size_t(i)] = folder + name;
        if (!writeJPEG(paths[size_t(i)], unsigned(i)) || !writeEXIF(paths[size_t(i)], i)) ok = false;
    });
    if (!ok) paths.clear();
    return paths;
}

// ---- Ours

// A fresh library (a small older library converted by its document), the
// session run on the folder until its end notice. Only the session is timed.
double ourImport(const std::string &scratch, const std::string &photos) {
    const std::string root = scratch + "/Library";
    fs::remove_all(root);
    if (!oldlib::writeGeneration3(root, oldlib::sampleLibrary(1, false))) return -1;
    auto document = makeRef<DBDocument>();
    if (!document->setRoot(NSString::stringWithUTF8String(root), false)) return -1;
    ImageDB *db = document->db();
    bool ended = false;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ICPostImport"_ns, nullptr, [&](NSNotification *) { ended = true; });
    auto session = makeRef<ImportSession2>();
    session->initWithDB(db, nullptr);
    session->setRootPath(db->root());
    session->setCopyToLibrary(true);
    session->setAutoRotate(true);
    auto paths = NSMutableArray::array();
    paths->addObject(NSString::stringWithUTF8String(photos));
    const double seconds = bench::Seconds([&] {
        if (session->importFiles(paths, true)) NSRunLoop::runUntil([&] { return ended; }, 3600);
    });
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    const bool whole = ended && session->completedCount() == session->totalCount();
    session = nullptr;
    document->close();
    fs::remove_all(root);
    return whole ? seconds : -1;
}

// ---- Baseline

struct Database {
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    std::mutex lock;
};

bool openDatabase(Database &d, const std::string &path) {
    if (sqlite3_open(path.c_str(), &d.db) != SQLITE_OK) return false;
    sqlite3_exec(d.db,
                 "CREATE TABLE photo (primaryKey INTEGER PRIMARY KEY, name TEXT, date TEXT, width INTEGER, "
                 "height INTEGER, fileSize INTEGER, original TEXT, thumbnail TEXT); BEGIN",
                 nullptr, nullptr, nullptr);
    return sqlite3_prepare_v2(d.db, "INSERT INTO photo VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &d.insert, nullptr) ==
           SQLITE_OK;
}

bool copyFile(const std::string &from, const std::string &to, uintmax_t *size) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    *size = bytes.size();
    return bool(out);
}

bool baselineFile(Database &d, const std::string &source, const std::string &folder, int index) {
    const std::string name = fs::path(source).filename();
    const std::string original = folder + "/Originals/" + name, thumbnail = folder + "/Data/" + name;
    uintmax_t size = 0;
    if (!copyFile(source, original, &size)) return false;
    VipsImage *thumb = nullptr;
    if (vips_thumbnail(original.c_str(), &thumb, 360, nullptr) != 0) return false;
    const bool saved = vips_jpegsave(thumb, thumbnail.c_str(), "Q", kQuality, nullptr) == 0;
    g_object_unref(thumb);
    std::string date;
    long width = 0, height = 0;
    try {
        auto image = Exiv2::ImageFactory::open(original);
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal")); it != exif.end()) date = it->toString();
        if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")); it != exif.end()) width = it->toLong();
        if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")); it != exif.end()) height = it->toLong();
    } catch (const Exiv2::AnyError &) {
        return false;
    }
    std::lock_guard<std::mutex> guard(d.lock);
    sqlite3_bind_int(d.insert, 1, index + 1);
    sqlite3_bind_text(d.insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(d.insert, 3, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(d.insert, 4, width);
    sqlite3_bind_int64(d.insert, 5, height);
    sqlite3_bind_int64(d.insert, 6, sqlite3_int64(size));
    sqlite3_bind_text(d.insert, 7, original.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(d.insert, 8, thumbnail.c_str(), -1, SQLITE_TRANSIENT);
    const bool inserted = sqlite3_step(d.insert) == SQLITE_DONE;
    sqlite3_reset(d.insert);
    return saved && inserted;
}

double baselineImport(const std::string &scratch, const std::vector<std::string> &photos, int threads) {
    const std::string folder = scratch + "/Baseline";
    fs::remove_all(folder);
    fs::create_directories(folder + "/Originals");
    fs::create_directories(folder + "/Data");
    std::atomic<bool> ok{true};
    const double seconds = bench::Seconds([&] {
        Database d;
        if (!openDatabase(d, folder + "/photos.db")) {
            ok = false;
            return;
        }
        parallelFor(int(photos.size()), threads, [&](int i) {
            if (!baselineFile(d, photos[size_t(i)], folder, i)) ok = false;
        });
        sqlite3_finalize(d.insert);
        if (sqlite3_exec(d.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) ok = false;
        sqlite3_close(d.db);
    });
    fs::remove_all(folder);
    return ok ? seconds : -1;
}

// A private home and defaults folder, UTC and the C locale.
void pinEnvironment(const std::string &home) {
    fs::create_directories(home);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
    tzset();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String(home));
    NSUserDefaults::resetStandardUserDefaults();
}

void report(const char *name, double ours, const std::string &baselineName, double baseline) {
    std::printf("import %s ours_s=%.3f baseline=%s baseline_s=%.3f ratio=%.2f\n", name, ours, baselineName.c_str(),
                baseline, baseline > 0 ? ours / baseline : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/kr-bench-import-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string scratch = pattern;
    pinEnvironment(scratch + "/home");
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_BENCH_SOURCE_DIR "/resources"));
    KRInstallImageServices();
    if (VIPS_INIT("bench_Import") != 0) return 1;
    vips_cache_set_max(0);  // every thumbnail is made, none is remembered
    Exiv2::XmpParser::initialize();

    const std::string folder = scratch + "/Photos";
    const auto photos = makePhotos(folder, count);
    if (photos.empty()) {
        std::fprintf(stderr, "the photos could not be made\n");
        return 1;
    }
    uintmax_t bytes = 0;
    for (const std::string &p : photos) bytes += fs::file_size(p);
    const int workers = std::min<int>(ImportThreadLoad(), count);
    const int cores = int(std::thread::hardware_concurrency());
    std::printf("import photos=%d size_mb=%.1f workers=%d cores=%d runs=%d\n", count, double(bytes) / 1e6, workers,
                cores, runs);

    std::vector<double> ours, baseline, allCores;
    for (int i = 0; i < runs; ++i) {
        auto one = [&](int which) {
            if (which == 0) ours.push_back(ourImport(scratch, folder));
            else if (which == 1) baseline.push_back(baselineImport(scratch, photos, workers));
            else allCores.push_back(baselineImport(scratch, photos, cores));
        };
        for (int k = 0; k < 3; ++k) one((i + k) % 3);  // each side takes every place in turn
    }
    fs::remove_all(scratch);
    for (const std::vector<double> *v : {&ours, &baseline, &allCores})
        for (double s : *v)
            if (s < 0) {
                std::fprintf(stderr, "a run failed\n");
                return 1;
            }
    const double o = bench::Median(ours);
    char name[64];
    std::snprintf(name, sizeof name, "copy-%d", count);
    report(name, o, "copy+vips+exiv2+sqlite(" + std::to_string(workers) + "-threads)", bench::Median(baseline));
    std::snprintf(name, sizeof name, "copy-%d-all-cores", count);
    report(name, o, "copy+vips+exiv2+sqlite(" + std::to_string(cores) + "-threads)", bench::Median(allCores));
    return 0;
}
