// Item data from python servers written byte by byte: files equal to what was
// sent, file data past their item refused, a reset mid-file leaves no partial
// file, remote names never leave the folder.
#include "ClientFixture.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPItemFileStore.h"

#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The python servers' file data: byte i of photo n is (n * 7 + i) % 251.
std::string FileData(int index, size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = char((index * 7 + i) % 251);
    return out;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file under the folder, relative to it.
std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) out.push_back(fs::relative(entry.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

class ItemDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TMPDIR");
        if (previous) previousTMPDIR = previous;
        root = fs::path(::testing::TempDir()) / ("itemdata" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sandbox");
        setenv("TMPDIR", (root / "sandbox").c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(root);
        if (previousTMPDIR) setenv("TMPDIR", previousTMPDIR->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    std::optional<std::string> previousTMPDIR;

    // Runs work with a service of a python server in the given mode.
    bool withServer(const std::string& mode, const std::function<bool(std::shared_ptr<DMAPClientService>)>& work) {
        std::string command = "python3 " + std::string(KR_TEST_DATA_DIR "/hostile_server.py ") + mode;
        FILE* pipe = popen(command.c_str(), "r");
        char line[32] = {};
        if (!pipe || !fgets(line, sizeof line, pipe)) return false;
        auto service = std::make_shared<DMAPClientService>("dpap", "Hostile", &owner);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(std::atoi(line)));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        service->setSocketAddress(address);
        bool ok = service->info() && work(service);
        service->unload();
        service->stop();
        pclose(pipe);
        return ok;
    }

    // One item-data exchange with a python server in the given mode.
    bool fetch(const std::string& mode, DPAPItemFileWriter& writer, std::vector<std::string> ids) {
        return withServer(mode, [&](std::shared_ptr<DMAPClientService> service) {
            DPAPClientItemDataRequest request(service, 1);
            request.setMetaField("dpap.hires");
            request.setIdStrings(std::move(ids));
            request.setDelegate(&writer);
            request.setResponseTimeout(5);
            return request.response();
        });
    }

    fs::path root;
    client::Owner owner;
};

TEST_F(ItemDataTest, FilesEqualToWhatWasSent) {
    DPAPItemFileStore store((root / "sandbox" / "hires").string());
    DPAPItemFileWriter writer(store, {{"1", "IMG_0001.JPG"}, {"2", "IMG_0001.JPG"}}, "JPG");
    ASSERT_TRUE(fetch("items_good", writer, {"1", "2"}));
    EXPECT_EQ(writer.completed, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Contents(root / "sandbox/hires/1/IMG_0001.JPG"), FileData(1, 5000));
    EXPECT_EQ(Contents(root / "sandbox/hires/2/IMG_0001.JPG"), FileData(2, 70000));  // same name, no overwrite
}

TEST_F(ItemDataTest, HostileNamesStayInsideTheFolder) {
    DPAPItemFileStore store((root / "sandbox" / "hires").string());
    DPAPItemFileWriter writer(store, {{"1", "../../x"}, {"2", "/abs"}}, "JPG");
    ASSERT_TRUE(fetch("items_good", writer, {"1", "2"}));
    EXPECT_EQ(Files(root), (std::vector<std::string>{"sandbox/hires/1/x", "sandbox/hires/2/abs"}));
    EXPECT_FALSE(fs::exists("/abs"));

    struct Case {
        std::string remote, expected;
    } cases[] = {{"../../x", "x"}, {"/abs", "abs"}, {"a/..", "9.JPG"}, {"", "9.JPG"}, {".", "9.JPG"},
                 {"dir/", "9.JPG"}, {std::string("ok\0/../evil", 11), "ok"}, {"IMG_1.JPG", "IMG_1.JPG"}};
    for (const Case& c : cases) EXPECT_EQ(DPAPItemFileStore::safeFileName(c.remote, "9", "JPG"), c.expected) << c.remote;
}

TEST_F(ItemDataTest, LinksAreNotFollowed) {
    DPAPItemFileStore store((root / "sandbox" / "hires").string());
    fs::create_directories(root / "sandbox/hires/1");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside/keep") << "user data";
    fs::create_symlink(root / "outside/keep", root / "sandbox/hires/1/IMG.JPG");
    fs::create_directory_symlink(root / "outside", root / "sandbox/hires/2");
    EXPECT_LT(store.openForWriting("1", "IMG.JPG"), 0);
    EXPECT_LT(store.openForWriting("2", "IMG.JPG"), 0);
    EXPECT_TRUE(store.removeAll());
    EXPECT_EQ(Contents(root / "outside/keep"), "user data");
    EXPECT_TRUE(Files(root / "sandbox/hires").empty());
}

TEST_F(ItemDataTest, FileDataPastItsItemIsRefused) {
    DPAPItemFileStore store((root / "sandbox" / "hires").string());
    DPAPItemFileWriter writer(store, {{"1", "a.JPG"}, {"2", "b.JPG"}}, "JPG");
    EXPECT_FALSE(fetch("items_pfdt_huge", writer, {"1", "2"}));
    EXPECT_EQ(writer.completed, (std::vector<std::string>{"2"}));
    EXPECT_EQ(Files(root / "sandbox/hires"), (std::vector<std::string>{"2/b.JPG"}));
    ASSERT_EQ(owner.conditions.size(), 1u);
    EXPECT_EQ(owner.conditions[0], ConditionHTTPResponse);
}

TEST_F(ItemDataTest, ResetMidFileLeavesNoPartialFile) {
    DPAPItemFileStore store((root / "sandbox" / "hires").string());
    DPAPItemFileWriter writer(store, {{"1", "a.JPG"}, {"2", "b.JPG"}}, "JPG");
    EXPECT_FALSE(fetch("items_reset", writer, {"1", "2"}));
    EXPECT_EQ(writer.completed, (std::vector<std::string>{"1"}));
    EXPECT_EQ(writer.failed, (std::vector<std::string>{"2"}));
    EXPECT_EQ(Files(root / "sandbox/hires"), (std::vector<std::string>{"1/a.JPG"}));
}

TEST_F(ItemDataTest, RetryAndNotFoundLists) {
    DPAPItemFileStore store((root / "sandbox" / "hires").string());
    DPAPItemFileWriter writer(store, {{"1", "a.JPG"}}, "JPG");
    EXPECT_TRUE(fetch("items_lists", writer, {"1", "5", "6", "7"}));
    EXPECT_EQ(writer.retried, (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(writer.missing, (std::vector<std::string>{"7"}));
}

TEST_F(ItemDataTest, RepeatedItemIdsAreDropped) {
    size_t count = 0;
    std::string firstName;
    EXPECT_TRUE(withServer("items_dup", [&](std::shared_ptr<DMAPClientService> service) {
        DPAPClientDatabase database(service);
        database.setId(1);
        DPAPClientContainer album(5, &database, 4u);
        EXPECT_EQ(album.dmapItemCount(), 4u);  // the listing's count before the items arrive
        const auto& items = album.dmapItems();
        count = items.size();
        if (!items.empty()) firstName = items[0]->dmapName();
        EXPECT_EQ(album.dmapItemCount(), 3u);
        EXPECT_EQ(database.localItemWithId(1), items.empty() ? nullptr : items[0]);  // one object per photo
        return true;
    }));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(firstName, "first");
    EXPECT_TRUE(owner.errors.empty());
}

}  // namespace
