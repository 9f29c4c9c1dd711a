// The upgrade of a 10,000-photo library of the third generation with its
// thumbnails, phase by phase, against what the same work costs done plainly,
// measured in the same run on the same data:
//   - ours: the library document's conversion (read, database, albums and
//     commit in one: the store does them in one call) and the save that
//     writes the metadata backup;
//   - baseline: plain SQLite inserting one row per photo (one prepared
//     statement, one transaction) plus a libjpeg decode and encode of every
//     thumbnail on all cores.
//   upgrade <phase> ours_s=.. baseline=sqlite+jpeg baseline_s=.. ratio=..
// Target: total at most twice the baseline.
//   bench_Upgrade [photos]
#include "../BenchTiming.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "Upgrade/ArchiveDocument.h"
#include "app/AppServices.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <jpeglib.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Phases {
    double convert = 0, backup = 0;
    double total() const { return convert + backup; }
};

Phases upgradeOnce(const std::string &root)
{
    Phases p;
    auto document = makeRef<ArchiveDocument>();
    p.convert = bench::Seconds([&] { document->setRoot(NSSTR(root), true); });
    p.backup = bench::Seconds([&] {
        if (ImageDB *store = document->db())
            store->queueArchivingAsynch(false, false);
    });
    document->close();
    return p;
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
    jpeg_compress_struct c{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = d.output_width;
    c.image_height = d.output_height;
    c.input_components = d.output_components;
    c.in_color_space = d.out_color_space;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = pixels.data() + size_t(c.next_scanline) * c.image_width * c.input_components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::free(out);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(in);
}

double baseline(const std::string &root, int photos, const std::string &scratch)
{
    std::vector<std::string> thumbs;
    for (auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".jpg")
            thumbs.push_back(e.path().string());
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

void report(const char *phase, double ours, double plain)
{
    std::printf("upgrade %s ours_s=%.3f baseline=sqlite+jpeg baseline_s=%.3f ratio=%.3g\n", phase, ours, plain,
                ours / plain);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    const int photos = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string work = fs::temp_directory_path().string() + "/kr-bench-upgrade-" + std::to_string(::getpid());
    fs::create_directories(work);
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("KR_DEFAULTS_ROOT", (work + "/prefs").c_str(), 1);
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainResourcesPath(NSSTR(std::string(KR_BENCH_SOURCE_DIR) + "/resources"));
    KRInstallAppServices();
    DBSetUpgradeProgress(nullptr);  // no window here
    NSUserDefaults::standardUserDefaults()->setBool(true, "BackUpMetadata"_ns);

    const std::string pristine = work + "/pristine";
    std::string error;
    if (!oldlib::makeOldLibrary(pristine, 3, photos, &error)) {
        std::fprintf(stderr, "bench_Upgrade: %s\n", error.c_str());
        return 1;
    }
    std::vector<Phases> runs;
    std::vector<double> plain;
    for (int run = 0; run < 3; ++run) {
        const std::string root = work + "/run" + std::to_string(run);
        fs::copy(pristine, root, fs::copy_options::recursive);
        runs.push_back(upgradeOnce(root));
        plain.push_back(baseline(pristine, photos, work + "/plain.db"));
        fs::remove_all(root);
    }
    auto median = [](std::vector<double> v) { return bench::Median(std::move(v)); };
    std::vector<double> convert, backup, total;
    for (const Phases &p : runs) {
        convert.push_back(p.convert);
        backup.push_back(p.backup);
        total.push_back(p.total());
    }
    const double base = median(plain);
    report("read+database+albums+commit", median(convert), base);
    report("backup", median(backup), base);
    report("total", median(total), base);
    fs::remove_all(work);
    return 0;
}
