// Mounted volumes from the system's mount table, and the libraries on them.
#include "Album/AlbumVolumes.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

const std::set<std::string_view> kNetworkTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "davfs", "afs"};

// Undoes the octal escapes (\ooo) the kernel writes for space, tab, newline and backslash.
std::string unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        auto octal = [&](size_t j) { return j < field.size() && field[j] >= '0' && field[j] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool hasOption(std::string_view options, std::string_view option) {
    size_t i = 0;
    while (i <= options.size()) {
        size_t end = std::min(options.find(',', i), options.size());
        if (options.substr(i, end - i) == option) return true;
        i = end + 1;
    }
    return false;
}

// One line: id parent major:minor root mount-point options [optional...] - type source super-options.
bool parseLine(std::string_view line, AlbumMountedVolume &volume) {
    std::vector<std::string_view> f = fieldsOf(line);
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) return false;
    volume.mountPoint = unescape(f[4]);
    if (volume.mountPoint.empty() || volume.mountPoint[0] != '/') return false;
    volume.readOnly = hasOption(f[5], "ro");
    volume.fsType = unescape(dash[1]);
    volume.source = unescape(dash[2]);
    return true;
}

}  // namespace

bool AlbumMountedVolume::isNetwork() const { return kNetworkTypes.count(fsType) != 0; }

bool AlbumMountedVolume::isVolume() const { return isNetwork() || source.rfind("/dev/", 0) == 0; }

std::vector<AlbumMountedVolume> AlbumParseMountInfo(std::string_view text) {
    std::vector<AlbumMountedVolume> volumes;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = std::min(text.find('\n', i), text.size());
        AlbumMountedVolume v;
        if (parseLine(text.substr(i, end - i), v)) volumes.push_back(std::move(v));
        i = end + 1;
    }
    return volumes;
}

bool AlbumVolumeMonitor::refresh() {
    std::ifstream in(mPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    refreshFromText(text.str());
    return true;
}

void AlbumVolumeMonitor::refreshFromText(std::string_view text) {
    std::map<std::string, AlbumMountedVolume> now;
    for (AlbumMountedVolume &v : AlbumParseMountInfo(text))
        if (v.isVolume()) now[v.mountPoint] = std::move(v);
    // Libraries whose volume went.
    for (auto it = mLibraries.begin(); it != mLibraries.end();) {
        if (now.count(it->first)) {
            ++it;
            continue;
        }
        if (mMgr) mMgr->_docEjected(NSDictionary::dictionaryWithObject(it->second, "DBDocument"_ns));
        mSeen.erase(it->first);
        it = mLibraries.erase(it);
    }
    std::erase_if(mSeen, [&](const auto &entry) { return !now.count(entry.first); });
    // Volumes that came: each is asked about once while it stays mounted.
    for (const auto &[point, volume] : now) {
        if (mSeen.count(point)) continue;
        mSeen[point] = true;
        auto path = NSString::stringWithUTF8String(point);
        id document = AlbumApp().libraryDocumentOnVolume(path, volume.readOnly);
        if (!document || !mMgr) continue;
        mLibraries[point] = document;
        auto info = NSDictionary::dictionaryWithObjectsAndKeys(document, "DBDocument"_ns, path, "DBDocumentMountPoint"_ns,
                                                               NSNumber::numberWithInt(1), "DBDocumentEjectAction"_ns);
        if (volume.isNetwork()) mMgr->_networkDocMounted(info);
        else mMgr->_docMounted(info);
    }
}

std::vector<std::string> AlbumVolumeMonitor::mountedLibraries() const {
    std::vector<std::string> points;
    for (const auto &[point, doc] : mLibraries) points.push_back(point);
    return points;
}
