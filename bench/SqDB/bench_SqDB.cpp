// Inserting 100,000 photos with their files and file images in one
// transaction and loading them all back, through the engine and through
// plain SQLite prepared statements on the same schema.
#include "SqDB/SqDB.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kPhotos = 100000;
constexpr int kRowsPerPhoto = 7;  // photo + 4 sub-table rows, file info, file image

std::string freshFolder(const char *name) {
    std::string path = (std::filesystem::temp_directory_path() / (std::string("sqdb-bench-") + name + "-" +
                                                                  std::to_string(getpid())))
                           .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
    double insertSeconds = 0, loadSeconds = 0;
};
Figures gEngine, gPlain;

Figures runEngine() {
    std::string folder = freshFolder("engine");
    Figures f;
    {
        SqDB db(folder);
        if (!db.create()) std::abort();
        auto start = std::chrono::steady_clock::now();
        db.beginExclusiveTransaction();
        Ref<NSString> path = NSString::stringWithUTF8String("Originals/2009/Trip/IMG_0001.JPG");
        Ref<NSString> caption = NSString::stringWithUTF8String("IMG_0001");
        for (int i = 0; i < kPhotos; ++i) {
            SqPhotoInfo *photo = SqPhotoInfoCreate();
            photo->caption = caption;
            photo->photoDate = 250000000.0 + i;
            if (!db.addPhotoInfo(photo, true)) std::abort();
            SqFileInfo *file = SqFileInfoCreate();
            file->relativePath = path;
            file->format = 0x4a504547;
            if (!db.addFileInfo(file)) std::abort();
            SqFileImage *image = SqFileImageCreate();
            image->photoKey = (int32_t)photo->primaryKey;
            image->imageType = 1;
            image->imageWidth = 3072;
            image->imageHeight = 2304;
            image->fileSize = 2500000;
            image->sqFileInfo = file->primaryKey;
            if (!db.addFileImage(image, true)) std::abort();
        }
        db.endTransaction();
        f.insertSeconds = seconds(start);
    }
    SqDB db(folder);
    auto start = std::chrono::steady_clock::now();
    if (!db.open(true)) std::abort();
    // The sub-table rows are read on demand; read them all to load every row.
    std::vector<SqPhotoInfo *> photos;
    db.allPhotoInfos(photos);
    db.beginTransaction();
    for (SqPhotoInfo *p : photos)
        if (!SqPhotoInfoLoadOther(p) || !SqPhotoInfoLoadEdit(p) || !SqPhotoInfoLoadOld(p) || !SqPhotoInfoLoadExif2(p))
            std::abort();
    db.endTransaction();
    f.loadSeconds = seconds(start);
    if (photos.size() != (size_t)kPhotos || db.mFileImageMap.size() != (size_t)kPhotos) std::abort();
    std::filesystem::remove_all(folder);
    return f;
}

void bindText(sqlite3_stmt *s, int i, const char *t) { sqlite3_bind_text(s, i, t, -1, SQLITE_STATIC); }

Figures runPlain() {
    std::string folder = freshFolder("plain");
    {
        SqDB schema(folder);  // the same tables and indexes
        if (!schema.create()) std::abort();
    }
    sqlite3 *db = nullptr;
    sqlite3_open((folder + "/KestroMain.db").c_str(), &db);
    sqlite3_exec(db, ("ATTACH DATABASE '" + folder + "/KestroAux.db' AS Aux").c_str(), nullptr, nullptr, nullptr);
    Figures f;
    auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    std::string photoSql = "INSERT INTO SqPhotoInfo VALUES (NULL";
    for (int i = 0; i < 45; ++i) photoSql += ",?";
    photoSql += ")";
    sqlite3_stmt *photo, *other, *edit, *old, *exif, *file, *image;
    sqlite3_prepare_v2(db, photoSql.c_str(), -1, &photo, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SqPhotoInfoOther VALUES (?,0,0,?,NULL,NULL,0,0,0)", -1, &other, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SqPhotoInfoEdit VALUES (?,NULL,NULL)", -1, &edit, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SqPhotoInfoOld VALUES (?,0,0,NULL,NULL)", -1, &old, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SqPhotoInfoExif2 VALUES (?,NULL)", -1, &exif, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SqFileInfo VALUES (NULL,?,?,NULL)", -1, &file, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO SqFileImage VALUES (NULL,?,1,100,3072,2304,0,0,0,2500000,?)", -1, &image, nullptr);
    for (int i = 0; i < kPhotos; ++i) {
        for (int c = 1; c <= 45; ++c) sqlite3_bind_int(photo, c, 0);
        sqlite3_bind_double(photo, 1, 250000000.0 + i);
        bindText(photo, 6, "IMG_0001");
        sqlite3_step(photo);
        sqlite3_reset(photo);
        sqlite3_int64 key = sqlite3_last_insert_rowid(db);
        for (sqlite3_stmt *s : {other, edit, old, exif}) {
            sqlite3_bind_int64(s, 1, key);
            if (s == other) sqlite3_bind_double(s, 2, -1.0);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_bind_int(file, 1, 0x4a504547);
        bindText(file, 2, "Originals/2009/Trip/IMG_0001.JPG");
        sqlite3_step(file);
        sqlite3_reset(file);
        sqlite3_bind_int64(image, 1, key);
        sqlite3_bind_int64(image, 2, sqlite3_last_insert_rowid(db));
        sqlite3_step(image);
        sqlite3_reset(image);
    }
    for (sqlite3_stmt *s : {photo, other, edit, old, exif, file, image}) sqlite3_finalize(s);
    sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);
    f.insertSeconds = seconds(start);

    start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr);
    long rows = 0;
    double sink = 0;
    for (const char *table : {"SqPhotoInfo", "SqPhotoInfoOther", "SqPhotoInfoEdit", "SqPhotoInfoOld", "SqPhotoInfoExif2",
                              "SqFileInfo", "SqFileImage"}) {
        sqlite3_stmt *s;
        sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_TEXT) sink += sqlite3_column_bytes(s, c);
                else sink += sqlite3_column_double(s, c);
            }
        }
        sqlite3_finalize(s);
    }
    sqlite3_exec(db, "END TRANSACTION", nullptr, nullptr, nullptr);
    f.loadSeconds = seconds(start);
    benchmark::DoNotOptimize(sink);
    if (rows != (long)kPhotos * kRowsPerPhoto) std::abort();
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
    return f;
}

void report(benchmark::State &state, const Figures &f) {
    double rows = (double)kPhotos * kRowsPerPhoto;
    state.counters["insert_rows_per_s"] = rows / f.insertSeconds;
    state.counters["load_rows_per_s"] = rows / f.loadSeconds;
}

void BM_EngineInsertAndLoad(benchmark::State &state) {
    for (auto _ : state) gEngine = runEngine();
    report(state, gEngine);
}
void BM_PlainSQLiteInsertAndLoad(benchmark::State &state) {
    for (auto _ : state) gPlain = runPlain();
    report(state, gPlain);
}
BENCHMARK(BM_EngineInsertAndLoad)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSQLiteInsertAndLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double rows = (double)kPhotos * kRowsPerPhoto;
    if (gEngine.insertSeconds > 0 && gPlain.insertSeconds > 0) {
        std::printf("\n%d photos (%.0f rows)       engine rows/s   plain SQLite rows/s   engine/plain\n", kPhotos, rows);
        std::printf("insert, one transaction   %12.0f   %19.0f   %12.2f\n", rows / gEngine.insertSeconds,
                    rows / gPlain.insertSeconds, gPlain.insertSeconds / gEngine.insertSeconds);
        std::printf("load all                  %12.0f   %19.0f   %12.2f\n", rows / gEngine.loadSeconds,
                    rows / gPlain.loadSeconds, gPlain.loadSeconds / gEngine.loadSeconds);
    }
    return 0;
}
