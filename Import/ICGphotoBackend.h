// The picture devices of this computer through libgphoto2: USB cameras that
// it detects and mounted volumes holding a DCIM folder (its mass-storage
// driver on a "disk:" port), one object tree for both. Arrivals and
// departures come from udev and from the mount table, watched on the main
// run loop while anyone listens; volumes are ejected through udisks2, and
// the application that opens cameras is the desktop's default for
// "x-content/image-dcf".
#pragma once
#include "Import/ICObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ICGphotoBackend {
public:
    static ICGphotoBackend &shared();
    // The device calls of this backend.
    ICAPlatformCalls calls();
    // Device objects read from the devices present now; arrivals and
    // departures are reported to the registered routine.
    void rescan();
    // A folder taken as a mounted volume (besides those of the mount
    // table); its device goes again with removeVolume.
    void addVolume(const std::string &mountPoint);
    void removeVolume(const std::string &mountPoint);
    // The mount table's volumes only (no extra ones, no USB detection).
    void setDetectsUSB(bool flag);

    struct Impl;

private:
    ICGphotoBackend();
    std::unique_ptr<Impl> mImpl;
};
