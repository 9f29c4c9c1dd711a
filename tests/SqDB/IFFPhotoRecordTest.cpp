#include "SqDB/IFFPhotoRecord.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSTimeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Types = std::vector<IFFType>;
constexpr IFFType T(const char (&code)[5]) { return IFFTypeCode(code); }

// Decoding reads the clock and the default zone: both fixed here.
constexpr NSTimeInterval kNow = 500000000.0;  // 2016-11-05 00:53:20 GMT

class IFFPhotoRecordTest : public ::testing::Test {
protected:
    void SetUp() override { NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Europe/Paris"_ns)); }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(nullptr); }
    static PhotoDate photoDate(NSTimeInterval t)
    {
        return PhotoDateFromAbsoluteTime(t, NSTimeZone::timeZoneWithName("Europe/Paris"_ns));
    }
    KRScopedFakeClock mClock{kNow};
};

Types chunkTypes(IFFStream *s)
{
    Types out;
    IFFIteratorPtr it(IFFIteratorCreate(s));
    while (IFFIteratorNext(it.get()))
        out.push_back(IFFIteratorChunkType(it.get()));
    return out;
}

// Payload of the first chunk of a type.
Bytes payloadOf(IFFStream *s, IFFType type)
{
    const uint8_t *c = IFFStreamFindChunk(s, type);
    if (!c)
        return {};
    return Bytes(c + 8, c + 8 + IFFChunkLength(c));
}

IFFPhotoRecordPtr decodeBytes(const Bytes &b)
{
    IFFStreamPtr s(IFFReaderCreateWithBytes(b.data(), b.size()));
    return IFFPhotoRecordPtr(IFFPhotoRecordCreateFromStream(s.get()));
}

Bytes streamBytes(const std::function<void(IFFStream *)> &build)
{
    IFFStreamPtr w(IFFWriterCreate());
    build(w.get());
    return IFFStreamCopyBytes(w.get());
}

IFFFileImageEntry entry(uint32_t type, const char *path)
{
    IFFFileImageEntry e;
    e.imageType = type;
    e.format = T("JPEG");
    e.relativePath = NSString::stringWithUTF8String(path);
    e.width = 640;
    e.height = 480;
    e.rotation = 90;
    e.fileSize = 0x100000001ull;
    return e;
}

// A record with every field set.
IFFPhotoRecordPtr fullRecord()
{
    IFFPhotoRecordPtr r(IFFPhotoRecordCreate());
    r->key = 42;
    r->photoDate = 6000.25;
    r->eventKey = 7;
    r->originalEventKey = 8;
    r->stackKey = 9;
    r->isOpen = true;
    r->caption = "Harbour"_ns;
    r->keywordKeys = {3, 4};
    r->keywordCount = 2;
    r->ranking = 4;
    r->readOnly = true;
    r->editState = 1;
    r->preImportFileSize = 12345;
    r->durationSeconds = 1.5f;
    EditListData &d = r->editData;
    d.rotation = 90;
    d.cropRect[2] = 100;
    d.cropRect[3] = 50;
    d.blackPoint = 0.1f;
    for (int i = 0; i < 3; ++i) {
        d.channelWhitePoints[i] = 1.0f;
        d.channelGammas[i] = 0.5f;
    }
    d.exposure = 0.3f;
    d.sepia = 2;
    d.enhance.values[1][2] = 0.7f;
    EditBlemishEvent b;
    b.f[0] = 1;
    b.i[4] = 5;
    r->blemishes = {b};
    r->blemishCount = 1;
    r->thumbCacheIndex = 11;
    r->comments = "note"_ns;
    r->metaModDate = 100;
    r->modificationDate = 200;
    r->archiveDate = 300;
    r->archiveFilename = "a.jpg"_ns;
    r->attachedObject = NSDictionary::dictionaryWithObject("v"_ns, "k"_ns);
    r->contentVersion = 2;
    r->propertiesVersion = 3;
    r->originalPhotoDate = 5000.5;
    r->originalFilename = "orig.jpg"_ns;
    r->originalImageHash = "abcd"_ns;
    r->uid = "UID-1"_ns;
    r->userData = NSData::dataWithBytes("ud", 2);
    r->cameraModel = "Camera"_ns;
    r->rawMethodVersion = "2"_ns;
    r->isoSpeedRating = 200;
    r->flash = 1;
    r->shutterSpeed = 0.004;
    r->aperture = 2.8;
    r->focalLength = 35;
    r->archivedRD = NSNumber::numberWithInt(17);
    IFFPhotoRecordAddFileImage(r.get(), entry(1, "Originals/a.jpg"));
    IFFPhotoRecordAddFileImage(r.get(), entry(7, "other.jpg"));
    IFFPhotoRecordAddFileImage(r.get(), entry(5, "Thumbs/a.jpg"));
    r->locationName = "Pier"_ns;
    r->locationCountry = "FR"_ns;
    r->locationState = "S"_ns;
    r->locationCounty = "C"_ns;
    r->locationCity = "Nice"_ns;
    r->locationPostalCode = "06000"_ns;
    r->locationStreet = "Quai"_ns;
    r->gpsLatitude = 43.5;
    r->gpsLongitude = 7.25;
    r->absoluteDate = 400;
    r->absoluteOriginalDate = 500;
    return r;
}

}  // namespace

TEST_F(IFFPhotoRecordTest, FullRecordChunkOrder)
{
    IFFPhotoRecordPtr r = fullRecord();
    IFFStreamPtr s(IFFPhotoRecordEncode(r.get()));
    Types expected = {T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"),
                      T("idUH"), T("idOP"), T("idCP"), T("idNK"), T("idKS"), T("idRK"), T("idRN"), T("idED"),
                      T("idEM"), T("idDS"), T("idE7"), T("idTC"), T("idCM"), T("idMM"), T("idMD"), T("idAD"),
                      T("idAF"), T("idRS"), T("idCV"), T("idPV"), T("idPO"), T("idOF"), T("idOH"), T("idUI"),
                      T("idUD"), T("idML"), T("idRM"), T("idXF"), T("idRD"), T("idNI"), 1,       3,
                      T("lNAM"), T("lNAT"), T("lSTA"), T("lCNT"), T("lCTY"), T("lZIP"), T("lSTR"), T("gLAT"),
                      T("gLON"), T("idDT"), T("idOD")};
    EXPECT_EQ(chunkTypes(s.get()), expected);
    EXPECT_TRUE(IFFStreamIsComplete(s.get()));

    Bytes edit = payloadOf(s.get(), T("idE7"));
    IFFStreamPtr e(IFFReaderCreateWithBytes(edit.data(), edit.size()));
    EXPECT_EQ(chunkTypes(e.get()), (Types{T("eVER"), T("eCRP"), T("eROT"), T("eMLV"), T("eEXP"), T("eSEP"),
                                          T("eENH"), T("eBL2")}));
    EXPECT_EQ(payloadOf(e.get(), T("eBL2")).size(), 44u);
    EXPECT_EQ(payloadOf(s.get(), T("idXF")).size(), 28u);
    EXPECT_EQ(payloadOf(s.get(), T("idNI")), (Bytes{0, 0, 0, 3}));

    // With an edit-list object the settings travel archived instead.
    r->editListObject = NSDictionary::dictionary();
    IFFStreamPtr s2(IFFPhotoRecordEncode(r.get()));
    Types t2 = chunkTypes(s2.get());
    EXPECT_EQ(std::count(t2.begin(), t2.end(), T("idE8")), 1);
    EXPECT_EQ(std::count(t2.begin(), t2.end(), T("idE7")), 0);
}

TEST_F(IFFPhotoRecordTest, FullRecordRoundTrip)
{
    IFFPhotoRecordPtr r = fullRecord();
    IFFStreamPtr s(IFFPhotoRecordEncode(r.get()));
    IFFPhotoRecordPtr d(IFFPhotoRecordCreateFromStream(s.get()));
    EXPECT_EQ(d->key, 42u);
    EXPECT_EQ(d->photoDate, 6000.25);
    EXPECT_EQ(d->originalPhotoDate, 5000.5);
    EXPECT_EQ(d->keywordKeys, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(d->keywordCount, 2u);
    EXPECT_TRUE(d->caption->isEqualToString("Harbour"_ns));
    EXPECT_EQ(d->editState, 1);
    EXPECT_EQ(d->editData.rotation, 90.0f);
    EXPECT_EQ(d->editData.cropRect[2], 100.0f);
    EXPECT_EQ(d->editData.cropConstrainRatio, 1);
    EXPECT_EQ(d->editData.channelGammas[2], 0.5f);
    EXPECT_EQ(d->editData.sepia, 2);
    EXPECT_TRUE(EditEnhanceDataEqual(d->editData.enhance, r->editData.enhance));
    ASSERT_EQ(d->blemishCount, 1);
    EXPECT_EQ(d->blemishes[0].i[4], 5);
    EXPECT_FALSE(d->editListObject);
    EXPECT_TRUE(d->attachedObject->isEqual(r->attachedObject));
    EXPECT_TRUE(d->archivedRD->isEqual(NSNumber::numberWithInt(17)));
    EXPECT_TRUE(d->userData->isEqual(r->userData));
    EXPECT_EQ(d->flash, 1);
    EXPECT_EQ(d->aperture, 2.8);
    ASSERT_EQ(d->fileImageCount, 2);  // the type-7 entry is never written
    EXPECT_EQ(d->fileImages[0].imageType, 1u);
    EXPECT_EQ(d->fileImages[1].imageType, 5u);
    EXPECT_TRUE(d->fileImages[1].relativePath->isEqualToString("Thumbs/a.jpg"_ns));
    EXPECT_EQ(d->fileImages[1].fileSize, 0x100000001ull);
    EXPECT_EQ(d->fileImages[1].rotation, 90.0f);
    EXPECT_EQ(IFFPhotoRecordFileImageAtIndex(d.get(), 2), nullptr);
    EXPECT_TRUE(d->locationStreet->isEqualToString("Quai"_ns));
    EXPECT_EQ(d->gpsLatitude, 43.5);
    EXPECT_EQ(d->absoluteOriginalDate, 500.0);
    EXPECT_EQ(d->libraryVersion, kIFFCurrentLibraryVersion);
}

TEST_F(IFFPhotoRecordTest, EncodeCases)
{
    struct Case {
        const char *name;
        std::function<void(IFFPhotoRecord *)> setup;
        Types types;       // top-level chunk types
        Types editTypes;   // chunks of the nested edit stream, when there is one
    } cases[] = {
        {"new record",
         [](IFFPhotoRecord *) {},
         {T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"), T("idUH"),
          T("idOP"), T("idNK"), T("idRK"), T("idRN"), T("idED"), T("idDS"), T("idTC"), T("idMM"), T("idMD"),
          T("idAD"), T("idCV"), T("idPV"), T("idPO"), T("idXF"), T("idNI"), T("gLAT"), T("gLON"), T("idDT"),
          T("idOD")},
         {}},
        {"record version 0: steps 1 to 4 and 6 only",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 0;
             r->comments = "dropped"_ns;
         },
         {T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"), T("idUH"),
          T("idOP"), T("idNK"), T("idRK"), T("idRN"), T("idED"), T("idDS"), T("idTC"), T("idDT"), T("idOD")},
         {}},
        {"edit state 2 writes no edit chunk",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 0;
             r->editState = 2;
             r->editData.rotation = 90;
         },
         {T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"), T("idUH"),
          T("idOP"), T("idNK"), T("idRK"), T("idRN"), T("idED"), T("idDS"), T("idTC"), T("idDT"), T("idOD")},
         {}},
        {"edit state 1, rotation 90",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 0;
             r->editState = 1;
             r->editData.rotation = 90;
         },
         {T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"), T("idUH"),
          T("idOP"), T("idNK"), T("idRK"), T("idRN"), T("idED"), T("idDS"), T("idE7"), T("idTC"), T("idDT"),
          T("idOD")},
         {T("eVER"), T("eROT"), T("eCLV")}},
        {"unknown GPS position is not written",
         [](IFFPhotoRecord *r) {
             r->recordVersion = 1;
             r->gpsLatitude = r->gpsLongitude = kIFFUnknownCoordinate;
         },
         {T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"), T("idUH"),
          T("idOP"), T("idNK"), T("idRK"), T("idRN"), T("idED"), T("idDS"), T("idTC"), T("idMM"), T("idMD"),
          T("idAD"), T("idCV"), T("idPV"), T("idPO"), T("idXF"), T("idNI"), T("idDT"), T("idOD")},
         {}},
    };
    for (const auto &c : cases) {
        IFFPhotoRecordPtr r(IFFPhotoRecordCreate());
        c.setup(r.get());
        IFFStreamPtr s(IFFPhotoRecordEncode(r.get()));
        EXPECT_EQ(chunkTypes(s.get()), c.types) << c.name;
        if (!c.editTypes.empty()) {
            Bytes edit = payloadOf(s.get(), T("idE7"));
            IFFStreamPtr e(IFFReaderCreateWithBytes(edit.data(), edit.size()));
            EXPECT_EQ(chunkTypes(e.get()), c.editTypes) << c.name;
        }
    }
    IFFPhotoRecordPtr fresh(IFFPhotoRecordCreate());
    IFFStreamPtr s(IFFPhotoRecordEncode(fresh.get()));
    EXPECT_EQ(payloadOf(s.get(), T("idVR")), (Bytes{0, 0, 0, 18}));
    EXPECT_EQ(payloadOf(s.get(), T("idNI")), (Bytes{0, 0, 0, 0}));
}

TEST_F(IFFPhotoRecordTest, DecodeCases)
{
    using Check = std::function<void(const IFFPhotoRecord &)>;
    const PhotoDate nowDate = photoDate(kNow);
    auto v = [](uint32_t version) { return [version](IFFStream *w) { IFFWriterAppendU32(w, T("idVR"), version); }; };
    struct Case {
        const char *name;
        std::function<void(IFFStream *)> build;
        Check check;
    } cases[] = {
        {"empty stream gives the defaults", [](IFFStream *) {},
         [&](const IFFPhotoRecord &r) {
             EXPECT_EQ(r.recordVersion, 0u);
             EXPECT_FALSE(r.isVisible);
             EXPECT_TRUE(r.showInLibrary);
             EXPECT_TRUE(r.isOpen);
             EXPECT_EQ(r.ranking, 0xFFFF);
             EXPECT_EQ(r.thumbCacheIndex, -1);
             EXPECT_EQ(r.legacyFileType, 0x3F3F3F3Fu);
             EXPECT_EQ(r.flash, -1);
             EXPECT_EQ(r.editData.version, 5);
             EXPECT_EQ(r.gpsLatitude, kIFFUnknownCoordinate);
             EXPECT_EQ(r.modificationDate, kNow);
             EXPECT_EQ(r.metaModDate, kNow);
             EXPECT_EQ(r.photoDate, nowDate);  // version 0: absoluteDate "now" converted
             EXPECT_EQ(r.originalPhotoDate, nowDate);
         }},
        {"version 18 without a photo date: now", v(18),
         [&](const IFFPhotoRecord &r) {
             EXPECT_EQ(r.photoDate, nowDate);
             EXPECT_EQ(r.originalPhotoDate, nowDate);
         }},
        {"version 2 with a zero absolute date: now",
         [&](IFFStream *w) {
             v(2)(w);
             IFFWriterAppendDouble(w, T("idDT"), 0);
             IFFWriterAppendDouble(w, T("idOD"), 0);
         },
         [&](const IFFPhotoRecord &r) { EXPECT_EQ(r.photoDate, nowDate); }},
        {"version 2 converts the absolute dates in the default zone",
         [&](IFFStream *w) {
             v(2)(w);
             IFFWriterAppendDouble(w, T("idPD"), 1.0);
             IFFWriterAppendDouble(w, T("idDT"), 3600.0);  // 2001-01-01 01:00 GMT = 02:00 in Paris
             IFFWriterAppendDouble(w, T("idOD"), 7200.0);
         },
         [&](const IFFPhotoRecord &r) {
             EXPECT_DOUBLE_EQ(r.photoDate, 366.0 + 2.0 / 24.0);
             EXPECT_DOUBLE_EQ(r.originalPhotoDate, 366.0 + 3.0 / 24.0);
         }},
        {"versions 3 to 10 take the original date from the modification date",
         [&](IFFStream *w) {
             v(5)(w);
             IFFWriterAppendDouble(w, T("idMD"), 1234.0);
             IFFWriterAppendDouble(w, T("idOD"), 99.0);
             IFFWriterAppendDouble(w, T("idPD"), 10.0);
         },
         [&](const IFFPhotoRecord &r) {
             EXPECT_EQ(r.absoluteOriginalDate, 1234.0);
             EXPECT_EQ(r.photoDate, 10.0);
         }},
        {"version 11 keeps the original date",
         [&](IFFStream *w) {
             v(11)(w);
             IFFWriterAppendDouble(w, T("idMD"), 1234.0);
             IFFWriterAppendDouble(w, T("idOD"), 99.0);
         },
         [&](const IFFPhotoRecord &r) { EXPECT_EQ(r.absoluteOriginalDate, 99.0); }},
        {"keys before their count are ignored",
         [&](IFFStream *w) {
             const uint32_t keys[] = {5, 6};
             IFFWriterAppendUInt32Array(w, T("idKS"), keys, 2);
             IFFWriterAppendU32(w, T("idNK"), 2);
         },
         [&](const IFFPhotoRecord &r) {
             EXPECT_TRUE(r.keywordKeys.empty());
             EXPECT_EQ(r.keywordCount, 0u);
         }},
        {"a first key of 0 leaves no keywords",
         [&](IFFStream *w) {
             const uint32_t keys[] = {0, 6};
             IFFWriterAppendU32(w, T("idNK"), 2);
             IFFWriterAppendUInt32Array(w, T("idKS"), keys, 2);
         },
         [&](const IFFPhotoRecord &r) {
             EXPECT_TRUE(r.keywordKeys.empty());
             EXPECT_EQ(r.keywordCount, 0u);
         }},
        {"a count beyond the payload reads only the keys that are there",
         [&](IFFStream *w) {
             const uint32_t keys[] = {5, 6};
             IFFWriterAppendU32(w, T("idNK"), 0xFFFFFFFF);
             IFFWriterAppendUInt32Array(w, T("idKS"), keys, 2);
         },
         [&](const IFFPhotoRecord &r) {
             EXPECT_EQ(r.keywordKeys, (std::vector<uint32_t>{5, 6}));
             EXPECT_EQ(r.keywordCount, 2u);
         }},
        {"a count without keys claims none",
         [&](IFFStream *w) { IFFWriterAppendU32(w, T("idNK"), 7); },
         [&](const IFFPhotoRecord &r) { EXPECT_EQ(r.keywordCount, 0u); }},
        {"rotations are rounded", [&](IFFStream *w) { IFFWriterAppendFloat(w, T("idRO"), 89.6f); },
         [&](const IFFPhotoRecord &r) { EXPECT_EQ(r.legacyRotation, 90.0f); }},
        {"short fixed-size chunks keep the defaults",
         [&](IFFStream *w) {
             IFFWriterAppendBytes(w, T("idKY"), "\x01\x02", 2);
             IFFWriterAppendBytes(w, T("idPD"), "\x40\x00\x00\x00", 4);
             IFFWriterAppendBytes(w, T("idXF"), "\x00\x64\x00\x01", 4);
             IFFWriterAppendBytes(w, T("gLAT"), "\x42", 1);
         },
         [&](const IFFPhotoRecord &r) {
             EXPECT_EQ(r.key, 0u);
             EXPECT_EQ(r.photoDate, nowDate);
             EXPECT_EQ(r.isoSpeedRating, 0);
             EXPECT_EQ(r.gpsLatitude, kIFFUnknownCoordinate);
         }},
        {"unknown chunks before the file-image count are skipped, after it they are file images",
         [&](IFFStream *w) {
             IFFWriterAppendU32(w, 1, 0);
             IFFWriterAppendU32(w, T("idNI"), 1);
             IFFStreamPtr img(IFFWriterCreate());
             IFFWriterAppendU32(img.get(), T("idTY"), 6);
             IFFWriterAppendFloat(img.get(), T("idRR"), 179.7f);
             IFFWriterAppendString(img.get(), T("idFP"), "p.jpg"_ns);
             IFFWriterAppendStream(w, img.get(), 2);
             IFFWriterAppendStream(w, img.get(), T("zzzz"));
             IFFWriterAppendString(w, T("idCP"), "still a photo chunk"_ns);
         },
         [&](const IFFPhotoRecord &r) {
             ASSERT_EQ(r.fileImageCount, 2);
             EXPECT_EQ(r.fileImages[0].imageType, 6u);
             EXPECT_EQ(r.fileImages[0].rasterToDisplayRotation, 180.0f);
             EXPECT_TRUE(r.fileImages[1].relativePath->isEqualToString("p.jpg"_ns));
             EXPECT_TRUE(r.caption->isEqualToString("still a photo chunk"_ns));
         }},
        {"edit stream: older blemishes, short events dropped",
         [&](IFFStream *w) {
             IFFStreamPtr e(IFFWriterCreate());
             uint8_t *p = IFFWriterAppendChunk(e.get(), T("eBLu"), 2 * 40 + 7);
             std::fill(p, p + 87, 0);
             IFFWriteU32(p + 40 + 36, 9);  // fourth integer of the second event
             IFFWriterAppendU16(e.get(), T("eBLR"), 3);
             IFFWriterAppendBytes(e.get(), T("eMLV"), "\x3f\x80\x00\x00", 4);  // too short: ignored
             IFFWriterAppendStream(w, e.get(), T("idE7"));
         },
         [&](const IFFPhotoRecord &r) {
             ASSERT_EQ(r.blemishCount, 2);
             EXPECT_EQ(r.blemishes[1].i[3], 9);
             EXPECT_EQ(r.blemishes[1].i[4], 0);
             EXPECT_EQ(r.editData.blur, 3);
             EXPECT_EQ(r.editData.whitePoint, 1.0f);
             EXPECT_FALSE(r.editListObject);
         }},
        {"edit-list object, an empty archive chunk and a corrupt archive: one damaged",
         [&](IFFStream *w) {
             IFFWriterAppendArchivedObject(w, T("idE8"), NSArray::arrayWithObjects("e"_ns));
             IFFWriterAppendBytes(w, T("idRD"), "", 0);
             IFFWriterAppendBytes(w, T("idRS"), "\x04\x0bgarbage", 9);
         },
         [&](const IFFPhotoRecord &r) {
             ASSERT_TRUE(r.editListObject);
             EXPECT_TRUE(r.editListObject->isEqual(NSArray::arrayWithObjects("e"_ns)));
             EXPECT_FALSE(r.archivedRD);
             EXPECT_FALSE(r.attachedObject);
             EXPECT_EQ(r.damagedArchiveCount, 1u);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IFFPhotoRecordPtr r = decodeBytes(streamBytes(c.build));
        c.check(*r);
    }
}

TEST_F(IFFPhotoRecordTest, DecodeReplacesEarlierContents)
{
    IFFPhotoRecordPtr r = fullRecord();
    Bytes b = streamBytes([](IFFStream *w) { IFFWriterAppendU32(w, T("idVR"), 18); });
    IFFStreamPtr s(IFFReaderCreateWithBytes(b.data(), b.size()));
    r->damagedArchiveCount = 3;
    IFFPhotoRecordDecode(r.get(), s.get());
    EXPECT_EQ(r->damagedArchiveCount, 0u);
    EXPECT_FALSE(r->caption);
    EXPECT_TRUE(r->keywordKeys.empty());
    EXPECT_EQ(r->fileImageCount, 0);
    EXPECT_TRUE(r->blemishes.empty());
    EXPECT_EQ(r->blemishCount, 0);
}

// Every truncation and many bit flips of a real record decode without
// reading out of bounds (run under the address sanitizer).
TEST_F(IFFPhotoRecordTest, DamagedRecordsDecodeSafely)
{
    IFFPhotoRecordPtr full = fullRecord();
    IFFStreamPtr s(IFFPhotoRecordEncode(full.get()));
    const Bytes good = IFFStreamCopyBytes(s.get());
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + long(n));
        IFFStreamPtr r(IFFReaderCreateWithBytes(cut.data(), cut.size()));
        IFFPhotoRecordPtr d(IFFPhotoRecordCreateFromStream(r.get()));
        EXPECT_LE(d->keywordKeys.size(), 2u);
    }
    std::mt19937 rng(1234);
    std::uniform_int_distribution<size_t> pos(0, good.size() * 8 - 1);
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = good;
        for (int k = 0; k < 1 + round % 4; ++k) {
            size_t bit = pos(rng);
            bad[bit / 8] ^= uint8_t(1u << (bit % 8));
        }
        IFFPhotoRecordPtr d = decodeBytes(bad);
        EXPECT_EQ(d->keywordCount, d->keywordKeys.size());
        EXPECT_EQ(size_t(d->fileImageCount), d->fileImages.size());
        EXPECT_EQ(size_t(d->blemishCount), d->blemishes.size());
        IFFStreamPtr again(IFFPhotoRecordEncode(d.get()));
        EXPECT_TRUE(IFFStreamIsComplete(again.get()));
    }
}
