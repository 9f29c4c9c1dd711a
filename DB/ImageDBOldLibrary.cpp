// ImageDB: reading a library of an older generation.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "DB/ImageDBFiles.h"
#include "DB/OldArchiveRecords.h"
#include "SqDB/FileJournal.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSValue.h"
#include "support/Threads.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <memory>

namespace {

bool fileExists(const Ref<NSString> &path) {
    struct stat st;
    return path && stat(path->UTF8String().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void refuseNotCompatible() {
    DBRunAlert("DBLibraryNotCompatibleTitle", "DBLibraryNotCompatibleAlt", {"Quit"});
}

void refuseUnsupported() {
    auto title = NSString::stringWithFormat(DBLocalizedString("DBLibraryUnsupportedTitle"_ns),
                                            DBLocalizedString("AppName"_ns));
    DBRunAlertWithTitle("DBLibraryUnsupportedTitle"_ns, title, "DBLibraryUnsupported", {"Quit"});
}

void reportCorrupt() {
    DBRunAlert("DBLibraryUpgradeCorruptLibraryTitle", "DBLibraryUpgradeCorruptLibraryAlt", {"Quit"});
}

// ---- Payload readers (short payloads leave the field alone) ----------------------

bool readU32(IFFIterator *it, uint32_t *out) {
    if (IFFIteratorChunkLength(it) < 4) return false;
    *out = IFFReadU32(IFFIteratorChunkData(it));
    return true;
}

bool readS16(IFFIterator *it, int32_t *out) {
    if (IFFIteratorChunkLength(it) < 2) return false;
    *out = int16_t(IFFReadU16(IFFIteratorChunkData(it)));
    return true;
}

bool readFloat(IFFIterator *it, double *out) {
    if (IFFIteratorChunkLength(it) < 4) return false;
    *out = IFFReadFloat(IFFIteratorChunkData(it));
    return true;
}

bool readDouble(IFFIterator *it, double *out) {
    if (IFFIteratorChunkLength(it) < 8) return false;
    *out = IFFReadDouble(IFFIteratorChunkData(it));
    return true;
}

// Globals chunks holding one 32-bit value.
struct IntChunk {
    IFFType type;
    int (*set)(SqGlobals *, uint32_t);
    bool boolean;
    bool needsNormalLaunch;
};

int setRollKeysUpdated(SqGlobals *g, uint32_t v) { return SqGlobalsSetRollKeysUpdated(g, v != 0); }
int setRollKeysFixed(SqGlobals *g, uint32_t v) { return SqGlobalsSetRollKeysFixed(g, v != 0); }
int setLumiflowNotified(SqGlobals *g, uint32_t v) { return SqGlobalsSetLumiflowNotified(g, v != 0); }
int setLastViewerType(SqGlobals *g, uint32_t v) { return SqGlobalsSetLastViewerType(g, int32_t(v)); }
int setEventLastScrollLong(SqGlobals *g, uint32_t v) { return SqGlobalsSetEventLastScrollLong(g, int32_t(v)); }
int setMonthsLastScrollLong(SqGlobals *g, uint32_t v) { return SqGlobalsSetMonthsLastScrollLong(g, int32_t(v)); }
int setThumbnailVersion(SqGlobals *g, uint32_t v) { return SqGlobalsSetThumbnailVersion(g, int32_t(v)); }
int ignore(SqGlobals *, uint32_t) { return 0; }

const IntChunk kIntChunks[] = {
    {IFFTypeCode("dbNK"), SqGlobalsSetNextKey, false, false},
    {IFFTypeCode("dbNR"), SqGlobalsSetNextRollID, false, false},
    {IFFTypeCode("dbLI"), SqGlobalsSetLastImportRollKey, false, false},
    {IFFTypeCode("dbLE"), SqGlobalsSetLastEmptyEventKey, false, false},
    {IFFTypeCode("dbEU"), ignore, false, false},
    {IFFTypeCode("dbRU"), setRollKeysUpdated, true, false},
    {IFFTypeCode("dbRF"), setRollKeysFixed, true, false},
    {IFFTypeCode("dbPN"), setLumiflowNotified, true, false},
    {IFFTypeCode("dbLA"), SqGlobalsSetLastAlbum, false, true},
    {IFFTypeCode("dbLD"), SqGlobalsSetLastDetailKey, false, true},
    {IFFTypeCode("dbLV"), setLastViewerType, false, true},
    {IFFTypeCode("dbEL"), setEventLastScrollLong, false, false},
    {IFFTypeCode("dbML"), setMonthsLastScrollLong, false, false},
    {IFFTypeCode("dbTV"), setThumbnailVersion, false, false},
};

// Reads one archived object of a payload; nil when it does not decode.
id unarchivePayload(IFFIterator *it) {
    try {
        auto u = makeRef<NSUnarchiver>(IFFIteratorChunkData(it), size_t(IFFIteratorChunkLength(it)));
        DBRegisterOldClassNames(*u);
        return u->decodeObject();
    } catch (const NSExceptionError &) {
        return nullptr;
    }
}

// Splits a counted list (count, then length + bytes per entry); stops at an
// entry that runs past the end.
std::vector<std::pair<const uint8_t *, uint32_t>> countedEntries(const Ref<NSData> &data) {
    std::vector<std::pair<const uint8_t *, uint32_t>> entries;
    if (!data || data->length() < 4) return entries;
    const auto *p = static_cast<const uint8_t *>(data->bytes());
    size_t left = data->length() - 4;
    uint32_t count = IFFReadU32(p);
    p += 4;
    for (uint32_t i = 0; i < count && left >= 4; ++i) {
        uint32_t len = IFFReadU32(p);
        if (len > left - 4) break;
        entries.emplace_back(p + 4, len);
        p += 4 + len;
        left -= 4 + size_t(len);
    }
    return entries;
}

}  // namespace

// ---- Entry ----------------------------------------------------------------------------

bool ImageDB::unarchive() {
    gUpgradeLibraryLoaded = false;
    if (!mIsTemporary) {
        mRepairOptions &= ~kRepairPermissions;
        mDelayLoading = false;
        if (mRepairOptions & (kRepairSmallThumbs | kRepairLargeThumbs)) mEmptyThumbCaches = true;
        auto main = mRoot->stringByAppendingPathComponent(NSString::stringWithUTF8String(SqDBMainFileName()));
        if (fileExists(main)) {
            mMoveToSQL = false;
            if (loadFromSqDB() != 0) return false;
        } else if (mMoveToSQL && !readOldLibrary()) {
            return false;
        }
        if (mQuitWithoutWrite) return false;  // a refused library ends the read
        checkThumbnailVersion();
        if (mMoveToSQL) recoverImportFolders();
    }
    mRepairOptions &= ~(kRepairSmallThumbs | kRepairLargeThumbs);
    gUpgradeLibraryLoaded = true;
    return true;
}

// Thumbnails of an older kind are marked current, after asking unless the
// library already had newer ones or a repair asked for a rebuild. A repair
// that rebuilds the large thumbnails rebuilds every photo's thumbnail.
void ImageDB::checkThumbnailVersion() {
    const bool rebuild = mRepairOptions & (kRepairSmallThumbs | kRepairLargeThumbs);
    const int32_t version = mSqGlobals->thumbnailVersion;
    if ((version >= 2 && !rebuild) || isMounted()) return;
    bool upgrade = version > 0 || rebuild ||
                   DBRunAlert("DBLibraryUpgradeThumbnailsTitle", "DBLibraryUpgradeThumbnails", {"Upgrade", "DBLibraryLater"}) == 0;
    if (!upgrade)
        DBRunAlert("DBLibraryThumbnailsNotUpgradedTitle", "DBLibraryThumbnailsNotUpgraded", {"OK"});
    else if (!(mRepairOptions & kRepairLargeThumbs) || _upgradeThumbnails(DBLocalizedString("DBUpgradingThumbnails"_ns), true))
        SqGlobalsSetThumbnailVersion(mSqGlobals, 2);
    if (mRepairOptions) mIsModified = true;
}

// A photo in an event whose thumbnail is older than version 1 (every photo in
// an event with rebuildAll) gets its thumbnail made again. True when every
// photo was visited.
bool ImageDB::_upgradeThumbnails(const Ref<NSString> &text, bool rebuildAll) {
    const std::vector<uint32_t> keys = photoKeysInMapOrder();
    auto window = DBUpgradeWindow();
    if (window) window->setProgressStateWithText(text, 0);
    size_t visited = 0;
    for (uint32_t key : keys) {
        KRPhotoInfo *photo = photoForKey(key);
        if (photo && photo->eventKey() && (rebuildAll || photo->thumbnailVersion() < 1))
            photo->buildThumbnail(true, true, false, false, false);
        ++visited;
        if (window) {
            window->setProgressStateWithText(nullptr, double(visited) / double(keys.size()));
            window->keepResponsive();
        }
    }
    return visited >= keys.size();
}

bool ImageDB::readOldLibrary() {
    mReadRecords.clear();
    mKeywordsRead.clear();
    mArchivedObjectDamaged = false;
    const bool read = readOldLibraryFiles();
    mReadRecordOfPhoto.clear();
    for (const DBKeywordEntry &e : mKeywordMgr->keywords()) mKeywordsRead.push_back(e.key);
    return read;
}

bool ImageDB::readOldLibraryFiles() {
    if (!fileExists(archivePath()) && fileExists(tempArchivePath())) {
        // The twin of an interrupted save; moved through the journal, so a
        // failed conversion is undone at the next start.
        if (mJournal) mJournal->movePath(tempArchivePath(), archivePath());
    }
    if (fileExists(archivePath())) return readChunkedFile();
    _dbWasUpgraded = true;
    if (fileExists(archive5Path())) return readArchivedForm(archive5Path());
    if (fileExists(oldArchivePath())) return readArchivedForm(oldArchivePath());
    mKeywordMgr->addDefaultKeywords();
    mRepairOptions &= ~kRepairRecoverOrphans;
    return true;
}

// ---- Generation 3 ----------------------------------------------------------------------

bool ImageDB::readChunkedFile() {
    auto path = archivePath();
    struct stat st;
    if (stat(path->UTF8String().c_str(), &st) != 0) return false;
    FILE *f = std::fopen(path->UTF8String().c_str(), "rb");
    if (!f) {
        terminateWithoutWrite();
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[0x40000]);
    std::setvbuf(f, buffer.get(), _IOFBF, 0x40000);
    int status = readFromFile(f, size_t(st.st_size));
    std::fclose(f);
    if (status != 0) return false;
    if (mLoadedVersion >= 101 && mLoadedVersion < 102)
        for (auto &[key, photo] : mPhotoKeys)
            if (!rollForKey(photo->eventKey())) {
                mRepairOptions |= kRepairLibraryRebuild;
                break;
            }
    return !mQuitWithoutWrite;
}

int ImageDB::readFromFile(FILE *file, size_t size) {
    mIsModified = false;
    resetArchiveFlags();
    IFFStreamPtr stream(IFFReaderCreateWithFile(file, size));
    if (!stream) return -50;
    if (!loadPhotosFromIFFData(stream.get(), false) && !mQuitWithoutWrite) {
        // An incomplete or damaged file is never converted.
        reportCorrupt();
        terminateWithoutWrite();
        return -1;
    }
    return 0;
}

// The globals flags that a read archive sets again.
void ImageDB::resetArchiveFlags() {
    SqGlobalsSetRollKeysUpdated(mSqGlobals, false);
    SqGlobalsSetRollKeysFixed(mSqGlobals, false);
    SqGlobalsSetLumiflowNotified(mSqGlobals, false);
    SqGlobalsSetThumbnailVersion(mSqGlobals, 0);
}

// False when the chunk is of none of the library data's own types.
bool ImageDB::applyGlobalsChunk(IFFIterator *it, bool normalLaunch) {
    IFFType type = IFFIteratorChunkType(it);
    for (const IntChunk &c : kIntChunks)
        if (c.type == type) {
            uint32_t v;
            if ((!c.needsNormalLaunch || normalLaunch) && readU32(it, &v)) c.set(mSqGlobals, v);
            return true;
        }
    int32_t s;
    double d;
    switch (type) {
    case IFFTypeCode("dbUI"): SqGlobalsSetUid(mSqGlobals, IFFIteratorCopyString(it)); break;
    case IFFTypeCode("dbPS"): SqGlobalsSetPhotoShareProperties(mSqGlobals, unarchivePayload(it)); break;
    case IFFTypeCode("dbMe"): SqGlobalsSetMetaData(mSqGlobals, kr_cast<NSDictionary>(unarchivePayload(it))); break;
    case IFFTypeCode("dbMD"): if (readDouble(it, &d)) SqGlobalsSetModificationDate(mSqGlobals, d); break;
    case IFFTypeCode("dbEO"): if (readS16(it, &s)) SqGlobalsSetEventSortOrder(mSqGlobals, s); break;
    case IFFTypeCode("dbED"): if (readS16(it, &s)) SqGlobalsSetEventSortDirection(mSqGlobals, s); break;
    case IFFTypeCode("dbER"): if (readS16(it, &s)) SqGlobalsSetEventSortHonorRolls(mSqGlobals, s); break;
    case IFFTypeCode("dbEF"): if (readFloat(it, &d)) SqGlobalsSetEventLastScrollFloat(mSqGlobals, float(d)); break;
    case IFFTypeCode("dbMF"): if (readFloat(it, &d)) SqGlobalsSetMonthsLastScrollFloat(mSqGlobals, float(d)); break;
    case IFFTypeCode("dbKW"):
        if (auto coded = kr_cast<DictionaryCodedObject>(unarchivePayload(it))) {
            mKeywordMgr = DBMakeKeywordManager(this);
            mKeywordMgr->initWithDictionary(coded->dictionary());
        } else {
            mArchivedObjectDamaged = true;  // the keywords and their links would be lost
        }
        break;
    case IFFTypeCode("dbAL"): mAlbumData = IFFIteratorCopyData(it); break;
    case IFFTypeCode("dbRL"): mRollData = IFFIteratorCopyData(it); break;
    case IFFTypeCode("dbST"): SqGlobalsSetStackData(mSqGlobals, IFFIteratorCopyData(it)); break;
    default: return false;
    }
    return true;
}

bool ImageDB::refuseVersion(int32_t version, bool chunked) {
    bool refuse = chunked ? version >= 150 : version >= 100;
    if (refuse) {
        refuseNotCompatible();
        terminateWithoutWrite();
    }
    return refuse;
}

KRPhotoInfo *ImageDB::buildPhotoFromRecord(IFFPhotoRecord *record) {
    try {
        return KRPhotoInfo::KRPhotoInfo_fromImageRec(this, record);
    } catch (const NSExceptionError &e) {
        NSLog("Photo %u could not be read: %@"_ns, record->key, e.reason());
        return nullptr;
    }
}

namespace {

// Records are decoded this many at a time, and handed to a helper thread
// no fewer than this many apiece.
constexpr size_t kRecordsPerBatch = 4096, kRecordsPerHelper = 256;

// The records of `chunks`, in their order, decoded on the usable cores.
// Decoding reads only the chunk's bytes; what a record means to the library
// is worked out afterwards on the calling thread.
std::vector<IFFPhotoRecordPtr> decodePhotoRecords(const std::vector<std::vector<uint8_t>> &chunks) {
    std::vector<IFFPhotoRecordPtr> records(chunks.size());
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            for (size_t i; (i = next++) < chunks.size();) {
                IFFStreamPtr stream(IFFReaderCreateWithBytes(chunks[i].data(), chunks[i].size()));
                records[i].reset(IFFPhotoRecordCreateFromStream(stream.get()));
            }
        } catch (...) {
            next = chunks.size();
            std::lock_guard<std::mutex> guard(lock);
            if (!failure) failure = std::current_exception();
        }
    };
    const size_t helpers = std::min<size_t>(ThreadUsableCores() - 1, chunks.size() / kRecordsPerHelper);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (std::thread &t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return records;
}

}  // namespace

// A record of a photo whose key is taken: kept aside and re-keyed by finishRepair.
static bool keepsAsDuplicate(ImageDB *db, const IFFPhotoRecord *r) {
    return db->photoForKey(r->key) != nullptr;
}

bool ImageDB::loadPhotosFromIFFData(IFFStream *stream, bool duringUpgrade) {
    const bool normalLaunch = DBApplication::lastLaunchWasSuccessful();
    SqGlobalsSetLatestEventUpdateEnabled(mSqGlobals, true);
    resetArchiveFlags();
    // Always checked: a cut-off library is refused instead of converted short.
    if (!IFFStreamIsComplete(stream)) return false;
    const bool embedded = mRepairOptions & kRepairArchiveChunkStream;
    std::unique_ptr<DBProgressPanel> progress;
    bool counting = false;
    uint32_t expected = 0, records = 0;
    std::vector<RecordChunk> chunks;  // records read, not added yet
    IFFIteratorPtr it(IFFIteratorCreate(stream));
    // Every chunk of the library data's own types is read as its field
    // wherever it stands (the writer puts the thumbnail version after the
    // count); after the count every chunk of another type is a photo record.
    while (IFFIteratorNext(it.get())) {
        IFFType type = IFFIteratorChunkType(it.get());
        if (type == IFFTypeCode("dbVS")) {
            uint32_t v = 0;
            if (!readU32(it.get(), &v)) return false;
            mLoadedVersion = int32_t(v);
            if (refuseVersion(mLoadedVersion, true)) return false;
            if (mLoadedVersion <= 19 && !isMounted()) mIsModified = true;
            if (!duringUpgrade && mLoadedVersion < 100 && !mIsTemporary && !isMounted()) {
                mRepairOptions |= kRepairLibraryRebuild;
                _dbWasUpgraded = true;
            }
            continue;
        }
        if (type == IFFTypeCode("dbCT")) {
            if (counting) continue;  // the records are counted once
            readU32(it.get(), &expected);
            counting = true;
            progress = std::make_unique<DBProgressPanel>("DBReadingDatastoreDuringUpgrade", 0, double(expected));
            continue;
        }
        if (applyGlobalsChunk(it.get(), normalLaunch)) continue;
        if (!counting) continue;  // unknown types before the count are skipped
        const uint8_t *bytes = IFFIteratorChunkData(it.get());
        chunks.emplace_back(bytes, bytes + IFFIteratorChunkLength(it.get()));
        if (chunks.size() == kRecordsPerBatch) addRecordsFromChunks(chunks, embedded, *progress);
        ++records;
    }
    if (counting) addRecordsFromChunks(chunks, embedded, *progress);
    progress.reset();
    // A file cut at a chunk boundary adds up but lacks its count or records.
    if (!counting || records < expected || mArchivedObjectDamaged) return false;
    if (mLoadedVersion == 50) mIsModified = true;
    unarchiveRolls(mRollData);
    clearCachedRollData();
    unarchiveStacks(mSqGlobals->stackData);
    clearCachedStackData();
    if (mLoadedVersion < 101) mNeedUpgradeAutoSplit = true;
    uint32_t next = nextKey();
    if (next == 0) _setNextKey(1);
    else if (next >= kFirstReservedKey && next <= kLastReservedKey) _setNextKey(kFirstKeyAfterReserved);
    if (mSqGlobals->modificationDate == 0.0)
        SqGlobalsSetModificationDate(mSqGlobals, NSDate::timeIntervalSinceReferenceDateNow());
    return true;
}

// The photos of the records in `chunks` (decoded on the usable cores,
// added in the file's order); `chunks` is emptied.
void ImageDB::addRecordsFromChunks(std::vector<RecordChunk> &chunks, bool embedded, DBProgressPanel &progress) {
    for (IFFPhotoRecordPtr &record : decodePhotoRecords(chunks)) {
        addRecord(record.get(), embedded);
        progress.advance(1);
    }
    chunks.clear();
}

// A record read from the catalog: its photo joins the library, or, kept as
// a duplicate, waits for a new key; an embedded archive's event records and
// second copies are left out.
void ImageDB::addRecord(IFFPhotoRecord *record, bool embedded) {
    bool duplicate = keepsAsDuplicate(this, record);
    const char *leftOut = nullptr;
    if (embedded && record->eventKey == 0 && duplicate) leftOut = "it names no event and repeats a key read before";
    if (embedded && record->eventKey != 0 && !duplicate && record->key == record->eventKey)
        leftOut = "it is the record of its own event";
    if (leftOut) {
        NSLog("Record %u is not a photo: %s"_ns, record->key, leftOut);
        return;
    }
    if (embedded && record->eventKey != 0 && record->userData && !_verifyUserData(record->userData))
        record->userData = nullptr;
    KRPhotoInfo *photo = buildPhotoFromRecord(record);
    noteReadRecord(record, photo, duplicate && photo);
    if (photo && duplicate) {
        if (auto p = photo->oldDataFilePath()) addOldPathToDelete(p);
        if (auto p = photo->oldAttributeFilePath()) addOldPathToDelete(p);
        photo->clearOldFilePaths();
        mUpgradeNewKeyPhotos.push_back(photo);
    } else if (photo) {
        addReadPhoto(photo);
        photo->release();  // the map holds it
    }
}

void ImageDB::addReadPhoto(KRPhotoInfo *photo) {
    if (photo->eventKey() == 0) {
        photo->retain();
        mRollPhotoInfos.push_back(photo);
    }
    _addPhotoToMap(photo);
    if (auto p = photo->oldDataFilePath()) addOldPathToDelete(p);
    if (auto p = photo->oldAttributeFilePath()) addOldPathToDelete(p);
    photo->clearOldFilePaths();
}

bool ImageDB::_verifyUserData(const Ref<NSData> &data) {
    if (!data || data->length() < 4) return false;
    const auto *p = static_cast<const uint8_t *>(data->bytes());
    size_t left = data->length();
    while (left >= 4) {
        uint32_t len = IFFReadU32(p);
        if (len < 1 || len > left) return false;
        p += len;
        left -= len;
    }
    return left == 0;
}

void ImageDB::unarchiveRolls(const Ref<NSData> &data) {
    for (auto [bytes, len] : countedEntries(data)) {
        IFFStreamPtr s(IFFReaderCreateWithBytes(bytes, len));
        auto *roll = new KRRoll();
        roll->readIFFData(this, s.get());
        addRollToDB(roll);
        roll->release();
    }
}

namespace {
// A photo of the databases keeps no stack key of its own: the stack list
// names the members, and a photo not yet in another stack joins its own.
class ListedStack final : public KRStack {
public:
    bool ownsMemberFromOldData(KRPhotoInfo *photo) const override {
        return photo->stackKey() == 0 || photo->stackKey() == key();
    }
};
}  // namespace

void ImageDB::unarchiveStacks(const Ref<NSData> &data, bool membersFromList) {
    for (auto [bytes, len] : countedEntries(data)) {
        IFFStreamPtr s(IFFReaderCreateWithBytes(bytes, len));
        KRStack *stack = membersFromList ? new ListedStack() : new KRStack();
        stack->readIFFData(this, s.get());
        addStackToDB(stack);
        stack->release();
    }
}

// ---- Generations 1 and 2 ---------------------------------------------------------------

bool ImageDB::readArchivedForm(const Ref<NSString> &path) {
    mDirectoryMgr = DirectoryMgr::initWithRoot(mRoot);
    auto data = NSData::dataWithContentsOfFile(path);
    try {
        auto u = NSUnarchiver::initForReadingWithData(data);
        if (!u) NSException::raise(NSInconsistentArchiveException, "empty archive");
        DBRegisterOldClassNames(*u);
        mIsModified = false;
        resetArchiveFlags();
        int32_t version = 0;
        u->decodeValueOfObjCType("i", &version);
        mLoadedVersion = version;
        if (version < 101) mNeedUpgradeAutoSplit = true;
        if (refuseVersion(version, false)) return false;
        if (version < 13 && version != 5 && version != 9) {
            refuseUnsupported();
            terminateWithoutWrite();
            return false;
        }
        if (version >= 14) {
            decodeKeywordManager(*u);
            NSUInteger length = 0;
            const void *bytes = u->decodeBytesWithReturnedLength(&length);
            IFFStreamPtr stream(IFFReaderCreateWithBytes(bytes, length));
            mRepairOptions |= kRepairArchiveChunkStream;
            bool ok = loadPhotosFromIFFData(stream.get(), true);
            mRepairOptions &= ~kRepairArchiveChunkStream;
            if (!ok) {
                if (!mQuitWithoutWrite) {
                    reportCorrupt();
                    terminateWithoutWrite();
                }
                return false;
            }
        } else if (!readArchiveOldForm(*u, version)) {
            return false;
        }
        if (mArchivedObjectDamaged) NSException::raise(NSInconsistentArchiveException, "a damaged archived object");
    } catch (const NSExceptionError &e) {
        NSLog("The library archive could not be read: %@"_ns, e.reason());
        reportCorrupt();
        terminateWithoutWrite();
        return false;
    }
    addOldKeywordTableToKeywords();
    if (mLoadedVersion < 19 && !mIsTemporary && !isMounted()) {
        auto window = DBUpgradeWindow();
        if (mLoadedVersion < 17 && window) {
            window->setProgressStateWithText(DBLocalizedString("DBUpdatingLibrary"_ns), -1);
            window->keepResponsive();
        }
        const int32_t v = mLoadedVersion;
        _updateImageDates(nullptr, v < 9, v < 15, v < 9, v < 17);
        mIsModified = true;
        mWasUpgraded = true;
    }
    if (mLoadedVersion < 51 && !isMounted()) {
        checkEventsOfOldPhotos();
        mIsModified = true;
        mWasUpgraded = true;
    }
    if (!(mSqGlobals->rollKeysUpdated && mSqGlobals->rollKeysFixed)) assignEventKeysByImportDate();
    if (mLoadedVersion < gImageDBVersion && !mIsTemporary) mWasUpgraded = true;
    if (mDirectoryMgr) {
        // A folder archive that could not be read stays with what it still holds.
        if (mDirectoryMgr->count() > 0) addOldPathToDelete(mDirectoryMgr->_archivePath());
        mDirectoryMgr = nullptr;
    }
    mRepairOptions &= ~kRepairRecoverOrphans;
    return !mQuitWithoutWrite;
}

// The keyword manager of an archive; one that does not decode marks the
// archive damaged (its keywords and links would be lost).
void ImageDB::decodeKeywordManager(NSUnarchiver &u) {
    if (auto coded = kr_cast<DictionaryCodedObject>(u.decodeObject())) mKeywordMgr->initWithDictionary(coded->dictionary());
    else mArchivedObjectDamaged = true;
}

static IFFPhotoRecordPtr oldFormRecord(int32_t version, const Ref<NSDictionary> &imageRec) {
    IFFPhotoRecordPtr r(IFFPhotoRecordCreate());
    r->recordVersion = 0;
    r->libraryVersion = version;
    if (imageRec) {
        r->key = KeyValueOfObject(imageRec->objectForKey("Key"_ns));
        r->legacyDirectoryKey = KeyValueOfObject(imageRec->objectForKey("Directory"_ns));
    }
    return r;
}

bool ImageDB::readArchiveOldForm(NSUnarchiver &u, int32_t version) {
    mRepairOptions |= kRepairArchiveAlbum;
    _setNextKey(KeyValueOfObject(u.decodeObject()));
    SqGlobalsSetNextRollID(mSqGlobals, KeyValueOfObject(u.decodeObject()));
    char updated = 0, fixed = 0;
    u.decodeValueOfObjCType("c", &updated);
    u.decodeValueOfObjCType("c", &fixed);
    SqGlobalsSetRollKeysUpdated(mSqGlobals, updated != 0);
    SqGlobalsSetRollKeysFixed(mSqGlobals, fixed != 0);
    if (auto date = kr_cast<NSDate>(u.decodeObject()))
        SqGlobalsSetModificationDate(mSqGlobals, date->timeIntervalSinceReferenceDate());
    _removeAllPhotosFromMap();
    mIsModified = true;
    auto build = [&](IFFPhotoRecordPtr record) {
        KRPhotoInfo *photo = buildPhotoFromRecord(record.get());
        noteReadRecord(record.get(), photo, false);
        if (photo) {
            addReadPhoto(photo);
            photo->release();
        }
    };
    if (version >= 10) {
        int32_t count = 0;
        u.decodeValueOfObjCType("i", &count);
        for (int32_t i = 0; i < count; ++i) {  // a count beyond the data ends in an archive error
            auto rec = kr_cast<DictionaryCodedObject>(u.decodeObject());
            if (!rec) mArchivedObjectDamaged = true;
            char hasAttributes = 0;
            u.decodeValueOfObjCType("c", &hasAttributes);
            auto attrs = hasAttributes ? kr_cast<DictionaryCodedObject>(u.decodeObject()) : nullptr;
            auto record = oldFormRecord(version, rec ? rec->dictionary() : nullptr);
            record->legacyAttributes = rec ? id(rec->dictionary()) : nullptr;
            if (attrs && attrs->dictionary()) record->legacyAttributeValues = attrs->dictionary()->objectForKey("Attributes"_ns);
            else if (hasAttributes) record->readIncompletely = true;  // attributes that did not decode
            build(std::move(record));
        }
        decodeKeywordManager(u);
    } else {
        auto list = kr_cast<NSArray>(u.decodeObject());
        if (!list) mArchivedObjectDamaged = true;
        if (list)
            for (const id &item : *list) {
                auto rec = kr_cast<DictionaryCodedObject>(item);
                if (!rec) mArchivedObjectDamaged = true;
                else build(oldFormRecord(version, rec->dictionary()));
            }
        // This form keeps no keyword list: the keywords the photos name
        // (with the keys the photos use) come first, the defaults after them.
        addOldKeywordTableToKeywords();
        mKeywordMgr->unarchive(u);
    }
    mKeywordMgr->setDB(this);
    return true;
}

// The keyword objects collected from the photos join the keyword list; one
// whose key already names a keyword is passed over (its key stays with the
// first keyword, so that no two keywords share a key).
void ImageDB::addOldKeywordTableToKeywords() {
    auto table = std::move(mOldKeywordTable);
    mOldKeywordTable = nullptr;
    if (!table) return;
    for (const id &k : *table) {
        uint32_t key = keyOfKeywordObject(k);
        bool taken = false;
        for (const DBKeywordEntry &e : mKeywordMgr->keywords()) taken = taken || (key && e.key == key);
        if (!taken) mKeywordMgr->addKeywordObject(k);
    }
}

id ImageDB::keywordWithKey(uint32_t key) { return mKeywordMgr ? mKeywordMgr->keywordObjectWithKey(key) : nullptr; }

Ref<NSString> ImageDB::keywordStringForKey(uint32_t key) {
    return mKeywordMgr ? mKeywordMgr->titleOfKeyword(key) : nullptr;
}

uint32_t ImageDB::findOrAddKeywordByString(const Ref<NSString> &title) {
    uint32_t key = mKeywordMgr ? mKeywordMgr->findOrAddKeyword(title) : 0;
    return key ? key : kKeywordNotFound;
}

uint32_t ImageDB::findKeywordByString(const Ref<NSString> &title) {
    uint32_t key = mKeywordMgr ? mKeywordMgr->findKeyword(title) : 0;
    return key ? key : kKeywordNotFound;
}

uint32_t ImageDB::keyOfKeywordObject(const id &keyword) {
    if (uint32_t key = mKeywordMgr ? mKeywordMgr->keyOfKeyword(keyword) : 0) return key;
    if (auto title = kr_cast<NSString>(keyword)) {
        for (const DBKeywordEntry &e : definedKeywords())
            if (e.title && e.title->caseInsensitiveCompare(title) == NSOrderedSame) return e.key;
        return 0;
    }
    Ref<NSDictionary> d = dictionaryOfOldObject(keyword);
    return d ? KeyValueOfObject(d->objectForKey("Key"_ns)) : 0;
}

// Photos of archives below version 51 keep their event only when it names an
// event photo (one without an event of its own); the others are dropped here
// and their files taken in again by the orphan recovery.
void ImageDB::checkEventsOfOldPhotos() {
    mRepairOptions |= kRepairLibraryRebuild;
    auto eventPhoto = [&](uint32_t key) -> KRPhotoInfo * {
        if (KRPhotoInfo *p = photoForKey(key)) return p;
        for (KRPhotoInfo *p : mRollPhotoInfos)
            if (p->key() == key) return p;
        return nullptr;
    };
    // A photo is kept when its event is an event photo; one that is not is
    // named in the log with the reason.
    auto keeps = [&](KRPhotoInfo *photo) {
        KRPhotoInfo *ep = eventPhoto(photo->eventKey());
        if (ep && ep->eventKey() == 0) return true;
        NSLog("Record %u is not a photo: its event %u %s"_ns, photo->key(), photo->eventKey(),
              ep ? "is a photo of another event" : "is not in the library");
        return false;
    };
    std::vector<uint32_t> removals;
    for (uint32_t key : photoKeysInMapOrder()) {
        KRPhotoInfo *photo = photoForKey(key);
        if (photo->eventKey() == 0) continue;
        if (!keeps(photo)) removals.push_back(key);
    }
    for (uint32_t key : removals) {
        noteDroppedPhoto(photoForKey(key));
        _removePhotoFromMap(key);
    }
    recordLegacyFolderCleanUp();
    _recoverOrphanPhotosAfterUpgrade();
    std::vector<KRPhotoInfo *> kept;
    for (KRPhotoInfo *p : mUpgradeNewKeyPhotos) {
        if (p->eventKey() != 0 && !keeps(p)) {
            noteDroppedPhoto(p);
            p->release();
        }
        else kept.push_back(p);
    }
    mUpgradeNewKeyPhotos.swap(kept);
}

// Photos imported at the same moment form one event: sorted by import date
// (stable), each new date starts a new event key.
void ImageDB::assignEventKeysByImportDate() {
    KRPhotoList *list = KRPhotoListNew();
    for (uint32_t key : photoKeysInMapOrder()) KRPhotoListAddPhoto(list, photoForKey(key));
    KRPhotoListSortByKind(list, 2, false, 0);
    uint32_t eventKey = 0;
    double groupDate = 0;
    for (int32_t i = 0; i < KRPhotoListCount(list); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
        double date = photo->archiveDate();
        if (i == 0 || PhotoDateCompareApprox(date / 86400.0, groupDate / 86400.0) != 0) {
            eventKey = nextKeyAndIncrement();
            groupDate = date;
        }
        photo->setEventKey(eventKey, true);
    }
    KRPhotoListDelete(list);
    mIsModified = true;
    SqGlobalsSetRollKeysUpdated(mSqGlobals, true);
    SqGlobalsSetRollKeysFixed(mSqGlobals, true);
}
