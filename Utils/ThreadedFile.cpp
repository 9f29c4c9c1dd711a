#include "Utils/ThreadedFile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kThreadedFileMagic = 0x12345678;

// The control block behind one stream.
struct ThreadedFile {
    uint32_t magic = 0;
    int descriptor = -1;
    FILE *stream = nullptr;
    uint32_t bufferSize = kThreadedFileBufferSize;
    std::unique_ptr<char[]> streamBuffer;  // the buffer stdio uses
    std::unique_ptr<char[]> threadBuffer;  // the buffer the I/O thread fills or empties
    bool failed = false;     // writing: a write failed; reading: end of file or a read error
    bool readError = false;  // reading: the end came from an error
    int error = 0;           // errno of the failure
    bool reading = false;
    bool closing = false;
    std::condition_variable condition;  // signalled on every hand-over
    uint32_t pendingWrite = 0;          // bytes in the thread buffer waiting to be written
    uint32_t available = 0;             // bytes read into the thread buffer, not yet all taken
    uint32_t taken = 0;                 // of those, bytes already handed to the stream
    std::mutex mutex;                   // guards every field above
    std::thread thread;
};

ThreadedFile *validBlock(void *cookie)
{
    auto *file = static_cast<ThreadedFile *>(cookie);
    return file && file->magic == kThreadedFileMagic ? file : nullptr;
}

void ThreadedFileReaderThread(ThreadedFile *file)
{
    std::unique_lock<std::mutex> lock(file->mutex);
    while (!file->closing && !file->failed) {
        if (file->available == 0) {
            ssize_t n;
            do
                n = read(file->descriptor, file->threadBuffer.get(), file->bufferSize);
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                file->failed = true;
                if (n < 0) {
                    file->readError = true;
                    file->error = errno;
                }
            } else {
                // The bytes are in our buffer now; the system need not keep them.
                off_t end = lseek(file->descriptor, 0, SEEK_CUR);
                if (end >= n)
                    posix_fadvise(file->descriptor, end - n, n, POSIX_FADV_DONTNEED);
                file->available = static_cast<uint32_t>(n);
                file->taken = 0;
            }
            file->condition.notify_all();
        } else {
            file->condition.wait(lock);
        }
    }
}

void ThreadedFileWriterThread(ThreadedFile *file)
{
    std::unique_lock<std::mutex> lock(file->mutex);
    for (;;) {
        file->condition.wait(lock, [file] { return file->pendingWrite != 0 || file->closing; });
        if (file->pendingWrite == 0)
            return;  // closing with nothing left to write
        const char *p = file->threadBuffer.get();
        size_t left = file->pendingWrite;
        while (left > 0 && !file->failed) {
            ssize_t n = write(file->descriptor, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                file->failed = true;
                file->error = n < 0 ? errno : EIO;
                break;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        file->pendingWrite = 0;
        file->condition.notify_all();
    }
}

ssize_t ThreadedFileRead(void *cookie, char *buf, size_t size)
{
    ThreadedFile *file = validBlock(cookie);
    if (!file) {
        errno = EBADF;
        return -1;
    }
    std::unique_lock<std::mutex> lock(file->mutex);
    file->condition.wait(lock, [file] { return file->available != 0 || file->failed; });
    if (file->available == 0) {
        if (file->readError) {
            errno = file->error;
            return -1;
        }
        return 0;  // end of file
    }
    const size_t n = std::min<size_t>(size, file->available - file->taken);
    std::memcpy(buf, file->threadBuffer.get() + file->taken, n);
    file->taken += static_cast<uint32_t>(n);
    if (file->taken == file->available) {
        file->available = 0;
        file->taken = 0;
        file->condition.notify_all();  // the thread reads the next part meanwhile
    }
    return static_cast<ssize_t>(n);
}

ssize_t ThreadedFileWrite(void *cookie, const char *buf, size_t size)
{
    ThreadedFile *file = validBlock(cookie);
    if (!file)
        return 0;
    size_t done = 0;
    std::unique_lock<std::mutex> lock(file->mutex);
    while (done < size) {
        file->condition.wait(lock, [file] { return file->pendingWrite == 0; });
        if (file->failed) {
            errno = file->error;
            return 0;  // stdio marks the stream as failed
        }
        const size_t n = std::min<size_t>(size - done, file->bufferSize);
        std::memcpy(file->threadBuffer.get(), buf + done, n);
        file->pendingWrite = static_cast<uint32_t>(n);
        file->condition.notify_all();
        done += n;
    }
    return static_cast<ssize_t>(size);
}

int ThreadedFileClose(void *cookie)
{
    ThreadedFile *file = validBlock(cookie);
    if (!file)
        return EOF;
    {
        std::unique_lock<std::mutex> lock(file->mutex);
        file->condition.wait(lock, [file] { return file->pendingWrite == 0; });
        file->closing = true;
        file->condition.notify_all();
    }
    if (file->thread.joinable())
        file->thread.join();
    // The last part was written by now, so its failure counts too.
    bool failed = file->reading ? file->readError : file->failed;
    if (file->descriptor >= 0 && close(file->descriptor) != 0 && !file->reading)
        failed = true;
    file->descriptor = -1;
    file->magic = 0;
    delete file;
    return failed ? EOF : 0;
}

}  // namespace

FILE *OpenThreadedFile(const char *path, bool reading)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    auto file = std::make_unique<ThreadedFile>();
    file->magic = kThreadedFileMagic;
    file->reading = reading;
    file->descriptor =
        reading ? open(path, O_RDONLY | O_CLOEXEC) : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file->descriptor < 0)
        return nullptr;
    // One pass from start to end: read ahead, and keep the pages out of the cache.
    posix_fadvise(file->descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    file->streamBuffer.reset(new (std::nothrow) char[file->bufferSize]);
    file->threadBuffer.reset(new (std::nothrow) char[file->bufferSize]);
    if (!file->streamBuffer || !file->threadBuffer) {
        close(file->descriptor);
        errno = ENOMEM;
        return nullptr;
    }
    try {
        file->thread = reading ? std::thread(ThreadedFileReaderThread, file.get())
                               : std::thread(ThreadedFileWriterThread, file.get());
    } catch (const std::system_error &e) {
        close(file->descriptor);
        errno = e.code().value();
        return nullptr;
    }
    cookie_io_functions_t functions{};
    if (reading)
        functions.read = ThreadedFileRead;
    else
        functions.write = ThreadedFileWrite;
    functions.close = ThreadedFileClose;
    FILE *stream = fopencookie(file.get(), reading ? "r" : "w", functions);
    if (!stream) {
        const int error = errno;
        ThreadedFileClose(file.release());  // ends and joins the thread, frees the block
        errno = error;
        return nullptr;
    }
    // From here on the close function frees the block.
    ThreadedFile *block = file.release();
    block->stream = stream;
    setvbuf(stream, block->streamBuffer.get(), _IOFBF, block->bufferSize);
    return stream;
}

FILE *OpenThreadedFileForReading(const char *path) { return OpenThreadedFile(path, true); }

FILE *OpenThreadedFileForWriting(const char *path) { return OpenThreadedFile(path, false); }
