// Converting 10,000 old photo records (3 images and 2 keywords each) into
// photos and inserting them into a library database in one write transaction,
// against plain SQLite inserting and loading back the same rows (photo row,
// 3 file rows, 3 file-image rows, 2 keyword joins per photo) with prepared
// statements in one transaction, in the same run.
//   bench_model [photos]
// Output: model_convert_insert photos=N ours_rows_per_s=.. baseline=plain_sqlite_insert_and_load
//         baseline_rows_per_s=.. ratio=.. (ours / baseline rate; the goal is 0.5 or more)
#include "../BenchTiming.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<IFFPhotoRecordPtr> makeRecords(int count) {
    std::vector<IFFPhotoRecordPtr> records;
    for (int i = 1; i <= count; ++i) {
        auto r = fixtures::makePhotoRecord(uint32_t(i), 18);
        r->caption = NSString::stringWithFormat("Photo %d"_ns, i);
        r->eventKey = uint32_t(count + 1 + i / 6);
        r->photoDate = 2500.0 + i;
        r->keywordKeys = {1, 2};
        r->keywordCount = 2;
        std::string n = std::to_string(i);
        fixtures::addEntry(r.get(), 6, "Modified/2008/E/" + n + ".jpg", kKRFormatJPEG, 640, 480);
        fixtures::addEntry(r.get(), 5, "Data/2008/E/" + n + ".jpg", kKRFormatJPEG, 240, 180);
        fixtures::addEntry(r.get(), 1, "Originals/2008/E/" + n + ".jpg", kKRFormatJPEG, 640, 480);
        records.push_back(std::move(r));
    }
    return records;
}

void convertAndInsert(const std::vector<IFFPhotoRecordPtr> &records) {
    std::string root = fixtures::makeTempFolder("bench-model");
    {
        auto store = makeRef<fixtures::FakeLibraryStore>(root);
        SqDB *engine = store->sqDB();
        store->beginWriteTransaction();
        engine->beginTransaction();
        for (uint32_t k : {1u, 2u}) {
            SqKeyword *kw = SqKeywordCreate();
            SqKeywordSetPrimaryKey(kw, k);
            SqKeywordSetTitle(kw, NSString::stringWithFormat("Keyword %u"_ns, k));
            engine->addKeyword(kw, false);
        }
        for (const auto &r : records) {
            KRPhotoInfo *p = KRPhotoInfo::KRPhotoInfo_fromImageRec(store.get(), r.get());
            p->insertIntoDatabase(engine, false);
            store->adoptPhoto(p);
        }
        engine->endTransaction();
        store->endTransaction();
    }
    fixtures::removeTree(root);
}

void plainInsertAndLoad(int count) {
    std::string root = fixtures::makeTempFolder("bench-sqlite");
    sqlite3 *db = nullptr;
    sqlite3_open((root + "/plain.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE photos (primaryKey INTEGER PRIMARY KEY, caption VARCHAR, photoDate REAL, event INT, uid VARCHAR);"
                 "CREATE TABLE files (primaryKey INTEGER PRIMARY KEY, format INT, relativePath VARCHAR);"
                 "CREATE TABLE images (primaryKey INTEGER PRIMARY KEY, photoKey INT, imageType INT, width REAL, height REAL, file INT);"
                 "CREATE TABLE joins (photo INT, keyword INT);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_stmt *photo, *file, *image, *join;
    sqlite3_prepare_v2(db, "INSERT INTO photos VALUES (?, ?, ?, ?, ?)", -1, &photo, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO files VALUES (NULL, ?, ?)", -1, &file, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO images VALUES (NULL, ?, ?, ?, ?, ?)", -1, &image, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO joins VALUES (?, ?)", -1, &join, nullptr);
    for (int i = 1; i <= count; ++i) {
        std::string caption = "Photo " + std::to_string(i), uid = "UID-" + std::to_string(i);
        sqlite3_bind_int(photo, 1, i);
        sqlite3_bind_text(photo, 2, caption.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(photo, 3, 2500.0 + i);
        sqlite3_bind_int(photo, 4, count + 1 + i / 6);
        sqlite3_bind_text(photo, 5, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(photo);
        sqlite3_reset(photo);
        for (int kind : {6, 5, 1}) {
            std::string path = "Folder/" + std::to_string(kind) + "/" + std::to_string(i) + ".jpg";
            sqlite3_bind_int(file, 1, int(kKRFormatJPEG));
            sqlite3_bind_text(file, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(file);
            sqlite3_reset(file);
            sqlite3_bind_int(image, 1, i);
            sqlite3_bind_int(image, 2, kind);
            sqlite3_bind_double(image, 3, 640);
            sqlite3_bind_double(image, 4, 480);
            sqlite3_bind_int64(image, 5, sqlite3_last_insert_rowid(db));
            sqlite3_step(image);
            sqlite3_reset(image);
        }
        for (int k : {1, 2}) {
            sqlite3_bind_int(join, 1, i);
            sqlite3_bind_int(join, 2, k);
            sqlite3_step(join);
            sqlite3_reset(join);
        }
    }
    for (sqlite3_stmt *s : {photo, file, image, join}) sqlite3_finalize(s);
    sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);
    // Load the rows back, as the model's records hold them in memory.
    long loaded = 0;
    sqlite3_stmt *all;
    sqlite3_prepare_v2(db, "SELECT p.primaryKey, p.caption, i.imageType, f.relativePath FROM photos p "
                           "JOIN images i ON i.photoKey = p.primaryKey JOIN files f ON f.primaryKey = i.file", -1, &all, nullptr);
    while (sqlite3_step(all) == SQLITE_ROW) loaded += sqlite3_column_int(all, 2);
    sqlite3_finalize(all);
    sqlite3_close(db);
    if (loaded == 0) std::fprintf(stderr, "nothing loaded\n");
    fixtures::removeTree(root);
}

}  // namespace

int main(int argc, char **argv) {
    int photos = argc > 1 ? std::atoi(argv[1]) : 10000;
    fixtures::FakeImageServices services;
    auto records = makeRecords(photos);
    auto [ours, baseline] = bench::Interleaved([&] { convertAndInsert(records); }, [&] { plainInsertAndLoad(photos); }, 5);
    double oursRate = photos / ours, baseRate = photos / baseline;
    std::printf("model_convert_insert photos=%d ours_rows_per_s=%.0f baseline=plain_sqlite_insert_and_load "
                "baseline_rows_per_s=%.0f ratio=%.2f\n",
                photos, oursRate, baseRate, oursRate / baseRate);
    return 0;
}
