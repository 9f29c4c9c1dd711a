// The plain-SQLite side of the benchmarks that build a library: the same
// tables and indexes as a new library (the statements a freshly created pair
// of databases holds, read once from its sqlite_master), the same rows
// (photo row and its four sub-table rows, file and file-image rows, keyword
// joins, events, keywords), written with prepared statements in one
// transaction and the photo rows loaded back, as the engine keeps them in
// memory. Schema creation is part of the timed work on both sides.
#pragma once

#include "SqDB/SqDB.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct PlainFile {
    int imageType = 0;
    std::string relativePath;
};

struct PlainPhoto {
    uint32_t key = 0;
    uint32_t event = 0;
    double photoDate = 0;
    std::string caption;
    std::vector<PlainFile> files;
    std::vector<uint32_t> keywords;
};

struct PlainLibrary {
    std::vector<std::pair<uint32_t, std::string>> keywords;  // key, title
    std::vector<std::pair<uint32_t, std::string>> events;    // key, name
    std::vector<PlainPhoto> photos;
};

inline void plainRequire(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "plain SQLite: %s failed\n", what);
        std::abort();
    }
}

// The CREATE statements of a new library, main database first, in the order
// its sqlite_master lists them; those of the second database name it "Aux".
inline std::vector<std::string> librarySchemaStatements() {
    std::string folder = (std::filesystem::temp_directory_path() / ("plain-schema-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        SqDB schema(folder);
        plainRequire(schema.create(), "library schema");
    }
    std::vector<std::string> statements;
    for (const char *file : {"KestroMain.db", "KestroAux.db"}) {
        sqlite3 *db = nullptr;
        plainRequire(sqlite3_open_v2((folder + "/" + file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, file);
        sqlite3_stmt *s = nullptr;
        plainRequire(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE sql NOT NULL AND name != 'sqlite_sequence' ORDER BY rowid", -1, &s, nullptr) == SQLITE_OK, "schema query");
        bool aux = std::string(file) == "KestroAux.db";
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string sql = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            if (aux) sql.insert(sql.find(' ', sql.find(' ') + 1) + 1, "Aux.");  // CREATE TABLE|INDEX Aux.name
            statements.push_back(sql);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    std::filesystem::remove_all(folder);
    return statements;
}

class PlainWriter {
public:
    explicit PlainWriter(const std::string &folder) {
        plainRequire(sqlite3_open_v2((folder + "/KestroMain.db").c_str(), &mDb,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) == SQLITE_OK,
                     "open");
        exec("ATTACH DATABASE '" + folder + "/KestroAux.db' AS Aux");
    }
    ~PlainWriter() {
        for (sqlite3_stmt *s : mStatements) sqlite3_finalize(s);
        sqlite3_close(mDb);
    }
    void exec(const std::string &sql) { plainRequire(sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sql.c_str()); }
    sqlite3_stmt *prepare(const std::string &sql) {
        sqlite3_stmt *s = nullptr;
        plainRequire(sqlite3_prepare_v2(mDb, sql.c_str(), -1, &s, nullptr) == SQLITE_OK, sql.c_str());
        mStatements.push_back(s);
        return s;
    }
    // Binds the values in order (an empty string binds NULL), steps, resets.
    void run(sqlite3_stmt *s, std::initializer_list<std::pair<int, sqlite3_int64>> ints,
             std::initializer_list<std::pair<int, double>> reals = {},
             std::initializer_list<std::pair<int, const std::string *>> texts = {}) {
        for (auto [i, v] : ints) plainRequire(sqlite3_bind_int64(s, i, v) == SQLITE_OK, "bind");
        for (auto [i, v] : reals) plainRequire(sqlite3_bind_double(s, i, v) == SQLITE_OK, "bind");
        for (auto [i, v] : texts) plainRequire(sqlite3_bind_text(s, i, v->c_str(), int(v->size()), SQLITE_TRANSIENT) == SQLITE_OK, "bind");
        plainRequire(sqlite3_step(s) == SQLITE_DONE && sqlite3_reset(s) == SQLITE_OK, sqlite3_sql(s));
    }
    sqlite3_int64 lastKey() { return sqlite3_last_insert_rowid(mDb); }

private:
    sqlite3 *mDb = nullptr;
    std::vector<sqlite3_stmt *> mStatements;
};

// An insert of `columns` values, all bound zero unless a row binds them.
inline std::string plainInsertSql(const char *table, int columns) {
    std::string sql = std::string("INSERT INTO ") + table + " VALUES (?";
    for (int i = 1; i < columns; ++i) sql += ",?";
    return sql + ")";
}

inline void plainZero(sqlite3_stmt *s) {
    for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) sqlite3_bind_int(s, i, 0);
}

// Creates the library in the (empty) folder and writes every row of the
// library, then loads the photo, file-image and file rows back. Answers the rows
// loaded.
inline long plainBuildLibrary(const std::string &folder, const std::vector<std::string> &schema, const PlainLibrary &library) {
    PlainWriter db(folder);
    db.exec("BEGIN EXCLUSIVE TRANSACTION");
    for (const std::string &sql : schema) db.exec(sql);
    db.exec("END TRANSACTION");
    db.exec("BEGIN EXCLUSIVE TRANSACTION");
    sqlite3_stmt *photo = db.prepare(plainInsertSql("SqPhotoInfo", 46));
    sqlite3_stmt *other = db.prepare(plainInsertSql("SqPhotoInfoOther", 9));
    sqlite3_stmt *edit = db.prepare(plainInsertSql("SqPhotoInfoEdit", 3));
    sqlite3_stmt *old = db.prepare(plainInsertSql("SqPhotoInfoOld", 5));
    sqlite3_stmt *exif = db.prepare(plainInsertSql("SqPhotoInfoExif2", 2));
    sqlite3_stmt *file = db.prepare("INSERT INTO SqFileInfo VALUES (NULL,?,?,NULL)");
    sqlite3_stmt *image = db.prepare(plainInsertSql("SqFileImage", 11));
    sqlite3_stmt *keyword = db.prepare("INSERT INTO SqKeyword VALUES (?,?,NULL)");
    sqlite3_stmt *event = db.prepare(plainInsertSql("SqEvent", 32));
    sqlite3_stmt *findJoin = db.prepare("SELECT sqPhotoInfo FROM KeywordsPhotosJoin WHERE sqPhotoInfo=? AND sqKeyword=?");
    sqlite3_stmt *join = db.prepare("INSERT INTO KeywordsPhotosJoin (sqPhotoInfo,sqKeyword) VALUES (?,?)");
    for (sqlite3_stmt *s : {photo, other, edit, old, exif, image, event}) plainZero(s);
    sqlite3_bind_null(image, 1);  // file images get new keys
    for (const auto &[key, title] : library.keywords) db.run(keyword, {{1, key}}, {}, {{2, &title}});
    for (const auto &[key, name] : library.events) db.run(event, {{1, key}}, {}, {{3, &name}});
    char uid[40];
    for (const PlainPhoto &p : library.photos) {
        std::snprintf(uid, sizeof uid, "7A2F4C1E-90B3-4D6A-8E55-%012u", p.key);
        std::string uidText = uid;
        db.run(photo, {{1, p.key}, {3, 1}, {4, 1}, {45, p.event}, {46, p.event}}, {{2, p.photoDate}},
               {{7, &p.caption}, {9, &uidText}, {19, &p.caption}});
        for (sqlite3_stmt *s : {other, edit, old, exif}) db.run(s, {{1, p.key}});
        for (const PlainFile &f : p.files) {
            db.run(file, {{1, 0x4a504547}}, {}, {{2, &f.relativePath}});
            db.run(image, {{2, p.key}, {3, f.imageType}, {11, db.lastKey()}}, {{5, 640}, {6, 480}});
        }
        for (uint32_t k : p.keywords) {
            plainRequire(sqlite3_bind_int64(findJoin, 1, p.key) == SQLITE_OK && sqlite3_bind_int64(findJoin, 2, k) == SQLITE_OK, "bind");
            plainRequire(sqlite3_step(findJoin) == SQLITE_DONE && sqlite3_reset(findJoin) == SQLITE_OK, "join lookup");
            db.run(join, {{1, p.key}, {2, k}});
        }
    }
    db.exec("END TRANSACTION");
    long loaded = 0;
    for (const char *table : {"SqPhotoInfo", "SqFileImage", "SqFileInfo"}) {
        sqlite3_stmt *all = db.prepare(std::string("SELECT * FROM ") + table);
        while (sqlite3_step(all) == SQLITE_ROW) loaded += sqlite3_column_int(all, 0) != 0;
    }
    return loaded;
}

}  // namespace bench
