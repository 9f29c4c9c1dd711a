// Shared helpers of the places tests: a scratch folder and small fixture
// place databases written with plain SQL.
#pragma once

#include "Location/GazetteerSearchPage.h"
#include "Location/PlaceGazetteer.h"
#include "platform/Foundation/KRClock.h"
#include "SqDB/SqDB.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "tests/fixtures/model/FakeLibraryStore.h"
#include "tests/fixtures/model/ModelFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace places_test {

// A page that records each statement (and the clock's time) and answers as the gazetteer's page does.
class RecordingPage : public ScriptPage {
public:
    Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) override {
        calls.push_back({script->UTF8String(), KRClock::current().now()});
        return page.stringByEvaluatingJavaScriptFromString(script);
    }
    struct Call {
        std::string script;
        NSTimeInterval at;
    };
    std::vector<Call> calls;
    GazetteerSearchPage page{PlaceGazetteer::shared()};
};

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "places-test-XXXXXX").string();
        mPath = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
    }
    std::string operator/(const std::string &name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void execSQL(const std::string &path, const std::string &sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char *error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// A fixture gazetteer: the places given as SQL rows of GeoPlaces
// (primaryKey, defaultName, recordLocator, type, latitude, longitude, version, parent)
// with English names "Place <key>", and no land at all.
inline std::shared_ptr<const PlaceGazetteer> fixtureGazetteer(const ScratchFolder &folder, const std::string &rows,
                                                              const std::string &seaRows = "") {
    std::string places = folder / "PointOfInterest.db", land = folder / "VectorMaps.db";
    execSQL(places,
            "CREATE TABLE GeoPlaces (primaryKey INTEGER PRIMARY KEY, defaultName INTEGER, recordLocator INTEGER, "
            "type INTEGER, latitude REAL, longitude REAL, version INTEGER, parent INTEGER);"
            "CREATE TABLE GeoPlaceNames (primaryKey INTEGER PRIMARY KEY, string TEXT, language TEXT, place INTEGER);"
            "CREATE TABLE SeaAreas (place INTEGER, south REAL, west REAL, north REAL, east REAL);"
            "INSERT INTO GeoPlaces VALUES " + rows + ";"
            "INSERT INTO GeoPlaceNames SELECT primaryKey + 1000, 'Place ' || primaryKey, 'en', primaryKey FROM GeoPlaces;"
            "UPDATE GeoPlaces SET defaultName = primaryKey + 1000;" +
                (seaRows.empty() ? "" : "INSERT INTO SeaAreas VALUES " + seaRows + ";"));
    execSQL(land, "CREATE TABLE landCells (cell INTEGER PRIMARY KEY, data BLOB);");
    std::string error;
    auto g = PlaceGazetteer::open(places, land, &error);
    EXPECT_TRUE(g) << error;
    return g;
}

// Bare place records with the keys first..last, for place keys to name
// (the caller holds a write transaction).
inline void addPlaceRecords(SqDB *db, uint32_t first, uint32_t last) {
    for (uint32_t key = first; key <= last; ++key) {
        SqPlace *place = SqPlaceCreate();
        SqPlaceSetPrimaryKey(place, key);
        ASSERT_TRUE(db->addPlace(place, false));
    }
}

// The library store's stand-in over a bare SqDB: its transactions are the caller's.
class SqLibrary : public KRLibraryStore {
public:
    explicit SqLibrary(SqDB *db) : mDb(db) {}
    SqDB *sqDB() const override { return mDb; }

private:
    SqDB *mDb;
};

// A library of bare photos by key, for code that only looks photos up.
class PhotoShelf : public KRLibraryStore {
public:
    explicit PhotoShelf(std::initializer_list<uint32_t> keys) {
        for (uint32_t key : keys) {
            auto *photo = new KRPhotoInfo(this, nullptr);
            photo->setKey(key, false);
            mPhotos[key] = photo;
        }
    }
    ~PhotoShelf() override {
        for (auto &entry : mPhotos) entry.second->release();
    }
    KRPhotoInfo *photoForKey(uint32_t key) override {
        auto found = mPhotos.find(key);
        return found == mPhotos.end() ? nullptr : found->second;
    }

private:
    std::map<uint32_t, KRPhotoInfo *> mPhotos;
};

// A model library in a scratch folder (private HOME and defaults) with event 8.
template <class Store = fixtures::FakeLibraryStore>
class EventLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        root = fixtures::makeTempFolder("krplaces");
        setenv("HOME", root.c_str(), 1);
        setenv("KR_DEFAULTS_ROOT", (root + "/defaults").c_str(), 1);
        store = makeRef<Store>(root);
        ASSERT_TRUE(store->opened());
        store->beginWriteTransaction();
        roll = new KRRoll();
        roll->setKey(8);
        roll->setDatabase(store.get());
        roll->insertIntoDatabase(store->sqDB());
        store->endTransaction();
    }
    void TearDown() override {
        store->beginWriteTransaction();
        roll->release();
        store->endTransaction();
        EXPECT_EQ(store->violations(), 0) << store->lastViolation();
        store = nullptr;
        fixtures::removeTree(root);
    }
    // A photo of event 8 at a position, adopted by the store (the caller holds a write transaction).
    KRPhotoInfo *addPhoto(uint32_t key, double latitude, double longitude) {
        auto *p = new KRPhotoInfo(store.get(), nullptr);
        p->setKey(key, false);
        SqPhotoInfoSetPrimaryKey(p->record(), key);
        SqPhotoInfoSetEvent(p->record(), 8);
        SqPhotoInfoSetGpsLatitude(p->record(), latitude);
        SqPhotoInfoSetGpsLongitude(p->record(), longitude);
        p->insertIntoDatabase(store->sqDB(), false);
        store->adoptPhoto(p);
        return p;
    }

    std::string root;
    Ref<Store> store;
    KRRoll *roll = nullptr;
};

}  // namespace places_test
