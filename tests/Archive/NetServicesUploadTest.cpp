// The upload description for network services: each photo's prepared size
// and byte count by the service's limits, copied or converted, with sizes
// that cannot be used, and the prepared JPEG files as an outside reader
// (ImageMagick's identify) sees them once the thumbnailer's queue has run.
#include "tests/Archive/ArchiveWindowFixture.h"

#include "Album/KeywordMgr.h"
#include "model/KRPhotoInfo.h"
#include "images/Thumbnailer.h"
#include "DB/ImageDB.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace archive_test;

Ref<NSDictionary> limits(double bytes, double larger, double smaller)
{
    auto geometry = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithDouble(larger),
                                                               "LargerDimension"_ns,
                                                               NSNumber::numberWithDouble(smaller),
                                                               "SmallerDimension"_ns);
    auto limit = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithDouble(bytes), "FileSize"_ns,
                                                            geometry, "Geometry"_ns);
    return NSDictionary::dictionaryWithObject(limit, "Limits"_ns);
}

long long integer(const NSDictionary *record, const char *part, const char *key)
{
    auto *inner = kr_cast<NSDictionary>(record->objectForKey(NSString::stringWithUTF8String(part)).get());
    auto *value = inner ? kr_cast<NSNumber>(inner->objectForKey(NSString::stringWithUTF8String(key)).get()) : nullptr;
    return value ? value->longLongValue() : -1;
}

std::string text(const NSDictionary *record, const char *part, const char *key)
{
    auto *inner = kr_cast<NSDictionary>(record->objectForKey(NSString::stringWithUTF8String(part)).get());
    auto *value = inner ? kr_cast<NSString>(inner->objectForKey(NSString::stringWithUTF8String(key)).get()) : nullptr;
    return value ? value->UTF8String() : "(none)";
}

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// "WxH" of an image file, as identify reads it ("" when it cannot).
std::string identified(const std::string &path)
{
    const std::string command = "identify -format '%wx%h' '" + path + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    char buffer[64] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    return std::string(buffer, n);
}

class NetServicesUploadTest : public ArchiveWindowTest {
protected:
    void TearDown() override
    {
        for (const std::string &path : prepared)
            std::remove(path.c_str());
        ArchiveWindowTest::TearDown();
    }
    KRPhotoInfo *photo(size_t i)
    {
        db->beginTransaction();
        KRPhotoInfo *p = db->photoForKey(photos[i]);
        db->endTransaction();
        return p;
    }
    void setSize(KRPhotoInfo *p, float width, float height)
    {
        db->beginWriteTransaction();
        p->setImageSize(kKRImageCurrent, width, height, false);
        db->endTransaction();
    }
    Ref<NSDictionary> record(KRPhotoInfo *p, const Ref<NSDictionary> &requirements)
    {
        Ref<NSDictionary> r = c->_netServicesPhotoRecord(p, requirements);
        if (r)
            prepared.push_back(text(r.get(), "Image", "Path"));
        return r;
    }
    std::vector<std::string> prepared;
};

TEST_F(NetServicesUploadTest, ThePreparedSizeAndByteCountFollowTheLimitsInThePhotosOrientation)
{
    KRPhotoInfo *p = photo(0);
    const std::string source = fileBytes(p->imagePath(kKRPathResolve)->UTF8String());
    const long long F = (long long)source.size();
    ASSERT_GT(F, 0);
    db->beginWriteTransaction();
    p->setImageFileSize(kKRImageCurrent, uint64_t(F));  // the library's record of the file
    db->endTransaction();
    const double nan = std::nan("");
    const struct {
        float width, height;
        double bytes, larger, smaller;  // the service's limits (0: none)
        long long outWidth, outHeight, fileSize;
        bool copied;  // the JPEG goes over as it is (else a conversion is queued)
    } cases[] = {
        // A portrait photo fits the limit rectangle turned upright.
        {2000, 3000, 0, 1600, 1200, 1066, 1600, F, false},
        {3000, 2000, 0, 1600, 1200, 1600, 1066, F, false},
        {2000, 3000, 0, 0, 0, 2000, 3000, F, true},
        {800, 600, 0, 1600, 1200, 800, 600, F, true},
        // Too many bytes: converted at its size to the limit.
        {800, 600, double(F / 2), 0, 0, 800, 600, F / 2, false},
        {800, 600, double(F * 2), 0, 0, 800, 600, F, true},
        // Limits not above 0, or not numbers, are no limits.
        {800, 600, -5, -1, nan, 800, 600, F, true},
        // A photo without a usable size is never scaled.
        {0, 3000, 0, 1600, 1200, 0, 3000, F, true},
        {float(nan), 3000, 0, 1600, 1200, 0, 3000, F, true},
    };
    for (const auto &k : cases) {
        setSize(p, k.width, k.height);
        const bool anyLimit = k.bytes != 0 || k.larger != 0 || k.smaller != 0;
        Ref<NSDictionary> r = record(p, anyLimit ? limits(k.bytes, k.larger, k.smaller) : nullptr);
        ASSERT_TRUE(r) << k.width << "x" << k.height;
        const std::string what = std::to_string(k.width) + "x" + std::to_string(k.height) + " limits " +
                                 std::to_string(k.bytes) + "/" + std::to_string(k.larger) + "/" +
                                 std::to_string(k.smaller);
        EXPECT_EQ(integer(r.get(), "Image", "Width"), k.outWidth) << what;
        EXPECT_EQ(integer(r.get(), "Image", "Height"), k.outHeight) << what;
        EXPECT_EQ(integer(r.get(), "Image", "FileSize"), k.fileSize) << what;
        const std::string path = text(r.get(), "Image", "Path");
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << what;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "the prepared file is the user's alone";
        EXPECT_EQ(fileBytes(path) == source, k.copied) << what;
        if (!k.copied) {
            EXPECT_EQ(info.st_size, 0) << "a conversion fills the file when the queue runs";
        }
    }
}

TEST_F(NetServicesUploadTest, TheRecordCarriesTheThumbnailAndTheAttributesWithEmptyTextsForNone)
{
    KRPhotoInfo *p = photo(1);
    db->beginWriteTransaction();
    p->setCaption("Harbour"_ns, false, true);
    p->setComments(nullptr, false, true);
    p->setKeywordStrings(NSArray::arrayWithObjects(id("Quay"_ns), id("Boats"_ns)), true, false, true);
    db->endTransaction();
    Ref<NSDictionary> r = record(p, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(text(r.get(), "Attributes", "Caption"), "Harbour");
    EXPECT_EQ(text(r.get(), "Attributes", "Annotation"), "");
    auto *attributes = kr_cast<NSDictionary>(r->objectForKey("Attributes"_ns).get());
    ASSERT_NE(attributes, nullptr);
    // The photo's keywords, by their titles.
    auto *keywords = kr_cast<NSArray>(attributes->objectForKey("Keywords"_ns).get());
    ASSERT_NE(keywords, nullptr);
    std::set<std::string> titles;
    for (const id &k : *keywords)
        if (auto *keyword = kr_cast<Keyword>(k.get()))
            titles.insert(keyword->stringValue()->UTF8String());
    EXPECT_EQ(keywords->count(), 2u);
    EXPECT_EQ(titles, (std::set<std::string>{"Boats", "Quay"}));
    auto *rotation = kr_cast<NSNumber>(attributes->objectForKey("Rotation"_ns).get());
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->doubleValue(), 0.0);
    db->beginTransaction();
    const CGSize thumb = p->imageSize(kKRImageThumbnail, false);
    const std::string thumbPath = p->thumbnailPath(kKRPathResolve, true)->UTF8String();
    db->endTransaction();
    EXPECT_EQ(text(r.get(), "Thumbnail", "Path"), thumbPath);
    EXPECT_EQ(integer(r.get(), "Thumbnail", "Width"), thumb.width > 0 ? (long long)thumb.width : 360);
    EXPECT_EQ(integer(r.get(), "Thumbnail", "Height"), thumb.height > 0 ? (long long)thumb.height : 360);
}

TEST_F(NetServicesUploadTest, TheUploadOfTheChosenPhotosPreparesJPEGFilesOfTheRecordedSizes)
{
    Album *library = mgr->archiveAlbum();
    doc->setCurrentAlbum(library);
    c->selectAlbum(library);
    auto rows = NSMutableIndexSet::indexSet();
    rows->addIndex(0);
    rows->addIndex(1);
    c->photoView()->selectRowIndexes(rows.get(), false);
    std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
    ASSERT_EQ(chosen.size(), 2u);
    db->beginWriteTransaction();
    for (KRPhotoInfo *p : chosen)
        p->setImageFileSize(kKRImageCurrent, fileBytes(p->imagePath(kKRPathResolve)->UTF8String()).size());
    db->endTransaction();
    // Limits of half the photos' larger side.
    db->beginTransaction();
    const CGSize size = chosen[0]->imageSize(kKRImageCurrent, false);
    db->endTransaction();
    ASSERT_GE(std::min(size.width, size.height), 4) << "a photo that can be halved";
    const double larger = std::floor(std::max(size.width, size.height) / 2);
    const double smaller = std::floor(std::min(size.width, size.height) / 2);

    Ref<NSDictionary> upload = c->_netServicesDictionaryForSelectionWithRequirements(limits(0, larger, smaller));
    ASSERT_TRUE(upload);
    // The queue was handed to the task runner, which is not started in
    // tests: its task runs here.
    ASSERT_EQ(db->thumbnailer()->_queueCount(), 2);
    db->thumbnailer()->performTask();
    EXPECT_EQ(db->thumbnailer()->_queueCount(), 0);
    EXPECT_EQ(std::string(kr_cast<NSString>(upload->objectForKey("ApplicationName"_ns).get())->UTF8String()),
              "Kestro");
    EXPECT_EQ(std::string(kr_cast<NSString>(upload->objectForKey("Parameters"_ns).get())->UTF8String()),
              "Parameter");
    auto *records = kr_cast<NSArray>(upload->objectForKey("ImageRecords"_ns).get());
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->count(), 2u);
    for (NSUInteger i = 0; i < records->count(); ++i) {
        auto *r = kr_cast<NSDictionary>(records->objectAtIndex(i).get());
        const std::string path = text(r, "Image", "Path");
        prepared.push_back(path);
        const std::string expected =
            std::to_string(integer(r, "Image", "Width")) + "x" + std::to_string(integer(r, "Image", "Height"));
        EXPECT_EQ(identified(path), expected) << path;
    }
}

}  // namespace
