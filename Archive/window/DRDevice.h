// DRDevice: the system's disc drives (the CD and DVD drives udev lists),
// with their media and tray, as the source list's eject button uses them.
// The list comes from udev (a drive's "ID_CDROM_MEDIA" and
// "ID_CDROM_MEDIA_STATE"); the tray is asked and moved through the drive's
// cdrom ioctls. Tests install a lister of their own drives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DRDevice {
public:
    virtual ~DRDevice() = default;

    // The drives, in the system's order (those the installed lister gives,
    // when one is installed).
    static std::vector<std::shared_ptr<DRDevice>> devices();
    using Lister = std::function<std::vector<std::shared_ptr<DRDevice>>()>;
    // Null restores the system's drives.
    static void setLister(Lister lister);

    // The drive's device file ("/dev/sr0").
    virtual std::string path() const = 0;
    // A disc is in the drive; that disc is blank.
    virtual bool hasMedia() = 0;
    virtual bool mediaIsBlank() = 0;
    virtual bool trayIsOpen() = 0;
    // Each answers whether the drive did it.
    virtual bool ejectMedia() = 0;
    virtual bool openTray() = 0;
    virtual bool closeTray() = 0;
};
