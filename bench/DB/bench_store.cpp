// Reading a 10,000-photo library of the third generation and building its
// SQLite library (ImageDB setRoot), against plain SQLite inserting the same
// number of rows (one prepared statement, one transaction), in the same run.
//   bench_DB [photos]
#include "../BenchTiming.h"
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

void plainInserts(int rows) {
    std::string root = tempFolder("bench-sqlite");
    sqlite3 *db = nullptr;
    sqlite3_open((root + "/plain.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE photos (primaryKey INTEGER PRIMARY KEY, caption VARCHAR, photoDate REAL, event INT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO photos VALUES (?, ?, ?, ?)", -1, &stmt, nullptr);
    for (int i = 1; i <= rows; ++i) {
        std::string caption = "Photo " + std::to_string(i);
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_text(stmt, 2, caption.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(stmt, 3, 2500.0 + i);
        sqlite3_bind_int(stmt, 4, rows + 1 + i / 6);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::filesystem::remove_all(root);
}

}  // namespace

int main(int argc, char **argv) {
    int photos = argc > 1 ? std::atoi(argv[1]) : 10000;
    QuietAlerts alerts;
    DBSetAlertBackend(&alerts);
    std::vector<uint8_t> library = oldlib::generation3Bytes(oldlib::sampleLibrary(photos, false));
    auto [ours, baseline] = bench::Interleaved([&] { convert(library); }, [&] { plainInserts(photos); }, 5);
    double oursRate = photos / ours, baseRate = photos / baseline;
    std::printf("store_setRoot_gen3 photos=%d ours_rows_per_s=%.0f baseline=plain_sqlite_insert baseline_rows_per_s=%.0f "
                "ratio=%.2f\n",
                photos, oursRate, baseRate, oursRate / baseRate);
    return 0;
}
