// The database pair that `krtool create-db` makes: tables, sub-tables, join
// tables, indexes, columns and the stored schema description.
#include "SqDBTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace {

struct IndexCase {
    const char *file;  // "main" or "aux"
    const char *name;
    const char *table;
    const char *columns;
};

// Every index of the library schema.
const IndexCase kIndexes[] = {
    {"main", "SqKeywordIndexTitle", "SqKeyword", "title"},
    {"main", "SqKeywordIndexShortcut", "SqKeyword", "shortcut"},
    {"main", "SqFileImageIndexPhotoKey", "SqFileImage", "photoKey"},
    {"main", "SqFileImageIndexImageType", "SqFileImage", "imageType"},
    {"main", "SqFileImageIndexSqFileInfo", "SqFileImage", "sqFileInfo"},
    {"aux", "SqPhotoInfoOtherIndexOriginalPhotoDate", "SqPhotoInfoOther", "originalPhotoDate"},
    {"aux", "SqPhotoInfoOtherIndexOriginalImageHash", "SqPhotoInfoOther", "originalImageHash"},
    {"main", "SqPhotoInfoIndexOcean", "SqPhotoInfo", "ocean"},
    {"main", "SqPhotoInfoIndexCountry", "SqPhotoInfo", "country"},
    {"main", "SqPhotoInfoIndexProvince", "SqPhotoInfo", "province"},
    {"main", "SqPhotoInfoIndexCounty", "SqPhotoInfo", "county"},
    {"main", "SqPhotoInfoIndexCity", "SqPhotoInfo", "city"},
    {"main", "SqPhotoInfoIndexNeighborhood", "SqPhotoInfo", "neighborhood"},
    {"main", "SqPhotoInfoIndexAoi", "SqPhotoInfo", "aoi"},
    {"main", "SqPhotoInfoIndexPoi", "SqPhotoInfo", "poi"},
    {"main", "SqPhotoInfoIndexNamedPlace", "SqPhotoInfo", "namedPlace"},
    {"main", "SqPhotoInfoIndexEvent", "SqPhotoInfo", "event"},
    {"main", "SqEventIndexOcean", "SqEvent", "ocean"},
    {"main", "SqEventIndexCountry", "SqEvent", "country"},
    {"main", "SqEventIndexProvince", "SqEvent", "province"},
    {"main", "SqEventIndexCounty", "SqEvent", "county"},
    {"main", "SqEventIndexCity", "SqEvent", "city"},
    {"main", "SqEventIndexNeighborhood", "SqEvent", "neighborhood"},
    {"main", "SqEventIndexAoi", "SqEvent", "aoi"},
    {"main", "SqEventIndexPoi", "SqEvent", "poi"},
    {"main", "SqEventIndexNamedPlace", "SqEvent", "namedPlace"},
    {"main", "SqAlbumIndexUid", "SqAlbum", "uid"},
    {"main", "SqAlbumIndexAlbumGroup", "SqAlbum", "albumGroup"},
    {"main", "SqAlbumIndexParent", "SqAlbum", "parent"},
    {"aux", "SqPhotoActionIndexDate", "SqPhotoAction", "date"},
    {"aux", "SqPhotoActionIndexPhoto", "SqPhotoAction", "photo"},
    {"aux", "SqPhotoActionIndexAction", "SqPhotoAction", "action"},
    {"aux", "SqPhotoActionIndexMostRecent", "SqPhotoAction", "mostRecent"},
    {"aux", "SqActionGroupIndexAction", "SqActionGroup", "action"},
    {"aux", "SqActionGroupIndexActionGroup", "SqActionGroup", "actionGroup"},
    {"main", "SqPlaceIndexParent", "SqPlace", "parent"},
    {"main", "SqPlaceNameIndexPlace", "SqPlaceName", "place"},
    {"main", "SqUserPlaceIndexOcean", "SqUserPlace", "ocean"},
    {"main", "SqUserPlaceIndexCountry", "SqUserPlace", "country"},
    {"main", "SqUserPlaceIndexProvince", "SqUserPlace", "province"},
    {"main", "SqUserPlaceIndexCounty", "SqUserPlace", "county"},
    {"main", "SqUserPlaceIndexCity", "SqUserPlace", "city"},
    {"main", "SqUserPlaceIndexNeighborhood", "SqUserPlace", "neighborhood"},
    {"main", "SqUserPlaceIndexAoi", "SqUserPlace", "aoi"},
    {"main", "SqUserPlaceIndexPoi", "SqUserPlace", "poi"},
    {"main", "KeywordsPhotosIndexSqPhotoInfo", "KeywordsPhotosJoin", "sqPhotoInfo,sqKeyword"},
    {"main", "KeywordsPhotosIndexSqKeyword", "KeywordsPhotosJoin", "sqKeyword,sqPhotoInfo"},
    {"main", "AlbumsPhotosIndexSqPhotoInfo", "AlbumsPhotosJoin", "sqPhotoInfo,sqAlbum"},
    {"main", "AlbumsPhotosIndexSqAlbum", "AlbumsPhotosJoin", "sqAlbum,sqPhotoInfo,photosOrder"},
    {"main", "AlbumsPhotosIndexOrder", "AlbumsPhotosJoin", "sqAlbum,photosOrder"},
    {"main", "GpsTracksEventsIndexSqEvent", "GpsTracksEventsJoin", "sqEvent,sqGpsTrack"},
    {"main", "GpsTracksEventsIndexSqGpsTrack", "GpsTracksEventsJoin", "sqGpsTrack,sqEvent"},
};

class CreatedDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        std::string command = std::string(KR_KRTOOL_PATH " create-db '") + folder->path + "/Library' > /dev/null";
        exitCode = std::system(command.c_str());
        mainDb = openPlain(folder->path + "/Library/KestroMain.db");
        auxDb = openPlain(folder->path + "/Library/KestroAux.db");
    }
    static void TearDownTestSuite() {
        sqlite3_close(mainDb);
        sqlite3_close(auxDb);
        delete folder;
    }
    static sqlite3 *fileDb(const std::string &which) { return which == "main" ? mainDb : auxDb; }
    static std::set<std::string> names(sqlite3 *db, const char *type) {
        auto list = queryTexts(db, std::string("SELECT name FROM sqlite_master WHERE type='") + type +
                                       "' AND name NOT LIKE 'sqlite_%'");
        return {list.begin(), list.end()};
    }
    static inline TempFolder *folder = nullptr;
    static inline int exitCode = -1;
    static inline sqlite3 *mainDb = nullptr;
    static inline sqlite3 *auxDb = nullptr;
};

TEST_F(CreatedDatabase, KrtoolMakesBothFilesAndRefusesToReplaceThem) {
    EXPECT_EQ(exitCode, 0);
    ASSERT_NE(mainDb, nullptr);
    ASSERT_NE(auxDb, nullptr);
    std::string again = std::string(KR_KRTOOL_PATH " create-db '") + folder->path + "/Library' 2> /dev/null";
    EXPECT_NE(std::system(again.c_str()), 0);
    EXPECT_EQ(queryTexts(mainDb, "SELECT COUNT(*) FROM MasterSchema"), std::vector<std::string>{"1"});
}

TEST_F(CreatedDatabase, TablesLieInTheirFiles) {
    std::set<std::string> mainTables = {
        "SqGlobals", "SqKeyword", "SqFileImage", "SqFileInfo", "SqPhotoInfo", "SqEvent", "SqAlbum",
        "SqFilterAlbum", "SqBookAlbum", "SqPrintAlbum", "SqPublishedAlbum", "SqSlideshowAlbum",
        "SqSubscribedAlbum", "SqPlace", "SqPlaceName", "SqGpsTrack", "SqUserPlace",
        "KeywordsPhotosJoin", "AlbumsPhotosJoin", "GpsTracksEventsJoin", "MasterSchema"};
    std::set<std::string> auxTables = {
        "SqPhotoAction", "SqActionGroup", "SqGlobalsShare", "SqPhotoInfoOther", "SqPhotoInfoEdit",
        "SqPhotoInfoOld", "SqPhotoInfoExif2", "SqAlbumSubclasses", "SqBookAlbumOffline",
        "SqSlideshowAlbumOffline", "SqPlaceOffline", "SqGpsTrackPoints"};
    EXPECT_EQ(names(mainDb, "table"), mainTables);
    EXPECT_EQ(names(auxDb, "table"), auxTables);
}

TEST_F(CreatedDatabase, IndexesCarryTheirNamesAndColumns) {
    EXPECT_EQ(std::size(kIndexes), 52u);
    size_t total = names(mainDb, "index").size() + names(auxDb, "index").size();
    EXPECT_EQ(total, std::size(kIndexes));
    for (const IndexCase &c : kIndexes) {
        SCOPED_TRACE(c.name);
        sqlite3 *db = fileDb(c.file);
        EXPECT_EQ(queryTexts(db, std::string("SELECT tbl_name FROM sqlite_master WHERE type='index' AND name='") +
                                     c.name + "'"),
                  std::vector<std::string>{c.table});
        auto cols = queryTexts(db, std::string("SELECT name FROM pragma_index_info('") + c.name + "') ORDER BY seqno");
        std::string joined;
        for (const auto &col : cols) joined += (joined.empty() ? "" : ",") + col;
        EXPECT_EQ(joined, c.columns);
    }
}

// Every column of every table and sub-table, in description order, with its SQL type.
TEST_F(CreatedDatabase, ColumnsFollowTheDescription) {
    for (int t = 0; t < kSqTableCount; ++t) {
        const SqTableInfo &info = SqTableInfoAt(t);
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
        for (size_t c = 0; c < info.columnCount; ++c) {
            const SqColumnInfo &col = info.columns[c];
            std::string sub = col.subsection;
            std::string table = sub == "." ? info.className
                                           : std::string(info.className) + char(std::toupper(sub[0])) + sub.substr(1);
            if (sub != "." && expected[table].empty())
                expected[table].push_back({"primaryKey", "INTEGER"});
            expected[table].push_back({col.name, c == 0 ? "INTEGER" : col.sqlType});
        }
        for (const auto &[table, columns] : expected) {
            SCOPED_TRACE(table);
            bool inAux = info.offline || table != info.className;
            sqlite3 *db = inAux ? auxDb : mainDb;
            auto got = queryTexts(db, "SELECT name || ' ' || type || ' ' || ifnull(dflt_value,'-') FROM pragma_table_info('" + table + "') ORDER BY cid");
            std::vector<std::string> want;
            for (const auto &[name, type] : columns) want.push_back(name + " " + type + " -");
            EXPECT_EQ(got, want);
        }
    }
}

TEST_F(CreatedDatabase, SpotChecksOfColumnListsAndJoinTables) {
    struct Case {
        sqlite3 **db;
        const char *table;
        std::vector<std::string> columns;
    } cases[] = {
        {&mainDb, "SqFileImage", {"primaryKey", "photoKey", "imageType", "version", "imageWidth", "imageHeight", "rotation",
                                  "rasterToDisplayRotation", "currentToOriginalRotation", "fileSize", "sqFileInfo"}},
        {&auxDb, "SqPhotoInfoOther", {"primaryKey", "preImportFileSize", "archiveDate", "originalPhotoDate", "originalFilename",
                                      "originalImageHash", "durationSeconds", "contentVersion", "propertiesVersion"}},
        {&mainDb, "SqSlideshowAlbum", {"primaryKey"}},
        {&mainDb, "KeywordsPhotosJoin", {"sqKeyword", "sqPhotoInfo"}},
        {&mainDb, "AlbumsPhotosJoin", {"sqAlbum", "sqPhotoInfo", "photosOrder"}},
        {&mainDb, "GpsTracksEventsJoin", {"sqGpsTrack", "sqEvent"}},
        {&mainDb, "MasterSchema", {"primaryKey", "version", "theSchema"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(queryTexts(*c.db, std::string("SELECT name FROM pragma_table_info('") + c.table + "') ORDER BY cid"),
                  c.columns);
    }
    EXPECT_EQ(queryTexts(mainDb, "SELECT count(*) FROM pragma_table_info('SqPhotoInfo')"), std::vector<std::string>{"46"});
}

TEST_F(CreatedDatabase, MasterSchemaHoldsTheArchivedDescription) {
    EXPECT_EQ(queryTexts(mainDb, "SELECT primaryKey || ' ' || version FROM MasterSchema"),
              std::vector<std::string>{"1 210"});
    EXPECT_EQ(SqSchemaVersion(mainDb), 210);
    Ref<NSDictionary> schema = SqArchivedSchema(mainDb);
    ASSERT_TRUE(schema);
    EXPECT_TRUE(schema->isEqual(SqCompiledSchemaDescription()));
    EXPECT_EQ(kr_cast<NSNumber>(schema->objectForKey(str("SchemaVersion")))->intValue(), 210);
    Ref<NSArray> tables = kr_cast<NSArray>(schema->objectForKey(str("tables")));
    Ref<NSArray> joins = kr_cast<NSArray>(schema->objectForKey(str("joins")));
    ASSERT_TRUE(tables && joins);
    EXPECT_EQ(tables->count(), 19u);
    EXPECT_EQ(joins->count(), 3u);

    // The description keeps each column's type, default and flags as written.
    struct Case {
        int table;
        size_t column;
        const char *name, *type, *sqlType, *subsection, *indexed, *unique, *defaultValue;
    } cases[] = {
        {4, 1, "photoDate", "PhotoDate", "REAL", ".", "0", "0", "(-DBL_MAX)"},
        {4, 21, "originalPhotoDate", "PhotoDate", "REAL", "other", "1", "0", "(-DBL_MAX)"},
        {4, 59, "event", "Key:SqEvent", "INT", ".", "1", "0", "0"},
        {1, 1, "title", "String", "VARCHAR", ".", "1", "0", "@"},
        {1, 2, "shortcut", "String", "VARCHAR", ".", "1", "1", "<nil>"},
        {6, 10, "albumGroup", "UInt32", "INT", ".", "1", "0", "(1<<13)"},
        {13, 3, "action", "Enum:PhotoAction", "INT", ".", "1", "0", "PHOTO_ACTION_UNKNOWN"},
        {0, 0, "primaryKey", "Key", "INT", ".", "1", "1", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSDictionary> table = kr_cast<NSDictionary>(tables->objectAtIndex(c.table));
        Ref<NSArray> members = kr_cast<NSArray>(table->objectForKey(str("members")));
        Ref<NSDictionary> m = kr_cast<NSDictionary>(members->objectAtIndex(c.column));
        auto text = [&](const char *k) { return kr_cast<NSString>(m->objectForKey(str(k)))->UTF8String(); };
        EXPECT_EQ(text("name"), c.name);
        EXPECT_EQ(text("type"), c.type);
        EXPECT_EQ(text("sql type"), c.sqlType);
        EXPECT_EQ(text("subsection"), c.subsection);
        EXPECT_EQ(text("indexed"), c.indexed);
        EXPECT_EQ(text("unique"), c.unique);
        EXPECT_EQ(text("default value"), c.defaultValue);
    }
    Ref<NSDictionary> albums = kr_cast<NSDictionary>(joins->objectAtIndex(1));
    EXPECT_EQ(kr_cast<NSString>(albums->objectForKey(str("second relationship ordered")))->UTF8String(), "1");
    Ref<NSDictionary> actions = kr_cast<NSDictionary>(tables->objectAtIndex(13));
    EXPECT_EQ(kr_cast<NSString>(actions->objectForKey(str("offline")))->UTF8String(), "1");
}

}  // namespace
