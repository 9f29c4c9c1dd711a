// The library window opened on a large library, as `krtool browse` opens it,
// each case against a baseline measured in the same run (lines as in
// bench/BenchTiming.h):
// - the open, on upgraded libraries of 10,000 and 100,000 photos: the
//   program's services installed, the library locked, an ArchiveDocument
//   made with its window and controller on the virtual screen, until the
//   first frame in which every cell the grid shows is drawn with its
//   thumbnail (the cell's finished image in the grid's render cache, no
//   thumbnail request outstanding). Baseline: the same photos' keys,
//   captions and thumbnail cache places read with the sqlite3 C API from
//   KestroMain.db, then the same number of cells, at the grid's cell size,
//   decoded by libjpeg from the JPEG thumbnail cache and painted with cairo.
//   Each run of either side is a process of its own (a fresh run of this
//   program), so that each open is a first one and its peak memory (VmHWM)
//   is its own; medians of 5, after one warm-up of each side. Goals: ratio
//   at most 2, the per-photo time within 10 % from 10,000 to 100,000, the
//   peak at 100,000 photos at most 1 GiB. Beside it, for where the open's
//   floor lies: the library's tables read at open, every column of every
//   row, by the sqlite3 C API and by the program's engine (SqDB::open with
//   its loading), each the median of 3 processes;
// - the grid scrolled one screen at a time through the 100,000 photos on
//   the virtual screen, each frame timed from the scroll until its cells
//   are drawn with their thumbnails; beside each frame cairo draws the same
//   cells at the same places from the same cache (pread, libjpeg, cairo).
//   Printed: the median and slowest frame (goal: slowest at most twice the
//   median) and the median against the cairo loop's (goal: at most 1.3);
//   beside them the main thread's CPU time in the frames, which tells a
//   slow frame of our own work from one the thread spent off the processor.
//
// The libraries are made by the old-library builder (generation 3, with
// 360 x 240 JPEG thumbnails as the older versions kept) and upgraded by the
// program's own upgrade, as bench/Upgrade makes them.
//   bench_Archive_browse [pages]   (pages: screens scrolled; 0 or none: all)
// KR_BENCH_BROWSE_LIBRARY=dir keeps the upgraded libraries in dir-<photos>
// and takes them from there when they are already made. The two libraries
// take about 4.7 GB of disk (the old thumbnail files, the originals and the
// caches), in the temporary folder unless kept; making them takes about 20 s.
#include "bench/BenchCairo.h"
#include "bench/BenchDesktop.h"
#include "bench/BenchTiming.h"

#include "Album/Album.h"
#include "Archive/window/ArchiveController.h"
#include "Backup/LibraryCommit.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBServices.h"
#include "SqDB/Generated/SqRecords.h"
#include "SqDB/SqDB.h"
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/ArchiveDocController.h"
#include "app/MainMenu.h"
#include "images/KRJPEGCodec.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "support/SupportFrame.h"
#include "support/Threads.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <cairo.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kDeadlineSeconds = 120;  // a frame not drawn by then is reported
constexpr unsigned kRuns = 5;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The CPU time this thread has used, in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The peak resident memory of this process so far, in KiB (VmHWM).
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// ---- The libraries

// A 360 x 240 JPEG with some detail.
std::vector<uint8_t> oldThumbnail()
{
    const int w = 360, h = 240;
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245 + 12345;
            uint8_t *p = &px[size_t(y * w + x) * 4];
            p[0] = uint8_t(x / 2 + (seed >> 28)), p[1] = uint8_t(y + (seed >> 29)), p[2] = uint8_t(((x / 24 + y / 24) & 1) * 140);
        }
    std::vector<uint8_t> jpeg;
    KREncodeJPEG({px.data(), w, h, w * 4}, 85, {}, jpeg);
    return jpeg;
}

// The program's upgrade of the old library at root, as its driver runs it.
bool upgrade(const std::string &root)
{
    LibraryCommit lock(root);
    if (lock.lockLibrary() != LibraryCommit::LockResult::kLocked) return false;
    auto document = makeRef<ArchiveDocument>();
    const bool converted = document->initializeForUpgradeFromPath(NSString::stringWithUTF8String(root));
    document->close();
    return converted && lock.finish([&] {
        KRWriteRootDirectory(NSString::stringWithUTF8String(root));
        return true;
    });
}

// The library left in its library album: it opens on the photo browser
// with every photo.
bool leaveInPhotoBrowser(const std::string &root)
{
    sqlite3 *db = nullptr;
    const std::string update = "update SqGlobals set lastAlbum = " + std::to_string(int(kLibraryAlbumKey));
    const bool done = sqlite3_open_v2((root + "/KestroMain.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                          SQLITE_OK &&
                      sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// An upgraded library of `photos` photos at root (made unless kept there),
// left in the photo browser.
bool makeLibrary(const std::string &root, int photos)
{
    if (LibraryFinder::libraryVersionAtRoot(NSString::stringWithUTF8String(root), true) == 4)
        return leaveInPhotoBrowser(root);
    fs::remove_all(root);
    std::string error;
    if (!oldlib::makeOldLibrary(root, 3, photos, &error)) {
        std::fprintf(stderr, "bench_Archive_browse: %s\n", error.c_str());
        return false;
    }
    const std::vector<uint8_t> thumb = oldThumbnail();
    for (const oldlib::Photo &p : oldlib::sampleLibrary(photos).photos)
        if (!p.thumbPath.empty())
            std::ofstream(root + "/" + p.thumbPath, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char *>(thumb.data()), std::streamsize(thumb.size()));
    return upgrade(root) && leaveInPhotoBrowser(root);
}

// ---- The grid's frame

// The photo cells the grid shows now (their indexes), found by their rows:
// cells are laid out top to bottom.
std::vector<uint32_t> visibleCells(PhotoViewer *grid)
{
    const NSRect visible = grid->visibleRect();
    std::vector<uint32_t> out;
    const ViewStruct *begin = grid->msPhotos.data(), *end = begin + grid->msCellCount;
    const ViewStruct *first = std::partition_point(begin, end, [&](const ViewStruct &c) {
        return c.frameRect.origin.y < -1000 || NSMaxY(c.imageRect) < NSMinY(visible);
    });
    for (const ViewStruct *c = first; c < end && NSMinY(c->imageRect) < NSMaxY(visible); ++c)
        if ((c->kind & kViewStructPhoto) && c->photo && NSIntersectsRect(c->imageRect, visible))
            out.push_back(uint32_t(c - begin));
    return out;
}

// Whether every cell shown was drawn from its thumbnail: its finished image
// is in the render cache and no thumbnail request waits to be drawn.
bool frameDrawn(PhotoViewer *grid, const std::vector<uint32_t> &cells)
{
    RenderCache *cache = grid->renderCache();
    if (!cache || grid->mBackgroundThumbDataArray || cells.empty()) return false;
    for (uint32_t i : cells) {
        const ViewStruct &c = grid->msPhotos[i];
        const unsigned slot = (c.state & kViewStateSelected) ? 1 : 0;
        if (!cache->getImage(RenderCacheKey(c.photo->key()), slot, nullptr, nullptr)) return false;
    }
    return true;
}

// Draws (the virtual screen's pass over what was marked) and hands the
// events and the thumbnail answers to the window until the frame is drawn;
// `passes` counts the passes it took.
bool drawFrame(PhotoViewer *grid, int *passes = nullptr)
{
    const double deadline = now() + kDeadlineSeconds;
    for (int pass = 1;; ++pass) {
        KRVirtualScreen::drain();
        if (passes) *passes = pass;
        if (frameDrawn(grid, visibleCells(grid))) return true;
        if (now() > deadline) return false;
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::timeIntervalSinceReferenceDateNow() + 0.001);
    }
}

// The program's window host as it answers once the application has launched.
class LaunchedWindowHost : public ProgramArchiveWindowHost {
public:
    bool finishedLaunching() override { return true; }
};

struct OpenWindow {
    double started = 0, servicesSeconds = 0, windowSeconds = 0;  // the open's phases
    LaunchedWindowHost host;
    LibraryCommit lock;
    Ref<ArchiveDocument> document;
    PhotoViewer *grid = nullptr;
    explicit OpenWindow(const std::string &root) : lock(root) {}
};

bool refused(const std::string &why)
{
    std::fprintf(stderr, "bench_Archive_browse: %s\n", why.c_str());
    return false;
}

// A child's desktop: the parent's (its HOME and defaults root by the
// environment), the source tree's resources, UTC.
void joinDesktop()
{
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_SOURCE_DIR "/resources"));
    NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String(std::getenv("KR_DEFAULTS_ROOT")));
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
    NSUserDefaults::resetStandardUserDefaults();
}

// krtool browse's open on the virtual screen, up to the grid.
bool openWindow(OpenWindow &w, const std::string &root)
{
    (void)SupportLibraryInitialize();
    (void)ThreadSchedulerInitialize();
    NSThread::setMainThread();
    KRInstallAppServices();
    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    NSApplication::sharedApplication();
    w.servicesSeconds = now() - w.started;
    const int generation = LibraryFinder::libraryVersionAtRoot(NSString::stringWithUTF8String(root), true);
    if (generation != 4) return refused(root + " is not a current library (" + std::to_string(generation) + ")");
    if (w.lock.lockLibrary() != LibraryCommit::LockResult::kLocked) return refused(root + " cannot be locked");
    NSUserDefaults::setArguments(std::vector<std::string>{"krtool", "-RootDirectory7", root});
    KRInstallMainMenu();
    ArchiveDocumentSetWindowHost(&w.host);
    w.document = makeRef<ArchiveDocument>();
    w.document->makeWindowControllers();
    ArchiveController *controller = w.document->window() ? w.document->controller() : nullptr;
    auto *browser = controller ? kr_cast<PhotoDisplay>(controller->currentDisplay()) : nullptr;
    w.grid = browser ? browser->photoViewer() : nullptr;
    w.windowSeconds = now() - w.started - w.servicesSeconds;
    return w.grid || refused(std::string("the window of ") + root + " shows no photo grid");
}

// The grid's size and its shown cells' layout, for the baseline.
struct Layout {
    int width = 0, height = 0, cells = 0, columns = 0;
    double cellWidth = 0, cellHeight = 0, pitchX = 0, pitchY = 0;
};

Layout layoutOf(PhotoViewer *grid, const std::vector<uint32_t> &cells)
{
    Layout l;
    const NSRect v = grid->visibleRect();
    l.width = int(v.size.width), l.height = int(v.size.height), l.cells = int(cells.size());
    if (cells.empty()) return l;
    const NSRect a = grid->msPhotos[cells[0]].imageRect;
    l.cellWidth = a.size.width, l.cellHeight = a.size.height;
    for (uint32_t i : cells) {
        const NSRect r = grid->msPhotos[i].imageRect;
        if (r.origin.y == a.origin.y) ++l.columns;
        if (l.pitchX == 0 && r.origin.y == a.origin.y && r.origin.x > a.origin.x) l.pitchX = r.origin.x - a.origin.x;
        if (l.pitchY == 0 && r.origin.y > a.origin.y) l.pitchY = r.origin.y - a.origin.y;
    }
    if (l.pitchX == 0) l.pitchX = l.cellWidth + 10;
    if (l.pitchY == 0) l.pitchY = l.cellHeight + 10;
    return l;
}

// ---- The plain side: SQLite and cairo

// A photo as the plain read keeps it.
struct PlainPhoto {
    int64_t key = 0;
    std::string caption;
    int32_t thumbIndex = -1;
};

std::vector<PlainPhoto> readPhotos(const std::string &root)
{
    std::vector<PlainPhoto> photos;
    sqlite3 *db = nullptr;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_open_v2((root + "/KestroMain.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "select primaryKey, caption, thumbCacheIndex from SqPhotoInfo order by photoDate", -1,
                           &q, nullptr) == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW) {
            const unsigned char *caption = sqlite3_column_text(q, 1);
            photos.push_back({sqlite3_column_int64(q, 0), caption ? reinterpret_cast<const char *>(caption) : "",
                              int32_t(sqlite3_column_int(q, 2))});
        }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return photos;
}

// The JPEG thumbnail cache read by its layout: a big-endian segment size at
// 0, segment i at 4096 + i x size holding a big-endian length and the bytes.
class PlainThumbCache {
public:
    explicit PlainThumbCache(const std::string &root)
        : mFd(::open((root + "/ThumbJPGSegment.data").c_str(), O_RDONLY | O_CLOEXEC))
    {
        uint8_t header[4] = {};
        if (mFd >= 0 && ::pread(mFd, header, 4, 0) == 4) mSegment = be32(header);
    }
    ~PlainThumbCache()
    {
        if (mFd >= 0) ::close(mFd);
    }
    std::vector<uint8_t> read(int32_t index) const
    {
        std::vector<uint8_t> bytes(mSegment);
        if (index < 0 || mSegment < 8 ||
            ::pread(mFd, bytes.data(), mSegment, 4096 + off_t(index) * off_t(mSegment)) != ssize_t(mSegment))
            return {};
        const uint32_t length = be32(bytes.data());
        if (length == 0 || length > mSegment - 4) return {};
        return std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + length);
    }

private:
    static uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
    int mFd;
    uint32_t mSegment = 0;
};

// One cell: the thumbnail decoded and painted into its rectangle.
void paintThumbnail(cairo_t *cr, const PlainThumbCache &cache, int32_t index, double x, double y, double w, double h)
{
    const std::vector<uint8_t> bytes = cache.read(index);
    if (bytes.empty()) return;
    cairo_surface_t *picture = bench::decodeJPEGToCairo(bytes, int(w));
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / cairo_image_surface_get_width(picture), h / cairo_image_surface_get_height(picture));
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

// ---- The children: one open (ours or the baseline) a process

int childOpen(const std::string &root)
{
    const double t0 = now(), cpu0 = threadSeconds();
    OpenWindow w(root);
    w.started = t0;
    const bool opened = openWindow(w, root);
    const bool drawn = opened && drawFrame(w.grid);
    const double seconds = now() - t0, cpu = threadSeconds() - cpu0;
    const long peak = peakResidentKiB();
    const std::vector<uint32_t> cells = opened ? visibleCells(w.grid) : std::vector<uint32_t>();
    const Layout l = opened ? layoutOf(w.grid, cells) : Layout();
    int drawType = 0;
    if (opened) KRThumbnailTypesForThumbSize(w.grid->mThumbWidth, true, true, &drawType, nullptr, nullptr, nullptr, nullptr);
    std::printf("result drawn=%d seconds=%.6f cpu_s=%.6f services_s=%.6f window_s=%.6f peak_kib=%ld thumb_size=%.0f thumb_type=%d grid_cells=%u shown=%d width=%d height=%d columns=%d "
                "cell_w=%.1f cell_h=%.1f pitch_x=%.1f pitch_y=%.1f\n",
                int(drawn), seconds, cpu, w.servicesSeconds, w.windowSeconds, peak, opened ? double(w.grid->mThumbWidth) : 0.0, drawType,
                opened ? w.grid->msCellCount : 0u, l.cells, l.width, l.height, l.columns,
                l.cellWidth, l.cellHeight, l.pitchX, l.pitchY);
    std::fflush(stdout);
    std::_Exit(drawn ? 0 : 1);  // the library is left as it was: nothing saved
}

int childBaseline(const std::string &root, const Layout &l)
{
    const double t0 = now();
    const std::vector<PlainPhoto> photos = readPhotos(root);
    PlainThumbCache cache(root);
    cairo_surface_t *canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, l.width, l.height);
    cairo_t *cr = cairo_create(canvas);
    cairo_set_source_rgb(cr, 0.33, 0.33, 0.33);
    cairo_paint(cr);
    for (int i = 0; i < l.cells && size_t(i) < photos.size(); ++i)
        paintThumbnail(cr, cache, photos[size_t(i)].thumbIndex, 10 + (i % l.columns) * l.pitchX,
                       10 + (i / l.columns) * l.pitchY, l.cellWidth, l.cellHeight);
    cairo_destroy(cr);
    cairo_surface_flush(canvas);
    const double seconds = now() - t0;
    cairo_surface_destroy(canvas);
    std::printf("result drawn=1 seconds=%.6f peak_kib=%ld photos=%zu\n", seconds, peakResidentKiB(), photos.size());
    std::fflush(stdout);
    std::_Exit(0);
}

// Every column of every row of the tables the engine reads at open, by the
// sqlite3 C API (values taken as the engine's row readers take them).
double readOnlineTables(const std::string &root)
{
    const double t0 = now();
    sqlite3 *db = nullptr;
    const std::string attach = "ATTACH DATABASE '" + root + "/KestroAux.db' AS Aux";
    if (sqlite3_open_v2((root + "/KestroMain.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        for (int t = 0; t < kSqTableCount; ++t) {
            const SqTableInfo &table = SqTableInfoAt(t);
            sqlite3_stmt *q = nullptr;
            if (table.offline ||
                sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table.className).c_str(), -1, &q, nullptr) !=
                    SQLITE_OK)
                continue;
            for (int n = sqlite3_column_count(q); sqlite3_step(q) == SQLITE_ROW;)
                for (int i = 0; i < n; ++i)
                    switch (sqlite3_column_type(q, i)) {
                    case SQLITE_TEXT: (void)sqlite3_column_text(q, i), (void)sqlite3_column_bytes(q, i); break;
                    case SQLITE_BLOB: (void)sqlite3_column_blob(q, i), (void)sqlite3_column_bytes(q, i); break;
                    case SQLITE_FLOAT: (void)sqlite3_column_double(q, i); break;
                    default: (void)sqlite3_column_int64(q, i);
                    }
            sqlite3_finalize(q);
        }
    sqlite3_close(db);
    return now() - t0;
}

int childTables(const std::string &root)
{
    const double plain = readOnlineTables(root);
    SqDB engine(root);
    const double t0 = now();
    const bool loaded = engine.open(true);
    const double seconds = now() - t0;
    engine.close();
    std::printf("result drawn=%d plain_s=%.6f engine_s=%.6f\n", int(loaded), plain, seconds);
    std::fflush(stdout);
    std::_Exit(loaded ? 0 : 1);
}

// The grid scrolled a screen at a time; beside each frame the cairo loop
// draws the same cells.
int childScroll(const std::string &root, int pages)
{
    OpenWindow w(root);
    if (!openWindow(w, root) || !drawFrame(w.grid)) {
        std::printf("archive browse_scroll not measured: the window did not draw its first frame\n");
        std::_Exit(1);
    }
    std::unordered_map<int64_t, int32_t> places;
    for (const PlainPhoto &p : readPhotos(root)) places[p.key] = p.thumbIndex;
    PlainThumbCache cache(root);
    PhotoViewer *grid = w.grid;
    const NSRect first = grid->visibleRect();
    const double height = first.size.height, bottom = grid->frame().size.height - height;
    const int screens = int(bottom / height) + 1;
    const int count = pages > 0 ? std::min(pages, screens) : screens;
    cairo_surface_t *canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(first.size.width), int(height));
    std::vector<double> ours, plain, oursCPU;  // oursCPU: the main thread's CPU time of each frame
    std::vector<int> passes;  // the drawing passes of each frame
    size_t cellsDrawn = 0;
    bool late = false;
    for (int k = 1; k <= count; ++k) {
        const double y = std::min(double(k) * height, bottom);
        const double cpu0 = threadSeconds();
        ours.push_back(bench::Seconds([&] {
            grid->scrollPoint(NSMakePoint(0, CGFloat(y)));
            int n = 0;
            late = !drawFrame(grid, &n) || late;
            passes.push_back(n);
        }));
        oursCPU.push_back(threadSeconds() - cpu0);
        const std::vector<uint32_t> cells = visibleCells(grid);
        cellsDrawn += cells.size();
        plain.push_back(bench::Seconds([&] {
            cairo_t *cr = cairo_create(canvas);
            cairo_set_source_rgb(cr, 0.33, 0.33, 0.33);
            cairo_paint(cr);
            cairo_translate(cr, 0, -y);
            for (uint32_t i : cells) {
                const ViewStruct &c = grid->msPhotos[i];
                const auto place = places.find(int64_t(c.photo->key()));
                paintThumbnail(cr, cache, place == places.end() ? -1 : place->second, c.imageRect.origin.x,
                               c.imageRect.origin.y, c.imageRect.size.width, c.imageRect.size.height);
            }
            cairo_destroy(cr);
            cairo_surface_flush(canvas);
        }));
    }
    cairo_surface_destroy(canvas);
    const double median = bench::Median(ours), slowest = *std::max_element(ours.begin(), ours.end());
    const double plainMedian = bench::Median(plain);
    std::printf("archive browse_scroll photos=%u frames=%zu of=%d cells_per_frame=%.1f ours_median_ms=%.3f "
                "ours_slowest_ms=%.3f slowest_over_median=%.3f baseline=pread_libjpeg_cairo_cells "
                "baseline_median_ms=%.3f ratio=%.3f%s\n",
                grid->msCellCount, ours.size(), screens, double(cellsDrawn) / double(ours.size()), median * 1e3,
                slowest * 1e3, median > 0 ? slowest / median : 0.0, plainMedian * 1e3,
                plainMedian > 0 ? median / plainMedian : 0.0, late ? " (a frame was not drawn by its deadline)" : "");
    std::vector<double> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    // Where the slow frames' time goes: a frame drawn in one pass found its
    // thumbnails read ahead; more passes waited for the loader's answer.
    size_t slow = 0, oneMedian = 0, oneSlow = 0;
    double slowPasses = 0, allPasses = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        allPasses += passes[i];
        oneMedian += passes[i] == 1;
        if (ours[i] > 2 * median) ++slow, slowPasses += passes[i], oneSlow += passes[i] == 1;
    }
    std::printf("archive browse_scroll_frames p90_ms=%.3f p99_ms=%.3f frames_over_2x_median=%zu "
                "passes_per_frame=%.2f passes_per_slow_frame=%.2f one_pass_frames=%zu one_pass_slow_frames=%zu\n",
                sorted[sorted.size() * 9 / 10] * 1e3, sorted[sorted.size() * 99 / 100] * 1e3, slow,
                allPasses / double(ours.size()), slow ? slowPasses / double(slow) : 0.0, oneMedian, oneSlow);
    // Whether the slow frames were work of ours or time the main thread was
    // off the processor (a loaded machine, our own other threads): its CPU
    // time in the frames against their time on the clock.
    const size_t slowestFrame = size_t(std::max_element(ours.begin(), ours.end()) - ours.begin());
    const double cpuMedian = bench::Median(oursCPU), cpuSlowest = *std::max_element(oursCPU.begin(), oursCPU.end());
    double slowCPU = 0, slowWall = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] > 2 * median) slowCPU += oursCPU[i], slowWall += ours[i];
    std::printf("archive browse_scroll_cpu median_cpu_ms=%.3f slowest_cpu_ms=%.3f slowest_cpu_over_median_cpu=%.3f "
                "slowest_frame_cpu_ms=%.3f slow_frames_cpu_share=%.3f\n",
                cpuMedian * 1e3, cpuSlowest * 1e3, cpuMedian > 0 ? cpuSlowest / cpuMedian : 0.0,
                oursCPU[slowestFrame] * 1e3, slowWall > 0 ? slowCPU / slowWall : 0.0);
    // When they come (frame number:ms, the first ten): the first frames also
    // meet the open's delayed work (the status line, the fixed header).
    std::string when;
    for (size_t i = 0, shown = 0; i < ours.size() && shown < 10; ++i)
        if (ours[i] > 2 * median) when += (shown++ ? "," : "") + std::to_string(i + 1) + ":" + std::to_string(int(ours[i] * 1e3));
    std::printf("archive browse_scroll_slow_frames at=%s\n", when.empty() ? "none" : when.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

// ---- The parent

// The "key=value" pairs of a child's result line.
using Result = std::map<std::string, std::string>;

Result runChild(const std::vector<std::string> &arguments)
{
    std::string line = "'" + fs::read_symlink("/proc/self/exe").string() + "'";
    for (const std::string &a : arguments) line += " '" + a + "'";
    Result result;
    FILE *pipe = ::popen(line.c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string text = buffer;
        if (text.rfind("result ", 0) != 0) {
            std::fputs(buffer, stdout);
            continue;
        }
        size_t at = 7;
        while (at < text.size()) {
            const size_t end = std::min(text.find(' ', at), text.find('\n', at));
            const std::string pair = text.substr(at, end - at);
            if (const size_t eq = pair.find('='); eq != std::string::npos)
                result[pair.substr(0, eq)] = pair.substr(eq + 1);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    if (pipe) ::pclose(pipe);
    return result;
}

double number(const Result &r, const char *key)
{
    const auto it = r.find(key);
    return it == r.end() ? 0.0 : std::atof(it->second.c_str());
}

struct OpenFigures {
    double ours = 0, baseline = 0, peakMiB = 0, baselinePeakMiB = 0;
    bool measured = false;
};

OpenFigures openCase(const std::string &root, int photos)
{
    OpenFigures f;
    const Result warm = runChild({"--open", root});
    if (number(warm, "drawn") != 1) {
        std::printf("archive browse_open photos=%d not measured: the window did not draw the grid's first frame\n",
                    photos);
        return f;
    }
    std::vector<std::string> base = {"--baseline", root};
    for (const char *key : {"width", "height", "shown", "columns", "cell_w", "cell_h", "pitch_x", "pitch_y"})
        base.push_back(warm.at(key));
    runChild(base);
    std::vector<double> ours, plain, peaks, plainPeaks, services, windows, cpus;
    for (unsigned i = 0; i < kRuns; ++i) {
        auto one = [&](bool oursSide) {
            const Result r = runChild(oursSide ? std::vector<std::string>{"--open", root} : base);
            (oursSide ? ours : plain).push_back(number(r, "seconds"));
            if (oursSide)
                services.push_back(number(r, "services_s")), windows.push_back(number(r, "window_s")),
                    cpus.push_back(number(r, "cpu_s"));
            (oursSide ? peaks : plainPeaks).push_back(number(r, "peak_kib") / 1024);
        };
        one(i % 2 == 0);
        one(i % 2 != 0);
    }
    f.ours = bench::Median(ours), f.baseline = bench::Median(plain);
    f.peakMiB = *std::max_element(peaks.begin(), peaks.end());
    f.baselinePeakMiB = *std::max_element(plainPeaks.begin(), plainPeaks.end());
    f.measured = true;
    std::printf("archive browse_open photos=%d grid_cells=%s shown_cells=%s cell=%sx%s thumb_type=%s ours_ms=%.1f "
                "baseline=sqlite_read_cairo_cells baseline_ms=%.1f ratio=%.3f ours_us_per_photo=%.3f "
                "baseline_us_per_photo=%.3f peak_rss_mib=%.1f baseline_peak_rss_mib=%.1f\n",
                photos, warm.at("grid_cells").c_str(), warm.at("shown").c_str(), warm.at("cell_w").c_str(),
                warm.at("cell_h").c_str(), warm.at("thumb_type").c_str(), f.ours * 1e3, f.baseline * 1e3, f.baseline > 0 ? f.ours / f.baseline : 0.0,
                f.ours * 1e6 / photos, f.baseline * 1e6 / photos, f.peakMiB, f.baselinePeakMiB);
    // Where the open's time goes: the program's start (services, display),
    // the document with its window (the library read), the first frame.
    const double sv = bench::Median(services), wn = bench::Median(windows);
    std::printf("archive browse_open_phases photos=%d start_ms=%.1f document_and_window_ms=%.1f first_frame_ms=%.1f "
                "main_thread_cpu_ms=%.1f\n",
                photos, sv * 1e3, wn * 1e3, (f.ours - sv - wn) * 1e3, bench::Median(cpus) * 1e3);
    std::vector<double> plainTables, engineTables;
    for (unsigned i = 0; i < 3; ++i) {
        const Result r = runChild({"--tables", root});
        plainTables.push_back(number(r, "plain_s")), engineTables.push_back(number(r, "engine_s"));
    }
    std::printf("archive browse_open_tables photos=%d sqlite_every_column_ms=%.1f engine_load_ms=%.1f\n", photos,
                bench::Median(plainTables) * 1e3, bench::Median(engineTables) * 1e3);
    std::fflush(stdout);
    return f;
}

Layout layoutArguments(char **argv)
{
    Layout l;
    l.width = std::atoi(argv[0]), l.height = std::atoi(argv[1]), l.cells = std::atoi(argv[2]);
    l.columns = std::max(1, std::atoi(argv[3]));
    l.cellWidth = std::atof(argv[4]), l.cellHeight = std::atof(argv[5]);
    l.pitchX = std::atof(argv[6]), l.pitchY = std::atof(argv[7]);
    return l;
}

const char *env(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode.rfind("--", 0) == 0) joinDesktop();
    if (mode == "--open" && argc == 3) return childOpen(argv[2]);
    if (mode == "--baseline" && argc == 11) return childBaseline(argv[2], layoutArguments(argv + 3));
    if (mode == "--tables" && argc == 3) return childTables(argv[2]);
    if (mode == "--scroll" && argc == 4) return childScroll(argv[2], std::atoi(argv[3]));
    const int pages = argc > 1 ? std::atoi(argv[1]) : 0;

    // The children share this desktop (its HOME and defaults by the environment).
    const std::string home = bench::pinDesktop("bench-browse");
    if (home.empty()) return 1;
    KRInstallAppServices();
    DBSetUpgradeProgress(nullptr);  // no window while the libraries are made
    const char *kept = env("KR_BENCH_BROWSE_LIBRARY");
    std::map<int, std::string> roots;
    for (int photos : {10000, 100000}) {
        roots[photos] = (kept ? std::string(kept) : home + "/library") + "-" + std::to_string(photos);
        const double made = bench::Seconds([&] {
            if (!makeLibrary(roots[photos], photos)) std::exit(1);
        });
        std::printf("archive browse_library photos=%d made_s=%.1f\n", photos, made);
        std::fflush(stdout);
    }
    std::vector<OpenFigures> opens;
    for (int photos : {10000, 100000}) opens.push_back(openCase(roots[photos], photos));
    if (opens[0].measured && opens[1].measured) {
        const double a = opens[0].ours / 10000, b = opens[1].ours / 100000;
        const double pa = opens[0].baseline / 10000, pb = opens[1].baseline / 100000;
        std::printf("archive browse_open per_photo_spread_10000_to_100000=%+.1f%% baseline_spread=%+.1f%% "
                    "peak_rss_100000_mib=%.1f goal_mib=1024\n",
                    100 * (b - a) / a, 100 * (pb - pa) / pa, opens[1].peakMiB);
    }
    std::fflush(stdout);
    runChild({"--scroll", roots[100000], std::to_string(pages)});
    fs::remove_all(home);  // kept libraries are outside it
    return 0;
}
