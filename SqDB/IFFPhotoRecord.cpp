#include "SqDB/IFFPhotoRecord.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSTimeZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr IFFType T(const char (&code)[5]) { return IFFTypeCode(code); }

// Every type of the top-level photo stream. After 'idNI', any other type is a
// file-image sub-stream.
constexpr IFFType kPhotoTypes[] = {
    T("idVR"), T("idKY"), T("idPD"), T("idRL"), T("idOR"), T("idST"), T("idVI"), T("idSH"), T("idUH"),
    T("idOP"), T("idCP"), T("idNK"), T("idKS"), T("idRK"), T("idRN"), T("idED"), T("idEM"), T("idDS"),
    T("idE8"), T("idE7"), T("idTC"), T("idCM"), T("idMM"), T("idMD"), T("idAD"), T("idAF"), T("idRS"),
    T("idCV"), T("idPV"), T("idPO"), T("idOF"), T("idOH"), T("idUI"), T("idUD"), T("idML"), T("idRM"),
    T("idXF"), T("idRD"), T("idNI"), T("lNAM"), T("lNAT"), T("lSTA"), T("lCNT"), T("lCTY"), T("lZIP"),
    T("lSTR"), T("gLAT"), T("gLON"), T("idDT"), T("idOD"), T("idTV"), T("idDR"), T("idTS"), T("idAR"),
    T("idRO"), T("idTN"), T("idFS"), T("idIF"), T("idFN"), T("idTP"),
};

bool isPhotoType(IFFType type)
{
    return std::find(std::begin(kPhotoTypes), std::end(kPhotoTypes), type) != std::end(kPhotoTypes);
}

constexpr size_t kBlemishSize = 44;
constexpr size_t kOldBlemishSize = 40;
constexpr size_t kCropSize = 28;
constexpr size_t kExifSize = 28;

// The current chunk of an iterator, with reads that never pass its end.
struct Chunk {
    const uint8_t *p;
    uint32_t n;
    explicit Chunk(const IFFIterator *it) : p(IFFIteratorChunkData(it)), n(IFFIteratorChunkLength(it)) {}
    bool has(size_t bytes) const { return n >= bytes; }
};

bool readU32Into(const Chunk &c, uint32_t &field)
{
    if (!c.has(4))
        return false;
    field = IFFReadU32(c.p);
    return true;
}

void readI32Into(const Chunk &c, int32_t &field)
{
    if (c.has(4))
        field = int32_t(IFFReadU32(c.p));
}

void readBoolInto(const Chunk &c, bool &field)
{
    if (c.has(4))
        field = IFFReadU32(c.p) != 0;
}

void readDoubleInto(const Chunk &c, double &field)
{
    if (c.has(8))
        field = IFFReadDouble(c.p);
}

void readFloatInto(const Chunk &c, float &field)
{
    if (c.has(4))
        field = IFFReadFloat(c.p);
}

void readU16Into(const Chunk &c, uint16_t &field)
{
    if (c.has(2))
        field = IFFReadU16(c.p);
}

void readRoundedFloatInto(const Chunk &c, float &field)
{
    if (c.has(4))
        field = std::round(IFFReadFloat(c.p));
}

void readFloats(const uint8_t *p, float *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = IFFReadFloat(p + 4 * i);
}

void writeFloats(uint8_t *p, const float *in, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        IFFWriteFloat(p + 4 * i, in[i]);
}

// A coordinate as the file's single-precision float (no overflow for values
// beyond the float range).
float coordinateAsFloat(double v)
{
    if (v > double(FLT_MAX))
        return FLT_MAX;
    if (v < -double(FLT_MAX))
        return -FLT_MAX;
    return float(v);
}

NSTimeInterval decodeNow() { return KRClock::current().now(); }

PhotoDate photoDateFromAbsolute(NSTimeInterval t) { return PhotoDateFromAbsoluteTime(t, NSTimeZone::defaultTimeZone()); }

// ---- Edit settings

void readBlemishes(IFFPhotoRecord *r, const Chunk &c, size_t size)
{
    size_t count = c.n / size;  // never more than the payload holds
    r->blemishes.assign(count, EditBlemishEvent{});
    for (size_t k = 0; k < count; ++k) {
        const uint8_t *p = c.p + k * size;
        EditBlemishEvent &e = r->blemishes[k];
        readFloats(p, e.f, 6);
        size_t ints = size == kBlemishSize ? 5 : 4;
        for (size_t i = 0; i < ints; ++i)
            e.i[i] = int32_t(IFFReadU32(p + 24 + 4 * i));
    }
    r->blemishCount = int32_t(count);
}

void decodeEditStream(IFFPhotoRecord *r, const Chunk &outer)
{
    EditListData &d = r->editData;
    // The writer leaves out per-channel levels that hold the neutral triple,
    // so a stream without 'eCLV' means neutral levels, not zeros.
    for (int i = 0; i < 3; ++i) {
        d.channelBlackPoints[i] = 0.0f;
        d.channelWhitePoints[i] = 1.0f;
        d.channelGammas[i] = 0.5f;
    }
    IFFStreamPtr s(IFFReaderCreateWithBytes(outer.p, outer.n));
    IFFIteratorPtr it(IFFIteratorCreate(s.get()));
    while (IFFIteratorNext(it.get())) {
        Chunk c(it.get());
        switch (IFFIteratorChunkType(it.get())) {
        case T("eVER"):
            if (c.has(4)) {
                d.version = IFFReadU16(c.p);
                d.version2 = IFFReadU16(c.p + 2);
            }
            break;
        case T("eCRP"):
            if (c.has(kCropSize - 2)) {
                readFloats(c.p, d.cropRect, 4);
                d.cropConstrainTag = int32_t(IFFReadU32(c.p + 16));
                d.cropConstrainRatio = int32_t(IFFReadU32(c.p + 20));
                d.cropConstrainOrientation = IFFReadU16(c.p + 24);
            }
            break;
        case T("eROT"): readFloatInto(c, d.rotation); break;
        case T("eCON"): readFloatInto(c, d.contrast); break;
        case T("eSAT"): readFloatInto(c, d.saturation); break;
        case T("eTMP"): readFloatInto(c, d.temperature); break;
        case T("eTNT"): readFloatInto(c, d.tint); break;
        case T("eSRP"): readFloatInto(c, d.sharpness); break;
        case T("eSTR"): readFloatInto(c, d.straighten); break;
        case T("eMLV"):
            if (c.has(12)) {
                d.blackPoint = IFFReadFloat(c.p);
                d.whitePoint = IFFReadFloat(c.p + 4);
                d.gamma = IFFReadFloat(c.p + 8);
            }
            break;
        case T("eCLV"):
            if (c.has(36)) {
                readFloats(c.p, d.channelBlackPoints, 3);
                readFloats(c.p + 12, d.channelWhitePoints, 3);
                readFloats(c.p + 24, d.channelGammas, 3);
            }
            break;
        case T("eEXP"): readFloatInto(c, d.exposure); break;
        case T("eNSE"): readFloatInto(c, d.noise); break;
        case T("eSDW"): readFloatInto(c, d.shadows); break;
        case T("eHIL"): readFloatInto(c, d.highlights); break;
        case T("eBAW"): readU16Into(c, d.blackwhite); break;
        case T("eSEP"): readU16Into(c, d.sepia); break;
        case T("eANT"): readU16Into(c, d.antique); break;
        case T("eFAD"): readU16Into(c, d.fade); break;
        case T("eBST"): readU16Into(c, d.boost); break;
        case T("eWVT"): readU16Into(c, d.whiteVignette); break;
        case T("eBVT"): readU16Into(c, d.blackVignette); break;
        case T("eBLR"): readU16Into(c, d.blur); break;
        case T("eENH"):
            if (c.has(48))
                readFloats(c.p, &d.enhance.values[0][0], 12);
            break;
        case T("eBL2"): readBlemishes(r, c, kBlemishSize); break;
        case T("eBLu"): readBlemishes(r, c, kOldBlemishSize); break;
        default: break;
        }
    }
}

bool isDefaultTriple(float black, float white, float gamma) { return black == 0.0f && white == 1.0f && gamma == 0.5f; }

void encodeEditStream(const IFFPhotoRecord *r, IFFStream *out)
{
    const EditListData &d = r->editData;
    IFFStreamPtr s(IFFWriterCreate());
    uint8_t *p = IFFWriterAppendChunk(s.get(), T("eVER"), 4);
    IFFWriteU16(p, d.version);
    IFFWriteU16(p + 2, d.version2);
    bool zeroCrop = d.cropRect[0] == 0 && d.cropRect[1] == 0 && d.cropRect[2] == 0 && d.cropRect[3] == 0;
    if (!(zeroCrop && d.cropConstrainTag == 0 && d.cropConstrainRatio == 1 && d.cropConstrainOrientation == 0)) {
        p = IFFWriterAppendChunk(s.get(), T("eCRP"), kCropSize);
        writeFloats(p, d.cropRect, 4);
        IFFWriteU32(p + 16, uint32_t(d.cropConstrainTag));
        IFFWriteU32(p + 20, uint32_t(d.cropConstrainRatio));
        IFFWriteU16(p + 24, d.cropConstrainOrientation);
        IFFWriteU16(p + 26, 0);
    }
    const std::pair<IFFType, float> singles[] = {
        {T("eROT"), d.rotation}, {T("eCON"), d.contrast},  {T("eSAT"), d.saturation}, {T("eTMP"), d.temperature},
        {T("eTNT"), d.tint},     {T("eSRP"), d.sharpness}, {T("eSTR"), d.straighten},
    };
    for (const auto &[type, value] : singles)
        if (value != 0.0f)
            IFFWriterAppendFloat(s.get(), type, value);
    if (!isDefaultTriple(d.blackPoint, d.whitePoint, d.gamma)) {
        const float v[3] = {d.blackPoint, d.whitePoint, d.gamma};
        writeFloats(IFFWriterAppendChunk(s.get(), T("eMLV"), 12), v, 3);
    }
    bool channelsDefault = true;
    for (int i = 0; i < 3; ++i)
        channelsDefault = channelsDefault && isDefaultTriple(d.channelBlackPoints[i], d.channelWhitePoints[i], d.channelGammas[i]);
    if (!channelsDefault) {
        p = IFFWriterAppendChunk(s.get(), T("eCLV"), 36);
        writeFloats(p, d.channelBlackPoints, 3);
        writeFloats(p + 12, d.channelWhitePoints, 3);
        writeFloats(p + 24, d.channelGammas, 3);
    }
    const std::pair<IFFType, float> tones[] = {
        {T("eEXP"), d.exposure}, {T("eNSE"), d.noise}, {T("eSDW"), d.shadows}, {T("eHIL"), d.highlights}};
    for (const auto &[type, value] : tones)
        if (value != 0.0f)
            IFFWriterAppendFloat(s.get(), type, value);
    const std::pair<IFFType, uint16_t> effects[] = {
        {T("eBAW"), d.blackwhite}, {T("eSEP"), d.sepia},         {T("eANT"), d.antique},       {T("eFAD"), d.fade},
        {T("eBST"), d.boost},      {T("eWVT"), d.whiteVignette}, {T("eBVT"), d.blackVignette}, {T("eBLR"), d.blur},
    };
    for (const auto &[type, value] : effects)
        if (value != 0)
            IFFWriterAppendU16(s.get(), type, value);
    if (!EditEnhanceDataIsZero(d.enhance))
        writeFloats(IFFWriterAppendChunk(s.get(), T("eENH"), 48), &d.enhance.values[0][0], 12);
    size_t blemishes = std::min(size_t(std::max(r->blemishCount, 0)), r->blemishes.size());
    if (blemishes > 0) {
        p = IFFWriterAppendChunk(s.get(), T("eBL2"), uint32_t(blemishes * kBlemishSize));
        for (size_t k = 0; k < blemishes; ++k) {
            uint8_t *q = p + k * kBlemishSize;
            writeFloats(q, r->blemishes[k].f, 6);
            for (size_t i = 0; i < 5; ++i)
                IFFWriteU32(q + 24 + 4 * i, uint32_t(r->blemishes[k].i[i]));
        }
    }
    IFFWriterAppendStream(out, s.get(), T("idE7"));
}

// ---- File images

void decodeFileImage(IFFPhotoRecord *r, const Chunk &outer)
{
    IFFFileImageEntry e;
    IFFStreamPtr s(IFFReaderCreateWithBytes(outer.p, outer.n));
    IFFIteratorPtr it(IFFIteratorCreate(s.get()));
    while (IFFIteratorNext(it.get())) {
        Chunk c(it.get());
        switch (IFFIteratorChunkType(it.get())) {
        case T("idTY"): readU32Into(c, e.imageType); break;
        case T("idIS"):
            if (c.has(8)) {
                e.width = IFFReadFloat(c.p);
                e.height = IFFReadFloat(c.p + 4);
            }
            break;
        case T("idRO"): readRoundedFloatInto(c, e.rotation); break;
        case T("idRR"): readRoundedFloatInto(c, e.rasterToDisplayRotation); break;
        case T("idFO"): readRoundedFloatInto(c, e.currentToOriginalRotation); break;
        case T("idFS"):
            if (c.has(8))
                e.fileSize = IFFReadU64(c.p);
            break;
        case T("idFP"): e.relativePath = IFFIteratorCopyString(it.get()); break;
        case T("idAP"): e.aliasPath = IFFIteratorCopyString(it.get()); break;
        case T("idIF"): readU32Into(c, e.format); break;
        default: break;
        }
    }
    IFFPhotoRecordAddFileImage(r, e);
}

void encodeFileImage(const IFFFileImageEntry &e, IFFType type, IFFStream *out)
{
    IFFStreamPtr s(IFFWriterCreate());
    IFFWriterAppendU32(s.get(), T("idTY"), e.imageType);
    uint8_t *p = IFFWriterAppendChunk(s.get(), T("idIS"), 8);
    IFFWriteFloat(p, e.width);
    IFFWriteFloat(p + 4, e.height);
    IFFWriterAppendFloat(s.get(), T("idRO"), e.rotation);
    IFFWriterAppendFloat(s.get(), T("idRR"), e.rasterToDisplayRotation);
    IFFWriterAppendFloat(s.get(), T("idFO"), e.currentToOriginalRotation);
    p = IFFWriterAppendChunk(s.get(), T("idFS"), 8);
    IFFWriteU64(p, e.fileSize);
    if (e.relativePath)
        IFFWriterAppendString(s.get(), T("idFP"), e.relativePath);
    if (e.aliasPath)
        IFFWriterAppendString(s.get(), T("idAP"), e.aliasPath);
    IFFWriterAppendU32(s.get(), T("idIF"), e.format);
    IFFWriterAppendStream(out, s.get(), type);
}

// An archived field; a damaged archive leaves it nil and counts as damage.
id unarchiveField(IFFPhotoRecord *r, const IFFIterator *it)
{
    IFFArchiveStatus status;
    id object = IFFIteratorUnarchiveObject(it, status);
    if (status == IFFArchiveStatus::damaged)
        ++r->damagedArchiveCount;
    return object;
}

void setDecodeDefaults(IFFPhotoRecord *r, NSTimeInterval now)
{
    r->recordVersion = 0;
    r->key = 0;
    r->photoDate = r->originalPhotoDate = kIFFDateNotSet;
    r->eventKey = r->originalEventKey = r->stackKey = 0;
    r->isVisible = false;
    r->showInLibrary = true;
    r->isUserHidden = false;
    r->isOpen = true;
    r->ranking = 0xFFFF;
    r->keywordCount = 0;
    r->thumbnailVersion = 0;
    r->preImportFileSize = 0;
    r->thumbCacheIndex = -1;
    r->legacyDirectoryKey = 0;
    r->legacyImageSize[0] = r->legacyImageSize[1] = 0;
    r->legacyAR = 0;
    r->legacyRotation = 0;
    r->legacyTN = false;
    r->legacyFileSize = 0;
    r->legacyFileType = 0x3F3F3F3F;  // '????'
    r->absoluteDate = r->absoluteOriginalDate = r->modificationDate = r->archiveDate = r->metaModDate = now;
    r->readOnly = false;
    r->editState = 0;
    r->damagedArchiveCount = 0;
    r->readIncompletely = false;
    r->contentVersion = r->propertiesVersion = 0;
    r->fileImageCount = 0;
    r->blemishCount = 0;
    EditListDataInit(&r->editData);
    r->durationSeconds = 0;
    r->isoSpeedRating = 0;
    r->flash = -1;
    r->shutterSpeed = r->aperture = r->focalLength = 0;
    r->gpsLatitude = r->gpsLongitude = kIFFUnknownCoordinate;
}

}  // namespace

// ---- Edit settings

void EditListDataInit(EditListData *d)
{
    d->version = 5;
    d->version2 = 0;
    std::fill(std::begin(d->cropRect), std::end(d->cropRect), 0.0f);
    d->cropConstrainTag = 0;
    d->cropConstrainRatio = 1;
    d->cropConstrainOrientation = 0;
    d->rotation = d->contrast = d->saturation = d->temperature = d->tint = d->sharpness = d->straighten = 0;
    d->blackPoint = 0;
    d->whitePoint = 1.0f;
    d->gamma = 0.5f;
    d->exposure = d->noise = d->shadows = d->highlights = 0;
    d->blackwhite = d->sepia = d->antique = d->fade = d->boost = d->whiteVignette = d->blackVignette = d->blur = 0;
    d->enhance = EditEnhanceData{};
}

bool EditEnhanceDataIsZero(const EditEnhanceData &data)
{
    for (const auto &row : data.values)
        for (float v : row)
            if (v != 0.0f)
                return false;
    return true;
}

bool EditEnhanceDataEqual(const EditEnhanceData &a, const EditEnhanceData &b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (a.values[i][j] != b.values[i][j])
                return false;
    return true;
}

// ---- Record management

IFFPhotoRecord *IFFPhotoRecordCreate()
{
    auto *r = new IFFPhotoRecord;
    r->recordVersion = kIFFCurrentRecordVersion;
    r->isVisible = true;
    r->showInLibrary = true;
    r->isUserHidden = false;
    r->libraryVersion = kIFFCurrentLibraryVersion;
    EditListDataInit(&r->editData);
    return r;
}

void IFFPhotoRecordAddFileImage(IFFPhotoRecord *record, const IFFFileImageEntry &entry)
{
    if (record->fileImages.capacity() == 0)
        record->fileImages.reserve(6);
    record->fileImages.push_back(entry);
    record->fileImageCount = int32_t(record->fileImages.size());
}

IFFFileImageEntry *IFFPhotoRecordFileImageAtIndex(IFFPhotoRecord *record, int32_t index)
{
    if (index < 0 || index >= record->fileImageCount || size_t(index) >= record->fileImages.size())
        return nullptr;
    return &record->fileImages[size_t(index)];
}

void IFFFileImageEntryRelease(IFFFileImageEntry *entry)
{
    entry->relativePath = nullptr;
    entry->aliasPath = nullptr;
}

void IFFPhotoRecordRemoveFileImages(IFFPhotoRecord *record)
{
    record->fileImages.clear();
    record->fileImages.shrink_to_fit();
    record->fileImageCount = 0;
}

void IFFPhotoRecordReleaseFields(IFFPhotoRecord *r)
{
    IFFPhotoRecordRemoveFileImages(r);
    r->caption = nullptr;
    r->keywordKeys.clear();
    r->comments = r->archiveFilename = r->originalFilename = r->originalImageHash = r->uid = nullptr;
    r->userData = nullptr;
    r->archivedRD = r->attachedObject = nullptr;
    r->cameraModel = r->rawMethodVersion = nullptr;
    r->locationName = r->locationCountry = r->locationState = r->locationCounty = r->locationCity =
        r->locationPostalCode = r->locationStreet = nullptr;
    r->editListObject = nullptr;
    r->blemishes.clear();
    r->legacyAttributes = r->legacyAttributeValues = nullptr;
    r->legacyFileName = r->legacyTP = nullptr;
}

void IFFPhotoRecordFree(IFFPhotoRecord *record, bool freeRecord)
{
    if (!record)
        return;
    IFFPhotoRecordReleaseFields(record);
    if (freeRecord)
        delete record;
}

// ---- Decoding

void IFFPhotoRecordDecode(IFFPhotoRecord *r, IFFStream *stream)
{
    const NSTimeInterval now = decodeNow();
    IFFPhotoRecordReleaseFields(r);
    setDecodeDefaults(r, now);
    r->readIncompletely = !IFFStreamIsComplete(stream);

    bool countSeen = false;
    bool fileImagesFollow = false;
    IFFIteratorPtr it(IFFIteratorCreate(stream));
    while (IFFIteratorNext(it.get())) {
        const IFFType type = IFFIteratorChunkType(it.get());
        Chunk c(it.get());
        switch (type) {
        case T("idVR"): readU32Into(c, r->recordVersion); break;
        case T("idKY"): readU32Into(c, r->key); break;
        case T("idPD"): readDoubleInto(c, r->photoDate); break;
        case T("idRL"): readU32Into(c, r->eventKey); break;
        case T("idOR"): readU32Into(c, r->originalEventKey); break;
        case T("idST"): readU32Into(c, r->stackKey); break;
        case T("idVI"): readBoolInto(c, r->isVisible); break;
        case T("idSH"): readBoolInto(c, r->showInLibrary); break;
        case T("idUH"): readBoolInto(c, r->isUserHidden); break;
        case T("idOP"): readBoolInto(c, r->isOpen); break;
        case T("idCP"): r->caption = IFFIteratorCopyString(it.get()); break;
        case T("idNK"):
            if (readU32Into(c, r->keywordCount))
                countSeen = true;
            break;
        case T("idKS"): {
            if (!countSeen)
                break;
            // Never more keys than the payload holds.
            size_t n = std::min<size_t>(r->keywordCount, c.n / 4);
            r->keywordKeys.assign(n, 0);
            for (size_t i = 0; i < n; ++i)
                r->keywordKeys[i] = IFFReadU32(c.p + 4 * i);
            if (r->keywordCount == 0 || n == 0 || r->keywordKeys[0] == 0) {
                r->keywordKeys.clear();
                r->keywordCount = 0;
            }
            break;
        }
        case T("idRK"): readU16Into(c, r->ranking); break;
        case T("idRN"): readBoolInto(c, r->readOnly); break;
        case T("idED"): readI32Into(c, r->editState); break;
        case T("idEM"): readU32Into(c, r->preImportFileSize); break;
        case T("idDS"): readFloatInto(c, r->durationSeconds); break;
        case T("idE8"): r->editListObject = unarchiveField(r, it.get()); break;
        case T("idE7"): decodeEditStream(r, c); break;
        case T("idTC"): readI32Into(c, r->thumbCacheIndex); break;
        case T("idCM"): r->comments = IFFIteratorCopyString(it.get()); break;
        case T("idMM"): readDoubleInto(c, r->metaModDate); break;
        case T("idMD"): readDoubleInto(c, r->modificationDate); break;
        case T("idAD"): readDoubleInto(c, r->archiveDate); break;
        case T("idAF"): r->archiveFilename = IFFIteratorCopyString(it.get()); break;
        case T("idRS"): r->attachedObject = unarchiveField(r, it.get()); break;
        case T("idCV"): readU32Into(c, r->contentVersion); break;
        case T("idPV"): readU32Into(c, r->propertiesVersion); break;
        case T("idPO"): readDoubleInto(c, r->originalPhotoDate); break;
        case T("idOF"): r->originalFilename = IFFIteratorCopyString(it.get()); break;
        case T("idOH"): r->originalImageHash = IFFIteratorCopyString(it.get()); break;
        case T("idUI"): r->uid = IFFIteratorCopyString(it.get()); break;
        case T("idUD"): r->userData = IFFIteratorCopyData(it.get()); break;
        case T("idML"): r->cameraModel = IFFIteratorCopyString(it.get()); break;
        case T("idRM"): r->rawMethodVersion = IFFIteratorCopyString(it.get()); break;
        case T("idXF"):
            if (c.has(kExifSize)) {
                r->isoSpeedRating = IFFReadU16(c.p);
                r->flash = int16_t(IFFReadU16(c.p + 2));
                r->shutterSpeed = IFFReadDouble(c.p + 4);
                r->aperture = IFFReadDouble(c.p + 12);
                r->focalLength = IFFReadDouble(c.p + 20);
            }
            break;
        case T("idRD"): r->archivedRD = unarchiveField(r, it.get()); break;
        case T("idNI"): fileImagesFollow = true; break;
        case T("lNAM"): r->locationName = IFFIteratorCopyString(it.get()); break;
        case T("lNAT"): r->locationCountry = IFFIteratorCopyString(it.get()); break;
        case T("lSTA"): r->locationState = IFFIteratorCopyString(it.get()); break;
        case T("lCNT"): r->locationCounty = IFFIteratorCopyString(it.get()); break;
        case T("lCTY"): r->locationCity = IFFIteratorCopyString(it.get()); break;
        case T("lZIP"): r->locationPostalCode = IFFIteratorCopyString(it.get()); break;
        case T("lSTR"): r->locationStreet = IFFIteratorCopyString(it.get()); break;
        case T("gLAT"):
            if (c.has(4))
                r->gpsLatitude = IFFReadFloat(c.p);
            break;
        case T("gLON"):
            if (c.has(4))
                r->gpsLongitude = IFFReadFloat(c.p);
            break;
        case T("idDT"): readDoubleInto(c, r->absoluteDate); break;
        case T("idOD"): readDoubleInto(c, r->absoluteOriginalDate); break;
        case T("idTV"): readI32Into(c, r->thumbnailVersion); break;
        case T("idDR"): readU32Into(c, r->legacyDirectoryKey); break;
        case T("idTS"):
            if (c.has(8))
                readFloats(c.p, r->legacyImageSize, 2);
            break;
        case T("idAR"): readU32Into(c, r->legacyAR); break;
        case T("idRO"): readRoundedFloatInto(c, r->legacyRotation); break;
        case T("idTN"): readBoolInto(c, r->legacyTN); break;
        case T("idFS"):
            if (c.has(8))
                r->legacyFileSize = IFFReadU64(c.p);
            break;
        case T("idIF"): readU32Into(c, r->legacyFileType); break;
        case T("idFN"): r->legacyFileName = IFFIteratorCopyString(it.get()); break;
        case T("idTP"): r->legacyTP = IFFIteratorCopyString(it.get()); break;
        default:
            if (fileImagesFollow && !isPhotoType(type))
                decodeFileImage(r, c);
            break;
        }
    }
    // The count never claims more keys than the record holds.
    r->keywordCount = uint32_t(r->keywordKeys.size());

    if (r->recordVersion <= 2) {
        if (r->absoluteDate != 0)
            r->photoDate = photoDateFromAbsolute(r->absoluteDate);
        if (r->absoluteOriginalDate != 0)
            r->originalPhotoDate = photoDateFromAbsolute(r->absoluteOriginalDate);
    } else if (r->recordVersion <= 10) {
        r->absoluteOriginalDate = r->modificationDate;
    }
    if (r->photoDate == kIFFDateNotSet)
        r->photoDate = photoDateFromAbsolute(now);
    if (r->originalPhotoDate == kIFFDateNotSet)
        r->originalPhotoDate = photoDateFromAbsolute(now);
}

IFFPhotoRecord *IFFPhotoRecordCreateFromStream(IFFStream *stream)
{
    IFFPhotoRecord *r = IFFPhotoRecordCreate();
    IFFPhotoRecordDecode(r, stream);
    return r;
}

// ---- Encoding

IFFStream *IFFPhotoRecordEncode(const IFFPhotoRecord *r)
{
    IFFStreamPtr s(IFFWriterCreate());
    IFFStream *w = s.get();
    IFFWriterAppendU32(w, T("idVR"), r->recordVersion);
    IFFWriterAppendU32(w, T("idKY"), r->key);
    IFFWriterAppendDouble(w, T("idPD"), r->photoDate);
    IFFWriterAppendU32(w, T("idRL"), r->eventKey);
    IFFWriterAppendU32(w, T("idOR"), r->originalEventKey);
    IFFWriterAppendU32(w, T("idST"), r->stackKey);
    IFFWriterAppendBoolean(w, T("idVI"), r->isVisible);
    IFFWriterAppendBoolean(w, T("idSH"), r->showInLibrary);
    IFFWriterAppendBoolean(w, T("idUH"), r->isUserHidden);
    IFFWriterAppendBoolean(w, T("idOP"), r->isOpen);

    if (r->caption)
        IFFWriterAppendString(w, T("idCP"), r->caption);
    // Count and keys always agree in the file.
    uint32_t keywords = uint32_t(std::min<size_t>(r->keywordCount, r->keywordKeys.size()));
    IFFWriterAppendU32(w, T("idNK"), keywords);
    if (keywords > 0)
        IFFWriterAppendUInt32Array(w, T("idKS"), r->keywordKeys.data(), keywords);
    IFFWriterAppendU16(w, T("idRK"), r->ranking);
    IFFWriterAppendBoolean(w, T("idRN"), r->readOnly);
    IFFWriterAppendU32(w, T("idED"), uint32_t(r->editState));
    if (r->preImportFileSize != 0)
        IFFWriterAppendU32(w, T("idEM"), r->preImportFileSize);
    IFFWriterAppendFloat(w, T("idDS"), r->durationSeconds);

    if (r->editState == 1 || r->editState == 3 || r->editState == 4 || r->editState == 5) {
        if (r->editListObject)
            IFFWriterAppendArchivedObject(w, T("idE8"), r->editListObject);
        else
            encodeEditStream(r, w);
    }

    IFFWriterAppendU32(w, T("idTC"), uint32_t(r->thumbCacheIndex));

    if (r->recordVersion != 0) {
        if (r->comments)
            IFFWriterAppendString(w, T("idCM"), r->comments);
        IFFWriterAppendDouble(w, T("idMM"), r->metaModDate);
        IFFWriterAppendDouble(w, T("idMD"), r->modificationDate);
        IFFWriterAppendDouble(w, T("idAD"), r->archiveDate);
        if (r->archiveFilename)
            IFFWriterAppendString(w, T("idAF"), r->archiveFilename);
        if (r->attachedObject)
            IFFWriterAppendArchivedObject(w, T("idRS"), r->attachedObject);
        IFFWriterAppendU32(w, T("idCV"), r->contentVersion);
        IFFWriterAppendU32(w, T("idPV"), r->propertiesVersion);
        IFFWriterAppendDouble(w, T("idPO"), r->originalPhotoDate);
        const std::pair<IFFType, const Ref<NSString> *> texts[] = {
            {T("idOF"), &r->originalFilename}, {T("idOH"), &r->originalImageHash}, {T("idUI"), &r->uid}};
        for (const auto &[type, text] : texts)
            if (*text)
                IFFWriterAppendString(w, type, *text);
        if (r->userData)
            IFFWriterAppendData(w, T("idUD"), r->userData);
        if (r->cameraModel)
            IFFWriterAppendString(w, T("idML"), r->cameraModel);
        if (r->rawMethodVersion)
            IFFWriterAppendString(w, T("idRM"), r->rawMethodVersion);
        uint8_t *p = IFFWriterAppendChunk(w, T("idXF"), kExifSize);
        IFFWriteU16(p, r->isoSpeedRating);
        IFFWriteU16(p + 2, uint16_t(r->flash));
        IFFWriteDouble(p + 4, r->shutterSpeed);
        IFFWriteDouble(p + 12, r->aperture);
        IFFWriteDouble(p + 20, r->focalLength);
        if (r->archivedRD)
            IFFWriterAppendArchivedObject(w, T("idRD"), r->archivedRD);
        size_t entries = std::min(size_t(std::max(r->fileImageCount, 0)), r->fileImages.size());
        IFFWriterAppendU32(w, T("idNI"), uint32_t(entries));
        for (size_t i = 0; i < entries; ++i) {
            const IFFFileImageEntry &e = r->fileImages[i];
            if (e.imageType == kIFFImageOther || e.imageType == kIFFImageImport)
                continue;
            encodeFileImage(e, IFFType(i + 1), w);
        }
        const std::pair<IFFType, const Ref<NSString> *> places[] = {
            {T("lNAM"), &r->locationName},       {T("lNAT"), &r->locationCountry}, {T("lSTA"), &r->locationState},
            {T("lCNT"), &r->locationCounty},     {T("lCTY"), &r->locationCity},
            {T("lZIP"), &r->locationPostalCode}, {T("lSTR"), &r->locationStreet},
        };
        for (const auto &[type, text] : places)
            if (*text)
                IFFWriterAppendString(w, type, *text);
        if (r->gpsLatitude != kIFFUnknownCoordinate)
            IFFWriterAppendFloat(w, T("gLAT"), coordinateAsFloat(r->gpsLatitude));
        if (r->gpsLongitude != kIFFUnknownCoordinate)
            IFFWriterAppendFloat(w, T("gLON"), coordinateAsFloat(r->gpsLongitude));
    }

    IFFWriterAppendDouble(w, T("idDT"), r->absoluteDate);
    IFFWriterAppendDouble(w, T("idOD"), r->absoluteOriginalDate);
    return s.release();
}
