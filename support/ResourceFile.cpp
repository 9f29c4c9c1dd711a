#include "support/ResourceFile.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

constexpr uint32_t kMapHeaderSize = 28;           // header copy, next map, file ref, attributes, two offsets
constexpr std::size_t kMaxForkSize = 16 * 1024 * 1024;  // what 24-bit data offsets reach
constexpr OSStatus kDuplicateFileErr = -48;

uint32_t Get32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Get24(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void Put24(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 16; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void Put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A span of the fork that decoding may read: every access is checked.
struct Span {
    const uint8_t *base;
    uint64_t length;
    bool has(uint64_t offset, uint64_t count) const { return offset <= length && count <= length - offset; }
};

// One reference list entry: the resource's id, name and data.
bool DecodeReference(const Span &map, uint64_t at, uint32_t nameList, const Span &data, uint32_t type,
                     uint64_t &dataBudget, ResourceEntry *out) {
    if (!map.has(at, 12)) return false;
    const uint8_t *r = map.base + at;
    out->type = type;
    out->id = int16_t(Get16(r));
    out->attributes = r[4];
    uint32_t dataOffset = Get24(r + 5);
    if (!data.has(dataOffset, 4)) return false;
    uint32_t size = Get32(data.base + dataOffset);
    if (!data.has(uint64_t(dataOffset) + 4, size) || size > dataBudget) return false;
    dataBudget -= size;  // shared data would multiply what is copied
    out->data.assign(data.base + dataOffset + 4, data.base + dataOffset + 4 + size);
    uint16_t nameOffset = Get16(r + 2);
    out->named = nameOffset != 0xFFFF;
    if (!out->named) return true;
    uint64_t name = uint64_t(nameList) + nameOffset;
    if (!map.has(name, 1) || !map.has(name + 1, map.base[name])) return false;
    out->name.assign(reinterpret_cast<const char *>(map.base + name + 1), map.base[name]);
    return true;
}

// The current resource file and the open ones.
struct OpenFile {
    FSRef file;
    int16_t fork = 0;
    int8_t permission = 0;
    std::vector<ResourceEntry> entries;
};

std::mutex gMutex;
std::map<int16_t, OpenFile> gFiles;
int16_t gCurrent = 0;
OSStatus gError = 0;

OSStatus Fail(OSStatus err) { return gError = err; }

OpenFile *Current() {
    auto found = gFiles.find(gCurrent);
    return found == gFiles.end() ? nullptr : &found->second;
}

bool NameMatches(const ResourceEntry &e, const uint8_t *name) {
    return name && e.named && e.name.size() == name[0] && std::memcmp(e.name.data(), name + 1, name[0]) == 0;
}

// Writes the whole fork through; the entries change only when it is written.
OSStatus Rewrite(OpenFile &f, std::vector<ResourceEntry> entries) {
    if (!(f.permission & kForkWrite)) return supWritePermErr;
    std::vector<uint8_t> bytes = ResourceForkEncode(entries);
    if (bytes.empty() || bytes.size() > kMaxForkSize) return kAddResFailedErr;
    uint32_t written = 0;
    OSStatus err = ForkSetSize(f.fork, bytes.size());
    if (!err) err = ForkSetPosition(f.fork, 0);
    if (!err) err = ForkWrite(f.fork, bytes.data(), uint32_t(bytes.size()), &written);
    if (err) return err;
    f.entries = std::move(entries);
    VolumeFlushForRef(&f.file);
    return 0;
}

}  // namespace

bool ResourceForkDecode(const uint8_t *bytes, std::size_t length, std::vector<ResourceEntry> *outEntries) {
    if (!bytes || length < 16 || length > kMaxForkSize || !outEntries) return false;
    Span fork{bytes, length};
    uint32_t dataOffset = Get32(bytes), mapOffset = Get32(bytes + 4);
    uint32_t dataLength = Get32(bytes + 8), mapLength = Get32(bytes + 12);
    if (!fork.has(dataOffset, dataLength) || !fork.has(mapOffset, mapLength) || mapLength < kMapHeaderSize + 2)
        return false;
    Span data{bytes + dataOffset, dataLength}, map{bytes + mapOffset, mapLength};
    uint32_t typeList = Get16(map.base + 24), nameList = Get16(map.base + 26);
    if (!map.has(typeList, 2)) return false;
    uint32_t types = (Get16(map.base + typeList) + 1u) & 0xFFFF;
    uint64_t references = 0, dataBudget = dataLength;
    std::vector<ResourceEntry> entries;
    for (uint32_t t = 0; t < types; ++t) {
        uint64_t at = uint64_t(typeList) + 2 + 8ull * t;
        if (!map.has(at, 8)) return false;
        uint32_t type = Get32(map.base + at);
        uint32_t count = Get16(map.base + at + 4) + 1u;
        uint64_t list = uint64_t(typeList) + Get16(map.base + at + 6);
        references += count;
        if (references * 12 > mapLength) return false;  // lists that overlap
        for (uint32_t r = 0; r < count; ++r) {
            ResourceEntry entry;
            if (!DecodeReference(map, list + 12ull * r, nameList, data, type, dataBudget, &entry)) return false;
            entries.push_back(std::move(entry));
        }
    }
    *outEntries = std::move(entries);
    return true;
}

// Empty when the entries do not fit into a map.
std::vector<uint8_t> ResourceForkEncode(const std::vector<ResourceEntry> &entries) {
    std::vector<uint32_t> types;  // in order of first appearance
    for (const auto &e : entries)
        if (std::find(types.begin(), types.end(), e.type) == types.end()) types.push_back(e.type);
    std::vector<uint8_t> data, references, names;
    std::vector<uint8_t> typeList;
    Put16(typeList, uint16_t(types.size() - 1));  // 0xFFFF for none
    uint32_t referenceStart = 2 + 8 * uint32_t(types.size());
    for (uint32_t type : types) {
        uint16_t count = 0;
        uint32_t listOffset = referenceStart + uint32_t(references.size());
        for (const auto &e : entries) {
            if (e.type != type) continue;
            ++count;
            Put16(references, uint16_t(e.id));
            if (e.named) {
                Put16(references, uint16_t(names.size()));
                names.push_back(uint8_t(std::min<std::size_t>(e.name.size(), 255)));
                names.insert(names.end(), e.name.begin(), e.name.begin() + names.back());
            } else {
                Put16(references, 0xFFFF);
            }
            references.push_back(e.attributes);
            Put24(references, uint32_t(data.size()));
            Put32(references, 0);  // the handle, unused on disk
            Put32(data, uint32_t(e.data.size()));
            data.insert(data.end(), e.data.begin(), e.data.end());
        }
        Put32(typeList, type);
        Put16(typeList, uint16_t(count - 1));
        Put16(typeList, uint16_t(listOffset));
    }
    uint32_t mapLength = kMapHeaderSize + uint32_t(typeList.size() + references.size() + names.size());
    if (types.size() > 0xFFFF || kMapHeaderSize + typeList.size() + references.size() > 0xFFFF ||
        names.size() > 0xFFFF || data.size() > 0xFFFFFF)
        return {};  // beyond what the map's 16-bit and 24-bit offsets reach
    std::vector<uint8_t> header;
    Put32(header, kResourceDataStart);
    Put32(header, kResourceDataStart + uint32_t(data.size()));
    Put32(header, uint32_t(data.size()));
    Put32(header, mapLength);
    std::vector<uint8_t> out(header);
    out.resize(kResourceDataStart, 0);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), header.begin(), header.end());  // the map starts with a copy of the header
    out.resize(out.size() + 8, 0);                         // next map, file reference, attributes
    Put16(out, uint16_t(kMapHeaderSize));
    Put16(out, uint16_t(kMapHeaderSize + typeList.size() + references.size()));
    out.insert(out.end(), typeList.begin(), typeList.end());
    out.insert(out.end(), references.begin(), references.end());
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

int16_t OpenResourceFile(const FSRef *file, int8_t permission, int16_t *outPreviousFile) {
    std::lock_guard<std::mutex> guard(gMutex);
    if (outPreviousFile) *outPreviousFile = gCurrent;
    if (!file) return Fail(supParamErr), -1;
    OpenFile open{*file, 0, permission, {}};
    OSStatus err = ForkOpen(file, kResourceForkKind, permission, &open.fork);
    if (err) return Fail(err == kNoForkErr ? kResFileNotFoundErr : err), -1;
    uint64_t size = 0;
    uint32_t got = 0;
    std::vector<uint8_t> bytes;
    err = ForkGetSize(open.fork, &size);
    if (!err && size > kMaxForkSize) err = kMapReadErr;
    if (!err) {
        bytes.resize(std::size_t(size));
        err = ForkRead(open.fork, bytes.data(), uint32_t(size), &got);
    }
    if (err || !ResourceForkDecode(bytes.data(), bytes.size(), &open.entries)) {
        ForkClose(open.fork);
        return Fail(err ? err : kMapReadErr), -1;
    }
    int16_t refNum = open.fork;
    gFiles[refNum] = std::move(open);
    gCurrent = refNum;
    Fail(0);
    return refNum;
}

OSStatus CloseResourceFile(int16_t refNum, int16_t previousFile, uint32_t flags) {
    std::lock_guard<std::mutex> guard(gMutex);
    OSStatus closeErr = 0, flushErr = 0;
    auto found = gFiles.find(refNum);
    if (refNum != -1 && found != gFiles.end()) {
        FSRef file = found->second.file;
        closeErr = ForkClose(found->second.fork);
        gFiles.erase(found);
        if (flags & kCloseFlushVolume) flushErr = VolumeFlushForRef(&file);
    } else if (refNum != -1) {
        closeErr = kResFileNotFoundErr;
    }
    gCurrent = gFiles.count(previousFile) ? previousFile : 0;
    Fail(closeErr);
    return flushErr ? flushErr : closeErr;
}

int16_t CurrentResourceFile() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gCurrent;
}

void UseResourceFile(int16_t refNum) {
    std::lock_guard<std::mutex> guard(gMutex);
    if (gFiles.count(refNum) || refNum == 0) gCurrent = refNum;
    Fail(gCurrent == refNum ? 0 : kResFileNotFoundErr);
}

OSStatus ResourceError() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gError;
}

bool CreateResourceFile(const FSRef *parent, const HFSUniStr255 *name, uint32_t, uint32_t, FSRef *outRef) {
    if (!parent || !name || name->length == 0 || name->length > 255 || !outRef) return false;
    char leaf[1024];
    uint32_t n = HFSUniStr255ToUTF8(name, leaf, sizeof leaf - 1);
    std::string file(leaf, n);
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return false;
    std::string path = parent->path + "/" + file;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool made = fd >= 0;
    if (fd >= 0) close(fd);
    else if (errno != EEXIST) return false;
    if (!made && getxattr(path.c_str(), kResourceForkAttribute, nullptr, 0) >= 0) {
        std::lock_guard<std::mutex> guard(gMutex);
        Fail(kDuplicateFileErr);  // never replaces a resource fork
        return false;
    }
    std::vector<uint8_t> empty = ResourceForkEncode({});
    if (setxattr(path.c_str(), kResourceForkAttribute, empty.data(), empty.size(), 0) != 0 ||
        FSRefMakePath(path.c_str(), outRef) != 0) {
        OSStatus err = PosixErrorToOSStatus(errno);
        if (made) unlink(path.c_str());  // only what this call made
        std::lock_guard<std::mutex> guard(gMutex);
        Fail(err);
        return false;
    }
    return true;
}

OSStatus WriteResource(const void *data, uint32_t length, uint32_t type, int16_t id, const uint8_t *name) {
    std::lock_guard<std::mutex> guard(gMutex);
    OpenFile *f = Current();
    if (!f) return Fail(kResFileNotFoundErr);
    if (!data && length) return Fail(supParamErr);
    std::vector<ResourceEntry> entries = f->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const ResourceEntry &e) {
                                     return e.type == type && (e.id == id || NameMatches(e, name));
                                 }),
                  entries.end());
    ResourceEntry added;
    added.type = type;
    added.id = id;
    added.named = name != nullptr;
    if (name) added.name.assign(reinterpret_cast<const char *>(name + 1), name[0]);
    added.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
    entries.push_back(std::move(added));
    return Fail(Rewrite(*f, std::move(entries)));
}

bool RemoveResource(uint32_t type, int16_t id, const uint8_t *name) {
    std::lock_guard<std::mutex> guard(gMutex);
    OpenFile *f = Current();
    if (!f) return Fail(kResFileNotFoundErr), false;
    std::vector<ResourceEntry> entries = f->entries;
    auto found = std::find_if(entries.begin(), entries.end(), [&](const ResourceEntry &e) {
        return e.type == type && (name ? NameMatches(e, name) : e.id == id);
    });
    if (found == entries.end()) return Fail(kResNotFoundErr), false;
    entries.erase(found);
    return Fail(Rewrite(*f, std::move(entries))) == 0;
}

OSStatus GetResourceData(uint32_t type, int16_t id, std::vector<uint8_t> *outData) {
    std::lock_guard<std::mutex> guard(gMutex);
    OpenFile *f = Current();
    if (!f) return Fail(kResFileNotFoundErr);
    if (!outData) return Fail(supParamErr);
    for (const auto &e : f->entries)
        if (e.type == type && e.id == id) return *outData = e.data, Fail(0);
    return Fail(kResNotFoundErr);
}

OSStatus FlushResourceFileVolume(int16_t refNum) {
    FSRef file;
    {
        std::lock_guard<std::mutex> guard(gMutex);
        auto found = gFiles.find(refNum);
        if (found == gFiles.end()) return Fail(kResFileNotFoundErr);
        file = found->second.file;
    }
    return VolumeFlushForRef(&file);
}
