// An album removed from the gallery is announced to the other programs of the
// session through the program's own installation: a signal on the session
// bus, as the bus's own monitor sees it.
#include "Publish/KRHArchivedPhotoDB.h"
#include "Publish/KRHUnpublishOperation.h"
#include "app/AppServices.h"
#include "app/SessionBusNotices.h"
#include "tests/platform/Network/PrivateAvahi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A message bus of the session's kind on a socket of its own; while it lives
// it is the session bus of this process.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const char *tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kr-session-XXXXXX";
        if (!mkdtemp(folder.data())) return;
        dir = folder;
        std::ofstream(dir + "/bus.conf")
            << "<busconfig><type>session</type><listen>unix:path=" << dir
            << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        mBus = SpawnLogging({"dbus-daemon", "--nofork", "--config-file=" + dir + "/bus.conf"}, dir + "/bus.log");
        started = mBus > 0 && WaitFor([&] { return access((dir + "/bus").c_str(), F_OK) == 0; }, 10);
        if (started) setenv("DBUS_SESSION_BUS_ADDRESS", address().c_str(), 1);
    }
    ~PrivateSessionBus() {
        StopProcess(mBus);
        if (dir.empty()) return;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    std::string address() const { return "unix:path=" + dir + "/bus"; }
    std::string dir;
    bool started = false;

private:
    pid_t mBus = 0;
};

TEST(GalleryChangeNoticeTest, NoticeNamesBecomeSignalsOfTheirInterface) {
    struct Row {
        const char *name;
        bool valid;
        const char *path, *interface, *member;
    } rows[] = {
        {"vnd.zenta.NimboGallery.GalleryChanged", true, "/vnd/zenta/NimboGallery", "vnd.zenta.NimboGallery",
         "GalleryChanged"},
        {"GalleryChanged", false, "", "", ""},            // no interface
        {"vnd.zenta.", false, "", "", ""},                // no member
        {"vnd..zenta.Changed", false, "", "", ""},        // an empty element
        {"vnd.zenta.Gallery-Changed", false, "", "", ""},  // not a member name
        {"vnd.9zenta.Changed", false, "", "", ""},        // an element starting with a digit
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SessionBusSignal signal;
        ASSERT_EQ(SessionBusSignalForNotice(row.name, signal), row.valid);
        if (!row.valid) continue;
        EXPECT_EQ(signal.path, row.path);
        EXPECT_EQ(signal.interface, row.interface);
        EXPECT_EQ(signal.member, row.member);
    }
}

TEST(GalleryChangeNoticeTest, ARemovedAlbumIsAnnouncedOnTheSessionBus) {
    ASSERT_EQ(access("/usr/bin/dbus-daemon", X_OK), 0) << "dbus-daemon missing";
    ASSERT_EQ(access("/usr/bin/dbus-monitor", X_OK), 0) << "dbus-monitor missing";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.started) << "no private session bus";
    const std::string log = bus.dir + "/monitor.log";
    pid_t monitor = SpawnLogging({"dbus-monitor", "--address", bus.address(), "type='signal'"}, log);
    ASSERT_GT(monitor, 0);
    // The monitor is listening once the bus has told it its name.
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("NameAcquired") != std::string::npos; }, 10))
        << ReadWholeFile(log);

    KRInstallAppServices();
    ASSERT_TRUE(KRHDistributedNotificationPosterInstalled());
    auto db = makeRef<KRHArchivedPhotoDB>();
    db->photoDBExportedProperties()->setObject("KRHPublishedSetType"_ns, "KRHPublicationTypeKey"_ns);
    auto operation = makeRef<KRHUnpublishOperation>(db, nullptr, nullptr);
    operation->finalizeUnpublish();
    EXPECT_FALSE(db->photoDBExportedProperties()->objectForKey("KRHPublicationTypeKey"_ns));

    const char *expected = "path=/vnd/zenta/NimboGallery; interface=vnd.zenta.NimboGallery; member=GalleryChanged";
    EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(log).find(expected) != std::string::npos; }, 10))
        << ReadWholeFile(log);
    StopProcess(monitor);
}

}  // namespace
