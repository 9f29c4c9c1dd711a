// Detection: cascade passes over turned, tilted and mirrored copies of the
// bitmap, hits grouped per face, confidence, corners in the face's frame.
#include "FaceDetection/FaceSensing/FaceSensingParts.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>

namespace facesensing {
namespace {

const char *const kCascadeFolder = "/usr/share/opencv4/haarcascades/";
constexpr double kTilt = 20.0;       // degrees of the widened angle's copies
constexpr int kMinWindow = 20;       // the cascades' own window
constexpr int kMinNeighbours = 3;
constexpr double kMaxEyeRoll = 25.0; // degrees

// One searched copy of the bitmap and its mapping back to the bitmap.
struct Pass {
    cv::Mat image;
    cv::Matx23d toBitmap;
    bool profile = false;
};

// A grouped face: its best hit (pass and box) and the hits of all passes.
struct Candidate {
    size_t pass = 0;
    cv::Rect box;
    int hits = 0;
    bool profile = false;
    cv::Point2f centre;  // in the bitmap
    float size = 0;
};

const char *const kFrontalCascade = "haarcascade_frontalface_alt2.xml";
const char *const kProfileCascade = "haarcascade_profileface.xml";
const char *const kEyeCascade = "haarcascade_eye.xml";

bool load(cv::CascadeClassifier &classifier, const char *name)
{
    return classifier.load(std::string(kCascadeFolder) + name);
}

bool loadCascades(Cascades &c)
{
    if (!c.loaded)
        c.loaded = load(c.frontal, kFrontalCascade) && load(c.profile, kProfileCascade) && load(c.eye, kEyeCascade);
    return c.loaded;
}

cv::Matx23d inverse(const cv::Matx23d &m)
{
    cv::Matx23d out;
    cv::invertAffineTransform(m, out);
    return out;
}

cv::Point2f apply(const cv::Matx23d &m, cv::Point2f p)
{
    return {float(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2)), float(m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2))};
}

cv::Matx23d compose(const cv::Matx23d &second, const cv::Matx23d &first)
{
    const cv::Matx33d a(second(0, 0), second(0, 1), second(0, 2), second(1, 0), second(1, 1), second(1, 2), 0, 0, 1);
    const cv::Matx33d b(first(0, 0), first(0, 1), first(0, 2), first(1, 0), first(1, 1), first(1, 2), 0, 0, 1);
    const cv::Matx33d c = a * b;
    return {c(0, 0), c(0, 1), c(0, 2), c(1, 0), c(1, 1), c(1, 2)};
}

// The bitmap turned clockwise by turn quarters, with the map bitmap -> turned.
cv::Mat turned(const cv::Mat &grey, int turn, cv::Matx23d &toTurned)
{
    const double w = grey.cols, h = grey.rows;
    static const cv::RotateFlags flags[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    switch (turn) {
    case 0: toTurned = {1, 0, 0, 0, 1, 0}; return grey;
    case 1: toTurned = {0, -1, h, 1, 0, 0}; break;
    case 2: toTurned = {-1, 0, w, 0, -1, h}; break;
    default: toTurned = {0, 1, 0, -1, 0, w}; break;
    }
    cv::Mat out;
    cv::rotate(grey, out, flags[turn - 1]);
    return out;
}

// The image tilted by degrees (counter-clockwise) on a canvas that holds all of it.
cv::Mat tilted(const cv::Mat &image, double degrees, cv::Matx23d &toTilted)
{
    const cv::Point2f centre(image.cols / 2.f, image.rows / 2.f);
    cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    const cv::Rect2f bounds = cv::RotatedRect(centre, image.size(), float(degrees)).boundingRect2f();
    m.at<double>(0, 2) += bounds.width / 2.0 - centre.x;
    m.at<double>(1, 2) += bounds.height / 2.0 - centre.y;
    toTilted = cv::Matx23d(m);
    cv::Mat out;
    cv::warpAffine(image, out, m, cv::Size(int(std::ceil(bounds.width)), int(std::ceil(bounds.height))),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// The passes of one turn: the frontal search of each tilt, and on the
// upright turn with the profile pose the profile search of the image and
// of its mirror.
std::vector<Pass> passesOfTurn(const cv::Mat &grey, int turn, const DetectionSettings &s)
{
    std::vector<Pass> passes;
    std::vector<double> tilts{0.0};
    if (s.angle)
        tilts.insert(tilts.end(), {kTilt, -kTilt});
    cv::Matx23d toTurned;
    const cv::Mat upright = turned(grey, turn, toTurned);
    for (double tilt : tilts) {
        cv::Matx23d toTilted(1, 0, 0, 0, 1, 0);
        const cv::Mat image = tilt == 0.0 ? upright : tilted(upright, tilt, toTilted);
        passes.push_back({image, inverse(compose(toTilted, toTurned)), false});
        if (turn != 0 || !(s.pose & 2))
            continue;
        passes.push_back({image, passes.back().toBitmap, true});
        cv::Mat flipped;
        cv::flip(image, flipped, 1);
        const cv::Matx23d flip(-1, 0, double(image.cols), 0, 1, 0);
        passes.push_back({flipped, inverse(compose(flip, compose(toTilted, toTurned))), true});
    }
    return passes;
}

// Runs job(0, worker) ... job(count - 1, worker) on up to `threads` threads,
// worker 0 the caller's (fewer when the system cannot start more); a worker
// runs one job at a time. The first exception of a job is thrown again once
// every thread has ended.
void sideBySide(size_t count, size_t threads, const std::function<void(size_t, size_t)> &job)
{
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&](size_t worker) {
        for (size_t i = next++; i < count; i = next++) {
            try {
                job(i, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    try {
        while (helpers.size() + 1 < std::min(count, threads))
            helpers.emplace_back(work, helpers.size() + 1);
    } catch (const std::system_error &) {
        // the threads already started and this one take all the jobs
    }
    work(0);
    for (std::thread &helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The passes of every turn asked for, in the turns' order, the turns'
// copies made side by side.
std::vector<Pass> makePasses(const cv::Mat &grey, const DetectionSettings &s, size_t threads)
{
    std::vector<int> turns;
    for (int turn = 0; turn < 4; ++turn)
        if (s.direction & (1 << turn))
            turns.push_back(turn);
    std::vector<std::vector<Pass>> ofTurn(turns.size());
    sideBySide(turns.size(), threads, [&](size_t i, size_t) { ofTurn[i] = passesOfTurn(grey, turns[i], s); });
    std::vector<Pass> passes;
    for (std::vector<Pass> &some : ofTurn)
        passes.insert(passes.end(), some.begin(), some.end());
    return passes;
}

// One search of a pass: the cascade's windows from min to max.
struct Search {
    size_t pass = 0;
    cv::Size min, max;
    bool piece = false;  // one of several of its pass: hits come back ungrouped
    double work = 0;     // the positions its windows visit
};

// The windows the cascade steps through on an image, as its search does:
// the original window scaled by 1.1, 1.1^2 ..., within the sizes and the image.
std::vector<cv::Size> windowsOf(cv::Size original, cv::Size image, int minSize, int maxSize)
{
    std::vector<cv::Size> out;
    for (double factor = 1;; factor *= 1.1) {
        const cv::Size w(cvRound(original.width * factor), cvRound(original.height * factor));
        if (w.width > maxSize || w.height > maxSize || w.width > image.width || w.height > image.height)
            return out;
        if (w.width >= minSize && w.height >= minSize)
            out.push_back(w);
    }
}

// The searches of a pass: its windows cut into up to `pieces` runs of about
// the same work (the positions a window visits: every second one in each
// direction up to twice the original size, every one above).
void addSearches(std::vector<Search> &out, size_t index, const Pass &pass, cv::Size original,
                 const DetectionSettings &s, size_t pieces)
{
    const int minSize = std::max(s.minSize, kMinWindow), maxSize = std::max(s.maxSize, minSize);
    const std::vector<cv::Size> windows = windowsOf(original, pass.image.size(), minSize, maxSize);
    std::vector<double> work;
    for (const cv::Size &w : windows) {
        const double scale = double(w.width) / original.width, step = scale > 2 ? 1 : 2;
        work.push_back(double(pass.image.total()) / (scale * scale * step * step));
    }
    const double total = std::accumulate(work.begin(), work.end(), 0.0);
    if (pieces < 2 || windows.size() < 2) {
        out.push_back({index, cv::Size(minSize, minSize), cv::Size(maxSize, maxSize), false, total});
        return;
    }
    const double share = total / double(pieces);
    double done = 0;
    size_t first = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        done += work[i];
        const bool last = i + 1 == windows.size();
        if (last || (done >= share && windows[i + 1].width > windows[i].width &&
                     windows[i + 1].height > windows[i].height)) {
            out.push_back({index, windows[first], windows[i], true, done});
            first = i + 1;
            done = 0;
        }
    }
}

// A worker's classifier of a cascade: worker 0 takes the handle's own, the
// others copies loaded on first use.
cv::CascadeClassifier &classifierOf(cv::CascadeClassifier &own, std::vector<cv::CascadeClassifier> &copies,
                                    const char *name, size_t worker)
{
    if (worker == 0)
        return own;
    cv::CascadeClassifier &copy = copies.at(worker - 1);
    if (copy.empty() && !load(copy, name))
        throw std::runtime_error("a cascade's copy cannot be loaded");
    return copy;
}

// Room for the copies of the workers that search side by side.
void hire(Cascades &c, size_t workers)
{
    for (std::vector<cv::CascadeClassifier> *copies : {&c.frontalCopies, &c.profileCopies, &c.eyeCopies})
        if (workers > copies->size() + 1)
            copies->resize(workers - 1);
}

// The hits of one search, on a worker's classifier of the pass's cascade.
void search(Cascades &c, const std::vector<Pass> &passes, const Search &s, size_t worker, std::vector<cv::Rect> &boxes,
            std::vector<int> &hits)
{
    const bool profile = passes[s.pass].profile;
    cv::CascadeClassifier &classifier = profile ? classifierOf(c.profile, c.profileCopies, kProfileCascade, worker)
                                                : classifierOf(c.frontal, c.frontalCopies, kFrontalCascade, worker);
    classifier.detectMultiScale(passes[s.pass].image, boxes, hits, 1.1, s.piece ? 0 : kMinNeighbours, 0, s.min,
                                s.max);
}

// The candidates of a pass from the hits of its searches; the hits of
// several pieces are grouped here as one search groups its own.
void addCandidates(std::vector<Candidate> &out, size_t index, const Pass &pass, std::vector<cv::Rect> &boxes,
                   std::vector<int> &hits, bool pieces)
{
    if (pieces)
        cv::groupRectangles(boxes, hits, kMinNeighbours, 0.2);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const cv::Rect &b = boxes[i];
        const cv::Point2f centre = apply(pass.toBitmap, cv::Point2f(b.x + b.width / 2.f, b.y + b.height / 2.f));
        out.push_back({index, b, i < hits.size() ? hits[i] : kMinNeighbours, pass.profile, centre, float(b.width)});
    }
}

// Hits of one face in several passes become one candidate: the best hit,
// with the hits of all of them.
std::vector<Candidate> grouped(std::vector<Candidate> hits)
{
    // The toolkit's threads hand back boxes in any order: sort them fully.
    std::sort(hits.begin(), hits.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(b.hits, a.pass, a.box.x, a.box.y, a.box.width) <
               std::tie(a.hits, b.pass, b.box.x, b.box.y, b.box.width);
    });
    std::vector<Candidate> groups;
    for (const Candidate &hit : hits) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const Candidate &g) {
            const float ratio = std::max(g.size, hit.size) / std::min(g.size, hit.size);
            return cv::norm(g.centre - hit.centre) < 0.5f * std::max(g.size, hit.size) && ratio < 1.6f;
        });
        if (same == groups.end())
            groups.push_back(hit);
        else
            same->hits += hit.hits;
    }
    return groups;
}

// Eye-cascade hits in the upper part of the face (one on each side at most),
// and the roll of the line through them in degrees (0 without both).
int eyesInFace(cv::CascadeClassifier &eye, const Pass &pass, const cv::Rect &box, double &roll)
{
    roll = 0;
    const cv::Rect upper = cv::Rect(box.x, box.y + box.height / 8, box.width, box.height / 2) &
                           cv::Rect(0, 0, pass.image.cols, pass.image.rows);
    if (upper.width < kMinWindow || upper.height < kMinWindow / 2)
        return 0;
    std::vector<cv::Rect> eyes;
    const int small = std::max(box.width / 8, 1), large = std::max(box.width / 2, small);
    eye.detectMultiScale(pass.image(upper), eyes, 1.1, kMinNeighbours, 0, cv::Size(small, small),
                           cv::Size(large, large));
    // The largest hit on each side (in a fixed order: the toolkit's threads
    // hand hits back in any order).
    std::sort(eyes.begin(), eyes.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return std::tie(b.width, a.x, a.y) < std::tie(a.width, b.x, b.y);
    });
    const float middle = box.x + box.width / 2.f - upper.x;
    const cv::Rect *left = nullptr, *right = nullptr;
    for (const cv::Rect &e : eyes) {
        const cv::Rect *&side = e.x + e.width / 2.f < middle ? left : right;
        if (!side)
            side = &e;
    }
    if (left && right) {
        const cv::Point2f l(left->x + left->width / 2.f, left->y + left->height / 2.f);
        const cv::Point2f r(right->x + right->width / 2.f, right->y + right->height / 2.f);
        roll = std::clamp(std::atan2(r.y - l.y, r.x - l.x) * 180.0 / CV_PI, -kMaxEyeRoll, kMaxEyeRoll);
    }
    return (left ? 1 : 0) + (right ? 1 : 0);
}

// Eyes count against what the pose can show: two of a frontal face, one of
// a profile. Constants read off the dev half of the face test set: its
// non-faces reach x = 1.67 at most (7 hits and one eye), the faces above them
// start at x = 2.41 (13 hits and one eye); 500 sits midway, at 2.04.
int32_t confidenceOf(int hits, int eyes, bool profile)
{
    const double x = 1.2 * std::log(std::max(hits, 1) / 4.0) + std::min(profile ? 2 * eyes : eyes, 2);
    return int32_t(std::lround(1000.0 / (1.0 + std::exp(2.04 - x))));
}

// The box's corners turned by the roll about its centre, mapped back to the
// bitmap; a mirrored pass swaps the face's left and right.
Face faceOf(const Pass &pass, const cv::Rect &box, double roll, int32_t confidence)
{
    const cv::Point2f centre(box.x + box.width / 2.f, box.y + box.height / 2.f);
    const float half = box.width / 2.f, c = float(std::cos(roll * CV_PI / 180)), s = float(std::sin(roll * CV_PI / 180));
    const cv::Point2f offsets[4] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
    Face face;
    face.confidence = confidence;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f o = offsets[i];
        face.corners[i] = apply(pass.toBitmap, centre + cv::Point2f(c * o.x - s * o.y, s * o.x + c * o.y));
    }
    const cv::Matx23d &m = pass.toBitmap;
    if (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0) < 0) {
        std::swap(face.corners[0], face.corners[1]);
        std::swap(face.corners[2], face.corners[3]);
    }
    return face;
}

// The hits of every pass, in the passes' order. With the toolkit's threads
// on, each pass is cut into pieces searched side by side, a few for each
// thread, on up to that many threads; the largest pieces go first, so that
// the last ones to end are small.
void searchPasses(Cascades &cascades, const DetectionSettings &settings, const std::vector<Pass> &passes,
                  size_t threads, std::vector<Candidate> &hits)
{
    const size_t pieces = threads > 1 ? (4 * threads + passes.size() - 1) / std::max<size_t>(passes.size(), 1) : 1;
    std::vector<Search> searches;
    for (size_t i = 0; i < passes.size(); ++i)
        addSearches(searches, i, passes[i],
                    (passes[i].profile ? cascades.profile : cascades.frontal).getOriginalWindowSize(), settings,
                    pieces);
    std::vector<size_t> order(searches.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return searches[a].work > searches[b].work; });
    const size_t workers = std::min(threads, searches.size());
    hire(cascades, workers);
    std::vector<std::vector<cv::Rect>> boxes(searches.size());
    std::vector<std::vector<int>> found(searches.size());
    sideBySide(searches.size(), workers, [&](size_t k, size_t worker) {
        const size_t i = order[k];
        search(cascades, passes, searches[i], worker, boxes[i], found[i]);
    });
    for (size_t i = 0, end = 0; i < searches.size(); i = end) {
        for (end = i + 1; end < searches.size() && searches[end].pass == searches[i].pass; ++end) {
            boxes[i].insert(boxes[i].end(), boxes[end].begin(), boxes[end].end());
            found[i].insert(found[i].end(), found[end].begin(), found[end].end());
        }
        addCandidates(hits, searches[i].pass, passes[searches[i].pass], boxes[i], found[i], searches[i].piece);
    }
}

// The eyes of a candidate: how many were found, and the roll of their line.
struct Eyes {
    int count = 0;
    double roll = 0;
};

int32_t detect(Cascades &cascades, const DetectionSettings &settings, const cv::Mat &grey, std::vector<Face> &faces)
{
    if (!loadCascades(cascades))
        return kFaceSensingModelMissing;
    const size_t threads = size_t(std::max(cv::getNumThreads(), 1));
    const std::vector<Pass> passes = makePasses(grey, settings, threads);
    std::vector<Candidate> hits;
    searchPasses(cascades, settings, passes, threads, hits);
    std::vector<Candidate> candidates = grouped(std::move(hits));
    // Eyes only raise the confidence: a face that stays below the threshold
    // with both eyes is not searched for them.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const Candidate &c) {
                                        return confidenceOf(c.hits, 2, c.profile) < settings.threshold;
                                    }),
                     candidates.end());
    std::vector<Eyes> eyes(candidates.size());
    const size_t workers = std::min(threads, candidates.size());
    hire(cascades, workers);
    sideBySide(candidates.size(), workers, [&](size_t i, size_t worker) {
        cv::CascadeClassifier &eye = classifierOf(cascades.eye, cascades.eyeCopies, kEyeCascade, worker);
        eyes[i].count = eyesInFace(eye, passes[candidates[i].pass], candidates[i].box, eyes[i].roll);
    });
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &candidate = candidates[i];
        const int32_t confidence = confidenceOf(candidate.hits, eyes[i].count, candidate.profile);
        if (confidence >= settings.threshold)
            faces.push_back(faceOf(passes[candidate.pass], candidate.box, eyes[i].roll, confidence));
    }
    return 0;
}

}  // namespace

int32_t detectFaces(Cascades &cascades, const DetectionSettings &settings, const cv::Mat &grey,
                    std::vector<Face> &faces)
{
    faces.clear();
    // The detection runs as one loop of the toolkit's own, of one step: the
    // toolkit's loops within it (and in other threads meanwhile) stay on the
    // threads that call them, so the searches side by side are all the
    // threads at work and none of its pool's threads touches a search's data.
    int32_t code = 0;
    cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range &) { code = detect(cascades, settings, grey, faces); });
    return code;
}

}  // namespace facesensing
