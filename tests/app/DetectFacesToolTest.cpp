// krtool detect-faces: an upgraded library opened without a window runs its
// face detection to the end; SIGTERM stops it after the photo in hand and
// leaves the other photos waiting.
#include "AppTestSupport.h"
#include "RoadLibraries.h"

#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/ImageIO.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// krtool running with its output (stdout and stderr) on a pipe.
struct Tool {
    pid_t pid = -1;
    int out = -1;
    std::string text;

    explicit Tool(const std::string &root)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::setenv("TZ", "UTC", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execl(KR_KRTOOL, KR_KRTOOL, "detect-faces", root.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out = fds[0];
    }
    ~Tool()
    {
        if (out >= 0)
            ::close(out);
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {  // a test that gave up on it
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Reads output until `until` matches it (null: never) or the output
    // ends; false when neither happened within the deadline.
    bool readUntil(const std::regex *until, std::chrono::seconds deadline)
    {
        const auto end = Clock::now() + deadline;
        while (!until || !std::regex_search(text, *until)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0)
                return true;  // the output ended
            text.append(buffer, size_t(n));
        }
        return true;
    }
    // The exit status, or -1 when the tool has not ended within the deadline.
    int wait(std::chrono::seconds deadline)
    {
        readUntil(nullptr, deadline);  // to the end of the output
        const auto end = Clock::now() + deadline;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

std::string faceDatabase(const std::string &root)
{
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename() == "face.db")
            return entry.path().string();
    return "";
}

// Lines of the sqlite3 program's answer to a query of the library's face database.
std::string faceQuery(const std::string &root, const std::string &sql)
{
    std::string out;
    const std::string command = "sqlite3 '" + faceDatabase(root) + "' '" + sql + "' 2>&1";
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

// Rows of upgrade_detect by state, read by the sqlite3 program.
std::string detectStates(const std::string &root)
{
    return faceQuery(root, "select state, count(*) from upgrade_detect group by state");
}

// Copies a JPEG over every photo's JPEGs (not their thumbnails).
void replaceImages(const std::string &root, const std::string &jpeg)
{
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".JPG") &&
            entry.path().parent_path().filename() != "Thumbs")
            fs::copy_file(jpeg, entry.path(), fs::copy_options::overwrite_existing);
    }
}

// Replaces the photos' JPEGs (not their thumbnails) by one 1200 x 900 picture
// of noise, so that each photo keeps the detection busy for a while.
void makeImagesLarge(const std::string &root)
{
    const size_t w = 1200, h = 900;
    std::vector<uint8_t> pixels(w * h * 4);
    std::mt19937 random(7);
    for (auto &p : pixels)
        p = uint8_t(random());
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space,
                                                 kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    CGImageRef image = CGBitmapContextCreateImage(context);
    const std::string noise = root + "/../noise.jpg";
    CGImageDestinationRef destination = CGImageDestinationCreateWithURL(NSSTR(noise), "public.jpeg"_ns, 1, nullptr);
    CGImageDestinationAddImage(destination, image, nullptr);
    EXPECT_TRUE(CGImageDestinationFinalize(destination));
    CGImageDestinationRelease(destination);
    CGImageRelease(image);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    replaceImages(root, noise);
}

// The width and height of a JPEG file as djpeg decodes it ("" when it cannot).
std::string jpegSize(const std::string &path)
{
    std::string out;
    if (FILE *p = ::popen(("djpeg -pnm '" + path + "' 2>/dev/null | head -c 20").c_str(), "r")) {
        char buffer[32] = {};
        out.assign(buffer, fread(buffer, 1, 20, p));
        ::pclose(p);
    }
    std::smatch size;
    return std::regex_search(out, size, std::regex("^P[56]\\s+(\\d+)\\s+(\\d+)")) ? size[1].str() + "x" + size[2].str() : "";
}

} // namespace

class DetectFacesToolTest : public AppTest {
protected:
    void SetUp() override { setUpProgram(); }
    std::string upgradedLibrary(int photos)
    {
        const std::string root = mHome + "/Library";
        std::string error;
        EXPECT_TRUE(road_test::makeRoadLibrary(root, 3, photos, &error)) << error;
        upgradeWithNewDriver(root);
        return root;
    }
};

TEST_F(DetectFacesToolTest, RunsTheLibrarysDetectionToItsEnd)
{
    const std::string root = upgradedLibrary(4);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(detectStates(root), "0|4\n");  // the upgrade primed every photo and detected none
    Tool tool(root);
    EXPECT_EQ(tool.wait(std::chrono::seconds(300)), 0) << tool.text;
    EXPECT_TRUE(std::regex_search(tool.text, std::regex("detect-faces: phase \\d+, \\d+ of \\d+"))) << tool.text;
    EXPECT_NE(tool.text.find("detect-faces: done; 0 photos wait"), std::string::npos) << tool.text;
    EXPECT_EQ(detectStates(root), "");
}

TEST_F(DetectFacesToolTest, SigtermStopsAfterThePhotoInHand)
{
    const int photos = 24;
    const std::string root = upgradedLibrary(photos);
    ASSERT_FALSE(HasFailure());
    makeImagesLarge(root);
    Tool tool(root);
    // Once a photo is done the worker is surely running: ask it to stop.
    const std::regex onePhotoDone("phase \\d+, [1-9]\\d* of");
    ASSERT_TRUE(tool.readUntil(&onePhotoDone, std::chrono::seconds(300))) << tool.text;
    ASSERT_EQ(::kill(tool.pid, SIGTERM), 0);
    EXPECT_EQ(tool.wait(std::chrono::seconds(300)), 0) << tool.text;
    EXPECT_NE(tool.text.find("asked to stop (answer 2)"), std::string::npos) << tool.text;
    EXPECT_NE(tool.text.find("detect-faces: stopped"), std::string::npos) << tool.text;
    // Nothing is left in detection: the photo in hand was finished, the rest wait at 0.
    const std::string states = detectStates(root);
    std::smatch waiting;
    ASSERT_TRUE(std::regex_search(states, waiting, std::regex("(^|\\n)0\\|(\\d+)\\n"))) << states;
    EXPECT_LT(std::stoi(waiting[2]), photos);
    EXPECT_EQ(states.find("10|"), std::string::npos) << states;
}

// A photo with a face (the held-out half's messi5.jpg, from the face test
// set): after the tool the face is stored and its tile lies beside the
// photo's thumbnail, a square of at most 240 pixels.
TEST_F(DetectFacesToolTest, FacesFoundHaveTheirTilesAfterTheRun)
{
    const std::string set = std::string(KR_BINARY_DIR) + "/face-testset";
    ASSERT_EQ(std::system(("'" KR_SOURCE_DIR "/tools/make-face-testset' '" + set + "'").c_str()), 0);
    const std::string root = upgradedLibrary(1);
    ASSERT_FALSE(HasFailure());
    replaceImages(root, set + "/images/messi5.jpg");
    Tool tool(root);
    EXPECT_EQ(tool.wait(std::chrono::seconds(300)), 0) << tool.text;
    const std::string faces = faceQuery(root, "select face_index from detected_face where ignore = 0");
    ASSERT_FALSE(faces.empty()) << tool.text;
    std::vector<std::string> tiles;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (std::regex_search(entry.path().filename().string(), std::regex("_face\\d+\\.jpg$")))
            tiles.push_back(entry.path().string());
    EXPECT_EQ(tiles.size(), size_t(std::count(faces.begin(), faces.end(), '\n'))) << faces;
    for (const auto &tile : tiles) {
        EXPECT_EQ(fs::path(tile).parent_path().filename(), "Thumbs") << tile;
        const std::string size = jpegSize(tile);
        std::smatch wh;
        ASSERT_TRUE(std::regex_match(size, wh, std::regex("(\\d+)x(\\d+)"))) << tile;
        EXPECT_EQ(wh[1], wh[2]);
        EXPECT_LE(std::stoi(wh[1]), 240);
    }
}
