#include "Sharing/Library/KRShDatabaseItemsResponse.h"

#include "DB/ImageDB.h"
#include "Sharing/Library/KRShListingResponses.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "Sharing/Library/SharingContext.h"
#include "Sharing/Server/ShParsedRequest.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"
#include "support/SearchList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint64_t kMaxBody = 0xFFFFFFFFull;
std::atomic<uint64_t> gBodyLimit{kMaxBody};

// Sizes of the list head: "adbs" header, status and counts, "mlcl" header.
constexpr uint64_t kOuterHeader = 8;
constexpr uint64_t kStatusAndCounts = 45;
constexpr uint64_t kListHeader = 8;
constexpr uint64_t kIdEntry = 12;  // "miid" with its 32-bit value

uint32_t Clamp32(double value) {
    if (!(value > 0)) return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
}

std::string UTF8(const Ref<NSString>& text) { return text ? text->UTF8String() : std::string(); }

std::string LastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Seconds since 1970 of the photo date, its fields read in the local zone.
uint32_t CreationSeconds(PhotoDate date) { return uint32_t(PhotoDateToTimeT(date)); }

std::string FormatText(uint32_t format) {
    char text[5] = {char(format >> 24), char(format >> 16), char(format >> 8), char(format), 0};
    return std::string(text, 4);
}

std::string AspectText(float ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.333f;
    return UTF8(NSNumber::numberWithFloat(ratio)->stringValue());
}

// A main-thread look-up of a photo that was sent (the library's caches see it used).
void LookUpSentPhoto(KRShDelayedActionQueue*, uint32_t databaseKey, uint32_t photoKey, uint32_t) {
    SharingContext* context = SharingCurrentContext();
    auto* adapter = context ? dynamic_cast<KestroSharingAdapter*>(context->adapter) : nullptr;
    ImageDB* db = adapter ? adapter->libraryDB() : nullptr;
    if (db && db->key() == databaseKey) db->photoForKey(photoKey);
}

// What the numeric term reader keeps while one photo is tested: the day
// bounds of a date, worked out once per record (no term asks for them).
struct ShQueryTermContext {
    bool dayComputed = false;
    double dayStart = 0, dayEnd = 0;
};

}  // namespace

// Numeric query terms: the photo's value for the term's field.
OSStatus ShAppQueryTermValue(const SearchTermInfo* term, SupportWord photoWord, SupportWord, void* context,
                             bool* outMatch) {
    auto* photo = reinterpret_cast<KRPhotoInfo*>(photoWord);
    uint8_t range[kRangeBlockSize];
    if (!term || !photo || !context || SearchListCopyRangeData(term, range) != supNoErr) return supParamErr;
    uint64_t value = 0;
    switch (term->property) {
    case 1: value = uint64_t(std::max(0.0f, photo->aspectRatio(kKRImageThumbnail, true))); break;
    case 2: value = photo->imageFileSize(kKRImageCurrent, true); break;
    case 3: value = uint64_t(std::max<int64_t>(0, PhotoDateToTimeT(photo->originalPhotoDate()))); break;
    case 4: value = 0; break;
    case 5: value = photo->key(); break;
    default: return supParamErr;  // persistent and container ids among them: no photo matches
    }
    uint32_t op = term->op;
    if (op & 0x200) op = (op & ~0x200u) | 0x100u;
    return SearchListCompareNumbers(op, value, RangeBoundLow(range), RangeBoundHigh(range), outMatch);
}

void KRShDatabaseItemsResponse::setBodyLimit(uint64_t limit) { gBodyLimit = std::min(limit, kMaxBody); }
uint64_t KRShDatabaseItemsResponse::bodyLimit() { return gBodyLimit.load(); }

// ---- photo entry ---------------------------------------------------------------------------

OSStatus ShAppWritePhotoEntry(ShContentBuffer* buffer, KRPhotoInfo* photo, uint64_t fields, uint64_t fileDataLength,
                              bool wideLargeSize) {
    if (!buffer || !KRPhotoInfo::isValid(photo)) return 18000;
    uint64_t fileSize = photo->imageFileSize(kKRImageCurrent, true);
    CGSize size = photo->imageSize(kKRImageCurrent, true);
    uint32_t start = buffer->size();
    OSStatus err = buffer->addItemHeader(FourCC("mlit"), 0);
    auto text = [&](uint64_t bit, uint32_t code, const std::string& value) {
        if (!err && (fields & bit)) err = buffer->addString(code, value.c_str());
    };
    auto number = [&](uint64_t bit, uint32_t code, uint32_t value) {
        if (!err && (fields & bit)) err = buffer->addInt32(code, value);
    };
    if (!err) err = buffer->addInt8(FourCC("mikd"), 3);
    text(kKRShAspectRatio, FourCC("pasp"), AspectText(photo->aspectRatio(kKRImageCurrent, true)));
    number(kKRShCreationDate, FourCC("picd"), CreationSeconds(photo->photoDate()));
    number(kKRShItemId, FourCC("miid"), photo->key());
    text(kKRShImageFileName, FourCC("pimf"), LastComponent(UTF8(photo->imagePath(kKRPathResolve))));
    text(kKRShItemName, FourCC("minm"), UTF8(photo->caption(true)));
    const uint32_t narrowSize = fileSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(fileSize);
    number(kKRShImageFileSize, FourCC("pifs"), narrowSize);
    number(kKRShPixelWidth, FourCC("pwth"), Clamp32(size.width));
    number(kKRShPixelHeight, FourCC("phgt"), Clamp32(size.height));
    text(kKRShImageFormat, FourCC("pfmt"), FormatText(photo->currentImageFormat()));
    number(kKRShRating, FourCC("prat"), uint32_t(photo->rating()) * 20);
    std::string comments = UTF8(photo->comments(true));
    if (!comments.empty()) text(kKRShComments, FourCC("pcmt"), comments);
    if (!wideLargeSize) number(kKRShLargeFileSize, FourCC("plsz"), narrowSize);
    else if (!err && (fields & kKRShLargeFileSize)) err = buffer->addInt64(FourCC("plsz"), fileSize);
    if (!err && (fields & kKRShFileData)) {
        if (fileDataLength > kMaxBody) return supParamErr;
        err = buffer->addItemHeader(FourCC("pfdt"), uint32_t(fileDataLength));
    }
    uint64_t length = uint64_t(buffer->size()) - start - 8 + ((fields & kKRShFileData) ? fileDataLength : 0);
    if (!err && length > kMaxBody) return supParamErr;
    return err ? err : buffer->patchInt32(start + 4, uint32_t(length));
}

// ---- selection -----------------------------------------------------------------------------

KRShDatabaseItemsResponse::KRShDatabaseItemsResponse(ShAppAdapter* adapter, ShParsedRequest* request)
    : ShDatabaseItemsResponse(adapter), mRequest(request) {
    streamed = true;
}

KRShDatabaseItemsResponse::~KRShDatabaseItemsResponse() {
    if (mFile >= 0) close(mFile);
    uint32_t dbKey = mDB ? mDB->key() : 0;
    for (uint32_t key : mRememberedKeys)
        if (key) SharingPostToMainThread(LookUpSentPhoto, dbKey, key, mFullSizeWanted);
}

// The ids of a query made only of "'dmap.itemid:N'" terms joined by ",".
bool KRShDatabaseItemsResponse::idList(std::vector<uint32_t>* outIds) const {
    const std::string& text = mRequest->lastQueryText;
    if (text.empty()) return false;
    static const std::string prefix = "'dmap.itemid:";
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (part.compare(0, prefix.size(), prefix) != 0) return false;
        // An id past 32 bits names no photo (it must not wrap onto one).
        uint64_t id = std::strtoull(part.c_str() + prefix.size(), nullptr, 10);
        if (id > 0xFFFFFFFFull || part[prefix.size()] == '-') return false;
        outIds->push_back(uint32_t(id));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

bool KRShDatabaseItemsResponse::matchesQuery(KRPhotoInfo* photo) {
    if (!mRequest->query) return true;
    bool match = false;
    ShQueryTermContext context;  // cleared for every photo
    OSStatus err = SearchListEvaluate(mRequest->query, reinterpret_cast<SupportWord>(photo), 0, ShAppQueryTermValue,
                                      &context, &match);
    return err == supNoErr && match;
}

uint32_t KRShDatabaseItemsResponse::build(ShParsedRequest* request, uint32_t* outTotal) {
    *outTotal = 0;
    mSelected.clear();
    mDB = static_cast<ImageDB*>(request ? request->database() : nullptr);
    if (!mDB || !mDB->isShared() || !(request->typeFilter & kShTypeFilterPhoto)) return 0;
    ShAppSetDatabaseSharedImages(mDB, false);
    mFullSizeWanted = request->requestedFields() & kKRShHiRes;
    std::vector<uint32_t> ids;
    bool byId = idList(&ids);
    mDB->beginTransaction();
    if (byId) {
        for (uint32_t id : ids) {
            KRPhotoInfo* photo = mDB->photoForKey(id);
            bool fresh = std::find(mSelected.begin(), mSelected.end(), photo) == mSelected.end();
            if (KRPhotoInfo::isValid(photo) && photo->isShared() && fresh) mSelected.push_back(photo);
        }
    } else {
        std::vector<Key> keys = mDB->allKeys()->keys();
        std::sort(keys.begin(), keys.end());
        for (Key key : keys) {
            KRPhotoInfo* photo = mDB->photoForKey(key);
            if (KRPhotoInfo::isValid(photo) && photo->isShared() && matchesQuery(photo)) mSelected.push_back(photo);
        }
    }
    mDB->endTransaction();
    *outTotal = mTotalCount = uint32_t(mSelected.size());
    std::vector<KRPhotoInfo*> kept;
    for (uint32_t i = 0; i < mTotalCount; ++i)
        if (request->isInIndexRange(i, mTotalCount)) kept.push_back(mSelected[i]);
    mSelected.swap(kept);
    for (KRPhotoInfo* photo : mSelected) mRememberedKeys.push_back(photo->key());
    return mReturnedCount = uint32_t(mSelected.size());
}

// ---- gathering ------------------------------------------------------------------------------

std::string KRShDatabaseItemsResponse::fileOf(KRPhotoInfo* photo) {
    Ref<NSString> path = mFullSizeWanted ? photo->imagePath(kKRPathResolve) : photo->thumbnailPath(kKRPathResolve, true);
    return UTF8(path);
}

// The body's length with the entries so far, an extra entry of the given size,
// and room for every returned photo's id in "pret" and "pfai".
uint64_t KRShDatabaseItemsResponse::bodyLength(size_t extraIds, uint64_t extraEntry) const {
    uint64_t length = kOuterHeader + kStatusAndCounts + kListHeader + extraEntry;
    length += 2 * 8 + kIdEntry * (mRetryIds.size() + mFailureIds.size() + extraIds);
    for (const Entry& entry : mEntries) length += entry.bytes.size() + (mFileDataWanted ? entry.fileSize : 0);
    return length;
}

// A photo sent with its file needs the file and a place among the answer's
// files; a listing without file data names every photo (peers that only list
// never ask again for retry ids).
bool KRShDatabaseItemsResponse::placeFile(KRPhotoInfo* photo, Entry& entry) {
    if (!mFileDataWanted) return true;
    std::string path = fileOf(photo);
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        mFailureIds.push_back(photo->key());
        return false;
    }
    if (mEntries.size() >= kMaxEntries || mEntries.size() >= mReturnedCount) {
        mRetryIds.push_back(photo->key());
        return false;
    }
    entry.fileSize = uint64_t(status.st_size);
    entry.path = path;
    return true;
}

void KRShDatabaseItemsResponse::gather(KRPhotoInfo* photo, uint64_t fields) {
    Entry entry;
    if (!placeFile(photo, entry)) return;
    uint64_t dataLength = entry.fileSize;
    const uint8_t none = 0;
    if (!mScratch) mScratch = std::make_unique<ShContentBuffer>();
    if (mScratch->setContents(&none, 0) != supNoErr ||
        ShAppWritePhotoEntry(mScratch.get(), photo, fields, dataLength, KRShIsKestroClient(mRequest)) != supNoErr) {
        mFailureIds.push_back(photo->key());
        return;
    }
    entry.bytes.resize(mScratch->size());
    mScratch->copyContents(entry.bytes.data(), uint32_t(entry.bytes.size()));
    // Every length of the answer is 32-bit: a photo that does not fit beside
    // the others waits for another answer, one too big alone never fits.
    uint64_t size = entry.bytes.size() + dataLength;
    size_t idsLeft = mReturnedCount;
    uint64_t limit = bodyLimit();
    if (kOuterHeader + kStatusAndCounts + kListHeader + 16 + kIdEntry * idsLeft + size > limit)
        mFailureIds.push_back(photo->key());
    else if (bodyLength(idsLeft, size) > limit)
        mRetryIds.push_back(photo->key());
    else
        mEntries.push_back(std::move(entry));
}

OSStatus KRShDatabaseItemsResponse::collect(uint32_t returnedCount, uint32_t) {
    mRetryIds.reserve(returnedCount);
    mFailureIds.reserve(returnedCount);
    if (!mDB || !mDB->isShared()) return supParamErr;
    uint64_t fields = mRequest->requestedFields();
    if (!fields) fields = kKRShItemKind | kKRShItemName | kKRShItemId;
    if (KRShIsKestro4Client(mRequest)) fields |= kKRShFileData;
    fields |= kKRShItemId;
    mFileDataWanted = fields & kKRShFileData;
    mDB->beginTransaction();
    for (KRPhotoInfo* photo : mSelected)
        if (KRPhotoInfo::isValid(photo)) gather(photo, fields);
    mDB->endTransaction();
    mSelected.clear();
    mScratch.reset();
    return supNoErr;
}

// ---- head and streaming --------------------------------------------------------------------------

OSStatus KRShDatabaseItemsResponse::finishBody() {
    mHead = std::make_unique<ShContentBuffer>();
    uint64_t listLength = 0;
    for (const Entry& entry : mEntries) listLength += entry.bytes.size() + (mFileDataWanted ? entry.fileSize : 0);
    OSStatus err = mHead->addItemHeader(FourCC("adbs"), 0);
    if (!err) err = mHead->addInt32(FourCC("mstt"), status);
    if (!err) err = mHead->addInt8(FourCC("muty"), updateType);
    if (!err) err = mHead->addInt32(FourCC("mtco"), mTotalCount);
    if (!err) err = mHead->addInt32(FourCC("mrco"), mReturnedCount);
    const std::pair<uint32_t, const std::vector<uint32_t>*> lists[] = {{FourCC("pret"), &mRetryIds},
                                                                      {FourCC("pfai"), &mFailureIds}};
    for (const auto& [code, ids] : lists) {
        if (err || ids->empty()) continue;
        err = mHead->addItemHeader(code, uint32_t(kIdEntry * ids->size()));
        for (uint32_t id : *ids)
            if (!err) err = mHead->addInt32(FourCC("miid"), id);
    }
    uint64_t outer = uint64_t(mHead->size()) - kOuterHeader + (mEntries.empty() ? 0 : kListHeader + listLength);
    if (!err && outer + kOuterHeader > kMaxBody) err = 18000;
    if (!err && !mEntries.empty()) err = mHead->addItemHeader(FourCC("mlcl"), uint32_t(listLength));
    if (!err) err = mHead->patchInt32(4, uint32_t(outer));
    if (err) {
        mHead.reset();
        return err;
    }
    mBodyLength = uint32_t(outer + kOuterHeader);
    return supNoErr;
}

// Room for count more bytes in the piece being made.
uint8_t* KRShDatabaseItemsResponse::room(uint32_t count) {
    if (mBody.size() < size_t(mBytesReady) + count) mBody.resize(size_t(mBytesReady) + count);
    uint8_t* at = mBody.data() + mBytesReady;
    mBytesReady += count;
    return at;
}

// Adds the entry's next file bytes that fit in the piece; false when the file
// cannot be read as it was measured (gone, shrunk).
bool KRShDatabaseItemsResponse::readFileBytes(Entry& entry) {
    if (mFile < 0) {
        mFile = open(entry.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (mFile < 0) return false;
    }
    uint32_t piece = uint32_t(std::min<uint64_t>(entry.fileSize - mFileSent, kShStreamBlockSize - mBytesReady));
    uint8_t* at = room(piece);
    for (uint32_t got = 0; got < piece;) {
        ssize_t n = pread(mFile, at + got, piece - got, off_t(mFileSent + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += uint32_t(n);
    }
    mFileSent += piece;
    if (mFileSent < entry.fileSize) return true;
    close(mFile);
    mFile = -1;
    return true;
}

// The next piece: the list head, then entries each followed by its file
// bytes, as many as fit in a stream block (an entry is never split; a file
// is, when it does not fit).
int32_t KRShDatabaseItemsResponse::nextChunk(ShConnection*) {
    mBytesReady = 0;
    if (!mHeadSent) {
        if (!mHead) return kShChunkError;
        mHead->copyContents(room(mHead->size()), mHead->size());
        mHeadSent = true;
    }
    while (mCurrent < mEntries.size() && mBytesReady < kShStreamBlockSize) {
        Entry& entry = mEntries[mCurrent];
        if (!mEntrySent) {
            if (mBytesReady && mBytesReady + entry.bytes.size() > kShStreamBlockSize) break;
            std::memcpy(room(uint32_t(entry.bytes.size())), entry.bytes.data(), entry.bytes.size());
            mEntrySent = true;
            mFileSent = 0;
        }
        bool wantsFile = mFileDataWanted && mFileSent < entry.fileSize;
        if (wantsFile && mBytesReady >= kShStreamBlockSize) break;
        if (wantsFile && !readFileBytes(entry)) return kShChunkError;
        if (mFileDataWanted && mFileSent < entry.fileSize) break;  // the rest goes in the next piece
        entry.path.clear();
        ++mCurrent;
        mEntrySent = false;
    }
    return mCurrent < mEntries.size() ? kShChunkMore : kShChunkLast;
}
