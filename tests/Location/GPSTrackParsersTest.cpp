// GPS track files written by hand (GPX, NMEA 0183, XML property lists) read
// into track-point dictionaries.
#include "Location/GPSTrackParsers.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

Ref<NSString> write(const places_test::ScratchFolder &folder, const char *name, const std::string &text) {
    std::ofstream(folder / name) << text;
    return NSString::stringWithUTF8String(folder / name);
}

double secondsOf(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return double(timegm(&t));
}

Ref<NSDictionary> pointAt(const Ref<NSDictionary> &points, double seconds) {
    return kr_cast<NSDictionary>(points->objectForKey(NSDate::dateWithTimeIntervalSince1970(seconds)));
}

float coordinate(const Ref<NSDictionary> &point, const char *key) {
    id value = point->objectForKey(NSString::stringWithUTF8String(key));
    if (auto n = kr_cast<NSNumber>(value)) return n->floatValue();
    return kr_cast<NSString>(value)->floatValue();
}

TEST(GPXParser, TrackPointsByTheirOwnTime) {
    places_test::ScratchFolder folder;
    auto path = write(folder, "track.gpx",
                      "<?xml version=\"1.0\"?><gpx><trk><trkseg>"
                      "<trkpt lat=\"48.5745\" lon=\"7.8155\" ele=\"140\"><time>2009-07-04T12:00:00Z</time></trkpt>"
                      "<trkpt lat=\"48.6\" lon=\"7.9\"><time>2009-07-04T12:00:00.5Z</time></trkpt>"
                      "</trkseg></trk>"
                      "<wpt lat=\"1\" lon=\"2\"><time>2009-07-04T13:00:00Z</time></wpt></gpx>");
    auto parser = makeRef<GPXParser>();
    auto points = parser->parseFile(path);
    ASSERT_EQ(points->count(), 1u);  // the fraction drops one; the waypoint's time is not a trkpt's
    auto point = pointAt(points, secondsOf(2009, 7, 4, 12, 0, 0));
    ASSERT_TRUE(point);
    EXPECT_EQ(kr_cast<NSString>(point->objectForKey("lat"_ns))->UTF8String(), "48.5745");
    EXPECT_EQ(kr_cast<NSString>(point->objectForKey("ele"_ns))->UTF8String(), "140");
    EXPECT_FALSE(pointAt(points, secondsOf(2009, 7, 4, 13, 0, 0)));
}

TEST(GPXParser, NoEntitiesNoNetworkNoXML) {
    places_test::ScratchFolder folder;
    auto secret = write(folder, "secret.txt", "2009-07-04T12:00:00Z");
    auto path = write(folder, "entity.gpx",
                      "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY t SYSTEM \"file://" + std::string(secret->UTF8String()) +
                          "\">]><gpx><trkpt lat=\"1\" lon=\"2\"><time>&t;</time></trkpt></gpx>");
    auto parser = makeRef<GPXParser>();
    EXPECT_EQ(parser->parseFile(path)->count(), 0u);
    EXPECT_EQ(parser->parseFile(write(folder, "junk.gpx", "not xml at all"))->count(), 0u);
    EXPECT_EQ(parser->parseFile(NSString::stringWithUTF8String(folder / "missing.gpx"))->count(), 0u);
}

TEST(NMEAParser, ValidFixesOnly) {
    places_test::ScratchFolder folder;
    auto path = write(folder, "drive.log",
                      "garbage first\n"
                      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n"
                      "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n"
                      "$GPRMC,123520,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\n"
                      "$GPRMC,123521,A,3351.408,S,15112.918,W,0,0,230394,,*00\n"
                      "$GPRMC,12,A,4807.038,N,01131.000,E,0,0,230394\n"
                      "$GPRMC,123522,A,4807.038,N\n");
    EXPECT_TRUE(NMEAParser::isNMEAFile(path));
    EXPECT_FALSE(NMEAParser::isNMEAFile(write(folder, "plain.log", "no sentences here\n")));
    EXPECT_FALSE(NMEAParser::isNMEAFile(NSString::stringWithUTF8String(folder / "missing.log")));
    auto points = makeRef<NMEAParser>()->parseFile(path);
    ASSERT_EQ(points->count(), 2u);
    auto munich = pointAt(points, secondsOf(2094, 3, 23, 12, 35, 19));  // yy is read as 20yy
    ASSERT_TRUE(munich);
    EXPECT_NEAR(coordinate(munich, "lat"), 48.1173, 1e-4);
    EXPECT_NEAR(coordinate(munich, "lon"), 11.516667, 1e-5);
    auto south = pointAt(points, secondsOf(2094, 3, 23, 12, 35, 21));
    ASSERT_TRUE(south);
    EXPECT_NEAR(coordinate(south, "lat"), -(33 + 51.408 / 60), 1e-4);
    EXPECT_NEAR(coordinate(south, "lon"), -(151 + 12.918 / 60), 1e-4);
}

TEST(NMEAParser, SentenceTypesAreListedOnceEach) {
    std::FILE *log = std::tmpfile();
    std::FILE *out = std::tmpfile();
    ASSERT_TRUE(log && out);
    std::fputs("garbage first\n$GPRMC,1,A\n$GPGGA,2\n$GPRMC,3,V  $GP\n", log);
    std::rewind(log);
    ListNMEASentenceTypes(log, out);
    std::rewind(out);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    EXPECT_EQ(std::string(buf, n), "$GP\n$GPGGA\n$GPRMC\nfirst\ngarbag\n");
    std::fclose(log);
    std::fclose(out);
}

TEST(PhoneLogParser, EntriesWithDateAndNumbers) {
    places_test::ScratchFolder folder;
    auto path = write(folder, "phone.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                      "<dict><key>timestamp</key><date>2009-07-04T12:00:00Z</date>"
                      "<key>latitude</key><real>48.5</real><key>longitude</key><real>7.8</real></dict>"
                      "<dict><key>latitude</key><real>1</real><key>longitude</key><real>2</real></dict>"
                      "<dict><key>timestamp</key><date>2009-07-04T13:00:00Z</date>"
                      "<key>latitude</key><string>north</string><key>longitude</key><real>2</real></dict>"
                      "<string>not a dictionary</string></array></plist>");
    auto points = makeRef<PhoneLogParser>()->parseFile(path);
    ASSERT_EQ(points->count(), 1u);
    auto point = pointAt(points, secondsOf(2009, 7, 4, 12, 0, 0));
    ASSERT_TRUE(point);
    EXPECT_FLOAT_EQ(coordinate(point, "lat"), 48.5f);
    EXPECT_EQ(makeRef<PhoneLogParser>()->parseFile(write(folder, "bad.plist", "<plist"))->count(), 0u);
    EXPECT_EQ(makeRef<PhoneLogParser>()->parseFile(NSString::stringWithUTF8String(folder / "absent.plist"))->count(), 0u);
    EXPECT_EQ(makeRef<PhoneLogParser>()->parseData(nullptr)->count(), 0u);
}

TEST(GPSTrackDates, OnlyTheWholeSecondForm) {
    EXPECT_TRUE(GPSTrackDateFromText("2009-07-04T12:00:00Z"));
    for (const char *bad : {"2009-07-04T12:00:00.5Z", "2009-07-04 12:00:00Z", "2009-13-04T12:00:00Z", "", "2009-07-04T12:00:00"})
        EXPECT_FALSE(GPSTrackDateFromText(bad)) << bad;
}

}  // namespace
