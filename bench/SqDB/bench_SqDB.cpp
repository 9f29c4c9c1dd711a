// Inserting 100,000 photos with their files and file images in one
// transaction, and loading them all back, through the engine and through
// plain SQLite prepared statements on the same schema doing the same work:
// - insert: a photo row and its four sub-table rows, a file row and a file
//   image row per photo;
// - load: every table the engine reads at open, each row into a row object,
//   then for each photo its four sub-table rows by key, one query each (as
//   the engine reads sub-tables on demand).
// - bulk insert: the insert through the engine as a new library is built
//   (SqDB::beginBulkLoad/endBulkLoad around it, the indexes' build timed),
//   against the same plain insert.
// Databases are created and opened outside the timers. Each side gets one
// warm-up round and then kRounds timed rounds, alternating which side runs
// first; each figure is the median. The plain side checks every SQLite call
// and both sides count what they loaded. One line per case:
//   sqdb insert rows=N ours_rows_per_s=.. baseline=sqlite baseline_rows_per_s=.. ratio=..
// ratio is the engine's time / plain SQLite's: below 1 is faster.
#include "SqDB/SqDB.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kPhotos = 100000;
constexpr int kRowsPerPhoto = 7;  // photo + 4 sub-table rows, file info, file image
constexpr int kRounds = 5;
const char *const kPhotoSubTables[] = {"SqPhotoInfoOther", "SqPhotoInfoEdit", "SqPhotoInfoOld", "SqPhotoInfoExif2"};

void require(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "bench_SqDB: %s failed\n", what);
        std::abort();
    }
}

std::string freshFolder(const char *name) {
    std::string path = (std::filesystem::temp_directory_path() /
                        (std::string("sqdb-bench-") + name + "-" + std::to_string(getpid())))
                           .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

double secondsOf(const std::function<void()> &run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Round {
    double insertSeconds = 0, loadSeconds = 0;
};

// ---- The engine

Round engineRound(bool bulk = false) {
    std::string folder = freshFolder("engine");
    Round r;
    {
        SqDB db(folder);
        require(db.create(), "engine create");
        Ref<NSString> path = NSString::stringWithUTF8String("Originals/2009/Trip/IMG_0001.JPG");
        Ref<NSString> caption = NSString::stringWithUTF8String("IMG_0001");
        r.insertSeconds = secondsOf([&] {
            if (bulk) require(db.beginBulkLoad(), "engine bulk load");
            db.beginExclusiveTransaction();
            for (int i = 0; i < kPhotos; ++i) {
                SqPhotoInfo *photo = SqPhotoInfoCreate();
                photo->caption = caption;
                photo->photoDate = 250000000.0 + i;
                require(db.addPhotoInfo(photo, true), "engine photo");
                SqFileInfo *file = SqFileInfoCreate();
                file->relativePath = path;
                file->format = 0x4a504547;
                require(db.addFileInfo(file), "engine file");
                SqFileImage *image = SqFileImageCreate();
                image->photoKey = (int32_t)photo->primaryKey;
                image->imageType = 1;
                image->imageWidth = 3072;
                image->imageHeight = 2304;
                image->fileSize = 2500000;
                image->sqFileInfo = file->primaryKey;
                require(db.addFileImage(image, true), "engine file image");
            }
            db.endTransaction();
            if (bulk) require(db.endBulkLoad(), "engine bulk load end");
        });
    }
    SqDB db(folder);
    require(db.open(false), "engine open");
    size_t photoCount = 0;
    r.loadSeconds = secondsOf([&] {
        require(db.beginTransaction() == 0, "engine begin");
        require(db.loadOnlineTables() == 0, "engine load");
        std::vector<SqPhotoInfo *> photos;
        db.allPhotoInfos(photos);
        for (SqPhotoInfo *p : photos)
            require(SqPhotoInfoLoadOther(p) && SqPhotoInfoLoadEdit(p) && SqPhotoInfoLoadOld(p) && SqPhotoInfoLoadExif2(p),
                    "engine sub-table load");
        db.endTransaction();
        photoCount = photos.size();
    });
    require(photoCount == (size_t)kPhotos && db.mFileImageMap.size() == (size_t)kPhotos &&
                db.mFileInfoMap.size() == (size_t)kPhotos,
            "engine row count");
    std::filesystem::remove_all(folder);
    return r;
}

// ---- Plain SQLite

// A row read back: its columns as numbers, text or bytes.
struct PlainRow {
    sqlite3_int64 key = 0;
    std::vector<std::variant<std::monostate, sqlite3_int64, double, std::string>> columns;
};

class Plain {
public:
    explicit Plain(const std::string &folder) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
        require(sqlite3_open_v2((folder + "/KestroMain.db").c_str(), &mDb, flags, nullptr) == SQLITE_OK, "open");
        exec(("ATTACH DATABASE '" + folder + "/KestroAux.db' AS Aux").c_str());
    }
    ~Plain() {
        for (sqlite3_stmt *s : mStatements) sqlite3_finalize(s);
        sqlite3_close(mDb);
    }

    void exec(const char *sql) { require(sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
    sqlite3_stmt *prepare(const std::string &sql) {
        sqlite3_stmt *s = nullptr;
        require(sqlite3_prepare_v2(mDb, sql.c_str(), -1, &s, nullptr) == SQLITE_OK, sql.c_str());
        mStatements.push_back(s);
        return s;
    }
    void stepDone(sqlite3_stmt *s, const char *what) {
        require(sqlite3_step(s) == SQLITE_DONE, what);
        require(sqlite3_reset(s) == SQLITE_OK, what);
    }
    void bind(bool ok) { require(ok, "bind"); }
    sqlite3_int64 lastKey() { return sqlite3_last_insert_rowid(mDb); }

    // Reads every row the statement gives into rows.
    void readRows(sqlite3_stmt *s, std::vector<PlainRow> &rows) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            PlainRow &row = rows.emplace_back();
            row.key = sqlite3_column_int64(s, 0);
            const int n = sqlite3_column_count(s);
            row.columns.reserve(size_t(n - 1));
            for (int c = 1; c < n; ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER: row.columns.emplace_back(sqlite3_column_int64(s, c)); break;
                case SQLITE_FLOAT: row.columns.emplace_back(sqlite3_column_double(s, c)); break;
                case SQLITE_NULL: row.columns.emplace_back(std::monostate()); break;
                default: {
                    const void *bytes = sqlite3_column_blob(s, c);
                    row.columns.emplace_back(std::string(static_cast<const char *>(bytes), size_t(sqlite3_column_bytes(s, c))));
                }
                }
            }
        }
        require(rc == SQLITE_DONE && sqlite3_reset(s) == SQLITE_OK, "read rows");
    }

private:
    sqlite3 *mDb = nullptr;
    std::vector<sqlite3_stmt *> mStatements;
};

void plainInsert(Plain &db) {
    db.exec("BEGIN EXCLUSIVE TRANSACTION");
    std::string photoSql = "INSERT INTO SqPhotoInfo VALUES (NULL";
    for (int i = 0; i < 45; ++i) photoSql += ",?";
    sqlite3_stmt *photo = db.prepare(photoSql + ")");
    sqlite3_stmt *other = db.prepare("INSERT INTO SqPhotoInfoOther VALUES (?,0,0,?,NULL,NULL,0,0,0)");
    sqlite3_stmt *edit = db.prepare("INSERT INTO SqPhotoInfoEdit VALUES (?,NULL,NULL)");
    sqlite3_stmt *old = db.prepare("INSERT INTO SqPhotoInfoOld VALUES (?,0,0,NULL,NULL)");
    sqlite3_stmt *exif = db.prepare("INSERT INTO SqPhotoInfoExif2 VALUES (?,NULL)");
    sqlite3_stmt *file = db.prepare("INSERT INTO SqFileInfo VALUES (NULL,?,?,NULL)");
    sqlite3_stmt *image = db.prepare("INSERT INTO SqFileImage VALUES (NULL,?,1,100,3072,2304,0,0,0,2500000,?)");
    for (int i = 0; i < kPhotos; ++i) {
        for (int c = 1; c <= 45; ++c) db.bind(sqlite3_bind_int(photo, c, 0) == SQLITE_OK);
        db.bind(sqlite3_bind_double(photo, 1, 250000000.0 + i) == SQLITE_OK);
        db.bind(sqlite3_bind_text(photo, 6, "IMG_0001", -1, SQLITE_STATIC) == SQLITE_OK);
        db.stepDone(photo, "photo insert");
        const sqlite3_int64 key = db.lastKey();
        for (sqlite3_stmt *s : {other, edit, old, exif}) {
            db.bind(sqlite3_bind_int64(s, 1, key) == SQLITE_OK);
            if (s == other) db.bind(sqlite3_bind_double(s, 2, -1.0) == SQLITE_OK);
            db.stepDone(s, "sub-table insert");
        }
        db.bind(sqlite3_bind_int(file, 1, 0x4a504547) == SQLITE_OK);
        db.bind(sqlite3_bind_text(file, 2, "Originals/2009/Trip/IMG_0001.JPG", -1, SQLITE_STATIC) == SQLITE_OK);
        db.stepDone(file, "file insert");
        db.bind(sqlite3_bind_int64(image, 1, key) == SQLITE_OK);
        db.bind(sqlite3_bind_int64(image, 2, db.lastKey()) == SQLITE_OK);
        db.stepDone(image, "file image insert");
    }
    db.exec("END TRANSACTION");
}

// The engine's load: every table read at open, then each photo's sub-table
// rows by key. Answers the rows read.
size_t plainLoad(Plain &db) {
    db.exec("BEGIN TRANSACTION");
    std::vector<std::vector<PlainRow>> tables(kSqTableCount);
    const std::vector<PlainRow> *photos = nullptr;
    for (int t = 0; t < kSqTableCount; ++t) {
        const SqTableInfo &info = SqTableInfoAt(t);
        if (info.offline) continue;
        db.readRows(db.prepare(std::string("SELECT * FROM ") + info.className), tables[size_t(t)]);
        if (std::string(info.className) == "SqPhotoInfo") photos = &tables[size_t(t)];
    }
    require(photos != nullptr, "photo table");
    std::vector<sqlite3_stmt *> byKey;
    for (const char *sub : kPhotoSubTables) byKey.push_back(db.prepare(std::string("SELECT * FROM ") + sub + " WHERE primaryKey=?"));
    std::vector<PlainRow> subRows;
    subRows.reserve(photos->size() * byKey.size());
    for (const PlainRow &photo : *photos)
        for (sqlite3_stmt *s : byKey) {
            db.bind(sqlite3_bind_int64(s, 1, photo.key) == SQLITE_OK);
            db.readRows(s, subRows);
        }
    db.exec("END TRANSACTION");
    size_t rows = subRows.size();
    for (const auto &table : tables) rows += table.size();
    return rows;
}

Round plainRound() {
    std::string folder = freshFolder("plain");
    {
        SqDB schema(folder);  // the same tables and indexes
        require(schema.create(), "plain schema");
    }
    Round r;
    {
        Plain db(folder);
        r.insertSeconds = secondsOf([&] { plainInsert(db); });
    }
    Plain db(folder);
    size_t rows = 0;
    r.loadSeconds = secondsOf([&] { rows = plainLoad(db); });
    require(rows == (size_t)kPhotos * kRowsPerPhoto, "plain row count");
    std::filesystem::remove_all(folder);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char *step, double engineSeconds, double plainSeconds) {
    const double rows = (double)kPhotos * kRowsPerPhoto;
    std::printf("sqdb %s rows=%.0f ours_rows_per_s=%.0f baseline=sqlite baseline_rows_per_s=%.0f ratio=%.3f\n", step,
                rows, rows / engineSeconds, rows / plainSeconds, engineSeconds / plainSeconds);
}

}  // namespace

int main() {
    engineRound();  // warm-up of both sides
    plainRound();
    std::vector<double> engineInsert, engineLoad, bulkInsert, plainInsert, plainLoad;
    for (int i = 0; i < kRounds; ++i) {
        Round e, b, p;
        if (i % 2 == 0) {
            e = engineRound();
            b = engineRound(true);
            p = plainRound();
        } else {
            p = plainRound();
            b = engineRound(true);
            e = engineRound();
        }
        bulkInsert.push_back(b.insertSeconds);
        engineInsert.push_back(e.insertSeconds);
        engineLoad.push_back(e.loadSeconds);
        plainInsert.push_back(p.insertSeconds);
        plainLoad.push_back(p.loadSeconds);
    }
    std::printf("# %d photos, %d rows each; median of %d rounds after a warm-up, sides alternating\n", kPhotos,
                kRowsPerPhoto, kRounds);
    print("insert", median(engineInsert), median(plainInsert));
    print("load", median(engineLoad), median(plainLoad));
    print("bulk_insert", median(bulkInsert), median(plainInsert));
    return 0;
}
