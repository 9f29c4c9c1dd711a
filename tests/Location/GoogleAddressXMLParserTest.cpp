#include "Location/GoogleAddressXMLParser.h"

#include <gtest/gtest.h>

namespace {

std::string textOf(const id &place, const char *key) {
    id value = kr_cast<NSDictionary>(place)->objectForKey(NSString::stringWithUTF8String(key));
    if (auto s = kr_cast<NSString>(value)) return s->UTF8String();
    return kr_cast<NSNumber>(value)->description()->UTF8String();
}

const char *kPlacemark =
    "<Placemark><address>1 Main Street, Springfield, USA</address><Address>1 Main Street, Springfield, USA</Address>"
    "<AddressDetails Accuracy=\"8\"><Country><CountryNameCode>US</CountryNameCode>"
    "<AdministrativeArea><AdministrativeAreaName>IL</AdministrativeAreaName><Locality><LocalityName>Springfield"
    "</LocalityName><Thoroughfare><ThoroughfareName>1 Main St</ThoroughfareName></Thoroughfare></Locality>"
    "</AdministrativeArea></Country></AddressDetails><Point><coordinates>2.2945,48.8584,0</coordinates></Point>"
    "</Placemark>";

TEST(GoogleAddressXMLParser, PlacemarksInDocumentOrder) {
    std::string xml("<?xml version=\"1.0\"?><kml><Response><Status><code>200</code></Status>");
    xml.append(kPlacemark)
        .append("<Placemark><AddressDetails Accuracy=\"1\"/><CountryNameCode>FR</CountryNameCode></Placemark>"
                "</Response></kml>");
    auto places = makeRef<GoogleAddressXMLParser>()->parseXMLFromString(NSString::stringWithUTF8String(xml));
    ASSERT_TRUE(places);
    ASSERT_EQ(places->count(), 2u);
    id first = places->objectAtIndex(0);
    EXPECT_EQ(textOf(first, "Person"), "1 Main Street");
    EXPECT_EQ(textOf(first, "LocalityName"), "Springfield");
    EXPECT_EQ(textOf(first, "ThoroughfareName"), "1 Main St");
    EXPECT_EQ(textOf(first, "Accuracy"), "8");
    EXPECT_NEAR(kr_cast<NSNumber>(kr_cast<NSDictionary>(first)->objectForKey("latitude"_ns))->doubleValue(), 48.8584, 1e-4);
    EXPECT_NEAR(kr_cast<NSNumber>(kr_cast<NSDictionary>(first)->objectForKey("longitude"_ns))->doubleValue(), 2.2945, 1e-4);
    id second = places->objectAtIndex(1);
    EXPECT_EQ(textOf(second, "CountryNameCode"), "FR");
    EXPECT_EQ(textOf(second, "LocalityName"), "");  // missing element: empty string
    EXPECT_EQ(textOf(second, "latitude"), "");
}

TEST(GoogleAddressXMLParser, StatusOtherThan200EndsTheAnswer) {
    std::string xml("<kml><Response>");
    xml.append(kPlacemark).append("<Status><code>602</code></Status>").append(kPlacemark).append("</Response></kml>");
    auto places = makeRef<GoogleAddressXMLParser>()->parseXMLFromString(NSString::stringWithUTF8String(xml));
    ASSERT_TRUE(places);
    EXPECT_EQ(places->count(), 1u);
}

TEST(GoogleAddressXMLParser, NothingOrBrokenText) {
    auto parser = makeRef<GoogleAddressXMLParser>();
    EXPECT_FALSE(parser->parseXMLFromString("<kml><Response/></kml>"_ns));
    EXPECT_FALSE(parser->parseXMLFromString("not xml"_ns));
    EXPECT_FALSE(parser->parseXMLFromString(nullptr));
    auto partial = parser->parseXMLFromString(NSString::stringWithUTF8String(std::string("<kml>").append(kPlacemark).append("<Placemark><Locality")));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->count(), 2u);
    EXPECT_EQ(parser->result(), 0);
}

}  // namespace
