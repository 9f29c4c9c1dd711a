// Place records from geocoder answers, read back by Python's sqlite3 from the
// library file (a reader independent of the record layer).
#include "Location/LocationCommon.h"
#include "SqDB/SqDB.h"
#include "model/KRLibraryStore.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string entity(int id, int type, const std::string &label, const std::string &ver, const std::string &names) {
    return "{\"id\":" + std::to_string(id) + ",\"catid\":3,\"typeid\":" + std::to_string(type) + ",\"label\":\"" + label +
           "\",\"code\":\"en\",\"ver\":" + ver + ",\"centroid\":{\"coordinates\":[7.8," + std::to_string(type) +
           "]},\"lang\":[" + names + "]}";
}

std::string answer(const std::string &cityVersion, const std::string &cityFrench) {
    auto lang = [](const std::string &fr, const std::string &de, const std::string &ja) {
        return "{\"code\":\"fr\",\"label\":\"" + fr + "\"},{\"code\":\"de\",\"label\":\"" + de +
               "\"},{\"code\":\"ja\",\"label\":\"" + ja + "\"}";
    };
    return "{\"con\":[" + entity(276, 1, "Germany", "1", lang("Allemagne", "Deutschland", "ドイツ")) + "," +
           entity(101, 2, "Baden-Wurttemberg", "1", lang("Bade-Wurtemberg", "Baden-Württemberg", "バーデン")) + "," +
           entity(102, 48, "Ortenau District", "1", lang("Ortenau", "Ortenaukreis", "オルテナウ")) + "," +
           entity(103, 4, "Ortenau County", "1", lang("Comte", "Kreis", "郡")) + "," +
           entity(2891951, 16, "Kehl", cityVersion, lang(cityFrench, "Kehl am Rhein", "ケール")) + "]}";
}

class PlaceRecords : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<SqDB>(folder / "library");
        std::filesystem::create_directories(folder / "library");
        ASSERT_TRUE(db->create());
        library = makeRef<places_test::SqLibrary>(db.get());
        observer = NSNotificationCenter::defaultCenter()->addObserverForName(
            kLocationInfoBulkChange, nullptr, [this](NSNotification *) { ++bulkChanges; });
    }
    void TearDown() override { NSNotificationCenter::defaultCenter()->removeObserver(observer.get()); }

    Ref<GeoHierarchy> store(const std::string &json) {
        auto h = JSONParser::geoHierarchyWithJSONString(NSString::stringWithUTF8String(json));
        EXPECT_EQ(db->beginExclusiveTransaction(), 0);
        LocationCommon::addGeoHierarchy(h, library.get());
        EXPECT_EQ(db->endTransaction(), 0);
        return h;
    }
    std::vector<int> keys(const Ref<GeoHierarchy> &h) {
        std::vector<int> k;
        for (const id &e : *h->geoTypes()) k.push_back(kr_cast<GeoType>(e)->dbKey());
        return k;
    }
    // Rows printed by Python's sqlite3 from the library's database files.
    std::string python(const std::string &query) {
        std::string script = folder / "read.py";
        std::ofstream(script) << "import glob, sqlite3, sys\n"
                                 "for f in sorted(glob.glob(sys.argv[1] + '/**/*.db', recursive=True)):\n"
                                 "    c = sqlite3.connect(f)\n"
                                 "    if c.execute(\"SELECT count(*) FROM sqlite_master WHERE name = 'SqPlace'\").fetchone()[0]:\n"
                                 "        for row in c.execute(sys.argv[2]): print('|'.join(str(v) for v in row))\n";
        std::string command = "/usr/bin/python3 " + script + " '" + (folder / "library") + "' \"" + query + "\"";
        std::string out;
        if (FILE *p = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }

    places_test::ScratchFolder folder;
    std::unique_ptr<SqDB> db;
    Ref<places_test::SqLibrary> library;
    id observer;
    int bulkChanges = 0;
};

TEST_F(PlaceRecords, AnswersBecomeOneRecordPerPlaceWithItsNamesAndParents) {
    auto first = store(answer("1", "Kehl (Bade)"));
    auto again = store(answer("1", "Kehl (Bade)"));
    EXPECT_EQ(keys(first), keys(again));
    EXPECT_EQ(bulkChanges, 0);
    EXPECT_EQ(python("SELECT recordLocator, type, count(*) FROM SqPlace GROUP BY recordLocator, type ORDER BY type"),
              "276|1|1\n101|2|1\n103|4|1\n2891951|16|1\n102|48|1\n");
    // Each place's parent is the place before it in the answer.
    EXPECT_EQ(python("SELECT c.recordLocator, p.recordLocator FROM SqPlace c LEFT JOIN SqPlace p ON p.primaryKey = c.parent "
                     "ORDER BY c.primaryKey"),
              "276|None\n101|276\n102|101\n103|102\n2891951|103\n");
    EXPECT_EQ(python("SELECT p.recordLocator, n.language, n.string FROM SqPlace p JOIN SqPlaceName n ON n.primaryKey = "
                     "p.defaultName WHERE p.type = 16"),
              "2891951|en|Kehl\n");
    EXPECT_EQ(python("SELECT count(*) FROM SqPlaceName"), "20\n");
}

TEST_F(PlaceRecords, ANewerVersionReplacesNamesAndKeepsParents) {
    auto first = store(answer("1", "Kehl (Bade)"));
    std::string parents = python("SELECT primaryKey, parent FROM SqPlace ORDER BY primaryKey");
    auto newer = store(answer("2.5", "Kehl-sur-Rhin"));
    EXPECT_EQ(keys(first), keys(newer));
    EXPECT_EQ(bulkChanges, 1);
    EXPECT_EQ(python("SELECT primaryKey, parent FROM SqPlace ORDER BY primaryKey"), parents);
    EXPECT_EQ(python("SELECT n.language, n.string FROM SqPlace p JOIN SqPlaceName n ON n.place = p.primaryKey "
                     "WHERE p.type = 16 ORDER BY n.language"),
              "de|Kehl am Rhein\nen|Kehl\nfr|Kehl-sur-Rhin\nja|ケール\n");
    EXPECT_EQ(python("SELECT version FROM SqPlace WHERE type = 16"), "2.5\n");
    EXPECT_EQ(python("SELECT count(*) FROM SqPlaceName"), "20\n");
    store(answer("2", "Older"));  // a lower version changes nothing
    EXPECT_EQ(bulkChanges, 1);
    EXPECT_EQ(python("SELECT count(*) FROM SqPlaceName WHERE string = 'Older'"), "0\n");
}

TEST_F(PlaceRecords, BareRecordForAnEntity) {
    auto h = JSONParser::geoHierarchyWithJSONString(NSString::stringWithUTF8String(answer("1", "x")));
    ASSERT_EQ(db->beginExclusiveTransaction(), 0);
    uint32_t key = LocationCommon::getPrimaryKeyForGeoType(h->geoTypeOfType(16), library.get());
    EXPECT_NE(key, 0u);
    EXPECT_EQ(LocationCommon::getPrimaryKeyForGeoType(h->geoTypeOfType(16), library.get()), key);
    ASSERT_EQ(db->endTransaction(), 0);
    EXPECT_EQ(python("SELECT recordLocator, type, defaultName, parent FROM SqPlace"), "2891951|16|0|0\n");
    EXPECT_EQ(python("SELECT count(*) FROM SqPlaceName"), "0\n");
}

}  // namespace
