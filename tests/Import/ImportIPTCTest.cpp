// The IPTC entries of imported files: read at the commit only on the 10.4
// release; the reading itself gives keywords, caption and comments (found
// with the sqlite3 reader of the library file).
#include "Album/AlbumMgr.h"
#include "Import/ImportSession2.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "tests/Import/ImportLibraryFixture.h"
#include "tests/platform/ImageIO/IPTCSegment.h"

#include <filesystem>

namespace {

using namespace kr_test;

class ImportIPTCTest : public import_test::SessionTest {
protected:
    void SetUp() override {
        AlbumMgr::installStoreFactories();  // keywords live in the album layer
        SessionTest::SetUp();
        std::filesystem::create_directories(outside.file("In"));
        import_test::writeAll(tagged, jpegWithIPTC(jpeg, {{kIPTCKeywords, "\x01Harbour\x02"},
                                                          {kIPTCKeywords, "Boats"},
                                                          {kIPTCKeywords, ""},
                                                          {kIPTCKeywords, std::string("\0Hidden", 7)},
                                                          {kIPTCKeywords, "Boats"},
                                                          {kIPTCObjectName, "Evening tide"},
                                                          {kIPTCCaption, "Two boats at the quay\x1F"}}));
        import_test::writeAll(plain, jpeg);
    }
    std::string keyOf(const std::string &name) {
        auto keys = query("SELECT primaryKey FROM SqPhotoInfo WHERE archiveFilename = '" + name + "'");
        EXPECT_EQ(keys.size(), 1u) << name;
        return keys.size() == 1 ? keys[0] : "0";
    }
    std::vector<std::string> keywordsOf(const std::string &name) {
        return query("SELECT k.title FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = j.sqKeyword "
                     "WHERE j.sqPhotoInfo = " + keyOf(name) + " ORDER BY k.title");
    }
    std::vector<std::string> textsOf(const std::string &name) {
        const std::string where = " FROM SqPhotoInfo WHERE primaryKey = " + keyOf(name);
        return {query("SELECT ifnull(caption, '')" + where).at(0), query("SELECT ifnull(comments, '')" + where).at(0)};
    }
    // The session's step run on the committed photo of the name.
    template <typename Step> void onPhoto(const std::string &name, Step step) {
        auto session = makeRef<ImportSession2>();
        session->initWithDB(db, nullptr);
        const std::string key = keyOf(name);
        ASSERT_NE(key.find_first_not_of("0123456789"), 0u) << key;
        db->beginWriteTransaction();
        KRPhotoInfo *photo = db->photoForKey(uint32_t(std::stoul(key)));
        EXPECT_TRUE(photo) << name;
        if (photo) step(*session, photo);
        db->endTransaction();
    }

    import_test::ScratchFolder outside;
    const std::string tagged = outside.file("In/IMG_2001.jpg");
    const std::string plain = outside.file("In/IMG_2002.jpg");
};

// Only the 10.4 release (10.4.0 to 10.4.15) reads the entries, and only of
// JPEG and TIFF photos.
TEST(ImportIPTCGateTest, OnlyTheTigerReleaseReadsJPEGAndTIFFEntries) {
    struct Case {
        int32_t version;
        uint32_t format;
        bool reads;
    };
    const Case cases[] = {
        {0x1039, kKRFormatJPEG, false}, {0x1040, kKRFormatJPEG, true},  {0x1049, kKRFormatTIFF, true},
        {0x104F, kKRFormatJPEG, true},  {0x1050, kKRFormatJPEG, false}, {0x1068, kKRFormatTIFF, false},
        {0x1049, 0x504E4746 /* 'PNGf' */, false}, {0x1049, 0x43523220 /* 'CR2 ' */, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImportSession2::readsIPTCData(c.version, c.format), c.reads) << std::hex << c.version << " " << c.format;
}

// On this system (a later release) the commit takes none of the entries:
// the caption is the file's name, no keyword, no comments.
TEST_F(ImportIPTCTest, TheCommitOnALaterReleaseTakesNoEntries) {
    ASSERT_TRUE(runImport({tagged}, {}));
    EXPECT_TRUE(keywordsOf("IMG_2001.jpg").empty());
    EXPECT_EQ(textsOf("IMG_2001.jpg"), (std::vector<std::string>{"IMG_2001", ""}));
}

// The reading: each keyword once, cleaned of control characters, none for
// an empty one or one beginning with NUL; the object name becomes the
// caption and the caption the comments. A file without entries keeps its
// photo as it was.
TEST_F(ImportIPTCTest, TheEntriesBecomeKeywordsCaptionAndComments) {
    ASSERT_TRUE(runImport({tagged, plain}, {}));
    onPhoto("IMG_2001.jpg", [](ImportSession2 &session, KRPhotoInfo *photo) { session.addIPTCDataFromFile(photo); });
    onPhoto("IMG_2002.jpg", [](ImportSession2 &session, KRPhotoInfo *photo) { session.addIPTCDataFromFile(photo); });
    EXPECT_EQ(keywordsOf("IMG_2001.jpg"), (std::vector<std::string>{"Boats", "Harbour"}));
    EXPECT_EQ(textsOf("IMG_2001.jpg"), (std::vector<std::string>{"Evening tide", "Two boats at the quay"}));
    EXPECT_EQ(query("SELECT count(*) FROM SqKeyword WHERE title IN ('Boats', 'Harbour')").at(0), "2");
    EXPECT_EQ(query("SELECT count(*) FROM SqKeyword WHERE title LIKE '%Hidden%'").at(0), "0");
    EXPECT_TRUE(keywordsOf("IMG_2002.jpg").empty());
    EXPECT_EQ(textsOf("IMG_2002.jpg"), (std::vector<std::string>{"IMG_2002", ""}));
}

// One keyword by its text: the library's own keyword of that text is
// reused, a photo holds it once; no text, an empty one or no photo change
// nothing.
TEST_F(ImportIPTCTest, AKeywordIsFoundOrMadeAndHeldOnce) {
    ASSERT_TRUE(runImport({plain, tagged}, {}));
    onPhoto("IMG_2002.jpg", [](ImportSession2 &session, KRPhotoInfo *photo) {
        session._addKeyword("Quay"_ns, photo);
        session._addKeyword("Quay"_ns, photo);
        session._addKeyword(nullptr, photo);
        session._addKeyword(""_ns, photo);
        session._addKeyword("Nowhere"_ns, nullptr);
    });
    onPhoto("IMG_2001.jpg", [](ImportSession2 &session, KRPhotoInfo *photo) { session._addKeyword("Quay"_ns, photo); });
    EXPECT_EQ(keywordsOf("IMG_2002.jpg"), std::vector<std::string>{"Quay"});
    EXPECT_EQ(keywordsOf("IMG_2001.jpg"), std::vector<std::string>{"Quay"});
    EXPECT_EQ(query("SELECT count(*) FROM SqKeyword WHERE title = 'Quay'").at(0), "1");
    EXPECT_EQ(query("SELECT count(*) FROM SqKeyword WHERE title IN ('', 'Nowhere')").at(0), "0");
}

}  // namespace
