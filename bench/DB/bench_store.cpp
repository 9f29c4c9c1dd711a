// Reading a 10,000-photo library of the third generation and building its
// SQLite library (ImageDB setRoot), against plain SQLite creating the same
// tables and indexes and inserting the same rows (photo rows and their
// sub-table rows, keyword joins, events, keywords) with prepared statements
// in one transaction, then loading them back, in the same run.
//   bench_DB [photos]
#include "../BenchTiming.h"
#include "../SqDB/PlainLibrary.h"
#include "DB/DBAlert.h"
#include "DB/ImageDB.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include "platform/Foundation/KRFileSystem.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class QuietAlerts : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

std::string tempFolder(const char *prefix) {
    std::string path;
    kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), prefix, path);
    return path;
}

void convert(const std::vector<uint8_t> &library) {
    std::string root = tempFolder("bench-db");
    kr::fs::writeFile(root + "/" + oldlib::imageDBName("IDBArchive6FileName"), library.data(), library.size());
    {
        auto db = makeRef<ImageDB>();
        if (!db->setRoot(NSString::stringWithUTF8String(root.c_str()))) std::fprintf(stderr, "setRoot failed\n");
    }
    std::filesystem::remove_all(root);
}

// The rows the build writes for the library, for plain SQLite.
bench::PlainLibrary plainRows(const oldlib::OldLibrary &library) {
    bench::PlainLibrary rows;
    for (const oldlib::Keyword &k : library.keywords) rows.keywords.emplace_back(k.key, k.title);
    for (const oldlib::Event &e : library.events) rows.events.emplace_back(e.key, e.name);
    for (const oldlib::Photo &photo : library.photos) {
        bench::PlainPhoto &p = rows.photos.emplace_back();
        p.key = photo.key;
        p.event = photo.eventKey;
        p.photoDate = photo.photoDate;
        p.caption = photo.caption;
        p.keywords = photo.keywords;
    }
    return rows;
}

void plainInserts(const std::vector<std::string> &schema, const bench::PlainLibrary &rows) {
    std::string root = tempFolder("bench-sqlite");
    if (bench::plainBuildLibrary(root, schema, rows) == 0) std::fprintf(stderr, "nothing loaded\n");
    std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char **argv) {
    int photos = argc > 1 ? std::atoi(argv[1]) : 10000;
    QuietAlerts alerts;
    DBSetAlertBackend(&alerts);
    oldlib::OldLibrary old = oldlib::sampleLibrary(photos, false);
    std::vector<uint8_t> library = oldlib::generation3Bytes(old);
    std::vector<std::string> schema = bench::librarySchemaStatements();
    bench::PlainLibrary rows = plainRows(old);
    auto [ours, baseline] = bench::Interleaved([&] { convert(library); }, [&] { plainInserts(schema, rows); }, 9);
    double oursRate = photos / ours, baseRate = photos / baseline;
    std::printf("store_setRoot_gen3 photos=%d ours_rows_per_s=%.0f baseline=plain_sqlite_insert_and_load baseline_rows_per_s=%.0f "
                "ratio=%.2f\n",
                photos, oursRate, baseRate, oursRate / baseRate);
    return 0;
}
