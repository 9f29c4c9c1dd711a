// The gallery's album files against independent readers and writers:
// album.xml as python's plistlib reads it, feed.xml as feedparser reads it,
// a plistlib-written album.xml read back (names that are no file name left
// out), and what is refused.
#include "Publish/Plugins/KRHGalleryFiles.h"
#include "tests/Publish/Plugins/GalleryFilesReading.h"

#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string str(const id &s) {
    auto t = kr_cast<NSString>(s);
    return t ? t->UTF8String() : "<nil>";
}
Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }

const std::string kFolder = "http://gallery.test/dav/u/Trip%20One/";

std::string temporaryPath(const char *name) {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/" + name + "_" + std::to_string(::getpid());
}

void writeFile(const std::string &path, const Ref<NSData> &data) {
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->writeToFile(S(path), true));
}

Ref<NSDictionary> album(const char *name) {
    return NSDictionary::dictionaryWithObjectsAndKeys(S(name), "KRHPublishSetNameKey"_ns,
                                                      NSNumber::numberWithInt(3), "KRHPublishSetVersionKey"_ns,
                                                      "local only"_ns, "KRHPublishSetRequestedSizesKey"_ns);
}

// n photos: "uid-i", upload name "Photo i" (a space and "&" to escape), title "Title <i>".
Ref<NSArray> photos(int n) {
    auto out = NSMutableArray::array();
    for (int i = 0; i < n; ++i)
        out->addObject(NSDictionary::dictionaryWithObjectsAndKeys(
            S("uid-" + std::to_string(i)), "KRHPublicationUIDKey"_ns, S("Photo " + std::to_string(i) + "&"),
            "KRHPublishPhotoUploadPath"_ns, S("Title <" + std::to_string(i) + ">"), "KRHPublishPhotoTitleKey"_ns,
            NSNumber::numberWithInt(4 | 32), "KRHPublishPhotoExistingSizesKey"_ns,
            NSDate::dateWithTimeIntervalSince1970(1.7e9 + i), "KRHPublishPhotoDate"_ns, "/Users/x/p.jpg"_ns,
            "KRHPublishPhotoLocalPathNotWritten"_ns));
    return out;
}

TEST(KRHGalleryFilesTest, PlainNamesAreOnePathComponent) {
    struct Case {
        id name;
        bool plain;
    } cases[] = {
        {"IMG_0001"_ns, true}, {"a b & c.jpg"_ns, true}, {"..."_ns, true},  {""_ns, false},
        {"."_ns, false},       {".."_ns, false},         {"a/b"_ns, false}, {"/"_ns, false},
        {NSString::stringWithUTF8String(std::string_view("a\0b", 3)), false},
        {nullptr, false},      {NSNumber::numberWithInt(3), false},
    };
    for (const Case &c : cases) EXPECT_EQ(KRHGalleryIsPlainName(c.name), c.plain) << str(c.name);
    EXPECT_EQ(str(KRHGalleryEscapedName("a b&c?#%/é"_ns)), "a%20b%26c%3F%23%25%2F%C3%A9");
}

TEST(KRHGalleryFilesTest, AlbumXMLReadsWithPlistlib) {
    const std::string path = temporaryPath("album.xml");
    writeFile(path, KRHGalleryAlbumXML(album("Trip One"), photos(30)));
    auto lines = galleryFilesPython("read-album", path);
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "Trip One\t30");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(lines[size_t(i) + 1], "uid-" + std::to_string(i) + "\tPhoto " + std::to_string(i) + "&\tTitle <" +
                                            std::to_string(i) + ">");
}

TEST(KRHGalleryFilesTest, AlbumXMLHoldsOnlyItsKeys) {
    auto data = KRHGalleryAlbumXML(album("Trip One"), photos(1));
    auto root = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
    ASSERT_TRUE(root);
    auto properties = kr_cast<NSDictionary>(root->objectForKey("properties"_ns));
    auto photo = kr_cast<NSDictionary>(kr_cast<NSArray>(root->objectForKey("photos"_ns))->objectAtIndex(0));
    EXPECT_EQ(properties->count(), 2u);  // name and version; the requested sizes stay local
    EXPECT_FALSE(photo->objectForKey("KRHPublishPhotoLocalPathNotWritten"_ns));
    EXPECT_EQ(photo->count(), 5u);
}

TEST(KRHGalleryFilesTest, FeedXMLReadsWithFeedparser) {
    const std::string path = temporaryPath("feed.xml");
    writeFile(path, KRHGalleryFeedXML(album("Trip One"), photos(30), S(kFolder), "Tester/1.0"_ns));
    auto lines = galleryFilesPython("read-feed", path);
    std::remove(path.c_str());
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "Trip One\t30");
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(lines[size_t(i) + 1], "uid-" + n + "\t" + kFolder + "Photo%20" + n + "%26/image.jpg\t" + kFolder +
                                            "Photo%20" + n + "%26/preview.jpg\tTitle <" + n + ">");
    }
}

TEST(KRHGalleryFilesTest, APlistlibAlbumReadsBackWithoutItsBadNames) {
    const std::string path = temporaryPath("written.xml");
    galleryFilesPython("write-album", path);
    auto data = NSData::dataWithContentsOfFile(S(path));
    std::remove(path.c_str());
    KRHGalleryAlbumFile file;
    ASSERT_TRUE(KRHReadGalleryAlbumXML(data, file));
    EXPECT_EQ(str(file.properties->objectForKey("KRHPublishSetNameKey"_ns)), "Written by Python");
    EXPECT_EQ(kr_cast<NSNumber>(file.properties->objectForKey("KRHPublishSetVersionKey"_ns))->intValue(), 7);
    EXPECT_FALSE(file.properties->objectForKey("UnknownAlbumKey"_ns));
    ASSERT_EQ(file.photoElements->count(), 5u);
    std::vector<std::string> kept;
    for (const id &e : *file.photoElements)
        if (auto p = KRHGalleryPhotoPropertiesFromXML(kr_cast<NSXMLElement>(e), S(kFolder + "album.xml"))) {
            kept.push_back(str(p->objectForKey("KRHPublicationUIDKey"_ns)) + " " +
                           str(p->objectForKey("KRHPublishPhotoPreviewURLKey"_ns)) + " " +
                           str(p->objectForKey("KRHPublishPhotoURLKey"_ns)));
            EXPECT_FALSE(p->objectForKey("SomeOtherKey"_ns));
        }
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "p0 " + kFolder + "kept-1/preview.jpg " + kFolder + "kept-1/image.jpg",
                        "p4 " + kFolder + "kept-2/preview.jpg " + kFolder + "kept-2/image.jpg",
                    }));
}

TEST(KRHGalleryFilesTest, APhotoWithoutALargeSizeShowsItsPreview) {
    auto one = NSMutableArray::arrayWithArray(photos(1));
    auto p = kr_cast<NSDictionary>(one->objectAtIndex(0))->mutableCopy();
    p->setObject(NSNumber::numberWithInt(4), "KRHPublishPhotoExistingSizesKey"_ns);
    KRHGalleryAlbumFile file;
    ASSERT_TRUE(KRHReadGalleryAlbumXML(KRHGalleryAlbumXML(album("A"), NSArray::arrayWithObject(p)), file));
    auto read = KRHGalleryPhotoPropertiesFromXML(kr_cast<NSXMLElement>(file.photoElements->objectAtIndex(0)),
                                                 S(kFolder + "album.xml"));
    ASSERT_TRUE(read);
    EXPECT_EQ(str(read->objectForKey("KRHPublishPhotoURLKey"_ns)), kFolder + "Photo%200%26/preview.jpg");
}

TEST(KRHGalleryFilesTest, WhatIsNoAlbumFileIsRefused) {
    KRHGalleryAlbumFile file;
    auto binary = NSPropertyListSerialization::dataFromPropertyList(
        NSDictionary::dictionaryWithObjectsAndKeys(NSDictionary::dictionary(), "properties"_ns, NSArray::array(),
                                                   "photos"_ns),
        NSPropertyListBinaryFormat_v1_0);
    const char *texts[] = {
        "",
        "<html><body>Please sign in</body></html>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>photos</key><array/></dict></plist>",
        ("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>properties</key><dict/><key>photos</key>"
         "<string>x</string></dict></plist>"),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>properties</key><dict/><key>photos</key><array>",
    };
    for (const char *t : texts)
        EXPECT_FALSE(KRHReadGalleryAlbumXML(NSData::dataWithBytes(t, strlen(t)), file)) << t;
    EXPECT_FALSE(KRHReadGalleryAlbumXML(binary, file)) << "binary";
    const char *empty = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>properties</key><dict/>"
                        "<key>photos</key><array/></dict></plist>";
    std::string big(empty);
    big.insert(big.find("<dict>"), KRHGalleryAlbumFileMaximumLength, ' ');
    EXPECT_TRUE(KRHReadGalleryAlbumXML(NSData::dataWithBytes(empty, strlen(empty)), file));
    EXPECT_FALSE(KRHReadGalleryAlbumXML(NSData::dataWithBytes(big.data(), big.size()), file)) << "too long";
}

}  // namespace
