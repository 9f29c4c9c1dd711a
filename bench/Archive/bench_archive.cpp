// The library window, each case against a baseline measured in the same run
// (timing and lines as in bench/BenchTiming.h):
// - the text search of the main window's search field over converted
//   libraries of 10,000 and 100,000 photos: the window's searcher builds its
//   search album for one word and the album's conditions run over the
//   library album's photos, against one SQLite query on the same library
//   file matching the word in captions, comments, keyword titles and event
//   names; the per-photo time and its spread from the smaller library to the
//   larger are printed beside it, with the baseline's own spread. Medians of
//   25 runs each; beside them the first search after a caption is edited
//   (median of five edits);
// - the source list over 1,000 and 10,000 albums: after a rebuild, the 40
//   rows of its 190 x 800 visible part drawn, against cairo and pango drawing
//   the same rows (background, icon, name) into a 190 x 800 ARGB32 surface,
//   and the spread of that frame from the smaller count to the larger; the
//   rebuild with its frame is reported per album beside it. Medians of 5
//   runs each (a run of the frames: 20 of them, the time per frame shown).
#include "bench/BenchDesktop.h"
#include "bench/BenchTiming.h"

#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/sourcelist/AlbumViewControllerHost.h"
#include "Archive/search/KRArchiveSearcher.h"
#include "Archive/window/ArchiveWindowLayout.h"
#include "ui/search/PopupSearchField.h"
#include "DB/DBAlert.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <cairo.h>
#include <sqlite3.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 190, kHeight = 800, kRows = 40;
constexpr int kFramesPerRun = 20;  // frames in one timed run of the source list

// The window above the list: answers what the list asks, does nothing.
class QuietHost : public AlbumViewControllerHost {
public:
    NSUndoManager *undoManager() override { return nullptr; }
    bool isInEditMode() override { return false; }
    bool currentDisplayIsOrganizeView() override { return true; }
    bool hasModalWindowOrSheet() override { return false; }
    bool importIsRunning() override { return false; }
    void returnToEvents() override {}
    void clearShelf(const id &) override {}
    void clearSelection() override {}
    void importAlbums(const std::vector<Ref<Album>> &, ImageDB *) override {}
    void showImportInProgressAlert() override {}
    void publishedAlbumRemoved(Album *, Album *) override {}
    void determinePublishedSectionName(ImageDB *) override {}
    std::vector<AVPublishingService> publishingServices() override { return {}; }
    bool validateMenuItem(NSMenuItem *) override { return true; }
    void performCommand(SEL, const id &) override {}
    Album *doDuplicateAlbum(Album *, bool) override { return nullptr; }
};

class FirstButton : public DBAlertBackend {
public:
    int runAlert(const DBAlertRequest &) override { return 0; }
};

std::string albumName(int i) { return "Album " + std::to_string(100000 + i * 7919 % 100000); }

// A library with `albums` plain albums, its source list in a window.
struct SourceList {
    std::string root;
    Ref<DBDocument> doc;
    QuietHost host;
    Ref<NSWindow> window;
    Ref<NSScrollView> scroll;
    Ref<AlbumView> view;
    Ref<AlbumViewController> controller;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    CGContextRef ctx = nullptr;

    SourceList(const std::string &home, int albums) : root(home + "/library-" + std::to_string(albums)) {
        // Closing a library tells every source list the program is quitting, and
        // a quitting list draws nothing: the libraries closed before this one
        // (the search case's, the smaller count's) must not blank its frames.
        AlbumView::resetQuittingForTesting();
        kr::fs::createDirectory(root, true);
        oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
        if (!oldlib::writeImages(root, lib) || !oldlib::writeGeneration3(root, lib)) return;
        doc = makeRef<DBDocument>();
        if (!doc->setRoot(NSString::stringWithUTF8String(root), true)) {
            doc = nullptr;
            return;
        }
        ImageDB *db = doc->db();
        auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        {
            AlbumWriteTransaction write(db);
            for (int i = 0; i < albums; ++i) {
                auto album = makeRef<Album>();
                Ref<NSString> name = NSString::stringWithUTF8String(albumName(i));
                album->setName(name);
                album->setPersistent(true);
                album->setKey(db->nextKeyAndIncrement());
                album->setDB(db);
                album->setSortOrder(1);
                mgr->addAlbumWithName(album, name, nullptr);
            }
        }
        window = makeRef<NSWindow>(NSMakeRect(0, 0, kWidth, kHeight), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, kWidth, kHeight));
        view = makeRef<AlbumView>(NSMakeRect(0, 0, kWidth, kHeight));
        auto column = makeRef<NSTableColumn>("name"_ns);
        column->setWidth(kWidth - 10);
        view->addTableColumn(column);
        scroll->setDocumentView(view);
        window->contentView()->addSubview(scroll);
        controller = makeRef<AlbumViewController>();
        controller->setHost(&host);
        controller->setAlbumView(view.get());
        controller->setScrollView(scroll.get());
        controller->setDocument(doc.get());
        controller->addDocument(doc.get());
        view->setDocument(doc.get());
        view->setController(controller.get());
        view->awakeFromNib();
        controller->awakeFromNib();
        view->initialize();
        window->makeKeyAndOrderFront(nullptr);
        KRVirtualScreen::drain();
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        ctx = CGBitmapContextCreate(pixels.data(), kWidth, kHeight, 8, kWidth * 4, rgb,
                                    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGColorSpaceRelease(rgb);
    }
    ~SourceList() {
        KRVirtualScreen::drain();
        if (view) view->prepareForRelease();
        controller = nullptr;
        if (window) window->close();
        window = nullptr;
        view = nullptr;
        if (doc) doc->close();
        doc = nullptr;
        if (ctx) CGContextRelease(ctx);
        kr::fs::removeItem(root);
    }
    // The rows' names shown in the visible part, top to bottom.
    std::vector<std::string> visibleNames() {
        std::vector<std::string> out;
        for (NSInteger row = 0; row < view->numberOfRows() && int(out.size()) < kRows; ++row) {
            id item = view->itemAtRow(row);
            if (auto *album = kr_cast<Album>(item.get())) out.push_back(album->name()->UTF8String());
            else out.push_back("");
        }
        return out;
    }
    void rebuildAndDraw() {
        view->rebuild();
        draw();
    }
    void draw() {
        const NSRect visible = NSMakeRect(0, 0, kWidth, kHeight);
        CGContextSaveGState(ctx);
        CGContextTranslateCTM(ctx, 0, kHeight);
        CGContextScaleCTM(ctx, 1, -1);
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(ctx, true));
        view->drawRect(visible);
        NSGraphicsContext::setCurrentContext(nullptr);
        CGContextRestoreGState(ctx);
    }
};

// The same rows with cairo and pango: the list's background, a 16 x 16
// icon and the name in the list's font.
struct CairoRows {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t *icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    PangoFontDescription *font = pango_font_description_from_string("Sans 11");
    CairoRows() {
        cairo_t *cr = cairo_create(icon);
        cairo_set_source_rgba(cr, 0.3, 0.4, 0.7, 0.9);
        cairo_arc(cr, 8, 8, 7, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    ~CairoRows() {
        pango_font_description_free(font);
        cairo_surface_destroy(icon);
        cairo_surface_destroy(surface);
    }
    void draw(const std::vector<std::string> &names) {
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 209 / 255.0, 215 / 255.0, 226 / 255.0);
        cairo_paint(cr);
        PangoLayout *layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, (kWidth - 40) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        for (size_t row = 0; row < names.size(); ++row) {
            const double y = double(row) * 20;
            cairo_set_source_surface(cr, icon, 14, y + 2);
            cairo_paint(cr);
            pango_layout_set_text(layout, names[row].c_str(), -1);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, 36, y + 3);
            pango_cairo_show_layout(cr, layout);
        }
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
};

void sourceListCase(const std::string &home) {
    CairoRows rows;
    std::vector<double> perFrame;
    for (int albums : {1000, 10000}) {
        SourceList list(home, albums);
        if (!list.view) {
            std::printf("archive source_list albums=%d not measured: the sample library could not be opened\n", albums);
            continue;
        }
        const std::vector<std::string> names = list.visibleNames();
        // Both sides put something on the rows: the share of pixels unlike the top-left one.
        std::fill(list.pixels.begin(), list.pixels.end(), 0u);
        list.rebuildAndDraw();
        rows.draw(names);
        const auto *plain = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(rows.surface));
        size_t oursMarked = 0, plainMarked = 0;
        for (size_t i = 0; i < list.pixels.size(); ++i) {
            oursMarked += (list.pixels[i] & 0xffffff) != (list.pixels[0] & 0xffffff);
            plainMarked += (plain[i] & 0xffffff) != (plain[0] & 0xffffff);
        }
        std::printf("archive source_list_check albums=%d ours_marked=%.3f baseline_marked=%.3f\n", albums,
                    double(oursMarked) / double(list.pixels.size()), double(plainMarked) / double(list.pixels.size()));
        if (oursMarked == 0) {
            // A frame that put nothing on the rows measures a skipped draw, not the rows.
            std::printf("archive source_list albums=%d not measured: the list drew nothing\n", albums);
            continue;
        }
        // The case: the visible rows drawn after a rebuild; the rebuild itself
        // (every album's row made again) is reported per album beside it. A
        // frame takes a fraction of a millisecond: each run times a few in a
        // row, so that one preempted frame does not decide the run.
        auto frames = [](const std::function<void()> &frame) {
            return [frame] {
                for (int i = 0; i < kFramesPerRun; ++i) frame();
            };
        };
        auto [oRun, bRun] = bench::Interleaved(frames([&] { list.draw(); }), frames([&] { rows.draw(names); }), 5);
        const double o = oRun / kFramesPerRun, b = bRun / kFramesPerRun;
        perFrame.push_back(o);
        std::printf("archive source_list albums=%d rows=%zu list_rows=%ld ours_ms=%.3f "
                    "baseline=cairo_pango_rows baseline_ms=%.3f ratio=%.3f\n",
                    albums, names.size(), long(list.view->numberOfRows()), o * 1e3, b * 1e3, b > 0 ? o / b : 0.0);
        auto [r, unused] = bench::Interleaved([&] { list.rebuildAndDraw(); }, [] {}, 5);
        (void)unused;
        std::printf("archive source_list_rebuild albums=%d ours_ms=%.3f ours_us_per_album=%.3f\n", albums, r * 1e3,
                    r * 1e6 / albums);
        std::fflush(stdout);
    }
    if (perFrame.size() == 2)
        std::printf("archive source_list frame_spread_1000_to_10000=%.1f%%\n",
                    100.0 * std::fabs(perFrame[1] - perFrame[0]) / perFrame[0]);
}


// ---- The text search

// The word searched for: the keyword of every fourth photo.
constexpr const char *kWord = "Travel";
// Timed runs of each side at either size: a search of the smaller library
// takes a few milliseconds, and the median of five of them moves with the
// machine's load by a factor of two. Each run is still one search after the
// other side's, as at the larger size.
constexpr unsigned kSearchRuns = 25;

// The same photos by one query on the library file: the word anywhere in a
// caption, comments, a keyword's title or the event's name.
constexpr const char *kBaselineQuery =
    "select count(*) from SqPhotoInfo p left join SqEvent e on e.primaryKey = p.event "
    "where p.caption like ?1 or p.comments like ?1 or e.name like ?1 or exists ("
    "select 1 from KeywordsPhotosJoin j join SqKeyword k on k.primaryKey = j.sqKeyword "
    "where j.sqPhotoInfo = p.primaryKey and k.title like ?1)";

struct SearchLibrary {
    std::string root;
    Ref<DBDocument> doc;
    ArchiveWindowLayout layout;
    sqlite3 *plain = nullptr;
    sqlite3_stmt *query = nullptr;

    SearchLibrary(const std::string &home, int photos) : root(home + "/search-" + std::to_string(photos)) {
        kr::fs::createDirectory(root, true);
        oldlib::OldLibrary lib = oldlib::sampleLibrary(photos, false);
        if (!oldlib::writeGeneration3(root, lib)) return;
        doc = makeRef<DBDocument>();
        if (!doc->setRoot(NSString::stringWithUTF8String(root), true)) {
            doc = nullptr;
            return;
        }
        layout = ArchiveWindowLayout::build(doc.get());
        auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        if (mgr && mgr->archiveAlbum()) doc->setCurrentAlbum(mgr->archiveAlbum());
        const std::string file = root + "/KestroMain.db";
        if (sqlite3_open_v2(file.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(plain, kBaselineQuery, -1, &query, nullptr) != SQLITE_OK) {
            std::printf("archive text_search photos=%d baseline query failed: %s\n", photos,
                        plain ? sqlite3_errmsg(plain) : "no database");
            if (query) sqlite3_finalize(query);
            query = nullptr;
        }
    }
    ~SearchLibrary() {
        if (query) sqlite3_finalize(query);
        if (plain) sqlite3_close(plain);
        if (layout.controller) layout.controller->prepareForRelease();
        if (layout.window) layout.window->close();
        KRVirtualScreen::drain();
        layout = {};
        if (doc) doc->close();
        doc = nullptr;
        kr::fs::removeItem(root);
    }
    bool usable() const { return doc && layout.controller && query; }
    // Our search: the searcher's album for the word, its conditions run.
    size_t search() {
        KRArchiveSearcher *searcher = layout.controller->krArchiveSearcher();
        searcher->searchForObject(NSString::stringWithUTF8String(kWord), PopupSearchKindAll);
        FilterAlbum *album = searcher->filterAlbum();
        auto *mgr = dynamic_cast<AlbumMgr *>(doc->albumMgr());
        if (!album || !mgr) return 0;
        ImageDB *db = doc->db();
        db->beginWriteTransaction();
        album->filterPhotos(*mgr);
        const size_t found = album->photoKeys().size();
        db->endTransaction();
        return found;
    }
    // One photo's caption changed, as a user's edit does: every list kept
    // from the library's values is then out of date.
    void changeCaption(int serial) {
        ImageDB *db = doc->db();
        db->beginWriteTransaction();
        ImageDBPhotoIterator photos(db);
        if (KRPhotoInfo *photo = photos.next())
            photo->setCaption(NSString::stringWithUTF8String("Edited " + std::to_string(serial)), true, false);
        db->endTransaction();
    }
    size_t baseline() {
        const std::string pattern = std::string("%") + kWord + "%";
        sqlite3_reset(query);
        sqlite3_bind_text(query, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        const size_t found = sqlite3_step(query) == SQLITE_ROW ? size_t(sqlite3_column_int64(query, 0)) : 0;
        sqlite3_reset(query);  // the read ends: the library's own writes go on
        return found;
    }
};

void textSearchCase(const std::string &home) {
    std::vector<double> perPhoto, baselinePerPhoto;
    for (int photos : {10000, 100000}) {
        SearchLibrary library(home, photos);
        if (!library.usable()) {
            std::printf("archive text_search photos=%d not measured: the library could not be converted or read\n",
                        photos);
            continue;
        }
        const size_t ours = library.search(), plain = library.baseline();
        std::printf("archive text_search_check photos=%d word=%s ours_found=%zu baseline_found=%zu\n", photos, kWord,
                    ours, plain);
        volatile size_t sink = 0;
        auto [o, b] = bench::Interleaved([&] { sink = sink + library.search(); },
                                         [&] { sink = sink + library.baseline(); }, kSearchRuns);
        perPhoto.push_back(o / photos);
        baselinePerPhoto.push_back(b / photos);
        std::printf("archive text_search photos=%d ours_ms=%.3f baseline=sqlite_like_query baseline_ms=%.3f "
                    "ratio=%.3f ours_us_per_photo=%.4f\n",
                    photos, o * 1e3, b * 1e3, b > 0 ? o / b : 0.0, o * 1e6 / photos);
        // The first search after an edit: it pays for whatever the search
        // keeps between searches being made again. Median of five edits.
        std::vector<double> afterChange;
        for (int i = 0; i < 5; ++i) {
            library.changeCaption(i);
            afterChange.push_back(bench::Seconds([&] { sink = sink + library.search(); }));
        }
        std::printf("archive text_search_after_change photos=%d ours_ms=%.3f ours_us_per_photo=%.4f\n", photos,
                    bench::Median(afterChange) * 1e3, bench::Median(afterChange) * 1e6 / photos);
        std::fflush(stdout);
    }
    // The baseline's own spread beside ours: how much of the growth the
    // machine's caches give any walk of the larger file.
    if (perPhoto.size() == 2)
        std::printf("archive text_search per_photo_spread_10000_to_100000=%.1f%% baseline_spread=%.1f%%\n",
                    100.0 * std::fabs(perPhoto[1] - perPhoto[0]) / perPhoto[0],
                    100.0 * std::fabs(baselinePerPhoto[1] - baselinePerPhoto[0]) / baselinePerPhoto[0]);
}

}  // namespace

int main() {
    const std::string home = bench::pinDesktop("bench-archive");
    if (home.empty()) return 1;
    FirstButton alerts;
    DBSetAlertBackend(&alerts);
    AlbumMgr::installStoreFactories();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 900), 1));
    NSApplication::sharedApplication();
    textSearchCase(home);
    sourceListCase(home);
    KRVirtualScreen::drain();
    NSApplication::resetSharedApplication();
    DBSetAlertBackend(nullptr);
    kr::fs::removeItem(home);
    return 0;
}
