// krtool detect-faces: an upgraded library opened without a window runs its
// face detection to the end; SIGTERM stops it after the photo in hand and
// leaves the other photos waiting. An old library of the face test set's
// held-out composites: faces found at their boxes, one face shown in two
// photos half a minute apart becomes one person, tiles beside the photos;
// a kill in the middle of the run loses nothing a rerun does not redo.
#include "AppTestSupport.h"
#include "RoadLibraries.h"
#include "tests/FaceDetection/FaceSensing/photos/FaceTestSet.h"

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
#include <set>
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
    const std::string set = std::string(KR_BINARY_DIR "/face-testset");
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

namespace {

// A truth box in unit coordinates of its photo, y up as the face store keeps them.
struct UnitBox {
    double x0, y0, x1, y1;
};

double overlap(const UnitBox &a, const UnitBox &b)
{
    const double w = std::max(0.0, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
    const double h = std::max(0.0, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    const double both = w * h;
    return both / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - both);
}

// Photos 1 and 2 show the same held-out face alone, half a minute apart;
// photos 3 and 4 other held-out faces. The images are the composites, the
// truth boxes beside them.
struct FaceRoadLibrary {
    std::map<uint32_t, std::vector<UnitBox>> truth;
};

facetestset::Composite lonelyComposite(const std::string &background, const cv::Mat &face, unsigned seed)
{
    for (;; ++seed)
        if (facetestset::Composite c = facetestset::composite(background, {face}, seed); c.faces.size() == 1)
            return c;
}

bool makeFaceLibrary(const std::string &root, FaceRoadLibrary *out, std::string *error)
{
    const std::vector<cv::Mat> crops = facetestset::crops();
    oldlib::OldLibrary lib = oldlib::sampleLibrary(4);
    lib.photos[1].photoDate = lib.photos[0].photoDate + 30.0 / 86400.0;
    if (!oldlib::writeImages(root, lib)) {
        *error = "cannot write the images";
        return false;
    }
    const std::vector<cv::Mat> others(crops.begin() + 61, crops.begin() + 100);
    const facetestset::Composite composites[] = {
        lonelyComposite(facetestset::kHeldOutBackgrounds[0], crops[60], 300),
        lonelyComposite(facetestset::kHeldOutBackgrounds[5], crops[60], 400),
        facetestset::composite(facetestset::kHeldOutBackgrounds[6], others, 500),
        facetestset::composite(facetestset::kHeldOutBackgrounds[8], others, 600),
    };
    for (size_t i = 0; i < 4; ++i) {
        const cv::Mat &image = composites[i].colour;
        if (!cv::imwrite(root + "/" + lib.photos[i].imagePath, image, {cv::IMWRITE_JPEG_QUALITY, 90})) {
            *error = "cannot write " + lib.photos[i].imagePath;
            return false;
        }
        for (const auto &corners : composites[i].faces) {
            const cv::Rect2f b = facetestset::bounds(corners);
            out->truth[lib.photos[i].key].push_back({b.x / image.cols, 1 - (b.y + b.height) / image.rows,
                                                     (b.x + b.width) / image.cols, 1 - b.y / image.rows});
        }
    }
    if (!oldlib::writeGeneration3(root, lib)) {
        *error = "cannot write the library";
        return false;
    }
    return true;
}

// The kept faces of the library: photo, face index, person, box.
struct StoredFace {
    uint32_t photo;
    int index;
    int person;
    UnitBox box;
};

std::vector<StoredFace> storedFaces(const std::string &root)
{
    std::vector<StoredFace> faces;
    std::istringstream rows(faceQuery(
        root, "select image_key, face_index, face_key, min(topLeftX, topRightX, bottomLeftX, bottomRightX), "
              "min(topLeftY, topRightY, bottomLeftY, bottomRightY), max(topLeftX, topRightX, bottomLeftX, bottomRightX), "
              "max(topLeftY, topRightY, bottomLeftY, bottomRightY) from detected_face where ignore = 0 order by 1, 2"));
    std::string line;
    while (std::getline(rows, line)) {
        StoredFace f{};
        if (std::sscanf(line.c_str(), "%u|%d|%d|%lf|%lf|%lf|%lf", &f.photo, &f.index, &f.person, &f.box.x0, &f.box.y0,
                        &f.box.x1, &f.box.y1) == 7)
            faces.push_back(f);
    }
    return faces;
}

// The stored face over a truth box (IoU 0.4 or more); null when none.
const StoredFace *faceAt(const std::vector<StoredFace> &faces, uint32_t photo, const UnitBox &truth)
{
    for (const StoredFace &f : faces)
        if (f.photo == photo && overlap(f.box, truth) >= 0.4)
            return &f;
    return nullptr;
}

size_t tileCount(const std::string &root)
{
    size_t n = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        n += std::regex_search(entry.path().filename().string(), std::regex("_face\\d+\\.jpg$"));
    return n;
}

} // namespace

class DetectFacesRoadTest : public DetectFacesToolTest {
protected:
    void SetUp() override
    {
        DetectFacesToolTest::SetUp();
        ASSERT_TRUE(facetestset::ensure());
        mRoot = mHome + "/Library";
        std::string error;
        ASSERT_TRUE(makeFaceLibrary(mRoot, &mLibrary, &error)) << error;
        upgradeWithNewDriver(mRoot);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(detectStates(mRoot), "0|4\n");
    }
    std::string mRoot;
    FaceRoadLibrary mLibrary;
};

TEST_F(DetectFacesRoadTest, FacesAreFoundAtTheirBoxesAndTheTwinsAreOnePerson)
{
    Tool tool(mRoot);
    EXPECT_EQ(tool.wait(std::chrono::seconds(600)), 0) << tool.text;
    EXPECT_EQ(detectStates(mRoot), "");
    const std::vector<StoredFace> faces = storedFaces(mRoot);
    size_t truths = 0, found = 0;
    for (const auto &[photo, boxes] : mLibrary.truth)
        for (const UnitBox &box : boxes) {
            ++truths;
            found += faceAt(faces, photo, box) != nullptr;
        }
    EXPECT_GE(double(found), 0.9 * double(truths)) << faceQuery(mRoot, "select * from detected_face");
    const StoredFace *first = faceAt(faces, 1, mLibrary.truth[1][0]), *second = faceAt(faces, 2, mLibrary.truth[2][0]);
    ASSERT_TRUE(first && second) << tool.text;
    EXPECT_NE(first->person, 0);
    EXPECT_EQ(first->person, second->person);
    EXPECT_EQ(tileCount(mRoot), faces.size());
}

TEST_F(DetectFacesRoadTest, AKilledRunLosesNothingItsRerunDoesNotRedo)
{
    {
        Tool tool(mRoot);
        const std::regex onePhotoDone("phase \\d+, [1-9]\\d* of");
        ASSERT_TRUE(tool.readUntil(&onePhotoDone, std::chrono::seconds(600))) << tool.text;
        ASSERT_EQ(::kill(tool.pid, SIGKILL), 0);
        EXPECT_EQ(tool.wait(std::chrono::seconds(60)), 128 + SIGKILL);
    }
    // The faces of the photos done before the kill are kept as they are.
    std::set<std::pair<uint32_t, int>> before;
    for (const StoredFace &f : storedFaces(mRoot))
        before.insert({f.photo, f.index});
    const std::string killedStates = detectStates(mRoot);
    Tool rerun(mRoot);
    EXPECT_EQ(rerun.wait(std::chrono::seconds(600)), 0) << rerun.text;
    const std::vector<StoredFace> after = storedFaces(mRoot);
    std::set<std::pair<uint32_t, int>> kept;
    for (const StoredFace &f : after)
        kept.insert({f.photo, f.index});
    for (const auto &face : before)
        EXPECT_TRUE(kept.count(face)) << face.first << ":" << face.second << " after " << killedStates;
    // At most the photo in hand at the kill stays at 10, and never again retried; every other photo is done.
    const std::string states = detectStates(mRoot);
    EXPECT_TRUE(states.empty() || states == "10|1\n") << states;
}
