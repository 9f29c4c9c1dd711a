// A remote library loaded the way the application loads one: a library album
// of a session, selected and shown, its photos in a temporary document. The
// application controller answers the albums; the store registry answers the
// free space. Background fetches run when the test lets them (queued) or on
// threads of their own.
#pragma once

#include "FakeDiscovery.h"
#include "Sharing/Client/AppControllerDPAPClient.h"
#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPAlbums.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"
#include "Sharing/Client/DPAPSharingServices.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace remote {

namespace fs = std::filesystem;

// The store registry, with the free space the test gives.
class Stores : public DBApplicationDelegate {
public:
    uint32_t addDB(ImageDB* db) override {
        std::lock_guard<std::mutex> hold(lock);
        stores[++last] = db;
        return last;
    }
    void removeDB(ImageDB* db) override {
        std::lock_guard<std::mutex> hold(lock);
        for (auto it = stores.begin(); it != stores.end(); ++it)
            if (it->second == db) {
                stores.erase(it);
                break;
            }
    }
    ImageDB* dbWithKey(uint32_t key) override {
        std::lock_guard<std::mutex> hold(lock);
        auto found = stores.find(key);
        return found == stores.end() ? nullptr : found->second;
    }
    uint64_t freeSpaceAtPath(const Ref<NSString>&) override { return freeSpace; }

    std::mutex lock;
    std::map<uint32_t, ImageDB*> stores;
    uint32_t last = 0;
    std::atomic<uint64_t> freeSpace{uint64_t(1) << 40};
};

// The main window as the controller sees it: nothing but the sheets it shows.
class Window : public DPAPClientAppHost {
public:
    AlbumMgr* albumManager() override { return nullptr; }
    std::vector<Ref<Album>> dpapSelectionPath() override { return {}; }
    void restoreDPAPSelectionPath(const std::vector<Ref<Album>>&) override {}
    void removeAlbum(Album*, bool) override {}
    void selectAlbum(Album*) override {}
    Album* currentAlbum() override { return nullptr; }
    void expandItem(Album*) override {}
    void endCurrentSlideshow() override {}
    void setLoadingString(const Ref<NSString>& text) override { loading.push_back(text ? text->UTF8String() : "(nil)"); }
    std::optional<std::string> runPasswordPanel(const std::string&, bool) override { return std::nullopt; }
    bool runAlertPanel(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return true;
    }
    void runAlertSheet(const std::string& title, const std::string&, const std::string&) override {
        sheets.push_back(title);
    }
    std::string localHostName() override { return {}; }
    std::string normalizedSharedLibraryName() override { return {}; }
    bool ethernetAddress(uint8_t[6]) override { return false; }
    bool sharingHasConnectedClients() override { return false; }

    std::vector<std::string> loading, sheets;
};

// Background fetches wait here until the test runs them (on the main thread).
class Queue {
public:
    void install() {
        DPAPClientItemDataRequestHandler::setThreadStarter([this](std::function<void()> work) {
            std::lock_guard<std::mutex> hold(lock);
            works.push_back(std::move(work));
        });
    }
    static void uninstall() { DPAPClientItemDataRequestHandler::setThreadStarter(nullptr); }
    bool runOne() {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (works.empty()) return false;
            work = std::move(works.front());
            works.pop_front();
        }
        work();
        return true;
    }
    size_t size() {
        std::lock_guard<std::mutex> hold(lock);
        return works.size();
    }

    std::mutex lock;
    std::deque<std::function<void()>> works;
};

inline std::string FileData(int index, size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = char((index * 7 + i) % 251);
    return out;
}

inline std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string Range(uint32_t first, uint32_t last) {
    std::string text;
    for (uint32_t i = first; i <= last; ++i) text += (text.empty() ? "" : ",") + std::to_string(i);
    return text;
}

class Owner : public DMAPClientServiceOwner {
public:
    std::optional<std::string> dmapServicePassword(DMAPClientService&, int) override { return std::nullopt; }
    void dmapServiceError(DMAPClientService& service) override { errors.push_back(service.errorText()); }
    void dmapServiceDiskSpaceError(DMAPClientService&) override { ++diskSpaceErrors; }
    std::vector<std::string> errors;
    int diskSpaceErrors = 0;
};

class RemoteLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        const char* previous = std::getenv("TMPDIR");
        if (previous) previousTMPDIR = previous;
        root = fs::path(::testing::TempDir()) / ("remotelib" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home");
        fs::create_directories(root / "tmp");
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String((root / "home").c_str()));
        NSUserDefaults::resetStandardUserDefaults();
        AlbumMgr::installStoreFactories();
        DBApplication::setDelegate(&stores);
        KRSharingServices::setShared(&sharing);
        controller = std::make_unique<AppControllerDPAPClient>(&window);
    }
    void TearDown() override {
        Queue::uninstall();
        if (service) NSRunLoop::runUntil([this] { return thumbs()->isIdle(); }, 30);
        NSRunLoop::runUntil([] { return false; }, 0.2);  // the notices still on their way
        album = nullptr;
        if (service) {
            service->unload();
            service->stop();
        }
        controller.reset();
        KRSharingServices::setShared(nullptr);
        DBApplication::setDelegate(nullptr);
        stopServer();
        NSUserDefaults::setDefaultsRoot(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        fs::remove_all(root);
        if (previousTMPDIR) setenv("TMPDIR", previousTMPDIR->c_str(), 1);
        else unsetenv("TMPDIR");
    }

    // The python server of the client tests in a mode; a session for it.
    bool startPython(const std::string& mode) {
        std::string command = "python3 " + std::string(KR_TEST_DATA_DIR "/dpap_server.py ") + log() + " " + mode;
        pipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (!pipe || !fgets(line, sizeof line, pipe)) return false;
        port = uint16_t(std::atoi(line));
        service = std::make_shared<DMAPClientService>("dpap", "Python Library", &owner);
        service->setSocketAddress(client::FakeDiscovery::loopback(port));
        return true;
    }
    void stopServer() {
        if (!pipe) return;
        int fd = HTTP::newSocketToURL(ClientURL::urlWithString("dpap://127.0.0.1:" + std::to_string(port)));
        if (fd >= 0) {
            const char quit[] = "GET /quit HTTP/1.1\r\n\r\n";
            send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
            close(fd);
        }
        pclose(pipe);
        pipe = nullptr;
    }

    // Selects and shows the library album (its photos loaded).
    bool load() {
        album = makeRef<DPAPDatabaseAlbum>(service);
        album->albumWillBeSelected();
        album->photoViewerLoadHook();
        return album->didLoad();
    }
    KRPhotoInfo* photo(uint32_t key) const { return album->imageDB()->photoForKey(key); }
    int32_t state(uint32_t key, int32_t kind = kKRImageThumbnail) const {
        KRNetworkImage* image = photo(key)->networkImage(kind);
        return image ? image->state() : -1;
    }
    std::string thumbFile(uint32_t key) const {
        return service->dpapDatabase()->thumbPath() + "/" + std::to_string(key) + ".jpg";
    }
    std::shared_ptr<DPAPClientItemDataRequestHandler> thumbs() {
        return service->itemDataRequestHandlerForType("dpap.thumb");
    }
    // Item-data exchanges the python server saw, in order ("META ID,ID,...").
    std::vector<std::string> exchanges() const {
        std::ifstream in(log());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("items ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }
    std::string log() const { return (root / "requests.log").string(); }
    // Runs the main loop until every background fetch of the handler ended.
    bool waitIdle(const std::shared_ptr<DPAPClientItemDataRequestHandler>& handler, double seconds = 30) {
        return NSRunLoop::runUntil([&] { return handler->isIdle(); }, seconds);
    }

    fs::path root;
    std::optional<std::string> previousTMPDIR;
    Stores stores;
    DPAPSharingServices sharing;
    Window window;
    std::unique_ptr<AppControllerDPAPClient> controller;
    Owner owner;
    FILE* pipe = nullptr;
    uint16_t port = 0;
    std::shared_ptr<DMAPClientService> service;
    Ref<DPAPDatabaseAlbum> album;
};

}  // namespace remote
