#include "Book/Elements/KRTemplateData.h"

#include "Book/BookHost.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSValue.h"

#include <sqlite3.h>

KR_DEFINE_CLASS(KRTemplateData, NSObject)

namespace {

constexpr int kSchemaVersion = 4;

// A prepared statement, finalized when it goes; a statement that cannot be
// prepared or bound is logged and runs as none.
class Query {
public:
    Query(sqlite3 *db, const char *sql) {
        if (!db) return;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &mRows, nullptr);
        if (rc != SQLITE_OK) fail(rc);
    }
    ~Query() { sqlite3_finalize(mRows); }
    Query &text(int at, const Ref<NSString> &value) {
        const std::string s = value ? value->UTF8String() : std::string();
        if (mRows) check(sqlite3_bind_text(mRows, at, s.c_str(), int(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query &integer(int at, int64_t value) {
        if (mRows) check(sqlite3_bind_int64(mRows, at, value));
        return *this;
    }
    bool row() { return mRows && sqlite3_step(mRows) == SQLITE_ROW; }
    void run() {
        if (mRows) sqlite3_step(mRows);
    }
    int64_t integerAt(int column) { return sqlite3_column_int64(mRows, column); }
    Ref<NSString> textAt(int column) {
        const unsigned char *t = sqlite3_column_text(mRows, column);
        return NSString::stringWithUTF8String(t ? reinterpret_cast<const char *>(t) : "");
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(rc);
    }
    void fail(int rc) {
        NSLog("sqlite3_prepare error: %d"_ns, rc);
        sqlite3_finalize(mRows);
        mRows = nullptr;
    }
    sqlite3_stmt *mRows = nullptr;
};

Ref<NSString> libraryDatabasePath() {
    Ref<NSString> root = BookHost::shared().libraryRootPath();
    return root ? root->stringByAppendingPathComponent("templates.db"_ns) : nullptr;
}

}  // namespace

KRTemplateData::KRTemplateData() : KRTemplateData(libraryDatabasePath()) {}

KRTemplateData::KRTemplateData(const Ref<NSString> &path) {
    if (path && _openDBWithPath(path) == 0) _ensureSchema();
}

KRTemplateData::~KRTemplateData() { _closeDB(); }

int KRTemplateData::_openDBWithPath(const Ref<NSString> &path) {
    if (sqlite3_open_v2(path->UTF8String().c_str(), &mTemplateDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) == SQLITE_OK)
        return 0;
    NSLog("Can't open templates database: %s"_ns, NSString::stringWithUTF8String(sqlite3_errmsg(mTemplateDB)));
    _closeDB();
    return 1;
}

void KRTemplateData::_closeDB() {
    sqlite3_close(mTemplateDB);
    mTemplateDB = nullptr;
}

void KRTemplateData::_db_performQuery(const char *sql) {
    if (!mTemplateDB) return;
    char *message = nullptr;
    if (sqlite3_exec(mTemplateDB, sql, nullptr, nullptr, &message) != SQLITE_OK)
        NSLog("SQL error: %s"_ns, NSString::stringWithUTF8String(message ? message : ""));
    sqlite3_free(message);
}

void KRTemplateData::_ensureSchema() {
    _db_performQuery("CREATE TABLE IF NOT EXISTS SCHEMA_VERSION (version int)");
    int64_t stored = 0;
    {
        Query version(mTemplateDB, "SELECT version FROM SCHEMA_VERSION");
        if (version.row()) stored = version.integerAt(0);
    }
    if (stored == kSchemaVersion) return;
    _db_performQuery("DELETE FROM SCHEMA_VERSION");
    _db_performQuery("INSERT INTO SCHEMA_VERSION VALUES (4)");
    _db_performQuery("DROP TABLE IF EXISTS THEMES");
    _db_performQuery("CREATE TABLE THEMES (id INTEGER PRIMARY KEY AUTOINCREMENT, name)");
    _db_performQuery("DROP TABLE IF EXISTS ASSETS");
    _db_performQuery("CREATE TABLE ASSETS (id INTEGER PRIMARY KEY AUTOINCREMENT, name, path)");
    _db_performQuery("DROP TABLE IF EXISTS THEME_ASSETS");
    _db_performQuery("CREATE TABLE THEME_ASSETS (theme_id INTEGER, asset_id INTEGER)");
}

int64_t KRTemplateData::idOfName(const char *table, const Ref<NSString> &name) {
    Query q(mTemplateDB, (std::string("SELECT id FROM ") + table + " WHERE name = ?1").c_str());
    q.text(1, name);
    return q.row() ? q.integerAt(0) : 0;
}

int64_t KRTemplateData::largestID(const char *table) {
    Query q(mTemplateDB, (std::string("SELECT max(id) FROM ") + table).c_str());
    return q.row() ? q.integerAt(0) : 0;
}

void KRTemplateData::updateAssetUsageForTheme(KRTemplate *theme) {
    if (!theme) return;
    KRBook *prototype = theme->prototype();
    updateAssetUsage(theme->bundleName(), prototype ? Ref<NSSet>(prototype->allReferencedAssets()) : NSSet::set(),
                     [&](const Ref<NSString> &name) { return theme->pathForThemeResource(name); });
}

void KRTemplateData::updateAssetUsage(const Ref<NSString> &themeName, const Ref<NSSet> &assets,
                                      const std::function<Ref<NSString>(const Ref<NSString> &)> &resolve) {
    if (!mTemplateDB || !themeName) return;
    int64_t theme = idOfName("THEMES", themeName);
    if (theme == 0) {
        _db_performQuery("begin");
        Query(mTemplateDB, "INSERT INTO THEMES (name) VALUES (?1)").text(1, themeName).run();
        _db_performQuery("commit");
        theme = largestID("THEMES");
    }
    Query(mTemplateDB, "DELETE FROM THEME_ASSETS WHERE theme_id = ?1").integer(1, theme).run();
    const Ref<NSArray> names = assets ? assets->allObjects() : NSArray::array();
    for (const id &entry : *names) {
        auto name = kr_cast<NSString>(entry);
        if (!name) continue;
        int64_t asset = idOfName("ASSETS", name);
        if (asset == 0) {
            Ref<NSString> path = resolve ? resolve(name) : nullptr;
            Query(mTemplateDB, "INSERT INTO ASSETS (name, path) VALUES (?1, ?2)")
                .text(1, name)
                .text(2, path ? path : ""_ns)
                .run();
            asset = largestID("ASSETS");
        }
        Query(mTemplateDB, "INSERT INTO THEME_ASSETS VALUES (?1, ?2)").integer(1, theme).integer(2, asset).run();
    }
}

Ref<NSArray> KRTemplateData::themeNames() {
    auto names = NSMutableArray::array();
    Query q(mTemplateDB, "SELECT name FROM THEMES ORDER BY name");
    while (q.row()) names->addObject(q.textAt(0));
    return names;
}

Ref<NSArray> KRTemplateData::assetsForTheme(const Ref<NSString> &themeName) {
    auto records = NSMutableArray::array();
    Query q(mTemplateDB,
            "SELECT ASSETS.id, ASSETS.name, ASSETS.path FROM THEMES JOIN THEME_ASSETS ON THEME_ASSETS.theme_id = "
            "THEMES.id JOIN ASSETS ON ASSETS.id = THEME_ASSETS.asset_id WHERE THEMES.name = ?1 ORDER BY ASSETS.path");
    q.text(1, themeName);
    while (q.row())
        records->addObject(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithLongLong(q.integerAt(0)), "id"_ns,
                                                                     q.textAt(1), "name"_ns, q.textAt(2), "path"_ns));
    return records;
}

Ref<NSArray> KRTemplateData::themesUsingAssetWithID(int64_t assetID) {
    auto names = NSMutableArray::array();
    Query q(mTemplateDB,
            "SELECT THEMES.name FROM THEMES JOIN THEME_ASSETS ON THEME_ASSETS.theme_id = THEMES.id WHERE "
            "THEME_ASSETS.asset_id = ?1 ORDER BY THEMES.name");
    q.integer(1, assetID);
    while (q.row()) names->addObject(q.textAt(0));
    return names;
}
