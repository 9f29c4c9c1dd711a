// Mailing the chosen photos and showing their files in the file manager,
// over the sample library's four photos in "Garden". The file manager is a
// stand-in that owns org.freedesktop.FileManager1 on a private dbus-daemon
// and records each ShowItems call as GLib decodes it; the mail composer is a
// fake "xdg-email" on PATH that writes its arguments to a file.
#include "tests/Archive/ArchiveWindowFixture.h"
#include "tests/Album/AlbumTestSupport.h"

#include "Archive/window/ArchiveWindowServices.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSZentaScript.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace archive_test;
namespace fs = std::filesystem;

// A dbus-daemon of the test's own, its address read within a deadline.
class PrivateBus {
public:
    PrivateBus()
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        // The daemon goes with the test, however the test ends, and keeps
        // none of its output streams open.
        mPid = fork();
        if (mPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 2);
            dup2(out[1], 1);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        if (mPid < 0)
            mPid = 0;
        close(out[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (mPid && std::chrono::steady_clock::now() < deadline) {
            pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            if (read(out[0], &c, 1) != 1 || c == '\n')
                break;
            address += c;
        }
        close(out[0]);
    }
    ~PrivateBus()
    {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    std::string address;

private:
    pid_t mPid = 0;
};

// The file manager's stand-in: answers ShowItems and keeps the URIs of each call.
class FakeFileManager {
public:
    explicit FakeFileManager(const std::string &address)
    {
        mContext = g_main_context_new();
        mLoop = g_main_loop_new(mContext, false);
        g_main_context_push_thread_default(mContext);
        GError *error = nullptr;
        mBus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (mBus) {
            GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
                "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
                "</method></interface></node>",
                nullptr);
            static const GDBusInterfaceVTable vtable = {&FakeFileManager::onCall, nullptr, nullptr, {}};
            g_dbus_connection_register_object(mBus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            GVariant *reply = g_dbus_connection_call_sync(
                mBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            if (reply) {
                guint32 answer = 0;
                g_variant_get(reply, "(u)", &answer);
                owned = answer == 1;
                g_variant_unref(reply);
            }
        }
        g_clear_error(&error);
        g_main_context_pop_thread_default(mContext);
        mThread = std::thread([this] {
            g_main_context_push_thread_default(mContext);
            g_main_loop_run(mLoop);
            g_main_context_pop_thread_default(mContext);
        });
    }
    ~FakeFileManager()
    {
        g_main_loop_quit(mLoop);
        g_main_context_wakeup(mContext);
        mThread.join();
        if (mBus) {
            g_dbus_connection_close_sync(mBus, nullptr, nullptr);
            g_object_unref(mBus);
        }
        g_main_loop_unref(mLoop);
        g_main_context_unref(mContext);
    }
    // Each call's items as local paths.
    std::vector<std::vector<std::string>> calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    bool owned = false;

private:
    static void onCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                       GVariant *parameters, GDBusMethodInvocation *invocation, gpointer self)
    {
        auto *fm = static_cast<FakeFileManager *>(self);
        std::vector<std::string> paths;
        if (std::string(method) == "ShowItems") {
            GVariantIter *uris = nullptr;
            const gchar *startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar *uri = nullptr;
            while (g_variant_iter_loop(uris, "&s", &uri)) {
                GFile *file = g_file_new_for_uri(uri);
                gchar *path = g_file_get_path(file);
                paths.push_back(path ? path : std::string("(not a file: ") + uri + ")");
                g_free(path);
                g_object_unref(file);
            }
            g_variant_iter_free(uris);
        }
        {
            std::lock_guard<std::mutex> lock(fm->mMutex);
            fm->mCalls.push_back(paths);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    GMainContext *mContext = nullptr;
    GMainLoop *mLoop = nullptr;
    GDBusConnection *mBus = nullptr;
    std::thread mThread;
    std::mutex mMutex;
    std::vector<std::vector<std::string>> mCalls;
};

// The document's e-mail as a test gives it.
class FakeMailServices : public ArchiveWindowServices {
public:
    bool dialogForEmail(DBDocument *) override
    {
        ++dialogs;
        return accept;
    }
    int32_t numValidMailFiles(DBDocument *) override { return int32_t(copies.size()); }
    Ref<NSString> pathForEmail(DBDocument *, int32_t index) override
    {
        return index >= 0 && size_t(index) < copies.size() ? NSSTR(copies[size_t(index)]) : nullptr;
    }
    Ref<NSString> captionForEmail(DBDocument *, KRPhotoInfo *photo) override { return text(captions, photo); }
    Ref<NSString> commentsForEmail(DBDocument *, KRPhotoInfo *photo) override { return text(comments, photo); }
    Ref<NSString> subjectForEmail(DBDocument *) override { return "Two from the garden"_ns; }
    Ref<NSString> addressForEmail(DBDocument *) override { return address.empty() ? nullptr : NSSTR(address); }
    Ref<NSString> text(const std::map<Key, std::string> &texts, KRPhotoInfo *photo)
    {
        auto found = texts.find(photo->key());
        return found == texts.end() ? " "_ns : NSSTR(found->second);
    }
    bool accept = true;
    int dialogs = 0;
    std::vector<std::string> copies;
    std::map<Key, std::string> captions, comments;
    std::string address = "me@example.org";
};

class RevealAndMailTest : public ArchiveWindowTest {
protected:
    void SetUp() override
    {
        ArchiveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        garden = showWithPhotos("Garden");
        ASSERT_TRUE(garden);
        if (const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS"))
            savedBus = bus;
        savedPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    }
    void TearDown() override
    {
        if (savedBus.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
        setenv("PATH", savedPath.c_str(), 1);
        ArchiveWindowServices::setShared(nullptr);
        NSZentaScript::setRunner(nullptr);
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        ArchiveWindowTest::TearDown();
    }
    KRPhotoInfo *photoAtRow(NSUInteger row)
    {
        chooseRows({row});
        std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
        return chosen.size() == 1 ? chosen[0] : nullptr;
    }
    // A fake composer on PATH; answers the file its arguments go to.
    fs::path installFakeMailer(int status)
    {
        const fs::path bin = fs::path(root.path) / "bin";
        fs::create_directories(bin);
        const fs::path out = fs::path(root.path) / "mailer-args";
        std::ofstream(bin / "xdg-email") << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << out.string() << "'\nexit "
                                         << status << "\n";
        fs::permissions(bin / "xdg-email", fs::perms::owner_all);
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
        return out;
    }
    static std::vector<std::string> argumentsIn(const fs::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
        return args;
    }

    Album *garden = nullptr;
    std::string savedBus, savedPath;
};

std::string fileUnderTest(const Ref<NSString> &path) { return path ? path->UTF8String() : "(nil)"; }

// ---- Path rules

TEST_F(RevealAndMailTest, ThePathsShownFollowTheOriginalKeptAside)
{
    KRPhotoInfo *photo = photoAtRow(1);
    ASSERT_TRUE(photo);
    db->beginTransaction();
    const std::string image = fileUnderTest(photo->imagePath(kKRPathResolve));
    const std::string shown = fileUnderTest(ArchiveController::_pathForRevealInFiledesk(photo));
    const std::string original = fileUnderTest(ArchiveController::_pathForRevealOriginalInFiledesk(photo));
    const std::string first = fileUnderTest(c->_pathForRevealInFiledesk());
    db->endTransaction();
    // The file the library records for one of the photo's image kinds (1 the
    // original, 6 the current image), as SQLite reads the library.
    const auto recorded = [&](int kind) {
        const std::vector<std::string> rows = albumQuery(
            root.file("KestroMain.db"), "SELECT f.relativePath FROM SqFileImage i JOIN SqFileInfo f ON f.primaryKey = "
                                        "i.sqFileInfo WHERE i.photoKey = " + std::to_string(photo->key()) +
                                            " AND i.imageType = " + std::to_string(kind));
        return rows.size() == 1 ? root.path + "/" + rows[0] : "(" + std::to_string(rows.size()) + " rows)";
    };
    // Never edited: its own file is shown; there is no original to show.
    EXPECT_EQ(shown, recorded(6));
    EXPECT_EQ(shown, image);
    EXPECT_EQ(first, image);
    EXPECT_TRUE(fs::is_regular_file(image)) << image;
    EXPECT_EQ(image.rfind(root.path, 0), 0u) << image;
    EXPECT_EQ(original, "(nil)");

    // An original kept aside: the former file stays where it was as the
    // original (its bytes unchanged) and is the one shown as the original;
    // the photo's new current file elsewhere is the one shown.
    std::string before;
    {
        std::ifstream in(image, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    db->beginWriteTransaction();
    ASSERT_EQ(photo->ensureOriginal(1), 0);
    db->endTransaction();
    db->beginTransaction();
    const std::string keptOriginal = fileUnderTest(ArchiveController::_pathForRevealOriginalInFiledesk(photo));
    const std::string shownAfter = fileUnderTest(ArchiveController::_pathForRevealInFiledesk(photo));
    db->endTransaction();
    EXPECT_EQ(keptOriginal, image);
    EXPECT_EQ(keptOriginal, recorded(1));
    std::ifstream in(keptOriginal, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before) << "the original holds the old bytes";
    EXPECT_NE(shownAfter, image);
    EXPECT_EQ(shownAfter, recorded(6)) << "the current file the library records";
    EXPECT_TRUE(fs::is_regular_file(shownAfter)) << shownAfter;
    EXPECT_EQ(shownAfter.rfind(root.path, 0), 0u) << shownAfter;

    // Nothing chosen: no path.
    chooseRows({});
    EXPECT_EQ(fileUnderTest(c->_pathForRevealInFiledesk()), "(nil)");
    EXPECT_EQ(fileUnderTest(c->_pathForRevealOriginalInFiledesk()), "(nil)");
}

// ---- The file manager

TEST_F(RevealAndMailTest, TwoFoldersAreTwoCallsAndOddNamesArriveWhole)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    FakeFileManager fm(bus.address);
    ASSERT_TRUE(fm.owned);

    const std::string odd = "say \"cheese\"\nand\\smile.jpg";
    auto byFolder = makeRef<NSMutableDictionary>();
    byFolder->setObject(NSArray::arrayWithVector({id(NSSTR(odd)), id("b.jpg"_ns)}), "/photos/one"_ns);
    byFolder->setObject(NSArray::arrayWithObject("c d.png"_ns), "/photos/two"_ns);
    id answer = c->_selectInFiledesk(byFolder);
    auto *count = kr_cast<NSNumber>(answer.get());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->intValue(), 2);

    std::set<std::vector<std::string>> got;
    for (const auto &call : fm.calls())
        got.insert(call);
    EXPECT_EQ(fm.calls().size(), 2u);
    const std::set<std::vector<std::string>> expected = {
        {"/photos/one/" + odd, "/photos/one/b.jpg"},
        {"/photos/two/c d.png"},
    };
    EXPECT_EQ(got, expected);

    // A name that would climb out of its folder is not passed on.
    auto climbing = makeRef<NSMutableDictionary>();
    climbing->setObject(NSArray::arrayWithVector({id(".."_ns), id("x/../../etc"_ns)}), "/photos/one"_ns);
    EXPECT_FALSE(c->_selectInFiledesk(climbing));
    EXPECT_EQ(fm.calls().size(), 2u);
}

TEST_F(RevealAndMailTest, RevealingTheChosenPhotosShowsEachFolderOnce)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    FakeFileManager fm(bus.address);
    ASSERT_TRUE(fm.owned);

    chooseRows({0, 2, 3});
    std::map<std::string, std::set<std::string>> expected;  // folder -> files, from the files on disk
    db->beginTransaction();
    for (KRPhotoInfo *photo : c->selectedPhotos()) {
        const fs::path file = photo->imagePath(kKRPathResolve)->UTF8String();
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        expected[file.parent_path().string()].insert(file.string());
    }
    db->endTransaction();
    c->revealInFiledesk(nullptr);
    std::map<std::string, std::set<std::string>> got;
    for (const auto &call : fm.calls()) {
        ASSERT_FALSE(call.empty());
        const std::string folder = fs::path(call[0]).parent_path().string();
        EXPECT_EQ(got.count(folder), 0u) << "one call per folder";
        got[folder].insert(call.begin(), call.end());
    }
    EXPECT_EQ(got, expected);

    // The originals: none kept, so nothing is asked.
    const size_t before = fm.calls().size();
    c->revealOriginalInFiledesk(nullptr);
    EXPECT_EQ(fm.calls().size(), before);
}

TEST_F(RevealAndMailTest, WithoutAFileManagerNothingIsAccepted)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    auto byFolder = makeRef<NSMutableDictionary>();
    byFolder->setObject(NSArray::arrayWithObject("a.jpg"_ns), "/photos"_ns);
    EXPECT_FALSE(c->_selectInFiledesk(byFolder));
}

// ---- Mail

TEST_F(RevealAndMailTest, TheComposerGetsSubjectBodyOneAttachmentPerCopyAndTheAddress)
{
    const fs::path out = installFakeMailer(0);
    FakeMailServices services;
    ArchiveWindowServices::setShared(&services);
    chooseRows({0, 1});
    std::vector<KRPhotoInfo *> chosen = c->selectedPhotos();
    ASSERT_EQ(chosen.size(), 2u);
    services.copies = {root.path + "/copies/one.jpg", root.path + "/copies/two \"b\".jpg"};
    services.captions[chosen[0]->key()] = "Sunset";
    services.comments[chosen[1]->key()] = "Windy\nday";
    // A missing script resource: the composer does the mailing.
    NSUserDefaults::standardUserDefaults()->setObject("NoSuchMailer"_ns, "MailApp"_ns);
    c->showMail(nullptr);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("MailApp"_ns);
    EXPECT_EQ(services.dialogs, 1);
    const std::vector<std::string> expected = {
        "--utf8", "--subject", "Two from the garden", "--body", "Sunset\n\nWindy\nday",
        "--attach", services.copies[0], "--attach", services.copies[1], "me@example.org"};
    EXPECT_EQ(argumentsIn(out), expected);
}

TEST_F(RevealAndMailTest, ACancelledDialogOrNoCopyMailsNothing)
{
    const fs::path out = installFakeMailer(0);
    FakeMailServices services;
    ArchiveWindowServices::setShared(&services);
    chooseRows({0});
    const struct {
        bool accept;
        size_t copies;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto &k : cases) {
        services.accept = k.accept;
        services.copies.assign(k.copies, root.path + "/copy.jpg");
        c->showMail(nullptr);
        EXPECT_FALSE(fs::exists(out)) << k.accept << " " << k.copies;
    }
    EXPECT_EQ(services.dialogs, 2);
}

TEST_F(RevealAndMailTest, AnAddressThatLooksLikeAnOptionIsLeftOut)
{
    const fs::path out = installFakeMailer(0);
    FakeMailServices services;
    services.address = "--attach=/etc/passwd";
    ArchiveWindowServices::setShared(&services);
    chooseRows({2});
    services.copies = {root.path + "/copy.jpg"};
    c->showMail(nullptr);
    const std::vector<std::string> expected = {"--utf8", "--subject", "Two from the garden", "--attach",
                                               services.copies[0]};
    EXPECT_EQ(argumentsIn(out), expected);
}

TEST_F(RevealAndMailTest, AFailingComposerIsReportedAndACancelIsNot)
{
    installFakeMailer(3);
    auto arguments = NSArray::arrayWithVector({id("S"_ns), id("a@b.c"_ns), id(NSNumber::numberWithInt(0)),
                                               id(NSArray::array()), id(NSArray::array()), id(NSArray::array()),
                                               id("Cancel"_ns)});
    Ref<NSDictionary> error = c->_showMailDuring(arguments, nullptr);
    ASSERT_TRUE(error);
    auto *number = kr_cast<NSNumber>(error->objectForKey(NSSTR(NSZentaScriptErrorNumber)).get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->intValue(), 3);

    auto errorOf = [](int n) {
        auto d = makeRef<NSMutableDictionary>();
        d->setObject(NSNumber::numberWithInt(n), NSSTR(NSZentaScriptErrorNumber));
        d->setObject("message"_ns, NSSTR(NSZentaScriptErrorMessage));
        return Ref<NSDictionary>(d);
    };
    const struct {
        Ref<NSDictionary> error;
        bool reported;
    } cases[] = {{nullptr, false}, {errorOf(-128), false}, {errorOf(-1708), true}, {errorOf(3), true}};
    for (const auto &k : cases)
        EXPECT_EQ(c->_showMailHandler(k.error), k.reported);
}

// A compiled mail script that loads runs "mail_images" itself; "MailApp"
// empty means the "Mail" script.
class RecordingMailRunner : public NSZentaScriptRunner {
public:
    bool canLoad(const Ref<NSString> &path) override { return fs::exists(path->UTF8String()); }
    id executeHandler(const Ref<NSString> &path, const Ref<NSString> &handler, const Ref<NSArray> &arguments,
                      Ref<NSDictionary> *) override
    {
        calls.push_back(std::string(path->UTF8String()) + " " + handler->UTF8String() + " " +
                        std::to_string(arguments->count()));
        return nullptr;
    }
    std::vector<std::string> calls;
};

TEST_F(RevealAndMailTest, AnEmptyMailAppRunsTheMailScript)
{
    const fs::path out = installFakeMailer(0);
    const fs::path resources = fs::path(root.path) / "resources";
    fs::create_directories(resources / "Scripts");
    for (const auto &entry : fs::directory_iterator(fs::path(KR_SOURCE_DIR) / "resources"))
        fs::create_directory_symlink(entry.path(), resources / entry.path().filename());
    std::ofstream(resources / "Scripts" / "Mail.scpt") << "";
    NSBundle::setMainResourcesPath(NSSTR(resources.string()));
    RecordingMailRunner runner;
    NSZentaScript::setRunner(&runner);
    FakeMailServices services;
    ArchiveWindowServices::setShared(&services);
    chooseRows({0});
    services.copies = {root.path + "/copy.jpg"};
    NSUserDefaults::standardUserDefaults()->setObject(""_ns, "MailApp"_ns);
    c->showMail(nullptr);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("MailApp"_ns);
    EXPECT_EQ(runner.calls, std::vector<std::string>{(resources / "Scripts" / "Mail.scpt").string() + " mail_images 7"});
    EXPECT_FALSE(fs::exists(out)) << "the script mailed; the composer was not started";
}

}  // namespace
