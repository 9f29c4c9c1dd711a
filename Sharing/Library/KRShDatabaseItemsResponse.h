// The database items answer ("adbs"): the photos a client names by a query or
// a list of ids, one "mlit" entry per photo, each followed by the bytes of its
// thumbnail or full-size file when file data is asked for. At most 20 photos
// with data per answer; the others come back as retry ids ("pret"), photos
// without a file as failure ids ("pfai"). A listing without file data names
// every selected photo. The entries are prepared under the
// adapter's lock on the main thread; the files are streamed afterwards on the
// connection's thread, entries and file bytes together in pieces of at most
// 2 MiB.
#pragma once

#include "Sharing/Server/ShHTTPResponse.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImageDB;
class KRPhotoInfo;

// Writes one photo's "mlit" entry with the requested fields; with file data,
// the "pfdt" tag's length is fileDataLength and the bytes follow outside.
// Our own clients read "plsz" as 64 bits; other peers read it as 32 bits, as
// they read "pifs", and get it that way (0xFFFFFFFF when larger).
OSStatus ShAppWritePhotoEntry(ShContentBuffer* buffer, KRPhotoInfo* photo, uint64_t fields, uint64_t fileDataLength,
                              bool wideLargeSize = true);

struct SearchTermInfo;

// The value of a numeric query term for one photo, compared with the term's
// operand into `outMatch`: kinds 1 aspect ratio, 2 file size, 3 original date,
// 4 the value 0, 5 the key; any other kind, or no context record, -50.
OSStatus ShAppQueryTermValue(const SearchTermInfo* term, uintptr_t photo, uintptr_t unused, void* context,
                             bool* outMatch);

class KRShDatabaseItemsResponse : public ShDatabaseItemsResponse {
public:
    static constexpr uint32_t kMaxEntries = 20;

    KRShDatabaseItemsResponse(ShAppAdapter* adapter, ShParsedRequest* request);
    ~KRShDatabaseItemsResponse() override;

    uint32_t build(ShParsedRequest* request, uint32_t* outTotal) override;
    OSStatus writeItems(ShParsedRequest*) override { return supNoErr; }
    OSStatus finishBody() override;
    int32_t nextChunk(ShConnection* connection) override;
    OSStatus collect(uint32_t returnedCount, uint32_t total);

    // The largest body an answer may have; its lengths are 32-bit. Tests lower it.
    static void setBodyLimit(uint64_t limit);
    static uint64_t bodyLimit();

    uint32_t returnedCount() const { return mReturnedCount; }
    const std::vector<uint32_t>& retryIds() const { return mRetryIds; }
    const std::vector<uint32_t>& failureIds() const { return mFailureIds; }

private:
    struct Entry {
        std::string bytes;  // the "mlit" entry up to its file data
        uint64_t fileSize = 0;
        std::string path;
    };
    bool idList(std::vector<uint32_t>* outIds) const;
    bool matchesQuery(KRPhotoInfo* photo);
    std::string fileOf(KRPhotoInfo* photo);
    bool placeFile(KRPhotoInfo* photo, Entry& entry);
    void gather(KRPhotoInfo* photo, uint64_t fields);
    uint64_t bodyLength(size_t extraIds, uint64_t extraEntry) const;
    uint8_t* room(uint32_t count);
    bool readFileBytes(Entry& entry);

    ShParsedRequest* mRequest;
    ImageDB* mDB = nullptr;
    uint32_t mReturnedCount = 0;
    uint32_t mTotalCount = 0;
    std::vector<uint32_t> mRetryIds, mFailureIds;
    std::vector<Entry> mEntries;
    std::unique_ptr<ShContentBuffer> mHead;
    std::unique_ptr<ShContentBuffer> mScratch;  // each entry is written here first
    bool mHeadSent = false, mEntrySent = false;
    int mFile = -1;
    uint64_t mFileSent = 0;
    size_t mCurrent = 0;
    bool mFileDataWanted = false, mFullSizeWanted = false;
    std::vector<uint32_t> mRememberedKeys;  // the photos selected, in selection order
    std::vector<KRPhotoInfo*> mSelected;
};
