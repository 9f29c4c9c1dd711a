// The tool run as a user runs it on old libraries damaged in every way a
// disk, a copy or a hand can damage them: each file of the library cut short,
// with flipped bytes, replaced by noise or unreadable; a folder replaced by a
// file; links that loop; photos the archive names gone; a stale journal.
// Whatever the damage, the tool ends by itself with 0 or 1 (an old library is
// never "already current") and nothing of the user's is lost: not upgraded,
// the library is as it was (only the launch mark is new); upgraded, the
// databases are sound, the old archives are kept byte for byte as ".bak" and
// every file of the old library is still in it somewhere. The runs go side
// by side in child processes, each under a deadline; damages of permissions
// run as an ordinary user when the test runs as the superuser. The libraries
// are the old-library builder's of every generation, and the independent
// writer's (python3, from the old forms' byte layouts) of every generation,
// whose archives are damaged.
#include "tests/Backup/ChildProcess.h"
#include "tests/app/RoadLibraries.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef __has_feature
#define __has_feature(x) 0
#endif

extern char **environ;

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
constexpr auto kDeadline = std::chrono::seconds(240);
#else
constexpr bool kSanitized = false;
constexpr auto kDeadline = std::chrono::seconds(60);
#endif

// Relative path -> "<mode> F <bytes>", "<mode> D", "<mode> L <target>" or
// "<mode> ?" (unreadable); links are not followed.
using Snapshot = std::map<std::string, std::string>;

void snapshotInto(const std::string &root, const std::string &rel, Snapshot &out)
{
    const std::string path = rel.empty() ? root : root + "/" + rel;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    std::string item = std::to_string(st.st_mode & 07777) + " ";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        item += "L " + fs::read_symlink(path, ec).string();
    } else if (S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        item += in ? "F " + road_test::fileBytes(path) : "?";
    } else if (S_ISDIR(st.st_mode)) {
        item += "D";
        if (DIR *dir = ::opendir(path.c_str())) {
            std::vector<std::string> names;
            while (dirent *e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
            ::closedir(dir);
            for (const std::string &name : names)
                snapshotInto(root, rel.empty() ? name : rel + "/" + name, out);
        } else {
            item += " ?";
        }
    }
    if (!rel.empty())
        out[rel] = item;
}

Snapshot snapshot(const std::string &root)
{
    Snapshot out;
    snapshotInto(root, "", out);
    return out;
}

std::string contentOf(const std::string &item)
{
    const size_t at = item.find(" F ");
    return at == std::string::npos ? std::string() : item.substr(at + 3);
}

const char *const kDatabases[] = {"KestroMain.db", "KestroAux.db", "face.db"};

// 'F' file, 'D' folder, 'L' link, '?' unreadable.
char kindOf(const std::string &item) { return item[item.find(' ') + 1]; }

bool isFile(const std::string &item) { return kindOf(item) == 'F'; }

// A seed of its own for each damaged path, the same in every run.
uint32_t seedOf(const std::string &text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Damage {
    Damage(std::string name, std::function<void(const std::string &root)> apply, std::string unreadable = {},
           bool permissions = false)
        : name(std::move(name)), apply(std::move(apply)), unreadable(std::move(unreadable)), permissions(permissions)
    {
    }
    std::string name;
    std::function<void(const std::string &root)> apply;
    std::string unreadable;  // a file the damage leaves unreadable: it is not the upgrade's to remove
    bool permissions;        // a damage of permissions: the superuser would not see it
};

// The damages of one regular file of the library.
void addFileDamages(const std::string &rel, std::vector<Damage> &out)
{
    auto cutTo = [rel](std::function<uintmax_t(uintmax_t)> size) {
        return [rel, size](const std::string &root) {
            const std::string path = root + "/" + rel;
            fs::resize_file(path, size(fs::file_size(path)));
        };
    };
    out.push_back({rel + " truncated to 0", cutTo([](uintmax_t) { return 0; })});
    out.push_back({rel + " truncated to half", cutTo([](uintmax_t n) { return n / 2; }), rel});
    out.push_back({rel + " without its last byte", cutTo([](uintmax_t n) { return n ? n - 1 : 0; })});
    // The archives get a few sets of flipped bytes.
    const int flips = rel.rfind("Catalog", 0) == 0 ? 4 : 1;
    for (int k = 0; k < flips; ++k)
        out.push_back({rel + " with flipped bytes (set " + std::to_string(k) + ")", [rel, k](const std::string &root) {
                           std::string bytes = road_test::fileBytes(root + "/" + rel);
                           std::mt19937 random(seedOf(rel) + uint32_t(k) * 7919u);
                           for (int i = 0; i < 3 && !bytes.empty(); ++i)
                               bytes[random() % bytes.size()] ^= char(1 + random() % 255);
                           writeBytes(root + "/" + rel, bytes);
                       }});
    out.push_back({rel + " replaced by noise", [rel](const std::string &root) {
                       std::string bytes(fs::file_size(root + "/" + rel), '\0');
                       std::mt19937 random(seedOf(rel) + 1);
                       for (char &c : bytes)
                           c = char(random());
                       writeBytes(root + "/" + rel, bytes);
                   },
                   rel});
    out.push_back({rel + " unreadable", [rel](const std::string &root) {
                       fs::permissions(root + "/" + rel, fs::perms::none);
                   },
                   rel, true});
    if (fs::path(rel).parent_path().empty())
        out.push_back({rel + " replaced by a folder", [rel](const std::string &root) {
                           fs::remove(root + "/" + rel);
                           fs::create_directory(root + "/" + rel);
                       }});
}

// The third generation with what older programs left beside it: the chunked
// file's ".temp" twin, an import folder with a stray image, the thumbnail
// maps and segment files, the datastore files.
constexpr int kWithLeftovers = 4;
// Generations 1 to 3 as the independent writer (python3, from the old forms'
// byte layouts) writes them: 11, 12 and 13. Their archives are damaged.
constexpr int kIndependent = 10;

bool independent(int param) { return param > kIndependent; }

// The independent writer's library of that generation (archive version 13,
// 50, chunked file of version 101) at root.
bool writeIndependentLibrary(const std::string &root, int generation, std::string *error)
{
    static const char *const versions[] = {"", "--archive-version 13", "--archive-version 50", "--dbvs 101"};
    const std::string writer = std::string(KR_SOURCE_DIR "/tests/fixtures/pyoldlib/make_old_library.py");
    *error = upgrade_test::commandOutput("TZ=UTC LC_ALL=C python3 '" + writer + "' '" + root + "' --generation " +
                                         std::to_string(generation) + " " + versions[generation] + " --manifest '" +
                                         root + ".json' 2>&1 && echo written");
    return error->find("written") != std::string::npos;
}
constexpr unsigned kLeftovers = oldlib::kLeftoverTempTwin | oldlib::kLeftoverImportFolders |
                                oldlib::kLeftoverMaps | oldlib::kLeftoverDatastore;

// Made anew by the upgrade, so they may go: the old thumbnails, the
// thumbnail maps and segment files, the datastore; and the program's own
// journal, which its recovery consumes.
bool regenerable(const std::string &rel)
{
    static const std::set<std::string> names = [] {
        std::set<std::string> out = {"Thumb32Segment.data", "Thumb64Segment.data", "ThumbJPGSegment.data",
                                     "FileJournal.txt"};
        for (const char *key : {"IDBThumb32Map", "IDBThumb64Map", "IDBThumbJPGMap", "IDBDatastoreFileName",
                                "IDBDatastoreDotFileName", "IDBSeekaraTickler"})
            out.insert(oldlib::imageDBName(key));
        return out;
    }();
    return rel.find("/Thumbs/") != std::string::npos || names.count(rel);
}

// Converted into the new library's records, so they go once read: the
// per-photo data and attribute files, the folder archive of the first
// generation and the album archives of the album folder.
bool convertedAway(const std::string &rel)
{
    return rel.find("/Data/") != std::string::npos || rel == oldlib::dirArchiveName() ||
           rel.rfind(oldlib::albumFolderName() + "/", 0) == 0;
}

// Every archive at the root; of the files of one kind in one folder (the
// images of an event, the data files of its photos) and of the files the
// upgrade makes anew the first and the last, under the sanitizers the first
// only.
std::vector<std::string> filesToDamage(const Snapshot &pristine)
{
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> kinds;
    for (const auto &[rel, item] : pristine) {
        if (!isFile(item))
            continue;
        const fs::path path(rel);
        if (regenerable(rel))
            kinds["regenerable"].push_back(rel);
        else if (path.parent_path().empty())
            files.push_back(rel);
        else
            kinds[path.parent_path().string() + "|" + path.extension().string()].push_back(rel);
    }
    for (const auto &[kind, members] : kinds) {
        files.push_back(members.front());
        if (!kSanitized && members.size() > 1)
            files.push_back(members.back());
    }
    return files;
}

// The first image of the library's event folder.
std::string firstImage(const Snapshot &pristine)
{
    for (const auto &[rel, item] : pristine)
        if (isFile(item) && rel.find("/IMG_") != std::string::npos)
            return rel;
    return {};
}

// The damages of the archives at the root: the files the reader reads.
std::vector<Damage> archiveDamagesOf(const Snapshot &pristine)
{
    std::vector<Damage> out;
    for (const auto &[rel, item] : pristine)
        if (isFile(item) && fs::path(rel).parent_path().empty() && !regenerable(rel))
            addFileDamages(rel, out);
    return out;
}

std::vector<Damage> damagesOf(const Snapshot &pristine)
{
    std::vector<Damage> out;
    for (const std::string &rel : filesToDamage(pristine))
        addFileDamages(rel, out);
    for (const auto &entry : pristine) {
        const std::string rel = entry.first;
        if (kindOf(entry.second) != 'D')
            continue;
        out.push_back({rel + " replaced by a file", [rel](const std::string &root) {
                           fs::remove_all(root + "/" + rel);
                           writeBytes(root + "/" + rel, "not a folder\n");
                       }});
        out.push_back({rel + " unreadable", [rel](const std::string &root) {
                           fs::permissions(root + "/" + rel, fs::perms::none);
                       },
                       "", true});
    }
    const std::string image = firstImage(pristine);
    const std::string event = fs::path(image).parent_path().string();
    out.push_back({"a link to itself in the event folder", [event](const std::string &root) {
                       fs::create_symlink("Loop", root + "/" + event + "/Loop");
                   }});
    out.push_back({"a link to its parent in the event folder", [event](const std::string &root) {
                       fs::create_directory_symlink("..", root + "/" + event + "/Up");
                   }});
    out.push_back({image + " a link to itself", [image](const std::string &root) {
                       fs::remove(root + "/" + image);
                       fs::create_symlink(fs::path(image).filename(), root + "/" + image);
                   }});
    out.push_back({"a stale journal naming " + image + " as added", [image](const std::string &root) {
                       std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the copy's clock tick
                       writeBytes(root + "/FileJournal.txt", "A (add)\n\t" + root + "/" + image + "\n\n");
                   }});
    out.push_back({image + " missing", [image](const std::string &root) { fs::remove(root + "/" + image); }});
    out.push_back({"every image missing", [pristine](const std::string &root) {
                       for (const auto &[rel, item] : pristine)
                           if (rel.find("/IMG_") != std::string::npos)
                               fs::remove(root + "/" + rel);
                   }});
    out.push_back({"the event folders a link to a folder outside the library", [event](const std::string &root) {
                       const std::string top = fs::path(event).begin()->string();
                       fs::create_directories(root + " outside");
                       fs::rename(root + "/" + top, root + " outside/" + top);
                       fs::create_directory_symlink(root + " outside/" + top, root + "/" + top);
                   }});
    out.push_back({"the event folders missing", [event](const std::string &root) {
                       fs::remove_all(root + "/" + fs::path(event).begin()->string());
                   }});
    out.push_back({image + " renamed to a name that is not UTF-8", [image](const std::string &root) {
                       fs::rename(root + "/" + image,
                                  root + "/" + fs::path(image).parent_path().string() + "/IMG_\xff\xfe.jpg");
                   }});
    return out;
}

// One run of the tool on one damaged library.
struct ToolRun {
    std::string damage, unreadable, home, root;
    Snapshot outsideBefore;  // a folder beside the library that a damage links to
    bool asNobody = false;  // run by an ordinary user, not the superuser
    int generation = 0;     // of a road library with the album kinds (0: none to check)
    Snapshot before;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
    bool ended = false, timedOut = false;
    int status = 0;
    std::string output;
};

// The environment of a user with an empty home, no display, a pinned time
// zone and locale; the rest (the path, the sanitizers' options) inherited.
std::vector<std::string> environmentFor(const std::string &home)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        static const std::set<std::string> replaced = {"HOME", "DISPLAY", "WAYLAND_DISPLAY", "TZ", "LANG",
                                                       "KR_DEFAULTS_ROOT", "KR_KILL_AT", "KR_COUNT_STEPS"};
        if (!replaced.count(name) && name.rfind("XDG_", 0) != 0 && name.rfind("LC_", 0) != 0)
            env.push_back(entry);
    }
    for (const std::string &entry :
         {"HOME=" + home, "KR_DEFAULTS_ROOT=" + home + "/prefs", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_RUNTIME_DIR=" + home + "/run", std::string("TZ=UTC"), std::string("LC_ALL=C.UTF-8"),
          std::string("LANG=C.UTF-8")})
        env.push_back(entry);
    return env;
}

// The superuser runs the tool as this user on damages of permissions.
constexpr uid_t kNobody = 65534;
constexpr const char *kSetpriv = "/usr/bin/setpriv";

void start(ToolRun &run)
{
    const std::vector<std::string> env = environmentFor(run.home);
    std::vector<std::string> args = {KR_UPGRADE_TOOL, "-KRAnswerDefaults", "YES", "-RootDirectory", run.root};
    if (run.asNobody)
        args.insert(args.begin(), {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
    std::vector<char *> envp, argv;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const std::string outputPath = run.home + "/output.txt";
    std::fflush(nullptr);
    run.started = std::chrono::steady_clock::now();
    run.pid = ::fork();
    if (run.pid != 0)
        return;
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    if (::chdir(run.home.c_str()) != 0)
        ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Runs every run, a few at once, each under the deadline.
void runAll(std::vector<ToolRun> &runs)
{
    const size_t width = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 5);
    std::map<pid_t, ToolRun *> live;
    size_t next = 0;
    while (next < runs.size() || !live.empty()) {
        while (live.size() < width && next < runs.size()) {
            start(runs[next]);
            live[runs[next].pid] = &runs[next];
            ++next;
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0 && live.count(pid)) {
            ToolRun &run = *live[pid];
            live.erase(pid);
            run.ended = true;
            run.status = status;
            run.output = road_test::fileBytes(run.home + "/output.txt");
            continue;
        }
        for (auto &[child, run] : live)
            if (!run->timedOut && std::chrono::steady_clock::now() - run->started > kDeadline) {
                run->timedOut = true;
                ::kill(child, SIGKILL);
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string shellQuoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// SQLite's own check of each database, read by python3's sqlite3 in one
// process: path -> its answer ("ok" for a sound database).
std::map<std::string, std::string> integrityOf(const std::vector<std::string> &paths)
{
    if (paths.empty())
        return {};
    std::string command = "LC_ALL=C.UTF-8 TZ=UTC python3 -c \"import sqlite3,sys\n"
                          "for p in sys.argv[1:]:\n"
                          "  try: r = sqlite3.connect('file:' + p + '?mode=ro', uri=True)"
                          ".execute('pragma integrity_check').fetchone()[0]\n"
                          "  except Exception as e: r = str(e)\n"
                          "  print(r.replace(chr(10), ' '))\"";
    for (const std::string &path : paths)
        command += " " + shellQuoted(path);
    std::istringstream lines(upgrade_test::commandOutput(command + " 2>&1"));
    std::map<std::string, std::string> out;
    for (const std::string &path : paths)
        std::getline(lines, out[path]);
    return out;
}

// The alert lines the tool printed; each must be a sentence of the string
// tables, not a key or a format.
void expectClearAlerts(const ToolRun &run)
{
    size_t alerts = 0;
    for (size_t at = run.output.find("Alert: "); at != std::string::npos; at = run.output.find("Alert: ", at + 1)) {
        const std::string text = run.output.substr(at + 7, run.output.find('\n', at) - at - 7);
        ++alerts;
        EXPECT_TRUE(text.find(' ') != std::string::npos && text.find("%@") == std::string::npos &&
                    text.find("(null)") == std::string::npos)
            << "unclear alert: " << text;
    }
    EXPECT_GT(alerts, 0u) << "the user was told nothing";
}

// Not upgraded: every item as it was, with its mode; not even a launch mark
// is left behind (one the library had may carry the run's mark).
void expectUnchanged(const ToolRun &run)
{
    Snapshot after = snapshot(run.root), before = run.before;
    if (before.count("KestroLock.data")) {
        before.erase("KestroLock.data");
        after.erase("KestroLock.data");
    }
    for (const auto &[rel, item] : before)
        EXPECT_TRUE(after.count(rel) && after.at(rel) == item) << (after.count(rel) ? "changed: " : "removed: ")
                                                               << rel;
    for (const auto &[rel, item] : after)
        EXPECT_TRUE(before.count(rel)) << "added: " << rel;
    EXPECT_EQ(road_test::fileBytes(run.home + "/prefs/vnd.zenta.Kestro.plist").find("RootDirectory"),
              std::string::npos)
        << "a library that was not upgraded was stored";
}

// The image of a photo that has an original beside it: an archive below
// version 15 has the original's metadata copied into it (the file is made
// anew in "upgrade temp" and moves in after the commit).
bool receivesOriginalsMetadata(const std::string &rel, const Snapshot &before)
{
    const fs::path path(rel);
    const fs::path original = path.parent_path() / oldlib::imageDBName("IDBOriginalDirectory") / path.filename();
    return before.count(original.string()) && isFile(before.at(original.string()));
}

// Upgraded: sound databases, the old archives kept as ".bak" byte for byte,
// every other file of the old library still in it (moved or not), except an
// image that receives its original's metadata, which is still in its place.
void expectUpgraded(const ToolRun &run, const std::map<std::string, std::string> &integrity)
{
    EXPECT_NE(run.output.find("Upgraded library: " + run.root), std::string::npos);
    EXPECT_NE(run.output.find("Alert: Your library was upgraded."), std::string::npos);
    for (const char *name : kDatabases)
        EXPECT_EQ(integrity.at(run.root + "/" + name), "ok") << name;
    EXPECT_FALSE(fs::exists(run.root + "/upgrade temp"));
    EXPECT_NE(road_test::fileBytes(run.home + "/prefs/vnd.zenta.Kestro.plist").find(run.root), std::string::npos)
        << "the upgraded library was not stored as the library";
    const Snapshot after = snapshot(run.root);
    std::multiset<std::string> contents;
    for (const auto &[rel, item] : after)
        if (isFile(item))
            contents.insert(contentOf(item));
    for (const auto &[rel, item] : run.before) {
        if (!isFile(item) || contentOf(item).empty())
            continue;  // an empty file holds nothing to lose
        if (rel.rfind("Catalog", 0) == 0 && fs::path(rel).extension() == ".kestro") {
            const auto bak = after.find(rel + ".bak");
            EXPECT_TRUE(bak != after.end() && contentOf(bak->second) == contentOf(item)) << "not kept: " << rel;
        } else if (receivesOriginalsMetadata(rel, run.before)) {
            EXPECT_TRUE(after.count(rel) && isFile(after.at(rel))) << "lost: " << rel;
        } else if (!regenerable(rel) && (!convertedAway(rel) || rel == run.unreadable)) {
            const auto found = contents.find(contentOf(item));
            EXPECT_TRUE(found != contents.end()) << "lost: " << rel;
            if (found != contents.end())
                contents.erase(found);
        }
    }
}

void check(const ToolRun &run, const std::map<std::string, std::string> &integrity)
{
    SCOPED_TRACE(run.damage);
    ASSERT_FALSE(run.timedOut) << "the tool passed its deadline\n" << run.output;
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.output;
    for (const char *report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
    const int code = WEXITSTATUS(run.status);
    SCOPED_TRACE("exit " + std::to_string(code) + "\n" + run.output);
    ASSERT_TRUE(code == 0 || code == 1) << "an old library reported as current, or an unknown exit";
    EXPECT_EQ(snapshot(run.root + " outside"), run.outsideBefore) << "changed outside the library";
    expectClearAlerts(run);
    code == 0 ? expectUpgraded(run, integrity) : expectUnchanged(run);
    if (code == 0 && run.generation)
        road_test::expectAlbumKinds(run.root, run.generation, 6);  // what was upgraded lost no album
}

// Gives back what the damage took from the test's own clean-up.
void makeRemovable(const std::string &root)
{
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

// Makes the user the owner of everything below root (links themselves).
void giveTo(const std::string &root, uid_t user)
{
    ASSERT_EQ(::lchown(root.c_str(), user, user), 0) << root;
    for (auto &e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0) << e.path();
}

class UpgradeDamageTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kr-upgrade-damage-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mTemp = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        for (auto &e : fs::directory_iterator(mTemp, ec))
            makeRemovable(e.path().string());
        fs::remove_all(mTemp, ec);
    }
    std::string mTemp;
};

TEST_P(UpgradeDamageTest, NothingTheUserHadIsLost)
{
    ASSERT_EQ(::access(KR_UPGRADE_TOOL, X_OK), 0) << KR_UPGRADE_TOOL << " is not built";
    const std::string pristine = mTemp + "/pristine";
    std::string error;
    if (independent(GetParam()))
        ASSERT_TRUE(writeIndependentLibrary(pristine, GetParam() - kIndependent, &error)) << error;
    else
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(pristine, std::min(GetParam(), 3), 6, &error)) << error;
    if (GetParam() == kWithLeftovers) {
        ASSERT_TRUE(oldlib::writeLeftovers(pristine, kLeftovers));
    }
    const Snapshot files = snapshot(pristine);
    const std::vector<Damage> damages = independent(GetParam()) ? archiveDamagesOf(files) : damagesOf(files);
    std::vector<ToolRun> runs(damages.size());
    for (size_t i = 0; i < damages.size(); ++i) {
        ToolRun &run = runs[i];
        run.damage = damages[i].name;
        run.unreadable = damages[i].unreadable;
        run.generation = independent(GetParam()) ? 0 : std::min(GetParam(), 3);
        run.root = mTemp + "/library " + std::to_string(i);
        run.home = mTemp + "/home " + std::to_string(i);
        run.asNobody = damages[i].permissions && ::geteuid() == 0;
        if (run.asNobody && ::access(kSetpriv, X_OK) != 0)
            continue;  // left out: no way to run as an ordinary user
        fs::copy(pristine, run.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::create_directories(run.home + "/run");
        if (run.asNobody) {
            fs::permissions(mTemp, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            giveTo(run.root, kNobody);
            giveTo(run.home, kNobody);
        }
        damages[i].apply(run.root);
        run.before = snapshot(run.root);
        run.outsideBefore = snapshot(run.root + " outside");
    }
    std::erase_if(runs, [](const ToolRun &run) { return run.before.empty(); });
    runAll(runs);
    std::vector<std::string> databases;
    for (const ToolRun &run : runs)
        if (run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
            for (const char *name : kDatabases)
                databases.push_back(run.root + "/" + name);
    const auto integrity = integrityOf(databases);
    for (const ToolRun &run : runs)
        check(run, integrity);
}

// Album data that does not decode is refused before the commit as a
// damaged library: an album archive of the album folder cut inside its
// album, the album data block of generation 3 cut short. Exit 1, the
// damaged-library alert, nothing of the library changed.
TEST_F(UpgradeDamageTest, DamagedAlbumDataIsRefusedBeforeTheCommit)
{
    ASSERT_EQ(::access(KR_UPGRADE_TOOL, X_OK), 0) << KR_UPGRADE_TOOL << " is not built";
    const std::string albums = "/" + oldlib::albumFolderName();
    std::vector<ToolRun> runs(2);
    runs[0].damage = "the slideshow album's archive cut inside the album";
    runs[1].damage = "the album data block cut short";
    for (size_t i = 0; i < runs.size(); ++i) {
        ToolRun &run = runs[i];
        run.root = mTemp + "/library " + std::to_string(i);
        run.home = mTemp + "/home " + std::to_string(i);
        fs::create_directories(run.home + "/run");
    }
    std::string error;
    ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(runs[0].root, 2, 6, &error)) << error;
    const std::string show = runs[0].root + albums + "/Show";
    fs::resize_file(show, fs::file_size(show) / 2);
    oldlib::OldLibrary lib = oldlib::sampleLibrary(6);
    oldlib::addEveryAlbumKind(lib);
    lib.albumDataCut = 12;
    ASSERT_TRUE(oldlib::writeImages(runs[1].root, lib) && oldlib::writeGeneration3(runs[1].root, lib));
    for (ToolRun &run : runs) {
        run.before = snapshot(run.root);
        run.outsideBefore = snapshot(run.root + " outside");
    }
    runAll(runs);
    for (const ToolRun &run : runs) {
        check(run, {});
        SCOPED_TRACE(run.damage + "\n" + run.output);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1);
        EXPECT_NE(run.output.find("The library cannot be read"), std::string::npos);
        EXPECT_EQ(run.output.find("Upgraded library"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, UpgradeDamageTest,
                         ::testing::Values(1, 2, 3, kWithLeftovers, kIndependent + 1, kIndependent + 2,
                                           kIndependent + 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             if (info.param == kWithLeftovers)
                                 return std::string("Generation3WithLeftovers");
                             if (independent(info.param))
                                 return "IndependentGeneration" + std::to_string(info.param - kIndependent);
                             return "Generation" + std::to_string(info.param);
                         });

}  // namespace
