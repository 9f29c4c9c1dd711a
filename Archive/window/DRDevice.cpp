#include "Archive/window/DRDevice.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex gListerLock;
DRDevice::Lister gLister;

bool isPlainDeviceNode(const char *node)
{
    if (!node || std::strncmp(node, "/dev/", 5) != 0)
        return false;
    return std::strstr(node, "/../") == nullptr && std::strlen(node) < 256;
}

bool propertyIs(udev_device *device, const char *key, const char *value)
{
    const char *found = udev_device_get_property_value(device, key);
    return found && std::strcmp(found, value) == 0;
}

// A drive udev listed: its media as udev saw it when listed, its tray asked
// of the drive each time.
class SystemDrive : public DRDevice {
public:
    SystemDrive(std::string node, bool media, bool blank) : mNode(std::move(node)), mMedia(media), mBlank(blank) {}
    std::string path() const override { return mNode; }
    bool hasMedia() override { return mMedia; }
    bool mediaIsBlank() override { return mMedia && mBlank; }
    bool trayIsOpen() override { return status() == CDS_TRAY_OPEN; }
    bool ejectMedia() override { return command(CDROMEJECT); }
    bool openTray() override { return command(CDROMEJECT); }
    bool closeTray() override { return command(CDROMCLOSETRAY); }

private:
    // Opened without waiting for media, so that an empty or open drive answers.
    int openDrive() const { return ::open(mNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW); }
    int status() const
    {
        const int fd = openDrive();
        if (fd < 0)
            return -1;
        const int answer = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        ::close(fd);
        return answer;
    }
    bool command(unsigned long request) const
    {
        const int fd = openDrive();
        if (fd < 0)
            return false;
        const bool done = ::ioctl(fd, request, 0) >= 0;
        ::close(fd);
        return done;
    }
    std::string mNode;
    bool mMedia, mBlank;
};

std::vector<std::shared_ptr<DRDevice>> systemDrives()
{
    std::vector<std::shared_ptr<DRDevice>> drives;
    udev *context = udev_new();
    if (!context)
        return drives;
    udev_enumerate *listing = udev_enumerate_new(context);
    if (listing && udev_enumerate_add_match_subsystem(listing, "block") >= 0 &&
        udev_enumerate_add_match_property(listing, "ID_CDROM", "1") >= 0 && udev_enumerate_scan_devices(listing) >= 0) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(listing))
        {
            udev_device *device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            const char *node = udev_device_get_devnode(device);
            if (isPlainDeviceNode(node))
                drives.push_back(std::make_shared<SystemDrive>(node, propertyIs(device, "ID_CDROM_MEDIA", "1"),
                                                               propertyIs(device, "ID_CDROM_MEDIA_STATE", "blank")));
            udev_device_unref(device);
        }
    }
    if (listing)
        udev_enumerate_unref(listing);
    udev_unref(context);
    return drives;
}

}  // namespace

std::vector<std::shared_ptr<DRDevice>> DRDevice::devices()
{
    Lister lister;
    {
        std::lock_guard<std::mutex> hold(gListerLock);
        lister = gLister;
    }
    return lister ? lister() : systemDrives();
}

void DRDevice::setLister(Lister lister)
{
    std::lock_guard<std::mutex> hold(gListerLock);
    gLister = std::move(lister);
}
