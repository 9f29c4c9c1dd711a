#include "Publish/KRHArchivedPhotoDB.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

std::string str(const id &value) {
    auto s = kr_cast<NSString>(value);
    return s ? s->UTF8String() : "<nil>";
}

const std::string kMedia = R"( xmlns:media="http://search.yahoo.com/mrss/")";
const std::string kDC = R"( xmlns:dc="http://purl.org/dc/elements/1.1/")";

std::string rss(const std::string &items, const std::string &channelExtra = "<title>T</title>") {
    return "<rss version=\"2.0\"" + kMedia + kDC + "><channel>" + channelExtra + items + "</channel></rss>";
}

struct Feed {
    Ref<KRHArchivedPhotoDB> db = makeRef<KRHArchivedPhotoDB>();
    bool ok = false;
    Feed(const std::string &xml, const char *url = "http://feeds.example.test/a/b.xml") {
        auto data = NSData::dataWithBytes(xml.data(), xml.size());
        ok = db->readRSSFeedData(data, S(url));
    }
    NSUInteger count() const { return db->photoCount(); }
    KRHPhotoObjectImpl *photo(NSUInteger i) const { return kr_cast<KRHPhotoObjectImpl>(db->photoAtIndex(i).get()); }
    id info(NSUInteger i, const char *key) const { return photo(i)->informationForKey(S(key)); }
    std::string text(NSUInteger i, const char *key) const { return str(info(i, key)); }
    std::string album(const char *key) const { return str(db->informationForKey(S(key))); }
    std::vector<std::string> words(NSUInteger i, const char *key) const {
        std::vector<std::string> out;
        if (auto list = kr_cast<NSArray>(info(i, key)))
            for (const auto &w : *list) out.push_back(str(w));
        return out;
    }
};

std::string item(const std::string &body) { return "<item>" + body + "</item>"; }
const std::string kEnclosure = R"(<enclosure url="http://img.example.test/p.jpg" type="image/jpeg"/>)";

TEST(KRHArchivedPhotoDBFeedTest, ChannelFillsTheAlbumProperties) {
    Feed f(rss("", "<title>Trips &amp;amp; more</title><link>http://site.test/</link><generator>gen 2</generator>"
                   "<author>Ann</author><guid>G-1</guid><pubDate>Mon, 09 Jun 2008 10:00:00 GMT</pubDate>"
                   "<category>sea</category><category>sky</category>"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.count(), 0u);
    EXPECT_EQ(f.album("KRHPublicationUIDKey"), "G-1");
    EXPECT_EQ(f.album("KRHPublishLatestDateKey"), "Mon, 09 Jun 2008 10:00:00 GMT");
    EXPECT_EQ(f.album("KRHPublishApplicationVersionKey"), "gen 2");
    EXPECT_EQ(f.album("KRHPublishSetNameKey"), "Trips & more");
    EXPECT_EQ(f.album("KRHPublishSetURLKey"), "http://site.test/");
    EXPECT_EQ(f.album("KRHPublicationTypeKey"), "KRHSubscribedSetType");
    EXPECT_EQ(f.album("KRHPublishSetAuthorKey"), "Ann");
    auto keywords = kr_cast<NSArray>(f.db->informationForKey("KRHPublishSetKeywordsKey"_ns));
    ASSERT_TRUE(keywords);
    EXPECT_EQ(keywords->count(), 2u);
}

TEST(KRHArchivedPhotoDBFeedTest, ChannelFieldsAmongAndAfterTheItemsCountAsTheChannels) {
    // The items stand between the channel's fields; a field given twice is
    // no field, wherever the second one is.
    Feed f(rss(item(kEnclosure) + "<generator>gen 2</generator>" + item(kEnclosure) +
                   "<author>Ann</author><category>sea</category>" + item(kEnclosure) +
                   "<category>sky</category><title>Second</title>",
               "<title>First</title><link>http://site.test/</link>"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.count(), 3u);
    EXPECT_EQ(f.album("KRHPublishApplicationVersionKey"), "gen 2");
    EXPECT_EQ(f.album("KRHPublishSetAuthorKey"), "Ann");
    EXPECT_EQ(f.album("KRHPublishSetNameKey"), "http://site.test/");
    auto keywords = kr_cast<NSArray>(f.db->informationForKey("KRHPublishSetKeywordsKey"_ns));
    ASSERT_TRUE(keywords);
    ASSERT_EQ(keywords->count(), 2u);
    EXPECT_EQ(str(keywords->objectAtIndex(1)), "sky");
}

// Feeds of many items are read a few items at a time, each batch dropped from
// the document once read. Namespaces declared on items or on their elements
// go with them: a later item's prefix is read as its own, wherever the
// parser keeps it. In turns: "media:" declared on the element (read), "zz:"
// declared on the element (not), "media:" declared on the item (read), "zz:"
// declared on the item (not).
TEST(KRHArchivedPhotoDBFeedTest, PrefixesDeclaredInItemsAreReadAsTheirOwnAfterEarlierItemsGo) {
    const std::string media = "http://search.yahoo.com/mrss/";
    std::string items;
    std::vector<std::string> expected;
    for (int k = 0; k < 1000; ++k) {
        const std::string n = std::to_string(k);
        switch (k % 4) {
        case 0:
            items += item("<media:content xmlns:media=\"" + media + "\" url=\"http://i.test/a" + n + ".jpg\"/>");
            expected.push_back("http://i.test/a" + n + ".jpg");
            break;
        case 1: items += item("<zz:content xmlns:zz=\"urn:other\" url=\"http://i.test/b" + n + ".jpg\"/>"); break;
        case 2:
            items += "<item xmlns:media=\"" + media + "\"><media:content url=\"http://i.test/c" + n + ".jpg\"/></item>";
            expected.push_back("http://i.test/c" + n + ".jpg");
            break;
        case 3: items += "<item xmlns:zz=\"urn:other\"><zz:content url=\"http://i.test/d" + n + ".jpg\"/></item>"; break;
        }
    }
    Feed f(rss(items));
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.count(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f.text(i, "KRHPublishPhotoURLKey"), expected[i]) << i;
}

// A recovering read of a feed cut short still reads the item it leaves
// open, after those before it; channel fields among and after batches of
// dropped items are the channel's. 150 items: g-0 ... g-149, the last one
// cut off after its enclosure.
TEST(KRHArchivedPhotoDBFeedTest, ManyItemsWithChannelFieldsBetweenThemAndTheLastCutOff) {
    std::string items;
    for (int k = 0; k < 150; ++k) {
        const std::string n = std::to_string(k);
        if (k == 70) items += "<generator>gen 70</generator><category>sea</category>";
        if (k == 140) items += "<author>Ann</author><category>sky</category>";
        items += "<item><guid>g-" + n + "</guid><enclosure url=\"http://i.test/" + n + ".jpg\" type=\"image/jpeg\"/>";
        if (k < 149) items += "</item>";
    }
    const std::string xml = "<rss version=\"2.0\"><channel><title>T</title>" + items;
    Feed f(xml);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.count(), 150u);
    for (NSUInteger i = 0; i < 150; ++i) {
        EXPECT_EQ(f.text(i, "KRHPublicationUIDKey"), "g-" + std::to_string(i));
        EXPECT_EQ(f.text(i, "KRHPublishPhotoURLKey"), "http://i.test/" + std::to_string(i) + ".jpg");
    }
    EXPECT_EQ(f.album("KRHPublishSetNameKey"), "T");
    EXPECT_EQ(f.album("KRHPublishApplicationVersionKey"), "gen 70");
    EXPECT_EQ(f.album("KRHPublishSetAuthorKey"), "Ann");
    auto keywords = kr_cast<NSArray>(f.db->informationForKey("KRHPublishSetKeywordsKey"_ns));
    ASSERT_TRUE(keywords);
    ASSERT_EQ(keywords->count(), 2u);
    EXPECT_EQ(str(keywords->objectAtIndex(0)), "sea");
    EXPECT_EQ(str(keywords->objectAtIndex(1)), "sky");
}

// An item an entity's text holds, referred to among the channel's or the
// feed's children, is no item of the feed (the entity is read before the
// first item ends and again between items).
TEST(KRHArchivedPhotoDBFeedTest, ItemsInEntitiesAreNoItems) {
    const std::string rssFeed =
        "<!DOCTYPE rss [<!ENTITY it '<item><enclosure url=\"http://i.test/e.jpg\" type=\"image/jpeg\"/></item>'>]>"
        "<rss><channel><title>T</title>&it;" + item("<guid>g1</guid>" + kEnclosure) + "&it;</channel></rss>";
    const std::string atomFeed = "<!DOCTYPE feed [<!ENTITY en '<entry><id>in</id><link href=\"http://i.test/e.jpg\"/>"
                                 "</entry>'>]><feed>&en;<entry><id>g1</id><content>&lt;img src=\"" +
                                 std::string("http://img.example.test/p.jpg") + "\"/&gt;</content></entry>&en;</feed>";
    for (const std::string &xml : {rssFeed, atomFeed}) {
        SCOPED_TRACE(xml);
        Feed f(xml);
        ASSERT_TRUE(f.ok);
        ASSERT_EQ(f.count(), 1u);
        EXPECT_EQ(f.text(0, "KRHPublicationUIDKey"), "g1");
        EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), "http://img.example.test/p.jpg");
    }
}

TEST(KRHArchivedPhotoDBFeedTest, AChannelWithoutGUIDOrDateUsesTheDigestOfTheAddress) {
    // md5("http://feeds.example.test/a/b.xml") by python's hashlib; "feed:" reads as "http:".
    Feed f(rss("", "<link>http://site.test/</link>"), "feed://feeds.example.test/a/b.xml");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.album("KRHPublicationUIDKey"), "14b0fbfff14dd332f99c419a94d1581e");
    EXPECT_EQ(f.album("KRHPublishLatestDateKey"), "14b0fbfff14dd332f99c419a94d1581e");
    EXPECT_EQ(f.album("KRHPublishSetNameKey"), "http://site.test/");
    EXPECT_EQ(f.album("KRHPublishApplicationVersionKey"), "<nil>");
    EXPECT_EQ(f.album("KRHPublishSetAuthorKey"), "<nil>");
}

TEST(KRHArchivedPhotoDBFeedTest, DocumentsThatAreNoFeedAnswerNoWithTheStoreEmptied) {
    for (const char *xml : {"<html><body/></html>", "<rss version=\"2.0\"><nochannel/></rss>", "not xml at all <<",
                            ""}) {
        SCOPED_TRACE(xml);
        Feed f(rss(item(kEnclosure)));
        ASSERT_EQ(f.count(), 1u);
        auto data = NSData::dataWithBytes(xml, std::strlen(xml));
        EXPECT_FALSE(f.db->readRSSFeedData(data, "http://h.test/f"_ns));
        EXPECT_EQ(f.count(), 0u);
        EXPECT_EQ(f.album("KRHPublishSetNameKey"), "<nil>");
    }
}

// A feed is read up to 32 MiB (33,554,432 bytes); one byte more is no feed.
TEST(KRHArchivedPhotoDBFeedTest, AFeedOfMoreThan32MiBIsNotRead) {
    const std::string feed = rss(item(kEnclosure + "<guid>g1</guid>"));
    const size_t limit = size_t(32) << 20;
    for (size_t length : {limit, limit + 1}) {
        SCOPED_TRACE(length);
        // The same feed, padded by a comment after its root to the length.
        std::string padded = feed + "<!--";
        padded += std::string(length - padded.size() - 3, 'x') + "-->";
        ASSERT_EQ(padded.size(), length);
        Feed f(rss(item(kEnclosure)));
        auto data = NSData::dataWithBytes(padded.data(), padded.size());
        EXPECT_EQ(f.db->readRSSFeedData(data, "http://h.test/f"_ns), length == limit);
        EXPECT_EQ(f.count(), length == limit ? 1u : 0u);
    }
}

TEST(KRHArchivedPhotoDBFeedTest, AnRSS2ItemGetsItsFieldsAndADateVersion) {
    Feed f(rss(item(kEnclosure +
                    "<title>Dawn &amp;amp; dusk</title><guid>g1</guid><link>http://site.test/1</link>"
                    "<pubDate>Tue, 10 Jun 2008 04:00:00 GMT</pubDate><author>Bo</author>"
                    "<description>&lt;b&gt;Bold&lt;/b&gt; words</description>"
                    "<category>a</category><category>b c</category>"
                    "<media:thumbnail url=\"http://img.example.test/t.jpg\"/>"
                    "<media:copyright url=\"http://lic.test/\">Bo 2008</media:copyright>")));
    ASSERT_EQ(f.count(), 1u);
    EXPECT_EQ(f.text(0, "KRHPublicationUIDKey"), "g1");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), "http://img.example.test/p.jpg");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoUploadPath"), "p");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoPreviewURLKey"), "http://img.example.test/t.jpg");
    // 2717 days and 4 hours after 2001-01-01 00:00 UTC.
    auto content = kr_cast<NSNumber>(f.info(0, "KRHContentVersionKey"));
    auto properties = kr_cast<NSNumber>(f.info(0, "KRHPropertiesVersionKey"));
    ASSERT_TRUE(content && properties);
    EXPECT_EQ(content->unsignedLongLongValue(), 234763200u);
    EXPECT_EQ(properties->unsignedLongLongValue(), 234763200u);
    // Stored under the facade's own key, which lookups map to the record's.
    auto date = kr_cast<NSDate>(f.photo(0)->informationDictionary()->objectForKey("TBPhotoDate"_ns));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), 234763200.0);
    EXPECT_EQ(f.text(0, "KRHPublishLatestDateKey"), "Tue, 10 Jun 2008 04:00:00 GMT");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoLinkURLKey"), "http://site.test/1");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoAuthorKey"), "Bo");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoTitleKey"), "Dawn & dusk");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoCommentsKey"), "Bold words");
    EXPECT_EQ(f.words(0, "KRHPublishPhotoKeywordsKey"), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(f.text(0, "KRHPublishPhotoCopyrightKey"), "Bo 2008 -- http://lic.test/");
    EXPECT_EQ(f.text(0, "KRHOriginalPublishPhotoLinkURLKey"), "http://site.test/1");
    EXPECT_EQ(f.text(0, "KRHOriginalPublishLatestDateKey"), "Tue, 10 Jun 2008 04:00:00 GMT");
}

TEST(KRHArchivedPhotoDBFeedTest, VersionsAndDatesThatDoNotReadOrLieBefore2001) {
    struct Case {
        const char *date;
        long long version;  // -1: none written
    } cases[] = {
        {"Sun, 31 Dec 2000 23:59:59 GMT", 0},
        {"Mon, 01 Jan 2001 00:00:01 GMT", 1},
        {"2008-06-10T04:00:00Z", 234763200},
        {"yesterday", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        Feed f(rss(item(kEnclosure + "<pubDate>" + c.date + "</pubDate>")));
        ASSERT_EQ(f.count(), 1u);
        auto v = kr_cast<NSNumber>(f.info(0, "KRHContentVersionKey"));
        if (c.version < 0) {
            EXPECT_FALSE(v);
        } else {
            ASSERT_TRUE(v);
            EXPECT_EQ(v->longLongValue(), c.version);
        }
        EXPECT_EQ(f.text(0, "KRHPublishLatestDateKey"), c.date);
    }
}

TEST(KRHArchivedPhotoDBFeedTest, PhotoDatesInMailFormReadToTheirInstantAndZone) {
    struct Case {
        const char *date;
        bool read;
        const char *zone;  // nil: not looked at
    } cases[] = {
        // 2008-06-10 04:00 UTC is 234763200 s after 2001-01-01 00:00 UTC.
        {"Tue, 10 Jun 2008 04:00:00 GMT", true, "GMT"},
        {"Tue, 10 Jun 2008 04:00:00  GMT", true, "GMT"},
        {"Tue, 10 Jun 2008 06:00:00 +0200", true, nullptr},
        {"Tue, 10 Jun 2008 00:00:00 EDT", true, nullptr},
        {"Tue, 10 Jun 2008 04:00:00 XGMT", false, nullptr},
        {"Tue, 31 Jun 2008 04:00:00 GMT", false, nullptr},
        {"Tue, 10 Jun 2008 04:00 GMT", false, nullptr},
        {" GMT", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        Feed f(rss(item(kEnclosure + "<pubDate>" + c.date + "</pubDate>")));
        ASSERT_EQ(f.count(), 1u);
        auto date = kr_cast<NSCalendarDate>(f.photo(0)->informationDictionary()->objectForKey("TBPhotoDate"_ns));
        ASSERT_EQ(bool(date), c.read);
        if (!date) continue;
        EXPECT_EQ(date->timeIntervalSinceReferenceDate(), 234763200.0);
        if (!c.zone) continue;
        EXPECT_EQ(date->timeZone()->name()->UTF8String(), std::string(c.zone));
        EXPECT_EQ(date->timeZone()->secondsFromGMT(), 0);
    }
}

// A library that hears of what the feed reader stores.
class HearingLibrary : public KRHArchivedPhotoDBAlbum, public KRHAlbumContentsDelegate {
public:
    std::vector<std::vector<std::string>> madeWith;  // each new photo's initial keys
    std::map<std::string, std::string> heard;        // the last text heard under each key
    Ref<NSDictionary> allPropertiesForPhotoWithUID(const Ref<NSString> &) override { return nullptr; }
    void updatePropertiesForPhotoWithUID(const Ref<NSDictionary> &notice, const Ref<NSString> &uid) override {
        EXPECT_EQ(str(uid), "lib-" + std::to_string(madeWith.size()));
        for (const auto &[k, v] : notice->entries())
            if (kr_cast<NSString>(v)) heard[str(k)] = str(v);
    }
    NSSize sizeOfPhotoWithUID(const Ref<NSString> &) override { return NSSize{1, 1}; }
    Ref<NSString> createNewPhotoWithInitialProperties(const Ref<NSDictionary> &initial) override {
        std::vector<std::string> keys;
        for (const auto &[k, v] : initial->entries()) keys.push_back(str(k) + "=" + str(v));
        madeWith.push_back(keys);
        return S("lib-" + std::to_string(madeWith.size()));
    }
    KRHAlbumContentsDelegate *albumContentsDelegate() override { return this; }
};

TEST(KRHArchivedPhotoDBFeedTest, AStoreOfNoAlbumFindsItsRecordsByPublicationUIDAndTellsTheDiffBagNothing) {
    const std::string enclosure = R"(<enclosure url="http://img.example.test/q.jpg" type="image/jpeg"/>)";
    Feed f(rss(item(kEnclosure + "<guid>g1</guid>") + item(enclosure + "<guid>g2</guid>"), "<guid>G-1</guid>"));
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.count(), 2u);
    EXPECT_EQ(str(f.db->UID()), "G-1");
    EXPECT_EQ(f.db->photoWithPublicationUID("g2"_ns), f.db->photoAtIndex(1));
    EXPECT_EQ(f.db->diffBag()->links()->count(), 0u);
    // A feed read again replaces the records, and the lookups follow.
    const std::string again = rss(item(enclosure + "<guid>g3</guid>"), "<guid>G-2</guid>");
    ASSERT_TRUE(f.db->readRSSFeedData(NSData::dataWithBytes(again.data(), again.size()), S("http://feeds.example.test/a/b.xml")));
    ASSERT_EQ(f.count(), 1u);
    EXPECT_EQ(str(f.db->UID()), "G-2");
    EXPECT_FALSE(f.db->photoWithPublicationUID("g1"_ns));
    EXPECT_EQ(f.db->photoWithPublicationUID("g3"_ns), f.db->photoAtIndex(0));
    EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), "http://img.example.test/q.jpg");
    EXPECT_EQ(f.db->diffBag()->links()->count(), 0u);
}

TEST(KRHArchivedPhotoDBFeedTest, ALibraryMakesEachPhotoFromItsUIDAndThenHearsEveryProperty) {
    const std::string body = kEnclosure + "<title>Dawn &amp;amp; dusk</title><guid>g1</guid><link>http://site.test/1</link>";
    Feed plain(rss(item(body)));
    HearingLibrary library;
    auto db = makeRef<KRHArchivedPhotoDB>();
    db->setPhotoAlbum(&library);
    const std::string xml = rss(item(body));
    ASSERT_TRUE(db->readRSSFeedData(NSData::dataWithBytes(xml.data(), xml.size()), "http://feeds.example.test/a/b.xml"_ns));
    ASSERT_EQ(db->photoCount(), 1u);
    EXPECT_EQ(library.madeWith, (std::vector<std::vector<std::string>>{{"TBPhotoUID=g1"}}));
    EXPECT_EQ(library.heard["TBPhotoDistantImageURLKey"], "http://img.example.test/p.jpg");
    EXPECT_EQ(library.heard["TBPhotoDistantLinkURLKey"], "http://site.test/1");
    EXPECT_EQ(library.heard["TBPhotoComments"], "Dawn & dusk");
    auto record = kr_cast<KRHPhotoObjectImpl>(db->photoAtIndex(0).get());
    EXPECT_EQ(str(record->UID()), "lib-1");
    // Beside the library photo's UID, the record holds what it holds unheard.
    auto held = record->informationDictionary()->mutableCopy();
    held->removeObjectForKey("KRHPhotoUIDKey"_ns);
    EXPECT_TRUE(held->isEqualToDictionary(plain.photo(0)->informationDictionary()));
}

TEST(KRHArchivedPhotoDBFeedTest, RepeatedTitleOrLinkGivesNone) {
    Feed f(rss(item(kEnclosure + "<title>a</title><title>b</title><link>http://x/1</link><link>http://x/2</link>")));
    ASSERT_EQ(f.count(), 1u);
    EXPECT_FALSE(f.info(0, "KRHPublishPhotoTitleKey"));
    EXPECT_FALSE(f.info(0, "KRHPublishPhotoLinkURLKey"));
    EXPECT_FALSE(f.info(0, "KRHOriginalPublishPhotoLinkURLKey"));
    // Without GUID the image address names the record.
    EXPECT_EQ(f.text(0, "KRHPublicationUIDKey"), "http://img.example.test/p.jpg");
}

TEST(KRHArchivedPhotoDBFeedTest, ImageAddressesByEnclosureAndContent) {
    struct Case {
        const char *body;
        const char *image;  // nullptr: the item is left out
    } cases[] = {
        {R"(<enclosure url="http://i.test/a.mp3" type="audio/mpeg"/><media:content url="http://i.test/c.jpg"/>)",
         nullptr},
        {R"(<enclosure url="http://i.test/b.jpg" type="IMAGE/JPEG"/>)", "http://i.test/b.jpg"},
        {R"(<enclosure url="http://i.test/b.jpg?imgmax=800" type="image/jpeg"/>)", "http://i.test/b.jpg"},
        {R"(<enclosure url="http://i.test/e.jpg"/><media:content url="http://i.test/c.jpg?x=2"/>)",
         "http://i.test/c.jpg"},
        {R"(<media:content url="http://i.test/v.mov" type="video/quicktime"/>)", nullptr},
        {R"(<media:content url="http://i.test/v.jpg" medium="image"/>)", "http://i.test/v.jpg"},
        {R"(<media:group><media:content url="http://i.test/g.jpg"/></media:group>)", "http://i.test/g.jpg"},
        {R"(<kestro:image xmlns:kestro="urn:k">http://i.test/k.jpg</kestro:image>)", "http://i.test/k.jpg"},
        {"<description>no image</description>", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        Feed f(rss(item(c.body)));
        ASSERT_TRUE(f.ok);
        if (!c.image) {
            EXPECT_EQ(f.count(), 0u);
            continue;
        }
        ASSERT_EQ(f.count(), 1u);
        EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), c.image);
    }
}

TEST(KRHArchivedPhotoDBFeedTest, ModulePrefixesFollowTheDocumentsBindings) {
    // "m:" is bound to the media namespace; "media:" to another one is not read.
    Feed f("<rss version=\"2.0\" xmlns:m=\"http://search.yahoo.com/mrss/\" xmlns:media=\"urn:other\"><channel>" +
           item(R"(<media:content url="http://i.test/no.jpg"/><m:content url="http://i.test/yes.jpg"/>)") +
           "</channel></rss>");
    ASSERT_EQ(f.count(), 1u);
    EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), "http://i.test/yes.jpg");
    Feed unbound("<rss version=\"2.0\"><channel>" + item(R"(<media:content url="http://i.test/no.jpg"/>)") +
                 "</channel></rss>");
    EXPECT_EQ(unbound.count(), 0u);
}

TEST(KRHArchivedPhotoDBFeedTest, RelativeImagesInDescriptionsJoinTheFeedFolder) {
    Feed f(rss(item("<guid>1</guid><description>&lt;img src=\"pics/r.jpg\"&gt;</description>") +
               item("<guid>2</guid><description>&lt;img src=\"/abs/s.jpg\"&gt;</description>") +
               item("<guid>3</guid><description>see &lt;img alt=x src=\"http://o.test/t.png\"&gt;</description>")));
    ASSERT_EQ(f.count(), 3u);
    EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), "http://feeds.example.test/a/pics/r.jpg");
    EXPECT_EQ(f.text(1, "KRHPublishPhotoURLKey"), "http://feeds.example.test/a//abs/s.jpg");
    EXPECT_EQ(f.text(2, "KRHPublishPhotoURLKey"), "http://o.test/t.png");
}

TEST(KRHArchivedPhotoDBFeedTest, ImageLinksFromXHTMLAndFromText) {
    auto base = "http://b.test/f/"_ns;
    Ref<NSError> error;
    auto x = NSXMLElement::elementWithXMLString(
        R"(<content type="xhtml"><div><p>x</p><img src="i/1.jpg"/><img src="2.jpg"/></div></content>)"_ns, &error);
    ASSERT_TRUE(x);
    EXPECT_EQ(str(KRHArchivedPhotoDB::imageLinkFromXHTML(x, base)), "http://b.test/f/i/1.jpg");
    auto none = NSXMLElement::elementWithXMLString("<content><p>x</p></content>"_ns, &error);
    EXPECT_EQ(str(KRHArchivedPhotoDB::imageLinkFromXHTML(none, base)), "<nil>");
    EXPECT_EQ(str(KRHArchivedPhotoDB::imageLinkFromDescription("<p><IMG SRC=\"http://h.test/u.gif\"></p>"_ns, base)),
              "http://h.test/u.gif");
    EXPECT_EQ(str(KRHArchivedPhotoDB::imageLinkFromDescription("plain text"_ns, base)), "<nil>");
    EXPECT_EQ(str(KRHArchivedPhotoDB::imageLinkFromDescription("src=\"a.jpg\" more"_ns, base)), "http://b.test/f/a.jpg");
}

TEST(KRHArchivedPhotoDBFeedTest, KeywordsFromTheFirstSourceThatGivesAList) {
    struct Case {
        const char *body;
        std::vector<std::string> words;
    } cases[] = {
        {"<media:category>sea/sky/sun</media:category>", {"sea", "sky", "sun"}},
        {"<media:category>sea sky/sun</media:category>", {"sea", "sky/sun"}},
        {"<media:keywords>a, b,,c</media:keywords><media:category>x</media:category>", {"a", " b", "", "c"}},
        {"<dc:subject>one two</dc:subject>", {"one", "two"}},
        {"<category>c1</category><media:keywords>k</media:keywords>", {"c1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        Feed f(rss(item(kEnclosure + c.body)));
        ASSERT_EQ(f.count(), 1u);
        EXPECT_EQ(f.words(0, "KRHPublishPhotoKeywordsKey"), c.words);
    }
}

TEST(KRHArchivedPhotoDBFeedTest, AuthorPublisherAndCopyrightFallbacks) {
    Feed f(rss(item(kEnclosure + "<dc:creator>Cy</dc:creator><dc:rights>CC</dc:rights>") +
               item(kEnclosure + "<author>Ann</author><media:credit role=\".nimbo publisher\">Pub</media:credit>"
                                 "<media:credit role=\"photographer\">Phil</media:credit>") +
               item(kEnclosure + "<media:credit role=\"photographer\">Phil</media:credit>")));
    ASSERT_EQ(f.count(), 3u);
    EXPECT_EQ(f.text(0, "KRHPublishPhotoAuthorKey"), "Cy");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoCopyrightKey"), "CC");
    EXPECT_EQ(f.text(1, "KRHPublishPhotoPublisherKey"), "Pub");
    EXPECT_EQ(f.text(1, "KRHPublishPhotoAuthorKey"), "Phil");
    EXPECT_FALSE(f.info(2, "KRHPublishPhotoAuthorKey"));
}

TEST(KRHArchivedPhotoDBFeedTest, RSS1ItemsSitBelowTheRoot) {
    Feed f(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/")" +
           kDC + R"(><channel><title>R</title><item><title>inside</title></item></channel>)" +
           R"(<item><title>One</title><dc:date>2008-06-10T04:00:00Z</dc:date>)" + kEnclosure + "</item></rdf:RDF>");
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.count(), 1u);
    EXPECT_EQ(f.text(0, "KRHPublishPhotoTitleKey"), "One");
    EXPECT_EQ(kr_cast<NSNumber>(f.info(0, "KRHContentVersionKey"))->longLongValue(), 234763200);
    EXPECT_FALSE(f.photo(0)->informationDictionary()->objectForKey("TBPhotoDate"_ns));  // the photo date reads only in the mail form
}

TEST(KRHArchivedPhotoDBFeedTest, AtomEntriesWithXHTMLContent) {
    Feed f(R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>A</title><id>urn:feed</id>)"
           R"(<link rel="self" href="http://a.test/self"/><link rel="alternate" href="http://a.test/"/>)"
           R"(<entry><id>urn:e1</id><title>E</title><updated>2008-06-10T04:00:00Z</updated>)"
           R"(<link href="http://a.test/e1"/><author><name>Ann</name></author>)"
           R"(<content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><img src="e1.jpg"/></div></content>)"
           R"(</entry></feed>)",
           "http://a.test/feeds/atom.xml");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.album("KRHPublicationUIDKey"), "urn:feed");
    EXPECT_EQ(f.album("KRHPublishSetURLKey"), "http://a.test/");
    ASSERT_EQ(f.count(), 1u);
    EXPECT_EQ(f.text(0, "KRHPublicationUIDKey"), "urn:e1");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoURLKey"), "http://a.test/feeds/e1.jpg");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoLinkURLKey"), "http://a.test/e1");
    EXPECT_EQ(f.text(0, "KRHPublishPhotoAuthorKey"), "Ann");
}

TEST(KRHArchivedPhotoDBFeedTest, FeedAddressesAreLoggedWithoutCredentials) {
    EXPECT_EQ(str(KRHURLStringWithoutCredentials("http://u:pw-9Zq@h.test:8080/f?a@b"_ns)), "http://h.test:8080/f?a@b");
    EXPECT_EQ(str(KRHURLStringWithoutCredentials("http://h.test/a@b"_ns)), "http://h.test/a@b");
    EXPECT_EQ(str(KRHURLStringWithoutCredentials("no scheme"_ns)), "no scheme");
    // A combining mark right after the slashes makes "/" and the mark one
    // composed character; the credentials still go.
    EXPECT_EQ(str(KRHURLStringWithoutCredentials("ht://\u065Dht:zh@h=3"_ns)), "ht://h=3");
}

// Runs a python script of the test data that writes a feed to a file and
// prints what it reads back; answers the feed's bytes and the printed lines.
struct PythonFeed {
    Ref<NSData> data;
    std::string out;
    explicit PythonFeed(const char *script) {
        const char *tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp ? tmp : "/tmp") + "/" + script + "_" + std::to_string(::getpid()) + ".xml";
        std::string command =
            "LC_ALL=C.UTF-8 TZ=UTC /usr/bin/python3 '" KR_TEST_DATA_DIR "/" + std::string(script) + ".py' '" + path + "'";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) return;
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
        if (pclose(pipe) == 0) data = NSData::dataWithContentsOfFile(S(path));
        std::remove(path.c_str());
    }
};

TEST(KRHArchivedPhotoDBFeedTest, APythonWrittenFeedReadsAsFeedparserReadsIt) {
    PythonFeed feed("feed_items");
    ASSERT_TRUE(feed.data) << feed.out;
    auto db = makeRef<KRHArchivedPhotoDB>();
    ASSERT_TRUE(db->readRSSFeedData(feed.data, "http://feeds.example.test/photos/feed.xml"_ns));
    std::istringstream lines(feed.out);
    std::string line;
    NSUInteger i = 0;
    for (; std::getline(lines, line); ++i) {
        ASSERT_LT(i, db->photoCount());
        auto r = kr_cast<KRHPhotoObjectImpl>(db->photoAtIndex(i).get());
        auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        EXPECT_EQ(str(r->informationForKey("KRHPublicationUIDKey"_ns)), line.substr(0, t1));
        EXPECT_EQ(str(r->informationForKey("KRHPublishPhotoURLKey"_ns)), line.substr(t1 + 1, t2 - t1 - 1));
        EXPECT_EQ(str(r->informationForKey("KRHPublishPhotoTitleKey"_ns)), line.substr(t2 + 1));
    }
    EXPECT_EQ(i, 9u);
    EXPECT_EQ(db->photoCount(), 9u);
}

// A record's value as the python reader prints it.
std::string shown(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}
std::string shownValue(const id &value) {
    if (!value) return "<nil>";
    if (auto s = kr_cast<NSString>(value)) return shown(s->UTF8String());
    if (auto n = kr_cast<NSNumber>(value)) return std::to_string(n->unsignedLongLongValue());
    if (auto d = kr_cast<NSDate>(value)) return std::to_string((long long)std::llround(d->timeIntervalSinceReferenceDate()));
    std::string joined;
    if (auto list = kr_cast<NSArray>(value))
        for (const auto &w : *list) joined += (joined.empty() ? "" : "|") + str(w);
    return shown(joined);
}

TEST(KRHArchivedPhotoDBFeedTest, EveryItemsFieldsAreThoseXmlEtreeReads) {
    PythonFeed feed("feed_records");
    ASSERT_TRUE(feed.data) << feed.out;
    auto db = makeRef<KRHArchivedPhotoDB>();
    ASSERT_TRUE(db->readRSSFeedData(feed.data, "http://feeds.example.test/photos/feed.xml"_ns));
    std::istringstream lines(feed.out);
    std::string line;
    NSUInteger i = 0;
    for (; std::getline(lines, line); ++i) {
        ASSERT_LT(i, db->photoCount());
        auto r = kr_cast<KRHPhotoObjectImpl>(db->photoAtIndex(i).get());
        auto record = r->informationDictionary();
        std::string ours;
        for (const char *key : {"KRHPublicationUIDKey", "KRHPublishPhotoURLKey", "KRHPublishPhotoPreviewURLKey",
                                "KRHPublishPhotoTitleKey", "KRHPublishPhotoLinkURLKey", "KRHPublishPhotoCommentsKey",
                                "KRHPublishPhotoKeywordsKey", "KRHContentVersionKey", "TBPhotoDate",
                                "KRHPublishLatestDateKey"})
            ours += (ours.empty() ? "" : "\t") + shownValue(record->objectForKey(S(key)));
        EXPECT_EQ(ours, line) << "item " << i;
    }
    EXPECT_EQ(i, 40u);
    EXPECT_EQ(db->photoCount(), 40u);
}

}  // namespace
