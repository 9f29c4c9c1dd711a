#include "Location/GeoType.h"
#include "Location/LocalGazetteerService.h"
#include "Location/LocationLookupURLs.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace LocationLookupURLs;

const std::string kLanguages = "lang_en:de:fr:ja:es:nl:it:zh:ru:no:sv:da:fi:ko:zh-tw:pl:pt:pt-br";

TEST(LocationLookupURLs, ReverseGeocodeURLIsByteExact) {
    PhotoDate july4 = PhotoDateFromYearMonthDay(2009, 7, 4);
    std::string url = reverseGeocodeURL(kLocalHost, 48.8584f, 2.2945f, july4, kServiceKey);
    EXPECT_EQ(url, "http://gazetteer.local/mg/boundary/js?act=ctg&x=2.29450011&y=48.85839844&fmt=geojson&date=20090704"
                   "&attr=id,con(id,catid,typeid,label,code," + kLanguages + ",ver,centroid)&ord=area&poi=25&key=" +
                       kServiceKey + "&v=1");
}

TEST(LocationLookupURLs, DateTexts) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        PhotoDate date;
        const char *text;
    } cases[] = {{PhotoDateFromYearMonthDay(2009, 7, 4), "20090704"},
                 {PhotoDateFromYearMonthDay(1999, 12, 31), "19991231"},
                 {PhotoDateFromYearMonthDay(2000, 1, 1) + 0.5, "20000101"}};
    for (auto c : cases) EXPECT_EQ(dateText(c.date), c.text);
    std::time_t now = std::time(nullptr);
    char today[16];
    std::strftime(today, sizeof today, "%y%m%d", std::localtime(&now));
    EXPECT_EQ(dateText(0), today);
    EXPECT_EQ(dateText(0).size(), 6u);
}

TEST(LocationLookupURLs, PlaceRecordURL) {
    EXPECT_EQ(placeRecordURL(kLocalHost, 2891951, 16, kServiceKey),
              "http://gazetteer.local/mg/boundary/rest/pid/2891951.js?fmt=geojson&attr=id,con(id,typeid,catid,label,"
              "code,ver,centroid," + kLanguages + ")&pti=16&key=" + kServiceKey);
}

// Positions and keys never travel in the clear to a remote host, and a host
// text that is not a plain name cannot reshape the URL.
TEST(LocationLookupURLs, RemoteHostsAreHTTPSAndPlainNames) {
    EXPECT_EQ(reverseGeocodeURL("geo.example.org:8443", 1, 2, 0, kServiceKey).rfind("https://geo.example.org:8443/", 0), 0u);
    for (const char *bad : {"", "evil.org/x?", "a b", "host:", "host:99999", "user@host", "-host", "h:1:2", "h\n"}) {
        EXPECT_FALSE(isPlainHostName(bad)) << bad;
        EXPECT_EQ(reverseGeocodeURL(bad, 1, 2, 0, kServiceKey), "") << bad;
        EXPECT_EQ(placeRecordURL(bad, 1, 2, kServiceKey), "") << bad;
    }
}

class LocalService : public ::testing::Test {
protected:
    LocalGazetteerService service{PlaceGazetteer::shared()};

    Ref<GeoHierarchy> reverse(float lat, float lon) {
        GeocodeResponse r = service.get(reverseGeocodeURL(kLocalHost, lat, lon, 0, kServiceKey));
        EXPECT_EQ(r.status, 200);
        return JSONParser::geoHierarchyWithJSONString(NSString::stringWithUTF8String(r.body));
    }
};

TEST_F(LocalService, AnswersAReverseRequestWithTheServicesJSON) {
    auto h = reverse(48.137f, 11.575f);
    ASSERT_EQ(h->geoTypes()->count(), 3u);
    auto munich = h->bottomLevelGeoType();
    EXPECT_EQ(munich->uniqueId(), 2867714);
    EXPECT_EQ(munich->type(), 16);
    EXPECT_TRUE(munich->isLowest());
    EXPECT_EQ(munich->defaultLanguageCode()->UTF8String(), "en");
    EXPECT_EQ(munich->labelForLanguage("de"_ns)->UTF8String(), "München");
    EXPECT_EQ(munich->labelForLanguage("it"_ns)->UTF8String(), "Monaco di Baviera");
    EXPECT_NEAR(munich->centroid().y, 48.137, 0.01);
    EXPECT_EQ(h->topLevelGeoType()->uniqueId(), 276);
    EXPECT_EQ(h->parentOfGeoType(munich)->type(), 2);
    auto flat = JSONParser::flatDictionaryWithJSONString(h->dataString());
    EXPECT_EQ(kr_cast<NSString>(flat->objectForKey("LocalityName"_ns))->UTF8String(), "Munich");
    EXPECT_EQ(kr_cast<NSString>(flat->objectForKey("CountryNameCode"_ns))->UTF8String(), "Germany");
}

TEST_F(LocalService, OceanAndNothing) {
    auto ocean = reverse(0, 0);
    ASSERT_EQ(ocean->geoTypes()->count(), 1u);
    EXPECT_EQ(ocean->bottomLevelGeoType()->type(), 44);
    EXPECT_EQ(ocean->bottomLevelGeoType()->defaultLanguageLabel()->UTF8String(), "Gulf of Guinea");
    EXPECT_EQ(reverse(-90, 0)->geoTypes()->count(), 0u);
}

TEST_F(LocalService, AnswersAPlaceRecordWithItsParents) {
    GeocodeResponse r = service.get(placeRecordURL(kLocalHost, 2891951, 16, kServiceKey));
    ASSERT_EQ(r.status, 200);
    auto h = JSONParser::geoHierarchyWithJSONString(NSString::stringWithUTF8String(r.body));
    ASSERT_EQ(h->geoTypes()->count(), 3u);
    EXPECT_EQ(h->bottomLevelGeoType()->defaultLanguageLabel()->UTF8String(), "Kehl");
    EXPECT_EQ(h->geoTypeOfType(2)->defaultLanguageLabel()->UTF8String(), "Baden-Württemberg");
    EXPECT_EQ(service.get(placeRecordURL(kLocalHost, 2891951, 2, kServiceKey)).body, "{\"con\":[]}");
}

TEST_F(LocalService, RefusesWhatItCannotAnswer) {
    struct {
        std::string url;
        int status;
    } cases[] = {
        {reverseGeocodeURL(kLocalHost, 1, 2, 0, kTestKey), 403},
        {placeRecordURL(kLocalHost, 5, 16, kTestKey), 403},
        {reverseGeocodeURL("other.host", 1, 2, 0, kServiceKey), 404},
        {"http://gazetteer.local/elsewhere?x=1", 404},
        {"http://gazetteer.local/mg/boundary/js?act=ctg&x=abc&y=1&key=" + std::string(kServiceKey), 400},
        {"http://gazetteer.local/mg/boundary/js?act=xyz&x=1&y=1&key=" + std::string(kServiceKey), 400},
        {"http://gazetteer.local/mg/boundary/rest/pid/-4.js?pti=16&key=" + std::string(kServiceKey), 400},
        {"http://gazetteer.local/mg/boundary/rest/pid/.js?pti=16&key=" + std::string(kServiceKey), 404},
        {"http://gazetteer.local/mg/boundary/rest/pid/12.js?key=" + std::string(kServiceKey), 400},
    };
    for (const auto &c : cases) EXPECT_EQ(service.get(c.url).status, c.status) << c.url;
    LocalGazetteerService empty(nullptr);
    EXPECT_EQ(empty.get(reverseGeocodeURL(kLocalHost, 1, 2, 0, kServiceKey)).status, 503);
}

}  // namespace
