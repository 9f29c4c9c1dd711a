// The sharing server against nginx (one process, sendfile, keep-alive) over
// the same 2,000 thumbnails of about 40 KB, made in the run. A libcurl multi
// driver in a child process plays M clients at once; each fetches every
// thumbnail: from nginx one keep-alive GET per file, from ours item-data
// requests of 20 ids (the clients share the server's ten sessions, logged in
// before the clock starts). M = 1, 8, 32; each side one warm-up and five
// timed runs, alternating, reported by the median; both sides must deliver
// the same bytes. Then the server's memory: resident growth per streaming
// client (the largest over the M = 32 runs) and per idle kept-alive client.
// One line per case:
//   fetch M=<m> ours_s=.. baseline=nginx baseline_s=.. ratio=.. goal=1.5 bytes_equal=yes
//   memory <streaming|idle> clients=.. ours_kib=.. baseline=nginx baseline_kib=.. ratio=.. goal_kib=..
//
// Usage: bench_Sharing [photos]; the driver is this program started again as
// bench_Sharing --client <ours|nginx|idle-ours|idle-nginx> <port> <clients> <list file>.
#include "bench/BenchTiming.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "Sharing/Library/SharingContext.h"
#include "Sharing/Server/ShServer.h"
#include "images/ImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/CoreGraphics.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;
namespace fs = std::filesystem;

namespace {

constexpr int kIdsPerRequest = 20;
constexpr int kIdleClients = 48;  // below the server's connection limit
constexpr double kRunDeadline = 600;

// ---------------------------------------------------------------- the driver (child process)

uint32_t BigEndian(const unsigned char *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The value of the first item with this code, walking containers; 0 when none.
uint32_t FirstNumber(const std::string &body, const char *code) {
    size_t at = body.find(code);
    if (at == std::string::npos || at + 12 > body.size()) return 0;
    return BigEndian(reinterpret_cast<const unsigned char *>(body.data()) + at + 8);
}

// The file bytes of an item-data answer: adbs { ..., mlcl { mlit { ..., pfdt } ... } }.
uint64_t FileDataBytes(const std::string &body, int *entries) {
    const auto *p = reinterpret_cast<const unsigned char *>(body.data());
    const size_t n = body.size();
    auto items = [&](size_t from, size_t to, auto &&visit) {
        for (size_t at = from; at + 8 <= to;) {
            const uint64_t length = BigEndian(p + at + 4);
            if (at + 8 + length > to) return;
            visit(std::string(body, at, 4), at + 8, at + 8 + size_t(length));
            at += 8 + size_t(length);
        }
    };
    uint64_t total = 0;
    if (n < 8 || body.compare(0, 4, "adbs") != 0) return 0;
    items(8, n, [&](const std::string &code, size_t from, size_t to) {
        if (code != "mlcl") return;
        items(from, to, [&](const std::string &, size_t itemFrom, size_t itemTo) {
            items(itemFrom, itemTo, [&](const std::string &field, size_t a, size_t b) {
                if (field == "pfdt") total += b - a, ++*entries;
            });
        });
    });
    return total;
}

struct Client {
    CURL *easy = nullptr;
    std::string body;
    size_t step = 0;  // requests done
    uint32_t session = 0, database = 0;
    uint64_t bytes = 0;
    int entries = 0;
};

size_t Collect(char *data, size_t size, size_t count, void *user) {
    static_cast<Client *>(user)->body.append(data, size * count);
    return size * count;
}

std::string ItemRequest(const Client &client, const std::vector<std::string> &ids, size_t batch) {
    std::string query;
    for (size_t i = batch * kIdsPerRequest; i < std::min(ids.size(), (batch + 1) * kIdsPerRequest); ++i)
        query += (query.empty() ? "'dmap.itemid:" : ",'dmap.itemid:") + ids[i] + "'";
    return "/databases/" + std::to_string(client.database) + "/items?session-id=" + std::to_string(client.session) +
           "&meta=dpap.thumb,dmap.itemid,dpap.filedata&query=" + query;
}

// A file's path as a URL path: every byte but the unreserved ones and "/" escaped.
std::string URLPath(const std::string &path) {
    std::string out = "/";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            out += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// The next path of a client, or empty when it is done. Ours: the item-data
// requests; nginx: each file.
std::string NextPath(Client &client, bool ours, const std::vector<std::string> &lines) {
    if (!ours) return client.step < lines.size() ? URLPath(lines[client.step]) : std::string();
    return client.step * kIdsPerRequest < lines.size() ? ItemRequest(client, lines, client.step) : std::string();
}

void Finished(Client &client, bool ours) {
    client.bytes += ours ? FileDataBytes(client.body, &client.entries) : client.body.size();
    client.body.clear();
    ++client.step;
}

// One blocking GET; the body, or empty on failure.
std::string Get(CURL *easy, const std::string &url) {
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *user) {
        static_cast<std::string *>(user)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK) return {};
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 200 ? body : std::string();
}

// The server keeps at most 10 sessions: the clients share them, round robin
// (untimed; the login is not what is measured). The connection that logged
// in stays open while the clients work (a client that goes away logs out).
std::vector<uint32_t> LogIn(CURL *easy, std::vector<Client> &clients, const std::string &base) {
    std::vector<uint32_t> sessions;
    uint32_t database = 0;
    for (size_t i = 0; i < std::min<size_t>(clients.size(), 10); ++i) {
        const uint32_t session = FirstNumber(Get(easy, base + "/login"), "mlid");
        if (!session) return {};
        sessions.push_back(session);
        database = FirstNumber(Get(easy, base + "/databases?session-id=" + std::to_string(session)), "miid");
    }
    if (!database) return {};
    for (size_t i = 0; i < clients.size(); ++i) clients[i].session = sessions[i % sessions.size()];
    for (Client &client : clients) client.database = database;
    return sessions;
}

void LogOut(CURL *easy, const std::vector<uint32_t> &sessions, const std::string &base) {
    for (uint32_t session : sessions) Get(easy, base + "/logout?session-id=" + std::to_string(session));
}

bool Start(CURLM *multi, Client &client, bool ours, const std::vector<std::string> &lines, const std::string &base) {
    const std::string path = NextPath(client, ours, lines);
    if (path.empty()) return false;
    curl_easy_setopt(client.easy, CURLOPT_URL, (base + path).c_str());
    curl_multi_add_handle(multi, client.easy);
    return true;
}

// Prints "<seconds> <bytes> <entries>"; every client fetches every line.
int Drive(bool ours, int port, int clients, const std::vector<std::string> &lines) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM *multi = curl_multi_init();
    // Every client's connection stays open to the end: the server logs out the
    // session of a client that goes away, and the clients share sessions.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(clients) + 2);
    std::vector<Client> all(static_cast<size_t>(clients));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (Client &client : all) {
        client.easy = curl_easy_init();
        client.body.reserve(1 << 20);
        curl_easy_setopt(client.easy, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(client.easy, CURLOPT_WRITEDATA, &client);
        curl_easy_setopt(client.easy, CURLOPT_PRIVATE, &client);
        curl_easy_setopt(client.easy, CURLOPT_TIMEOUT, 120L);
        curl_easy_setopt(client.easy, CURLOPT_CONNECTTIMEOUT, 10L);
    }
    CURL *login = curl_easy_init();
    curl_easy_setopt(login, CURLOPT_TIMEOUT, 30L);
    const std::vector<uint32_t> sessions = ours ? LogIn(login, all, base) : std::vector<uint32_t>();
    if (ours && sessions.empty()) return std::printf("0 0 0 1\n"), 1;
    const auto t0 = std::chrono::steady_clock::now();
    int running = 0;
    for (Client &client : all) running += Start(multi, client, ours, lines, base);
    int failures = 0;
    while (running > 0) {
        int still = 0;
        curl_multi_perform(multi, &still);
        int queued = 0, done = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Client *client = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &client);
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(multi, message->easy_handle);
            if (message->data.result != CURLE_OK || status != 200) {
                char *url = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_EFFECTIVE_URL, &url);
                std::fprintf(stderr, "bench_Sharing: %s: %s, status %ld\n", url ? url : "?",
                             curl_easy_strerror(message->data.result), status);
                ++failures, --running;
                continue;
            }
            Finished(*client, ours);
            if (!Start(multi, *client, ours, lines, base)) --running;
            ++done;
        }
        // A handle added again starts at the next perform; wait only for the sockets.
        if (!done && running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    LogOut(login, sessions, base);
    curl_easy_cleanup(login);
    uint64_t bytes = 0;
    int entries = 0;
    for (Client &client : all) bytes += client.bytes, entries += client.entries, curl_easy_cleanup(client.easy);
    curl_multi_cleanup(multi);
    std::printf("%.6f %llu %d %d\n", seconds, static_cast<unsigned long long>(bytes), entries, failures);
    return failures ? 1 : 0;
}

// Opens the connections, asks one thing on each, keeps them open and says
// "ready"; ends when its standard input closes.
int Idle(bool ours, int port, int clients, const std::vector<std::string> &lines) {
    const std::string path = ours ? "/server-info" : URLPath(lines.at(0));
    std::vector<int> sockets;
    for (int i = 0; i < clients; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return 1;
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        uint64_t want = 0;
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, size_t(got));
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                size_t at = answer.find("Content-Length: ");
                want = at == std::string::npos ? 0 : std::stoull(answer.substr(at + 16));
            }
            if (headEnd != std::string::npos && answer.size() >= headEnd + 4 + want) break;
        }
        if (headEnd == std::string::npos) return 1;
        sockets.push_back(fd);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    for (int fd : sockets) close(fd);
    return 0;
}

// ---------------------------------------------------------------- the parent

uint64_t ResidentKiB(pid_t pid) {
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
    return 0;
}

// A thumbnail-sized JPEG of noise (about 40 KB at 288 x 216), its own per seed.
bool WriteNoiseJPEG(const std::string &path, uint32_t seed) {
    const size_t width = 288, height = 216;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space, kCGImageAlphaNoneSkipLast);
    CGColorSpaceRelease(space);
    if (!ctx) return false;
    auto *pixels = static_cast<uint8_t *>(CGBitmapContextGetData(ctx));
    std::mt19937 random(seed);
    for (size_t i = 0; i < width * height * 4; ++i) pixels[i] = uint8_t(random());
    CGImageRef image = CGBitmapContextCreateImage(ctx);
    CGContextRelease(ctx);
    bool ok = image && KRImageWriteJPEGFile(image, path.c_str(), 0.75);
    CGImageRelease(image);
    return ok;
}

class BenchHost : public SharingHost {
public:
    class Registrar : public SharingServiceRegistrar {
    public:
        void *registerService(const std::string &, const std::string &, uint16_t, const std::vector<std::string> &,
                              Reply) override {
            return nullptr;  // not announced
        }
        void deallocate(void *) override {}
    };
    DBDocument *archiveDocument() override { return document; }
    std::string normalizedSharedLibraryName() override { return "Bench"; }
    GenericPasswordKeychain *keychain() override { return nullptr; }
    SharingServiceRegistrar *registrar() override { return &mRegistrar; }
    bool ethernetAddress(uint8_t[6]) override { return false; }
    std::string shortVersionString() override { return "1.0"; }
    DBDocument *document = nullptr;

private:
    Registrar mRegistrar;
};

struct Child {
    pid_t pid = 0;
    int input = -1;  // the child's standard input (idle mode ends when it closes)
    std::string output;
};

Child Spawn(const std::vector<std::string> &args, const std::string &output) {
    int in[2];
    if (pipe(in) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) child.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    child.input = in[1];
    child.output = output;
    return child;
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the main run loop (our server answers there) until the predicate holds
// or the deadline passes; the largest resident size of `watched` meanwhile,
// sampled every 10 ms (reading it after every request would add its cost to
// our server's answers only).
bool Serve(const std::function<bool()> &done, pid_t watched, uint64_t *peakKiB) {
    auto next = std::chrono::steady_clock::now();
    return NSRunLoop::runUntil(
        [&] {
            if (std::chrono::steady_clock::now() >= next) {
                *peakKiB = std::max(*peakKiB, ResidentKiB(watched));
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            }
            return done();
        },
        kRunDeadline);
}

struct Fetch {
    double seconds = 0;
    uint64_t bytes = 0;
    int entries = 0;
    uint64_t growthKiB = 0;
    bool ok = false;
};

Fetch RunDriver(const std::string &mode, int port, int clients, const std::string &list, pid_t server,
                const std::string &work) {
    const uint64_t before = ResidentKiB(server);
    Child child = Spawn({"bench_Sharing", "--client", mode, std::to_string(port), std::to_string(clients), list},
                        work + "/driver.out");
    close(child.input);
    int status = 0;
    uint64_t peak = before;
    bool ended = Serve([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }, server, &peak);
    Fetch fetch;
    if (!ended) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
        return fetch;
    }
    std::istringstream in(ReadAll(child.output));
    int failures = -1;
    in >> fetch.seconds >> fetch.bytes >> fetch.entries >> failures;
    fetch.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && failures == 0;
    fetch.growthKiB = peak > before ? peak - before : 0;
    return fetch;
}

// Resident growth while the idle clients hold their connections.
uint64_t IdleGrowth(const std::string &mode, int port, const std::string &list, pid_t server, const std::string &work) {
    const uint64_t before = ResidentKiB(server);
    Child child = Spawn({"bench_Sharing", "--client", mode, std::to_string(port), std::to_string(kIdleClients), list},
                        work + "/idle.out");
    uint64_t peak = before;
    bool ready = Serve([&] { return ReadAll(child.output).rfind("ready", 0) == 0; }, server, &peak);
    // Settled: the connections wait for their next request.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    Serve([&] { return std::chrono::steady_clock::now() > settle; }, server, &peak);
    const uint64_t held = ResidentKiB(server);
    close(child.input);
    int status = 0;
    if (!Serve([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }, server, &peak)) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
    }
    if (!ready) return UINT64_MAX;
    return held > before ? held - before : 0;
}

pid_t StartNginx(const std::string &root, const std::string &work, int port) {
    const std::string conf = work + "/nginx.conf";
    std::ofstream(conf) << "daemon off; master_process off; worker_processes 1; error_log " << work
                        << "/nginx-error.log; pid " << work << "/nginx.pid;\n"
                        << "events { worker_connections 1024; }\n"
                        << "http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 1000000;"
                        << " keepalive_timeout 120; types { image/jpeg jpg; } default_type application/octet-stream;"
                        << " client_body_temp_path " << work << "/nb; proxy_temp_path " << work << "/np;"
                        << " fastcgi_temp_path " << work << "/nf; uwsgi_temp_path " << work << "/nu;"
                        << " scgi_temp_path " << work << "/ns;"
                        << " server { listen 127.0.0.1:" << port << "; root " << root << "; } }\n";
    pid_t pid = 0;
    std::vector<std::string> args = {"nginx", "-e", work + "/nginx-error.log", "-p", work, "-c", conf};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char *program = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return 0;
    return pid;
}

// Waits (with a deadline) until something listens on the port.
bool Listening(int port) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        close(fd);
        if (ok) return true;
        usleep(20000);
    }
    return false;
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

double Ratio(double ours, double baseline) { return baseline > 0 ? ours / baseline : 0; }

int Bench(int photos, const std::string &work) {
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String((work + "/prefs").c_str()));
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(KR_BENCH_SOURCE_DIR "/resources"));
    AlbumMgr::installStoreFactories();
    KRInstallImageServices();

    const std::string root = work + "/Library";
    oldlib::OldLibrary lib = oldlib::sampleLibrary(photos);
    if (!oldlib::writeImages(root, lib) || !oldlib::writeGeneration3(root, lib)) return std::fprintf(stderr, "no library\n"), 1;
    auto doc = makeRef<DBDocument>();
    if (!doc->setRoot(NSString::stringWithUTF8String(root.c_str()), true)) return std::fprintf(stderr, "not read\n"), 1;
    ImageDB *db = doc->db();

    // The thumbnails, made now, and the two request lists.
    std::ofstream ids(work + "/ids.txt"), files(work + "/files.txt");
    uint64_t fileBytes = 0;
    db->beginTransaction();
    for (const oldlib::Photo &p : lib.photos) {
        KRPhotoInfo *photo = db->photoForKey(p.key);
        auto thumb = photo ? photo->thumbnailPath(kKRPathResolve, true) : nullptr;
        const std::string path = thumb ? thumb->UTF8String() : "";
        if (path.rfind(root + "/", 0) != 0 || !WriteNoiseJPEG(path, p.key)) {
            db->endTransaction();
            return std::fprintf(stderr, "no thumbnail for %u\n", p.key), 1;
        }
        fileBytes += fs::file_size(path);
        ids << p.key << "\n";
        files << path.substr(root.size() + 1) << "\n";
    }
    db->endTransaction();
    ids.close(), files.close();
    std::printf("# %d thumbnails, %.1f KB on average\n", photos, fileBytes / 1024.0 / photos);

    KRShAppHooks hooks;
    ShInstallAppHooks(&hooks);
    BenchHost host;
    host.document = doc.get();
    SharingSetHost(&host);
    SharingContext context;
    SetSharingEnabled(&context, true);
    const int nginxPort = FreePort();
    const pid_t nginx = StartNginx(root, work, nginxPort);
    if (!context.server || !context.port || !nginx || !Listening(nginxPort) || !Listening(context.port)) {
        std::fprintf(stderr, "a server did not start\n%s", ReadAll(work + "/nginx-error.log").c_str());
        if (nginx) kill(nginx, SIGTERM), waitpid(nginx, nullptr, 0);
        return 1;
    }
    const pid_t self = getpid();
    int status = 0;
    uint64_t streamingOurs = 0, streamingNginx = 0;
    for (int clients : {1, 8, 32}) {
        std::vector<double> ours, theirs;
        bool equal = true, ok = true;
        for (int run = 0; run < 6; ++run) {  // the first is the warm-up
            for (int side = 0; side < 2; ++side) {
                const bool oursFirst = run % 2 == 0;
                const bool isOurs = (side == 0) == oursFirst;
                Fetch f = isOurs ? RunDriver("ours", context.port, clients, work + "/ids.txt", self, work)
                                 : RunDriver("nginx", nginxPort, clients, work + "/files.txt", nginx, work);
                ok = ok && f.ok;
                equal = equal && f.bytes == fileBytes * uint64_t(clients);
                if (isOurs) equal = equal && f.entries == photos * clients;
                if (run > 0) (isOurs ? ours : theirs).push_back(f.seconds);
                if (clients == 32)
                    (isOurs ? streamingOurs : streamingNginx) =
                        std::max(isOurs ? streamingOurs : streamingNginx, f.growthKiB);
            }
        }
        const double a = bench::Median(ours), b = bench::Median(theirs);
        std::printf("fetch M=%d ours_s=%.3f baseline=nginx baseline_s=%.3f ratio=%.3f goal=1.5 bytes_equal=%s%s\n",
                    clients, a, b, Ratio(a, b), equal ? "yes" : "no", ok ? "" : " failures=yes");
        std::fflush(stdout);
        status |= !ok || !equal;
    }
    std::printf("memory streaming clients=32 ours_kib=%.1f baseline=nginx baseline_kib=%.1f ratio=%.3f goal_kib=3072\n",
                streamingOurs / 32.0, streamingNginx / 32.0, Ratio(double(streamingOurs), double(streamingNginx)));
    const uint64_t idleOurs = IdleGrowth("idle-ours", context.port, work + "/ids.txt", self, work);
    const uint64_t idleNginx = IdleGrowth("idle-nginx", nginxPort, work + "/files.txt", nginx, work);
    std::printf("memory idle clients=%d ours_kib=%.1f baseline=nginx baseline_kib=%.1f ratio=%.3f goal_kib=128\n",
                kIdleClients, double(idleOurs) / kIdleClients, double(idleNginx) / kIdleClients,
                Ratio(double(idleOurs), double(idleNginx)));

    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    SetSharingEnabled(&context, false);
    NSRunLoop::runUntil([&] { return SharingFinishShutdown(&context); }, 60);
    SharingSetHost(nullptr);
    doc->close();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 6 && std::string(argv[1]) == "--client") {
        const std::string mode = argv[2];
        const std::vector<std::string> lines = ReadLines(argv[5]);
        const int port = std::atoi(argv[3]), clients = std::atoi(argv[4]);
        if (mode == "ours" || mode == "nginx") return Drive(mode == "ours", port, clients, lines);
        return Idle(mode == "idle-ours", port, clients, lines);
    }
    const int photos = argc > 1 ? std::max(kIdsPerRequest, std::atoi(argv[1])) : 2000;
    const std::string work = fs::temp_directory_path().string() + "/kr-bench-sharing-" + std::to_string(getpid());
    fs::create_directories(work);
    const int status = Bench(photos, work);
    fs::remove_all(work);
    return status;
}
