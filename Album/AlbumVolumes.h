// Mounted volumes: the mount table of the system (/proc/self/mountinfo) read
// again when asked, and the libraries found on volumes that came or went
// handed to the album manager as mounted (or network-shared) libraries.
// Whether a volume holds a library, and opening it read-only, is the
// program's: AlbumAppHost::libraryDocumentOnVolume.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

class AlbumMgr;

struct AlbumMountedVolume {
    std::string mountPoint;  // escapes (\040 ...) decoded
    std::string fsType;
    std::string source;
    bool readOnly = false;
    // A file system of another computer (NFS, SMB, SSH ...).
    bool isNetwork() const;
    // A device or network volume (not a kernel or memory file system).
    bool isVolume() const;
};

// The mounts of a mountinfo text, in order; lines that do not have its form are skipped.
std::vector<AlbumMountedVolume> AlbumParseMountInfo(std::string_view text);

class AlbumVolumeMonitor {
public:
    explicit AlbumVolumeMonitor(AlbumMgr *mgr) : mMgr(mgr) {}
    // Reads the mount table; false when it cannot be read (nothing changes then).
    bool refresh();
    // The same from a text (tests, and the reading above).
    void refreshFromText(std::string_view text);
    void setMountInfoPath(std::string path) { mPath = std::move(path); }
    // Mount points whose library the manager shows.
    std::vector<std::string> mountedLibraries() const;

private:
    AlbumMgr *mMgr;
    std::string mPath = "/proc/self/mountinfo";
    std::map<std::string, id> mLibraries;  // mount point -> its library document
    std::map<std::string, bool> mSeen;     // every volume met, so each is asked about once
};
