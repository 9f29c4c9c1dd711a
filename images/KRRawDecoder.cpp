// Camera RAW files through the RAW decoder process (images/rawdecoder):
// each file is decoded in a process of its own, given the file on its
// standard input and writing its answer into a memory file, so that a file
// the decoder crashes or hangs on costs that picture alone. Its answer is
// outside input like the file: sizes and lengths are checked before use.
#include "images/KRImageReader.h"

#include "images/KRRawDecoderReply.h"
#include "images/KRRawFilters.h"
#include "images/KRThumbRender.h"
#include "images/KRImageIO.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
constexpr int kDeadlineSeconds = 120;

struct DecoderSetting {
    std::mutex lock;
    std::string program;  // empty: the one built with the program
    int deadlineSeconds = kDeadlineSeconds;
};
DecoderSetting &setting() {
    static DecoderSetting s;
    return s;
}

// The decoder beside the running executable (a program moved with its
// helpers), else the one built with it.
const std::string &builtDecoder() {
    static const std::string path = [] {
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            std::string beside(self, size_t(n));
            beside = beside.substr(0, beside.rfind('/') + 1) + "kr-raw-decoder";
            if (::access(beside.c_str(), X_OK) == 0) return beside;
        }
        return std::string(KR_RAW_DECODER_PROGRAM);
    }();
    return path;
}

std::pair<std::string, int> decoderAndDeadline() {
    auto &s = setting();
    std::lock_guard<std::mutex> hold(s.lock);
    return {s.program.empty() ? builtDecoder() : s.program, s.deadlineSeconds};
}

// Waits for the child to end within the deadline; false (the child killed
// and reaped) when it does not.
bool waitWithin(pid_t child, int seconds, int *status) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int pidfd = int(::syscall(SYS_pidfd_open, child, 0));
    for (;;) {
        pid_t done = ::waitpid(child, status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, status, 0) < 0 && errno == EINTR) {
            }
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
}

bool readAt(int fd, void *into, size_t size, off_t at) {
    auto *p = static_cast<uint8_t *>(into);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, size -= size_t(n), at += n;
    }
    return true;
}

struct Decoded {
    KRRawDecoderReply reply;
    std::vector<uint8_t> samples;
};

// The decoder's answer, read back and checked: its header, and for a
// picture exactly the samples its size and depth give.
std::optional<Decoded> readAnswer(int output, unsigned wantBits) {
    struct stat st {};
    if (::fstat(output, &st) != 0 || st.st_size < off_t(sizeof(KRRawDecoderReply))) return std::nullopt;
    Decoded d;
    if (!readAt(output, &d.reply, sizeof d.reply, 0)) return std::nullopt;
    if (std::memcmp(d.reply.magic, KRRawDecoderReply::kMagic, sizeof d.reply.magic) != 0) return std::nullopt;
    const uint64_t w = d.reply.width, h = d.reply.height;
    if (wantBits == 0) return d.reply.bitsPerSample == 0 ? std::optional<Decoded>(std::move(d)) : std::nullopt;
    if (d.reply.bitsPerSample != wantBits || w == 0 || h == 0 || w * h > kMaxPixels) return std::nullopt;
    const uint64_t bytes = w * h * 3 * (wantBits / 8);
    if (uint64_t(st.st_size) != sizeof(KRRawDecoderReply) + bytes) return std::nullopt;
    d.samples.resize(size_t(bytes));
    if (!readAt(output, d.samples.data(), d.samples.size(), sizeof(KRRawDecoderReply))) return std::nullopt;
    return d;
}

// Runs the decoder over the file open on input with its mode's arguments.
std::optional<Decoded> runDecoder(int input, const char *mode, const char *method, unsigned wantBits) {
    if (input < 0) return std::nullopt;
    auto [program, deadline] = decoderAndDeadline();
    int output = ::memfd_create("raw-decoder-answer", MFD_CLOEXEC);
    if (output < 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else the program holds (a socket or pipe some part of it made
    // without close-on-exec) stays open for as long as a decoder runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    char *argv[] = {program.data(), const_cast<char *>(mode), const_cast<char *>(method), nullptr};
    pid_t child = 0;
    int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    std::optional<Decoded> answer;
    int status = 0;
    if (rc == 0 && waitWithin(child, deadline, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        answer = readAnswer(output, wantBits);
    ::close(output);
    return answer;
}

// The file's bytes in a memory file the decoder reads as its input.
int memoryFileWith(const uint8_t *bytes, size_t size) {
    int fd = ::memfd_create("raw-decoder-input", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += size_t(n);
    }
    return fd;
}

struct OpenFile {
    int fd;
    explicit OpenFile(int f) : fd(f) {}
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

int openForReading(const Ref<NSString> &path) {
    return path ? ::open(path->fileSystemRepresentation().c_str(), O_RDONLY | O_CLOEXEC) : -1;
}

Ref<NSMutableDictionary> whiteEntry(const KRRawDecoderReply &reply) {
    auto rawInfo = NSMutableDictionary::dictionary();
    rawInfo->setObject(NSNumber::numberWithDouble(reply.whiteX), kCGImagePropertyRawWX);
    rawInfo->setObject(NSNumber::numberWithDouble(reply.whiteY), kCGImagePropertyRawWY);
    return rawInfo;
}

CGImageRef decodeForDisplay(int input, bool halfSize, Ref<NSString> *methodVersion, Ref<NSDictionary> *properties) {
    bool latest = !methodVersion || !*methodVersion || !(*methodVersion)->isEqualToString("1"_ns);
    auto decoded = runDecoder(input, halfSize ? "half" : "full", latest ? "2" : "1", 8);
    if (!decoded) return nullptr;
    const size_t w = decoded->reply.width, h = decoded->reply.height;
    CGImageRef result =
        KRImageCreateWithPixels(std::move(decoded->samples), w, h, 24, w * 3, nullptr, kCGImageAlphaNone);
    if (methodVersion && !*methodVersion) *methodVersion = "2"_ns;
    if (properties) {
        auto options = NSDictionary::dictionaryWithObject(NSArray::arrayWithObjects("1"_ns, "2"_ns),
                                                          kCGImageSourceRawReconstructionMethodVersions);
        *properties = NSDictionary::dictionaryWithObjectsAndKeys(whiteEntry(decoded->reply),
                                                                  kCGImagePropertyRawDictionary, options,
                                                                  kCGImageSourceRawReconstructionOptions);
    }
    return result;
}

// The camera's linear colours at 16 bits, tagged linear; "{Raw}" holds the
// as-shot white, the conversion's filters and the camera's matrix.
CGImageRef decodeLinear(int input, Ref<NSDictionary> *properties) {
    auto decoded = runDecoder(input, "linear", "2", 16);
    if (!decoded) return nullptr;
    const size_t w = decoded->reply.width, h = decoded->reply.height, rowBytes = w * 6;
    auto *owned = new std::vector<uint8_t>(std::move(decoded->samples));
    CGDataProviderRef provider = CGDataProviderCreateWithData(
        owned, owned->data(), owned->size(), [](void *data, const void *, size_t) {
            delete static_cast<std::vector<uint8_t> *>(data);
        });
    CGColorSpaceRef linear = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear);
    CGImageRef result = CGImageCreate(w, h, 16, 48, rowBytes, linear,
                                      CGBitmapInfo(kCGImageAlphaNone) | kCGBitmapByteOrder16Little, provider, nullptr,
                                      false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(linear);
    CGDataProviderRelease(provider);
    if (result && properties) {
        const KRRawDecoderReply &reply = decoded->reply;
        double camera[3][3];
        for (int i = 0; i < 3; ++i)  // no matrix: the samples count as working colours
            for (int j = 0; j < 3; ++j) camera[i][j] = reply.hasCameraMatrix ? reply.cameraFromXYZ[i][j] : i == j;
        auto rawInfo = whiteEntry(reply);
        rawInfo->setObject(KRRawFilterList(camera, reply.whiteX, reply.whiteY), "filters"_ns);
        rawInfo->setObject(KRRawCameraMatrix(camera), NSString::stringWithUTF8String(kKRRawCameraMatrixKey));
        *properties = NSDictionary::dictionaryWithObject(rawInfo, kCGImagePropertyRawDictionary);
    }
    return result;
}

}  // namespace

void KRSetRawDecoderProgram(const std::string &program, int deadlineSeconds) {
    auto &s = setting();
    std::lock_guard<std::mutex> hold(s.lock);
    s.program = program;
    s.deadlineSeconds = deadlineSeconds > 0 ? deadlineSeconds : kDeadlineSeconds;
}

bool KRRawDecoderOpens(const Ref<NSString> &path) {
    OpenFile file(openForReading(path));
    return runDecoder(file.fd, "probe", "2", 0).has_value();
}

CGImageRef KRDecodeRAWLinear(const Ref<NSString> &path, Ref<NSDictionary> *properties) {
    OpenFile file(openForReading(path));
    return decodeLinear(file.fd, properties);
}

CGImageRef KRDecodeRAW(const Ref<NSString> &path, bool halfSize, Ref<NSString> *methodVersion,
                       Ref<NSDictionary> *properties) {
    OpenFile file(openForReading(path));
    return decodeForDisplay(file.fd, halfSize, methodVersion, properties);
}

CGImageRef KRDecodeRAWData(const uint8_t *bytes, size_t size, bool halfSize, Ref<NSString> *methodVersion,
                           Ref<NSDictionary> *properties) {
    if (!bytes || size == 0) return nullptr;
    OpenFile file(memoryFileWith(bytes, size));
    return decodeForDisplay(file.fd, halfSize, methodVersion, properties);
}
