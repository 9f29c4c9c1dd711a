// A file of many small records in fixed-size segments, addressed by a dense
// index (the thumbnail caches). Layout, big-endian:
//   0  segment size (u32)   4  segment count (u32)   8  zero up to 4096
//   4096 + i x segment size: segment i
// A variable-length segment holds a 4-byte length L, L bytes, then zeros.
// The count may run ahead of the segments written: an index is handed out
// before its segment is written, and a segment beyond the file's end reads as
// missing. Any thread may read, write and take indexes at once.
#pragma once
#include "images/KRDataBlock.h"
#include "platform/Foundation/NSString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SegmentCacheFile {
public:
    static constexpr int32_t kHeaderSize = 4096;

    SegmentCacheFile(const Ref<NSString> &path, int32_t segmentSize, bool variableLength);
    virtual ~SegmentCacheFile();
    SegmentCacheFile(const SegmentCacheFile &) = delete;
    SegmentCacheFile &operator=(const SegmentCacheFile &) = delete;

    // 0 on success, 1 on failure. Reading the header fails for a file shorter
    // than 8 bytes, a stored segment size other than this file's, or a count
    // above INT32_MAX; the file is then closed and must be rebuilt.
    int open(bool readHeader);
    int close();
    int writeHeader(bool whole);
    int32_t newIndex();
    int32_t segmentCount();
    // The record, or null (not open, index outside the count, beyond the end of
    // the file, a stored length that does not fit the segment, short read).
    KRDataBlock readSegment(int32_t index, int32_t *length = nullptr);
    // A copy of the data once it is written, or null.
    KRDataBlock writeSegment(int32_t index, const void *data, int32_t length);
    // Consecutive segments from firstIndex in one gathered write, each as
    // writeSegment writes it; false on a failure, when nothing is known of
    // them. While header writes are deferred the system starts writing them
    // to the disk at once, so that the flush at the end has little left.
    struct Record {
        const void *data;
        int32_t length;
    };
    bool writeSegments(int32_t firstIndex, const std::vector<Record> &records);
    void reserveSegments(int32_t extra);
    // Ends the file after its counted segments.
    int dropSegmentsPastCount();
    int reset();
    int resetAndOpen();
    // Drops the caller's reference (blocks are shared; the bytes go with the
    // last holder).
    void releaseData(KRDataBlock &data, int32_t length, int32_t index);

    // While deferred, newIndex changes only the count in memory; the header is
    // written (and the file synced) by flushHeader. A rebuild defers so that a
    // file interrupted half-way keeps a count of 0 and is rebuilt again.
    void setDeferHeaderWrites(bool deferred);
    int flushHeader();

    bool isOpen() const { return mForkRef >= 0; }
    bool isReadOnly() const { return mReadOnly; }
    int32_t segmentSize() const { return mSegmentSize; }
    bool isVariableLength() const { return mVariableLength; }
    const Ref<NSString> &path() const { return mPath; }

private:
    int64_t offsetOf(int32_t index) const { return kHeaderSize + int64_t(index) * int64_t(mSegmentSize); }
    int writeHeaderLocked(bool whole);
    bool readHeader();

    int mForkRef = -1;  // the open file descriptor; -1 when closed
    bool mReadOnly = false;
    std::string mPathCString;
    Ref<NSString> mPath;
    int32_t mSegmentSize;
    bool mVariableLength;
    std::atomic<int32_t> mSegmentCount{0};
    std::atomic<bool> mDeferHeaderWrites{false};
    std::mutex mLock;
};
