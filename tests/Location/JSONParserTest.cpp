#include "Location/GeoType.h"
#include "platform/Foundation/NSJSONSerialization.h"
#include "platform/Graphics/NSBezierPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Ref<NSString> ns(const std::string &s) { return NSString::stringWithUTF8String(s); }

std::string entity(int id, int type, const std::string &label, const std::string &extra = "") {
    return "{\"id\":" + std::to_string(id) + ",\"catid\":7,\"typeid\":" + std::to_string(type) + ",\"label\":\"" +
           label + "\",\"code\":\"en\",\"ver\":2.5" + extra + "}";
}

const std::string kAnswer = "{\"con\":[" + entity(276, 1, "Germany") + "," + entity(11, 2, "Baden-Wurttemberg") + "," +
                            entity(12, 4, "Ortenaukreis") + "," + entity(2891951, 16, "Kehl") + "," +
                            entity(99, 43, "Sundheim", ",\"cache\":true") + "]}";

TEST(JSONParser, HierarchyTopBottomAndParents) {
    auto h = JSONParser::geoHierarchyWithJSONString(ns(kAnswer));
    ASSERT_EQ(h->geoTypes()->count(), 5u);
    EXPECT_EQ(h->topLevelGeoType()->uniqueId(), 276);
    EXPECT_EQ(h->bottomLevelGeoType()->type(), 43);
    EXPECT_TRUE(h->bottomLevelGeoType()->isLowest());
    int expectedParents[] = {0, 276, 11, 12, 2891951};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(kr_cast<GeoType>(h->geoTypes()->objectAtIndex(i))->parentId(), expectedParents[i]) << i;
    auto kehl = h->geoTypeOfType(16);
    EXPECT_EQ(h->parentOfGeoType(kehl)->uniqueId(), 12);
    EXPECT_EQ(h->childrenOfGeoType(kehl)->count(), 1u);
    EXPECT_EQ(kehl->category(), 7);
    EXPECT_FLOAT_EQ(kehl->geoVersion(), 2.5f);
    EXPECT_TRUE(h->dataString()->isEqualToString(ns(kAnswer)));
}

TEST(JSONParser, TheLowerOfTwoCitiesIsFound) {
    std::string json = "{\"con\":[" + entity(1, 16, "Upper") + "," + entity(2, 16, "Lower") + "]}";
    EXPECT_EQ(JSONParser::geoHierarchyWithJSONString(ns(json))->geoTypeOfType(16)->uniqueId(), 2);
    EXPECT_FALSE(JSONParser::geoHierarchyWithJSONString(ns(json))->geoTypeOfType(44));
}

TEST(JSONParser, LabelsByLanguage) {
    std::string json = "{\"con\":[" +
                       entity(2867714, 16, "Munich",
                              ",\"lang\":[{\"code\":\"de\",\"label\":\"Muenchen\"},{\"code\":\"it\",\"label\":\"x\"},"
                              "{\"code\":\"it\",\"label\":\"Monaco di Baviera\"}]") +
                       "]}";
    auto munich = JSONParser::geoHierarchyWithJSONString(ns(json))->bottomLevelGeoType();
    EXPECT_EQ(munich->labelForLanguage("de"_ns)->UTF8String(), "Muenchen");
    EXPECT_EQ(munich->labelForLanguage("it"_ns)->UTF8String(), "Monaco di Baviera");  // the later entry wins
    EXPECT_EQ(munich->labelForLanguage("en"_ns)->UTF8String(), "Munich");
    EXPECT_EQ(munich->labelForLanguage("ko"_ns)->UTF8String(), "Munich");
}

TEST(JSONParser, OutlineBounds) {
    std::string json = "{\"con\":[" +
                       entity(5, 45, "Park",
                              ",\"vertices\":{\"coordinates\":[[[[5,45],[7,45.5],[6,46]],[[5.5,45.2],[6,45.3]]]]}") +
                       "]}";
    auto park = JSONParser::geoHierarchyWithJSONString(ns(json))->bottomLevelGeoType();
    EXPECT_FLOAT_EQ(park->west(), 5);
    EXPECT_FLOAT_EQ(park->east(), 7);
    EXPECT_FLOAT_EQ(park->south(), 45);
    EXPECT_FLOAT_EQ(park->north(), 46);
    ASSERT_EQ(park->boundaries()->count(), 2u);
    EXPECT_EQ(kr_cast<NSBezierPath>(park->boundaries()->objectAtIndex(0))->elementCount(), 3);
}

// Short centroids and empty rings were read past their end.
TEST(JSONParser, ShortCentroidsAndEmptyRingsReadNothing) {
    const char *cases[] = {
        ",\"centroid\":{\"coordinates\":[7.5]}",
        ",\"centroid\":{\"coordinates\":[]}",
        ",\"centroid\":{\"coordinates\":[\"a\",\"b\"]}",
        ",\"vertices\":{\"coordinates\":[[[]]]}",
        ",\"vertices\":{\"coordinates\":[[]]}",
        ",\"vertices\":{\"coordinates\":[]}",
        ",\"vertices\":{\"coordinates\":[[[[1]],[]]]}",
        ",\"vertices\":{\"coordinates\":[[5,\"x\",null]]}",  // rings that are not arrays
    };
    for (const char *extra : cases) {
        auto e = JSONParser::geoHierarchyWithJSONString(ns("{\"con\":[" + entity(5, 16, "X", extra) + "]}"))
                     ->bottomLevelGeoType();
        ASSERT_TRUE(e) << extra;
        EXPECT_EQ(e->centroid().x, 0.0f) << extra;
        EXPECT_EQ(e->centroid().y, 0.0f) << extra;
        EXPECT_FALSE(e->boundaries()) << extra;
        EXPECT_EQ(e->north(), 0.0f) << extra;
    }
}

TEST(JSONParser, FlatDictionary) {
    std::string json = "{\"label\":\"Kehl\",\"centroid\":{\"coordinates\":[7.8,48.57]},\"con\":[" +
                       entity(276, 1, "Germany") + "," + entity(11, 2, "BW") + "," + entity(12, 4, "Ortenau") + "," +
                       entity(77694, 8, "77694") + "," + entity(2891951, 16, "Kehl") + "," + entity(9, 43, "Sundheim") +
                       "]}";
    auto flat = JSONParser::flatDictionaryWithJSONString(ns(json));
    struct {
        const char *key, *value;
    } expected[] = {{"CountryNameCode", "Germany"}, {"AdministrativeAreaName", "BW"},
                    {"SubAdministrativeAreaName", "Ortenau"}, {"PostalCodeNumber", "77694"},
                    {"LocalityName", "Kehl"}, {"title", "Kehl"}, {"location", "Kehl"}};
    for (auto e : expected) {
        auto value = kr_cast<NSString>(flat->objectForKey(ns(e.key)));
        ASSERT_TRUE(value) << e.key;
        EXPECT_EQ(value->UTF8String(), e.value) << e.key;
    }
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(flat->objectForKey("longitude"_ns))->doubleValue(), 7.8);
    EXPECT_EQ(flat->count(), 9u);  // nothing from the neighborhood
    auto three = JSONParser::flatDictionaryWithJSONString(ns("{\"centroid\":{\"coordinates\":[1,2,3]}}"));
    EXPECT_EQ(three->count(), 0u);
}

TEST(JSONParser, UnreadableAnswersGiveEmptyResults) {
    for (const char *text : {"", "{", "[1,2", "{\"con\":5}", "\"text\"", "{\"con\":[1,\"a\",null]}"}) {
        auto h = JSONParser::geoHierarchyWithJSONString(ns(text));
        ASSERT_TRUE(h) << text;
        EXPECT_FALSE(h->bottomLevelGeoType() && h->bottomLevelGeoType()->uniqueId() != 0) << text;
        EXPECT_EQ(JSONParser::flatDictionaryWithJSONString(ns(text))->count(), 0u) << text;
    }
}

TEST(NSJSONSerialization, ValuesAndDepthCap) {
    auto d = kr_cast<NSDictionary>(NSJSONSerialization::JSONObjectWithString(
        "{\"a\":[1,-2,3.5,true,null,\"\\u00e9\"],\"b\":18446744073709551615}"));
    ASSERT_TRUE(d);
    auto a = kr_cast<NSArray>(d->objectForKey("a"_ns));
    ASSERT_EQ(a->count(), 6u);
    EXPECT_EQ(kr_cast<NSNumber>(a->objectAtIndex(1))->intValue(), -2);
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(a->objectAtIndex(2))->doubleValue(), 3.5);
    EXPECT_TRUE(kr_cast<NSNull>(a->objectAtIndex(4)));
    EXPECT_EQ(kr_cast<NSString>(a->objectAtIndex(5))->UTF8String(), "\xc3\xa9");
    std::string deep(NSJSONSerialization::kMaxDepth, '[');
    deep += std::string(NSJSONSerialization::kMaxDepth, ']');
    EXPECT_TRUE(NSJSONSerialization::JSONObjectWithString(deep));
    Ref<NSError> error;
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithString("[" + deep + "]", &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithString("[\"\xff\"]"));  // not UTF-8
    EXPECT_FALSE(NSJSONSerialization::JSONObjectWithString(std::string(100000, '[')));
}

}  // namespace
