// ImageDB: the writer of the chunked library file of the older format.
#include "DB/ImageDB.h"
#include "platform/Foundation/NSLog.h"

#include "DB/DBDocument.h"
#include "Utils/KRFaultSteps.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"

#include <cstdio>

namespace {

constexpr size_t kPieceSize = 5 * 1024 * 1024;

void appendU32(IFFStream *s, const char (&type)[5], uint32_t v) { IFFWriterAppendU32(s, IFFTypeCode(type), v); }

void appendArchived(IFFStream *s, const char (&type)[5], const id &object) {
    if (object) IFFWriterAppendArchivedObject(s, IFFTypeCode(type), object);
    else IFFWriterAppendBytes(s, IFFTypeCode(type), nullptr, 0);
}

bool writeStream(FILE *file, IFFStream *s) {
    IFFFetchResult flat = IFFStreamFetch(s);
    return flat.length == 0 || std::fwrite(flat.bytes, 1, flat.length, file) == flat.length;
}

}  // namespace

int ImageDB::writeToFile(FILE *file, bool nice) {
    requireTransaction();
    mArchiveNice = nice ? 1 : 0;
    if (mLogPeriodicSaving) NSLog("Started writing DB file."_ns);
    SqGlobals *g = mSqGlobals && mSqGlobals->tag == kSqGlobalsTag ? mSqGlobals : nullptr;
    auto finish = [&](int result) {
        mArchiveNice = 0;
        return result;
    };
    {
        IFFStreamPtr head(IFFListWriterCreate());
        IFFStream *s = head.get();
        appendU32(s, "dbVS", uint32_t(gImageDBVersion));
        IFFWriterAppendString(s, IFFTypeCode("dbUI"), g ? g->uid : nullptr);
        appendArchived(s, "dbPS", g && g->shareSection ? g->shareSection->photoShareProperties : nullptr);
        appendArchived(s, "dbMe", g ? g->metaData : nullptr);
        appendU32(s, "dbNK", g ? g->nextKey : 0);
        appendU32(s, "dbNR", g ? g->nextRollID : 0);
        appendU32(s, "dbLI", g ? g->lastImportRollKey : 0);
        appendU32(s, "dbLE", g ? g->lastEmptyEventKey : 0);
        appendU32(s, "dbEU", g && g->latestEventUpdateEnabled);
        appendU32(s, "dbRU", g && g->rollKeysUpdated);
        appendU32(s, "dbRF", g && g->rollKeysFixed);
        appendU32(s, "dbPN", g && g->lumiflowNotified);
        IFFWriterAppendDouble(s, IFFTypeCode("dbMD"), g ? g->modificationDate : 0);
        DBAlbum *current = mDocument ? mDocument->currentAlbum() : nullptr;
        appendU32(s, "dbLA", current && current->db() == this ? current->key() : (g ? g->lastAlbum : 0));
        IFFWriterAppendData(s, IFFTypeCode("dbKW"), mKeywordMgr ? mKeywordMgr->keywordData() : nullptr);
        if (!writeStream(file, s) || std::ferror(file)) return finish(std::ferror(file) ? std::ferror(file) : -1);
    }
    const std::pair<IFFType, Ref<NSData>> blocks[] = {
        {IFFTypeCode("dbAL"), mAlbumData}, {IFFTypeCode("dbRL"), archiveRolls()}, {IFFTypeCode("dbST"), archiveStacks()}};
    for (const auto &[type, data] : blocks) {
        if (mArchiveNice == 2) break;
        uint8_t header[8];
        IFFChunkSetType(header, type);
        IFFChunkSetLength(header, data ? uint32_t(data->length()) : 0);
        std::fwrite(header, 1, 8, file);
        const auto *bytes = data ? static_cast<const uint8_t *>(data->bytes()) : nullptr;
        for (size_t done = 0, total = data ? data->length() : 0; done < total && mArchiveNice != 2;) {
            size_t piece = std::min(kPieceSize, total - done);
            std::fwrite(bytes + done, 1, piece, file);
            done += piece;
            cancelWriteIfRequested();
        }
        if (std::ferror(file)) return finish(std::ferror(file));
    }
    if (mArchiveNice != 2) {
        IFFStreamPtr tail(IFFListWriterCreate());
        appendU32(tail.get(), "dbCT", uint32_t(mPhotoKeys.size()));
        appendU32(tail.get(), "dbTV", g ? uint32_t(g->thumbnailVersion) : 0);
        if (!writeStream(file, tail.get())) return finish(std::ferror(file) ? std::ferror(file) : -1);
    }
    uint32_t ordinal = 1;
    ImageDBPhotoIterator photos(this);
    while (KRPhotoInfo *photo = mArchiveNice == 2 ? nullptr : photos.next()) {
        IFFPhotoRecordPtr record(IFFPhotoRecordCreate());
        IFFStreamPtr encoded;
        try {
            photo->fillImageRec(record.get());
            encoded.reset(IFFPhotoRecordEncode(record.get()));
        } catch (const NSExceptionError &) {
            continue;  // left out; takes no ordinal
        }
        std::vector<uint8_t> bytes = IFFStreamCopyBytes(encoded.get());
        uint8_t header[8];
        IFFChunkSetType(header, ordinal++);
        IFFChunkSetLength(header, uint32_t(bytes.size()));
        std::fwrite(header, 1, 8, file);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) < bytes.size() && std::ferror(file))
            return finish(std::ferror(file));
        if (nice && highPriorityThreadWaiting()) mArchiveNice = 2;
    }
    if (mArchiveNice == 2) {
        if (mLogPeriodicSaving) NSLog("DB write aborted because GUI thread thread wants to use the database."_ns);
        return finish(-1);
    }
    return finish(0);
}
