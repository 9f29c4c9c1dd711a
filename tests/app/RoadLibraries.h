// The older libraries the road is proved on, and how their folders are
// compared: generation 1 (an archive below version 51) with one image file
// no photo refers to, generations 2 and 3 as the old-library builder writes
// them.
#pragma once

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/Filter.h"
#include "platform/Foundation/NSArchiver.h"
#include "tests/fixtures/SqliteReader.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace road_test {

// The generation-1 library's orphan: an image in an event folder that no
// photo names.
inline constexpr const char *kOrphan = "2007/Roll 1/Stray.jpg";

inline bool makeRoadLibrary(const std::string &root, int generation, int photos, std::string *error)
{
    if (!oldlib::makeOldLibrary(root, generation, photos, error))
        return false;
    if (generation == 1 && !oldlib::writeTinyJPEG(root + "/" + kOrphan, 200, 30, 30)) {
        *error = "cannot write the orphan";
        return false;
    }
    return true;
}

// The album kinds of an older library's album folder, one archive each
// beside the others: a folder with an album inside, a slideshow, a book, a
// saved print, a published and a subscribed album (photos 1-6 exist; the
// key lists hold a duplicate and a photo that does not).
template <class Kind>
Ref<Kind> roadAlbum(const char *name, Key key, std::vector<Key> photoKeys)
{
    auto album = makeRef<Kind>();
    album->setName(NSString::stringWithUTF8String(name));
    album->setKey(key);
    if (!photoKeys.empty())
        album->_setKeys(KeyMgr::keyMgrWithKeys(photoKeys.data(), photoKeys.size()));
    return album;
}

inline bool writeAlbumKinds(const std::string &root)
{
    auto trips = roadAlbum<FolderAlbum>("Trips", 900, {});
    trips->addChild(roadAlbum<Album>("Lyon", 901, {3, 1, 2, 1, 9999}));
    auto feed = roadAlbum<SubscribedAlbum>("Feed", 906, {});
    feed->setSubscriptionURL("photo://gallery.example.org/feed"_ns);
    const std::vector<std::pair<const char *, Ref<Album>>> albums = {
        {"Trips", trips},
        {"Show", roadAlbum<SlideshowAlbum>("Show", 902, {5, 4})},
        {"Book", roadAlbum<BookAlbum>("Book", 903, {6, 2})},
        {"Prints", roadAlbum<PrintAlbum>("Prints", 904, {1})},
        {"Web", roadAlbum<PublishedAlbum>("Web", 905, {2, 3})},
        {"Feed", feed}};
    std::error_code ec;
    std::filesystem::create_directories(root + "/" + oldlib::albumFolderName(), ec);
    for (const auto &[name, album] : albums)
        if (!NSArchiver::archiveRootObject(album, NSString::stringWithUTF8String(root + "/" + oldlib::albumFolderName() + "/" + name)))
            return false;
    return true;
}

// The road library with the album kinds: generations 1 and 2 keep them in
// their album folder, generation 3 in the album data of its own file (with
// a smart album, an event album, the trash and a roll album beside them).
inline bool makeRoadLibraryWithAlbumKinds(const std::string &root, int generation, int photos, std::string *error)
{
    if (generation == 3) {
        oldlib::OldLibrary lib = oldlib::sampleLibrary(photos);
        oldlib::addEveryAlbumKind(lib);
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        if (!oldlib::writeImages(root, lib) || !oldlib::writeGeneration3(root, lib)) {
            *error = "cannot write the generation-3 library";
            return false;
        }
        return true;
    }
    if (!makeRoadLibrary(root, generation, photos, error))
        return false;
    if (generation < 3 && !writeAlbumKinds(root)) {
        *error = "cannot write the albums";
        return false;
    }
    return true;
}

// The stored conditions of a smart album's row, each as "type operation key"
// (the row read with SQLite, its archive with the condition codec).
inline std::vector<std::string> storedConditions(const std::string &mainPath, Key album)
{
    std::vector<std::string> out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(mainPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT filterArrayData FROM SqFilterAlbum WHERE primaryKey = ?", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_bind_int64(stmt, 1, album) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const void *bytes = sqlite3_column_blob(stmt, 0);
        auto data = NSData::dataWithBytes(bytes, NSUInteger(sqlite3_column_bytes(stmt, 0)));
        if (auto conditions = bytes ? FilterArrayFromData(data) : nullptr)
            for (const id &o : *conditions)
                if (auto c = kr_cast<Filter>(o))
                    out.push_back(std::to_string(c->type()) + " " + std::to_string(c->operation()) + " " +
                                  std::to_string(c->keyArg1()));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The album kinds of a road library of `photos` photos, each in its rows:
// 7 albums, 3 + 2 + 2 + 1 + 2 memberships (duplicates once, the missing
// photo left out), one row per kind table; generation 3 also the smart and
// event albums' rows (the event album naming the first event), the trash
// with its photo, and the roll album turned into the event it stood for.
inline void expectAlbumKinds(const std::string &root, int generation, int photos)
{
    using kr_test::queryFileTexts;
    using Rows = std::vector<std::string>;
    const std::string main = root + "/KestroMain.db";
    EXPECT_EQ(queryFileTexts(main, "SELECT count(*) FROM SqAlbum WHERE primaryKey BETWEEN 900 AND 906"), Rows{"7"});
    EXPECT_EQ(queryFileTexts(main, "SELECT count(*) FROM AlbumsPhotosJoin WHERE sqAlbum BETWEEN 900 AND 906"),
              Rows{"10"});
    EXPECT_EQ(queryFileTexts(main, "SELECT (SELECT count(*) FROM SqSlideshowAlbum WHERE primaryKey = 902) + "
                                   "(SELECT count(*) FROM SqBookAlbum WHERE primaryKey = 903) + "
                                   "(SELECT count(*) FROM SqPrintAlbum WHERE primaryKey = 904) + "
                                   "(SELECT count(*) FROM SqPublishedAlbum WHERE primaryKey IN (905, 906)) + "
                                   "(SELECT count(*) FROM SqSubscribedAlbum WHERE primaryKey = 906)"),
              Rows{"6"});
    if (generation < 3)
        return;
    const oldlib::OldLibrary lib = oldlib::sampleLibrary(photos, false);
    // The event album keeps its event as a condition naming it (event type, operation "Equal").
    EXPECT_EQ(queryFileTexts(main, "SELECT count(*) FROM SqFilterAlbum WHERE primaryKey IN (907, 908)"), Rows{"2"});
    EXPECT_EQ(storedConditions(main, 907), Rows{});
    EXPECT_EQ(storedConditions(main, 908), Rows{"6 1 " + std::to_string(lib.events.front().key)});
    EXPECT_EQ(queryFileTexts(main, "SELECT className || ' ' || albumGroup FROM SqAlbum WHERE primaryKey IN "
                                   "(902, 903, 904, 905, 906, 907, 908) ORDER BY primaryKey"),
              (Rows{"SlideshowAlbum 32768", "BookAlbum 16384", "PrintAlbum 524288", "PublishedAlbum 1048576",
                    "SubscribedAlbum 256", "FilterAlbum 4096", "EventAlbum 8388608"}));
    EXPECT_EQ(queryFileTexts(main, "SELECT contactSheetColumns || ' ' || photoLayoutPref || ' ' || printerName "
                                   "FROM SqPrintAlbum WHERE primaryKey = 904"),
              Rows{"4 2 Office"});
    EXPECT_EQ(queryFileTexts(main, "SELECT publishedURL FROM SqPublishedAlbum WHERE primaryKey = 905"),
              Rows{"http://gallery.example.org/web"});
    EXPECT_EQ(queryFileTexts(main, "SELECT subscriptionURL FROM SqSubscribedAlbum WHERE primaryKey = 906"),
              Rows{"http://gallery.example.org/feed"});
    EXPECT_EQ(queryFileTexts(main, "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999004"), Rows{"6"});
    EXPECT_EQ(queryFileTexts(main, "SELECT count(*) FROM SqAlbum WHERE className = 'RollAlbum'"), Rows{"0"});
    // Every old event is kept (photos recovered from leftovers may bring an event of their own).
    std::string keys;
    for (const auto &event : lib.events)
        keys += (keys.empty() ? "" : ",") + std::to_string(event.key);
    EXPECT_EQ(queryFileTexts(main, "SELECT count(*) FROM SqEvent WHERE primaryKey IN (" + keys + ")"),
              Rows{std::to_string(lib.events.size())});
}

inline std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Relative path -> "D" for a folder, "L <target>" for a link, "F <bytes>".
inline std::map<std::string, std::string> tree(const std::string &root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = "L " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "D";
        else
            out[rel] = "F " + fileBytes(it->path().string());
    }
    return out;
}

// Runs `count` child processes side by side, at most five at once: start(i)
// makes child i and answers its pid, ended(i, status) is told its wait
// status; a child still running after `deadline` is killed (SIGKILL) and
// overdue(i) told once. With killAfter, child i is also killed (SIGKILL, not
// overdue) once it has run killAfter(i) (a zero duration: never).
inline void runSideBySide(size_t count, const std::function<pid_t(size_t)> &start,
                          const std::function<void(size_t, int)> &ended, std::chrono::seconds deadline,
                          const std::function<void(size_t)> &overdue,
                          const std::function<std::chrono::steady_clock::duration(size_t)> &killAfter = nullptr)
{
    using Clock = std::chrono::steady_clock;
    struct Live {
        size_t index;
        Clock::time_point started;
        bool killed;
        bool sent = false;  // the kill of killAfter
    };
    const size_t width = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 5);
    std::map<pid_t, Live> live;
    size_t next = 0;
    while (next < count || !live.empty()) {
        while (live.size() < width && next < count) {
            const pid_t pid = start(next);
            live[pid] = {next++, Clock::now(), false};
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0 && live.count(pid)) {
            const size_t index = live[pid].index;
            live.erase(pid);
            ended(index, status);
            continue;
        }
        for (auto &[child, run] : live) {
            const Clock::duration ran = Clock::now() - run.started;
            if (killAfter && !run.sent && killAfter(run.index) > Clock::duration::zero() && ran >= killAfter(run.index)) {
                run.sent = true;
                ::kill(child, SIGKILL);
            }
            if (!run.killed && ran > deadline) {
                run.killed = true;
                ::kill(child, SIGKILL);
                overdue(run.index);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace road_test
