#include "images/SegmentCacheFile.h"

#include "Utils/FilePath.h"
#include "Utils/KRFaultSteps.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

void putBE32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t getBE32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Whole positioned transfers; false on an error or a short count.
bool preadAll(int fd, void *buffer, size_t length, int64_t offset) {
    auto p = static_cast<uint8_t *>(buffer);
    while (length > 0) {
        ssize_t n = ::pread(fd, p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, length -= size_t(n), offset += n;
    }
    return true;
}

bool pwriteAll(int fd, const void *buffer, size_t length, int64_t offset) {
    auto p = static_cast<const uint8_t *>(buffer);
    while (length > 0) {
        ssize_t n = ::pwrite(fd, p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, length -= size_t(n), offset += n;
    }
    return true;
}

// Whole positioned gathered writes; false on an error or a short count.
bool pwritevAll(int fd, std::vector<iovec> parts, int64_t offset) {
    size_t first = 0;
    while (first < parts.size()) {
        int count = int(std::min<size_t>(parts.size() - first, IOV_MAX));
        ssize_t n = ::pwritev(fd, &parts[first], count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        offset += n;
        for (size_t done = size_t(n); done > 0 || (first < parts.size() && parts[first].iov_len == 0);) {
            iovec &part = parts[first];
            size_t step = std::min(done, part.iov_len);
            part.iov_base = static_cast<uint8_t *>(part.iov_base) + step;
            part.iov_len -= step, done -= step;
            if (part.iov_len == 0) ++first;
        }
    }
    return true;
}

}  // namespace

SegmentCacheFile::SegmentCacheFile(const Ref<NSString> &path, int32_t segmentSize, bool variableLength)
    : mPathCString(kr::toStdString(path)), mPath(path), mSegmentSize(segmentSize), mVariableLength(variableLength) {}

SegmentCacheFile::~SegmentCacheFile() = default;

int SegmentCacheFile::open(bool readHeaderToo) {
    if (mPathCString.empty()) return 1;
    // A link named like the cache is never followed: it fails the open (the
    // caches are then rebuilt, which replaces the link, not its target).
    int fd = ::open(mPathCString.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    mReadOnly = false;
    if (fd < 0 && errno != ELOOP) {
        fd = ::open(mPathCString.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        mReadOnly = true;
    }
    if (fd < 0) return 1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 1;
    }
    if (mForkRef >= 0) ::close(mForkRef);
    mForkRef = fd;
    if (!readHeaderToo || readHeader()) return 0;
    close();
    return 1;
}

bool SegmentCacheFile::readHeader() {
    uint8_t header[8];
    if (!preadAll(mForkRef, header, sizeof header, 0)) return false;
    uint32_t size = getBE32(header), count = getBE32(header + 4);
    // A segment size other than ours would place every record elsewhere, and a
    // count above INT32_MAX is no count this file can have handed out.
    if (size != uint32_t(mSegmentSize) || count > uint32_t(INT32_MAX)) return false;
    mSegmentCount = int32_t(count);
    return true;
}

int SegmentCacheFile::close() {
    if (mForkRef >= 0) ::close(mForkRef);
    mForkRef = -1;
    return 0;
}

int SegmentCacheFile::writeHeader(bool whole) {
    std::lock_guard<std::mutex> guard(mLock);
    return writeHeaderLocked(whole);
}

int SegmentCacheFile::writeHeaderLocked(bool whole) {
    if (mForkRef < 0) return 1;
    std::vector<uint8_t> header(whole ? kHeaderSize : 8, 0);
    putBE32(header.data(), uint32_t(mSegmentSize));
    putBE32(header.data() + 4, uint32_t(mSegmentCount.load()));
    KRFaultStep("thumbnail cache header");
    return pwriteAll(mForkRef, header.data(), header.size(), 0) ? 0 : 1;
}

int32_t SegmentCacheFile::newIndex() {
    std::lock_guard<std::mutex> guard(mLock);
    int32_t index = mSegmentCount.fetch_add(1);
    if (!mDeferHeaderWrites) writeHeaderLocked(false);
    return index;
}

int32_t SegmentCacheFile::segmentCount() {
    std::lock_guard<std::mutex> guard(mLock);
    return mSegmentCount;
}

KRDataBlock SegmentCacheFile::readSegment(int32_t index, int32_t *length) {
    if (length) *length = 0;
    if (mForkRef < 0 || index < 0 || index >= mSegmentCount.load()) return nullptr;
    std::lock_guard<std::mutex> guard(mLock);
    int64_t offset = offsetOf(index);
    uint32_t size = uint32_t(mSegmentSize);
    if (mVariableLength) {
        uint8_t stored[4];
        if (!preadAll(mForkRef, stored, 4, offset)) return nullptr;
        size = getBE32(stored);
        // A stored length that cannot fit its segment is damage, not a record.
        if (mSegmentSize < 4 || size > uint32_t(mSegmentSize) - 4) return nullptr;
        offset += 4;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(size);
    if (size > 0 && !preadAll(mForkRef, bytes->data(), size, offset)) return nullptr;
    if (length) *length = int32_t(size);
    return bytes;
}

KRDataBlock SegmentCacheFile::writeSegment(int32_t index, const void *data, int32_t length) {
    if (mForkRef < 0 || !data || index < 0 || length < 0) return nullptr;
    int64_t room = mVariableLength ? int64_t(mSegmentSize) - 4 : int64_t(mSegmentSize);
    if (length > room) return nullptr;
    // One buffer for the whole segment: length, data and the zero tail.
    std::vector<uint8_t> segment;
    if (mVariableLength) {
        segment.assign(size_t(mSegmentSize), 0);
        putBE32(segment.data(), uint32_t(length));
        std::memcpy(segment.data() + 4, data, size_t(length));
    } else {
        auto p = static_cast<const uint8_t *>(data);
        segment.assign(p, p + length);
    }
    std::lock_guard<std::mutex> guard(mLock);
    KRFaultStep("thumbnail cache segment");
    if (!pwriteAll(mForkRef, segment.data(), segment.size(), offsetOf(index))) return nullptr;
    return KRDataBlockCopy(data, size_t(length));
}

bool SegmentCacheFile::writeSegments(int32_t firstIndex, const std::vector<Record> &records) {
    if (mForkRef < 0 || firstIndex < 0 || records.empty()) return false;
    const size_t room = size_t(mVariableLength ? mSegmentSize - 4 : mSegmentSize);
    // Variable-length segments: length, data and the zero tail; fixed ones
    // must fill their segment, or the next would not follow on.
    std::vector<uint8_t> lengths(records.size() * 4), zeros(room);
    std::vector<iovec> parts;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        if (!r.data || r.length < 0 || size_t(r.length) > room || (!mVariableLength && size_t(r.length) != room))
            return false;
        if (mVariableLength) {
            putBE32(&lengths[4 * i], uint32_t(r.length));
            parts.push_back({&lengths[4 * i], 4});
        }
        parts.push_back({const_cast<void *>(r.data), size_t(r.length)});
        if (size_t(r.length) < room) parts.push_back({zeros.data(), room - size_t(r.length)});
    }
    const int64_t offset = offsetOf(firstIndex), length = int64_t(records.size()) * mSegmentSize;
    // Positioned writes of their own segments: the lock stays free for the
    // indexes being handed out meanwhile.
    for (size_t i = 0; i < records.size(); ++i) KRFaultStep("thumbnail cache segment");  // a step a segment
    if (!pwritevAll(mForkRef, std::move(parts), offset)) return false;
    if (mDeferHeaderWrites) ::sync_file_range(mForkRef, offset, length, SYNC_FILE_RANGE_WRITE);
    return true;
}

int SegmentCacheFile::dropSegmentsPastCount() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mForkRef < 0) return 1;
    return ::ftruncate(mForkRef, offsetOf(mSegmentCount.load())) == 0 ? 0 : 1;
}

void SegmentCacheFile::reserveSegments(int32_t extra) {
    if (mForkRef < 0 || extra <= 0) return;
    std::lock_guard<std::mutex> guard(mLock);
    struct stat st {};
    if (::fstat(mForkRef, &st) != 0) return;
    int64_t target = (int64_t(mSegmentCount.load()) + extra) * int64_t(mSegmentSize) + kHeaderSize;
    if (target > st.st_size) ::fallocate(mForkRef, FALLOC_FL_KEEP_SIZE, st.st_size, target - st.st_size);
}

// The empty cache is made under a new name of its own (created, never
// opened through a link) and renamed over the cache's name: whatever stood
// there, a link included, is replaced, and nothing it pointed at is touched.
int SegmentCacheFile::reset() {
    close();
    KRFaultStep("thumbnail cache reset");
    if (mPathCString.empty()) return 1;
    // A leftover of a reset cut short goes first (a link there is removed,
    // not followed).
    const std::string temporary = mPathCString + ".new";
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    mSegmentCount = 0;
    mForkRef = fd;
    const bool written = writeHeader(true) == 0;
    close();
    FilePath::copyPermissionsToPath(NSSTR(temporary), mPath->stringByDeletingLastPathComponent());
    if (!written || ::rename(temporary.c_str(), mPathCString.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return 1;
    }
    return 0;
}

int SegmentCacheFile::resetAndOpen() {
    if (reset() != 0) return 1;
    return open(true);
}

void SegmentCacheFile::releaseData(KRDataBlock &data, int32_t, int32_t) { data.reset(); }

void SegmentCacheFile::setDeferHeaderWrites(bool deferred) {
    std::lock_guard<std::mutex> guard(mLock);
    mDeferHeaderWrites = deferred;
}

int SegmentCacheFile::flushHeader() {
    std::lock_guard<std::mutex> guard(mLock);
    if (writeHeaderLocked(false) != 0) return 1;
    return ::fsync(mForkRef) == 0 ? 0 : 1;
}
