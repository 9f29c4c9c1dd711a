// The RAW decoder's as-shot white against the xy worked from a test-written
// DNG's AsShotNeutral and ColorMatrix1.
#include "images/KRImageReader.h"
#include "images/KRImageIO.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <thread>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

TEST(RawDecoderTest, TheAsShotWhiteIsTheCIExyOfTheCameraNeutral) {
    std::string dir = testing::TempDir() + "raw-decoder-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    double x = 0, y = 0;
    std::ifstream(dir + "/white.txt") >> x >> y;
    ASSERT_GT(x, 0.3);  // a warm cast, away from the equal-energy third

    Ref<NSString> method;
    Ref<NSDictionary> properties;
    CGImageRef image = KRDecodeRAW(NSString::stringWithUTF8String(dir + "/linear.dng"), false, &method, &properties);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 32u);
    CGImageRelease(image);
    ASSERT_TRUE(properties);
    auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
    ASSERT_TRUE(raw);
    auto wx = kr_cast<NSNumber>(raw->objectForKey(kCGImagePropertyRawWX));
    auto wy = kr_cast<NSNumber>(raw->objectForKey(kCGImagePropertyRawWY));
    ASSERT_TRUE(wx && wy);
    // The decoder keeps its matrices and multipliers in single precision.
    EXPECT_NEAR(wx->doubleValue(), x, 2e-6);
    EXPECT_NEAR(wy->doubleValue(), y, 2e-6);
}

TEST(RawDecoderTest, TheEditDecodeKeepsTheCameraSamplesLinearWithoutWhiteBalance) {
    std::string dir = testing::TempDir() + "raw-linear-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Ref<NSDictionary> properties;
    CGImageRef image = KRDecodeRAWLinear(NSString::stringWithUTF8String(dir + "/linear.dng"), &properties);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(CGImageGetWidth(image), 32u);
    ASSERT_EQ(CGImageGetHeight(image), 24u);
    EXPECT_EQ(CGImageGetBitsPerComponent(image), 16u);
    // The samples the script wrote (16-bit R, G, B, top row first, no black
    // level, white 65535) come back as they are: no multipliers, no curve.
    std::ifstream in(dir + "/linear.dng", std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const size_t count = 32 * 24 * 3, start = file.size() - 2 * count;
    const uint8_t *decoded = KRDataProviderGetBytePointer(CGImageGetDataProvider(image));
    ASSERT_NE(decoded, nullptr);
    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        int want = file[start + 2 * i] | file[start + 2 * i + 1] << 8;
        int got = decoded[2 * i] | decoded[2 * i + 1] << 8;
        worst = std::max(worst, std::abs(got - want));
    }
    EXPECT_LE(worst, 2);
    CGImageRelease(image);
    auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
    ASSERT_TRUE(raw && raw->objectForKey(kCGImagePropertyRawWX));
}

TEST(RawDecoderTest, TheConversionFiltersKeepTheAsShotGreyNeutralAndExposureDoubles) {
    std::string dir = testing::TempDir() + "raw-filters-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Ref<NSDictionary> properties;
    CGImageRef image = KRDecodeRAWLinear(NSString::stringWithUTF8String(dir + "/linear.dng"), &properties);
    ASSERT_NE(image, nullptr);
    auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
    auto filters = raw ? kr_cast<NSArray>(raw->objectForKey("filters"_ns)) : nullptr;
    ASSERT_TRUE(filters && filters->count() == 3);
    const char *names[] = {"RAWConvert", "RAWAdjustExposureAndBias", "RAWPreserveHueGamutMap"};
    auto render = [&] {
        Ref<CIImage> out = CIImage::imageWithCGImage(image);
        for (NSUInteger i = 0; i < filters->count(); ++i) {
            auto f = kr_cast<CIFilter>(filters->objectAtIndex(i));
            EXPECT_TRUE(f->name()->isEqualToString(NSString::stringWithUTF8String(names[i])));
            f->setValue(out, kCIInputImageKey);
            out = f->outputImage();
        }
        auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
        std::vector<float> px(4, -1);
        // The top-left pixel: (0, 23) from the bottom of 24 rows.
        EXPECT_TRUE(CIContext::contextWithOptions(options)->render(out, px.data(), 16, CGRectMake(0, 23, 1, 1),
                                                                   kCIFormatRGBAf, nullptr));
        return px;
    };
    std::vector<float> grey = render();
    // The as-shot grey (green 20000 of 65535) comes out neutral at its level.
    const double level = 20000.0 / 65535;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[size_t(c)], level, 0.005 * level) << c;
    kr_cast<CIFilter>(filters->objectAtIndex(1))->setValue(NSNumber::numberWithDouble(1), "inputExposure"_ns);
    std::vector<float> brighter = render();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(brighter[size_t(c)], 2 * grey[size_t(c)], 0.005 * 2 * level) << c;
    CGImageRelease(image);
}

// The decoder process: the fixtures are a 32 × 32 DNG with a 2 × 2 CFA
// pattern, and the same file with one byte changed so that its CFA pattern
// entry claims 36 values (on which LibRaw 0.20 reads far out of bounds while
// identifying the file).
std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RawDecoderTest, AFileTheDecoderCrashesOnGivesNoPictureAndTheProgramGoesOn) {
    const std::string good = KR_TEST_DATA_DIR "/cfa-2x2.dng", bad = KR_TEST_DATA_DIR "/cfa-pattern-overrun.dng";
    std::vector<uint8_t> bytes = fileBytes(bad);
    ASSERT_EQ(bytes.size(), 2124u);
    EXPECT_EQ(KRDecodeRAWData(bytes.data(), bytes.size(), true, nullptr, nullptr), nullptr);
    EXPECT_EQ(KRDecodeRAW(NSString::stringWithUTF8String(bad), false, nullptr, nullptr), nullptr);
    EXPECT_EQ(KRDecodeRAWLinear(NSString::stringWithUTF8String(bad), nullptr), nullptr);
    EXPECT_FALSE(KRRawDecoderOpens(NSString::stringWithUTF8String(bad)));
    // Its sibling with the true count is identified and decoded.
    EXPECT_TRUE(KRRawDecoderOpens(NSString::stringWithUTF8String(good)));
    std::vector<uint8_t> goodBytes = fileBytes(good);
    Ref<NSString> method;
    CGImageRef image = KRDecodeRAWData(goodBytes.data(), goodBytes.size(), false, &method, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 32u);
    EXPECT_EQ(CGImageGetHeight(image), 32u);
    EXPECT_TRUE(method && method->isEqualToString("2"_ns));
    CGImageRelease(image);
}

// A decoder outlives no program: one whose program ends while it decodes
// (here: while it reads a file that never ends) ends with it. A python
// stand-in for the program starts the decoder on a pipe whose writing end
// the test keeps, waits until it reads, and ends.
TEST(RawDecoderTest, ADecoderWhoseProgramEndsEndsWithIt) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::string pidFile = testing::TempDir() + "raw-decoder-orphan-" + std::to_string(getpid());
    const std::string script =
        "import subprocess, sys, time\n"
        "p = subprocess.Popen([sys.argv[1], 'full'], stdin=0, stdout=subprocess.DEVNULL)\n"
        "open(sys.argv[2], 'w').write(str(p.pid))\n"
        "deadline = time.monotonic() + 20\n"
        "while open('/proc/%d/syscall' % p.pid).read().split()[0] != '0' and time.monotonic() < deadline:\n"
        "    time.sleep(0.01)\n";
    std::string python = "/usr/bin/python3", dash = "-c", decoder = KR_RAW_DECODER_PROGRAM, code = script;
    std::string pidPath = pidFile;
    char *argv[] = {python.data(), dash.data(), code.data(), decoder.data(), pidPath.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    pid_t stand_in = 0;
    const int spawned = ::posix_spawn(&stand_in, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stand_in, &status, 0), stand_in);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    auto gone = [&] {  // ended: no longer listed, or a zombie its new parent has not reaped
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return true;
        const char state = line[line.rfind(')') + 2];
        return state == 'Z' || state == 'X';
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone());
    if (!gone()) ::kill(child, SIGKILL);
    ::close(ends[1]);
}

// Thumbnail workers decode camera files from many threads at once: each
// decode gives the picture LibRaw's own tool makes of the file with the same
// settings (dcraw_emu -w: the camera's white balance, 8-bit sRGB), whether
// given the file's path or its bytes.
TEST(RawDecoderThreadTest, DecodesOnManyThreadsAtOnceEachGiveTheFilesPicture) {
    const std::string dir = testing::TempDir() + "raw-threads-" + std::to_string(getpid()), dng = dir + "/cfa.dng";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::vector<uint8_t> bytes = fileBytes(KR_TEST_DATA_DIR "/cfa-2x2.dng");
    std::ofstream(dng, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
    ASSERT_EQ(std::system(("/usr/bin/dcraw_emu -w " + dng).c_str()), 0);
    const std::vector<uint8_t> ppm = fileBytes(dng + ".ppm");
    const std::string header = "P6\n32 32\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 32 * 32 * 3);
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + long(header.size())), header);
    const std::vector<uint8_t> want(ppm.begin() + long(header.size()), ppm.end());
    std::atomic<int> alike{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                CGImageRef image = t % 2 ? KRDecodeRAWData(bytes.data(), bytes.size(), false, nullptr, nullptr)
                                         : KRDecodeRAW(NSString::stringWithUTF8String(dng), false, nullptr, nullptr);
                const uint8_t *px = image ? KRDataProviderGetBytePointer(CGImageGetDataProvider(image)) : nullptr;
                if (px && CGImageGetWidth(image) == 32 && CGImageGetHeight(image) == 32 &&
                    std::equal(want.begin(), want.end(), px))
                    ++alike;
                CGImageRelease(image);
            }
        });
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(alike.load(), 24);
}

// Stand-in decoder programs: what the program does with an answer that is
// wrong, short, lying about its size, late or a crash. The answers are
// written by python from the reply's byte layout: an 8-byte magic, width,
// height, bits per sample and a camera-matrix flag as 32-bit integers, the
// white's x and y and nine matrix numbers as doubles, then the samples.
class RawDecoderProgramTest : public testing::Test {
protected:
    void TearDown() override { KRSetRawDecoderProgram("", 0); }
    std::string program(const std::string &name, const std::string &body) {
        std::string path = testing::TempDir() + "raw-decoder-" + std::to_string(getpid()) + "-" + name;
        std::ofstream(path) << body;
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }
    static std::string answering(const std::string &header, const std::string &samples) {
        return "#!/usr/bin/python3\nimport struct, sys\nsys.stdin.buffer.read()\n"
               "sys.stdout.buffer.write(" + header + " + " + samples + ")\n";
    }
};

TEST_F(RawDecoderProgramTest, OnlyAnAnswerOfTheRightMagicSizeAndLengthGivesAPicture) {
    const std::string fine = "struct.pack('<8s4I2d9d', b'KRRAWD1', 2, 1, 8, 0, 0.3, 0.4, *([0.0]*9))";
    struct Case {
        const char *name;
        std::string header, samples;
        bool picture;
    } cases[] = {
        {"fine", fine, "bytes([10, 20, 30, 40, 50, 60])", true},
        {"short", fine, "bytes([10, 20, 30])", false},
        {"long", fine, "bytes(7)", false},
        {"magic", "struct.pack('<8s4I2d9d', b'KRRAWD2', 2, 1, 8, 0, 0.3, 0.4, *([0.0]*9))", "bytes(6)", false},
        {"depth", "struct.pack('<8s4I2d9d', b'KRRAWD1', 2, 1, 16, 0, 0.3, 0.4, *([0.0]*9))", "bytes(12)", false},
        {"huge", "struct.pack('<8s4I2d9d', b'KRRAWD1', 65536, 65536, 8, 0, 0.3, 0.4, *([0.0]*9))", "bytes(6)",
         false},
        {"header", "b'KRRAWD1\\0'", "b''", false},
    };
    for (const Case &c : cases) {
        KRSetRawDecoderProgram(program(c.name, answering(c.header, c.samples)), 30);
        uint8_t file[16] = {};
        Ref<NSDictionary> properties;
        CGImageRef image = KRDecodeRAWData(file, sizeof file, false, nullptr, &properties);
        EXPECT_EQ(image != nullptr, c.picture) << c.name;
        if (!image) continue;
        EXPECT_EQ(CGImageGetWidth(image), 2u);
        EXPECT_EQ(CGImageGetHeight(image), 1u);
        const uint8_t *px = KRDataProviderGetBytePointer(CGImageGetDataProvider(image));
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(px, px + 6), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
        auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
        ASSERT_TRUE(raw);
        EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(raw->objectForKey(kCGImagePropertyRawWX))->doubleValue(), 0.3);
        EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(raw->objectForKey(kCGImagePropertyRawWY))->doubleValue(), 0.4);
        CGImageRelease(image);
    }
}

// The decoder is given its input, its output and nothing else the program
// holds: a file the program keeps open without close-on-exec (as the
// sharing server's sockets are) would stay open, bound or unfinished for as
// long as a decoder runs. The stand-in answers a 1 × 1 picture whose red
// sample says whether the program's pipe is open in it.
TEST_F(RawDecoderProgramTest, TheDecoderHoldsNoneOfTheProgramsOtherFiles) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // no close-on-exec
    struct stat pipeStat {};
    ASSERT_EQ(::fstat(ends[1], &pipeStat), 0);
    const std::string fd = std::to_string(ends[1]), inode = std::to_string(pipeStat.st_ino);
    KRSetRawDecoderProgram(program("fds", "#!/usr/bin/python3\nimport os, stat, struct, sys\nsys.stdin.buffer.read()\n"
                                          "try:\n    s = os.fstat(" + fd + ")\n"
                                          "    held = int(stat.S_ISFIFO(s.st_mode) and s.st_ino == " + inode + ")\n"
                                          "except OSError:\n    held = 0\n"
                                          "sys.stdout.buffer.write(struct.pack('<8s4I2d9d', b'KRRAWD1', 1, 1, 8, 0, "
                                          "0.3, 0.4, *([0.0]*9)) + bytes([held, 7, 7]))\n"),
                           30);
    uint8_t file[16] = {};
    CGImageRef image = KRDecodeRAWData(file, sizeof file, false, nullptr, nullptr);
    ::close(ends[0]), ::close(ends[1]);
    ASSERT_NE(image, nullptr);
    const uint8_t *px = KRDataProviderGetBytePointer(CGImageGetDataProvider(image));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 3), (std::vector<uint8_t>{0, 7, 7}));
    CGImageRelease(image);
}

TEST_F(RawDecoderProgramTest, ADecoderThatCrashesFailsOrHangsPastTheDeadlineGivesNoPicture) {
    struct Case {
        const char *name, *body;
    } cases[] = {
        {"crash", "#!/bin/sh\nkill -SEGV $$\n"},
        {"fails", "#!/bin/sh\nexit 3\n"},
        {"hangs", "#!/bin/sh\nexec sleep 60\n"},
        {"missing", nullptr},
    };
    for (const Case &c : cases) {
        std::string path = c.body ? program(c.name, c.body) : testing::TempDir() + "no-such-raw-decoder";
        KRSetRawDecoderProgram(path, 2);
        uint8_t file[16] = {};
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(KRDecodeRAWData(file, sizeof file, true, nullptr, nullptr), nullptr) << c.name;
        EXPECT_FALSE(KRRawDecoderOpens(NSString::stringWithUTF8String(path))) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    }
}

}  // namespace
