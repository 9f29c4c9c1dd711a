// A photo's entry in the album XML file, checked by an independent property-list reader.
#include "tests/model/ModelTestSupport.h"

#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSValue.h"

#include <cstdio>
#include <cstdlib>

namespace {

class LibraryXMLEntryTest : public ModelTest {
protected:
    std::string print(KRPhotoInfo *p, const Ref<NSString> &extra = nullptr) {
        char *buf = nullptr;
        size_t len = 0;
        FILE *out = open_memstream(&buf, &len);
        mStore->beginTransaction();
        p->printLibraryXMLEntry(out, extra);
        mStore->endTransaction();
        std::fclose(out);
        std::string s(buf, len);
        std::free(buf);
        return s;
    }

    // The entry wrapped into a property list and read back with python3's plistlib.
    std::string readBack(const std::string &entry, const char *expression) {
        std::string file = path("entry.plist");
        fixtures::writeBytes(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + entry + "</dict></plist>");
        std::string cmd = "LC_ALL=C.UTF-8 python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
                          "e=list(d.values())[0]; print(" +
                          std::string(expression) + ")' " + file;
        FILE *p = popen(cmd.c_str(), "r");
        char line[4096] = {0};
        std::string out;
        while (p && std::fgets(line, sizeof line, p)) out += line;
        if (p) pclose(p);
        return out;
    }

    KRPhotoInfo *photo(uint32_t key, const char *caption) {
        KRPhotoInfo *p = addPhoto(key, 3000, 7);
        mStore->beginWriteTransaction();
        p->setCaption(NSSTR(caption), false, true);
        p->setImage(kKRImageCurrent, new KRFileImage(KRFileInfo(mStore->root(), "Modified/a.jpg"_ns, kKRFormatJPEG)),
                    false, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        mStore->endTransaction();
        return p;
    }
};

TEST_F(LibraryXMLEntryTest, PlainJPEGAndEscapedCaption) {
    KRPhotoInfo *p = photo(123, "Fish & Chips");
    std::string entry = print(p);
    EXPECT_NE(entry.find("<string>Fish &amp; Chips</string>"), std::string::npos);
    EXPECT_EQ(entry.find("OriginalPath"), std::string::npos);
    EXPECT_NE(entry.find("<key>ImageType</key><string>JPEG</string>\n</dict>\n"), std::string::npos);
    EXPECT_EQ(readBack(entry, "e[\"Caption\"], e[\"Roll\"], e[\"MediaType\"], e[\"ImagePath\"].endswith(\"Modified/a.jpg\")"),
              "Fish & Chips 7 Image True\n");
    std::string sixty(60, 'x');
    KRPhotoInfo *q = photo(124, sixty.c_str());
    EXPECT_NE(print(q).find("<string>" + sixty + "</string>"), std::string::npos);
    auto dict = NSMutableDictionary::dictionary();
    mStore->beginTransaction();  // the caller's transaction
    p->writeLibraryXMLEntry(dict);
    mStore->endTransaction();
    auto e = kr_cast<NSDictionary>(dict->objectForKey("123"_ns));
    ASSERT_TRUE(e);
    EXPECT_TRUE(kr_cast<NSString>(e->objectForKey("Caption"_ns))->isEqualToString("Fish & Chips"_ns));
    EXPECT_FALSE(e->objectForKey("Keywords"_ns));
}

TEST_F(LibraryXMLEntryTest, RAWPhotoWithItsJPEGCache) {
    KRPhotoInfo *p = photo(5, "raw");
    mStore->beginWriteTransaction();
    p->setImage(kKRImageSource, new KRFileImage(KRFileInfo(mStore->root(), "Originals/a.cr2"_ns, fixtures::kFormatRAW)),
                false, false);
    auto keys = KeyMgr::keyMgr();
    keys->add(4);
    p->adoptKeywords(keys);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    std::string entry = print(p, "<key>Faces</key><array/>\n"_ns);
    EXPECT_NE(entry.find("<key>OriginalType</key><string>CR2 </string>"), std::string::npos);
    EXPECT_NE(entry.find("<key>JpegIsCacheForRAW</key>\n<true/>"), std::string::npos);
    EXPECT_EQ(readBack(entry, "e[\"OriginalPath\"].endswith(\"Originals/a.cr2\"), e[\"Keywords\"], e[\"Faces\"]"),
              "True ['4'] []\n");
    mStore->beginWriteTransaction();
    p->setEditState(1, false);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    EXPECT_NE(print(p).find("<key>JpegIsCacheForRAW</key>\n<false/>"), std::string::npos);
}

TEST_F(LibraryXMLEntryTest, HiddenOrEventlessPhotosPrintNothing) {
    KRPhotoInfo *p = photo(9, "x");
    mStore->beginWriteTransaction();
    p->setVisible(false, false);
    KRPhotoInfo::flushPendingChanges(p, false);
    mStore->endTransaction();
    EXPECT_EQ(print(p), "");
}

}  // namespace
