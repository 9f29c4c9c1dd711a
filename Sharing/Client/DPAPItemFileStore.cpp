#include "Sharing/Client/DPAPItemFileStore.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes everything inside the open folder, never following a link.
bool EmptyFolder(int folder) {
    int walker = dup(folder);
    DIR* listing = walker >= 0 ? fdopendir(walker) : nullptr;
    if (!listing) {
        if (walker >= 0) close(walker);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        int child = openat(folder, name.c_str(), kFolderFlags);
        if (child >= 0) {
            ok = EmptyFolder(child) && ok;
            close(child);
            ok = unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(folder, name.c_str(), 0) == 0 && ok;
        }
    }
    closedir(listing);
    return ok;
}

// Opens (and makes, when asked) each component of an absolute path without following links.
int OpenFolderPath(const std::string& path, bool create) {
    int folder = open("/", kFolderFlags);
    size_t start = 1;
    while (folder >= 0 && start < path.size()) {
        size_t end = path.find('/', start);
        std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? path.size() : end + 1;
        if (name.empty()) continue;
        if (create) mkdirat(folder, name.c_str(), 0700);
        int next = openat(folder, name.c_str(), kFolderFlags);
        close(folder);
        folder = next;
    }
    return folder;
}

}  // namespace

std::string DPAPItemFileStore::safeFileName(const std::string& remoteName, const std::string& idString,
                                            const std::string& extension) {
    std::string name = remoteName.substr(0, remoteName.find('\0'));
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") name = idString + "." + extension;
    return name;
}

int DPAPItemFileStore::openItemFolder(const std::string& idString, bool create) {
    if (idString.empty() || idString.find_first_not_of("0123456789") != std::string::npos) return -1;
    int root = OpenFolderPath(mHiResPath, create);
    if (root < 0) return -1;
    if (create) mkdirat(root, idString.c_str(), 0700);
    int folder = openat(root, idString.c_str(), kFolderFlags);
    close(root);
    return folder;
}

int DPAPItemFileStore::openForWriting(const std::string& idString, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return -1;
    int folder = openItemFolder(idString, true);
    if (folder < 0) return -1;
    int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(folder);
    return file;
}

bool DPAPItemFileStore::removeItem(const std::string& idString, const std::string& name) {
    int root = OpenFolderPath(mHiResPath, false);
    if (root < 0) return false;
    int folder = openat(root, idString.c_str(), kFolderFlags);
    bool ok = folder >= 0 && unlinkat(folder, name.c_str(), 0) == 0;
    if (folder >= 0) close(folder);
    unlinkat(root, idString.c_str(), AT_REMOVEDIR);  // only when it is empty
    close(root);
    return ok;
}

bool DPAPItemFileStore::makeFolderPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    int folder = OpenFolderPath(path, true);
    if (folder < 0) return false;
    close(folder);
    return true;
}

int DPAPItemFileStore::openParentFolder(const std::string& path, bool create, std::string& name) {
    const std::string prefix = mHiResPath + "/";
    if (mHiResPath.empty() || path.compare(0, prefix.size(), prefix) != 0) return -1;
    std::vector<std::string> parts;
    for (size_t start = prefix.size(); start <= path.size();) {
        size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..") return -1;
    name = parts.back();
    parts.pop_back();
    int folder = OpenFolderPath(mHiResPath, create);
    for (const std::string& part : parts) {
        if (folder < 0) break;
        if (create) mkdirat(folder, part.c_str(), 0700);
        int next = openat(folder, part.c_str(), kFolderFlags);
        close(folder);
        folder = next;
    }
    return folder;
}

int DPAPItemFileStore::openForWritingAtPath(const std::string& path) {
    std::string name;
    int folder = openParentFolder(path, true, name);
    if (folder < 0) return -1;
    int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(folder);
    return file;
}

bool DPAPItemFileStore::removeFileAtPath(const std::string& path) {
    std::string name;
    int folder = openParentFolder(path, false, name);
    if (folder < 0) return false;
    bool ok = unlinkat(folder, name.c_str(), 0) == 0;
    close(folder);
    return ok;
}

bool DPAPItemFileStore::removeAll() {
    int root = OpenFolderPath(mHiResPath, false);
    if (root < 0) return errno == ENOENT;
    bool ok = EmptyFolder(root);
    close(root);
    return ok;
}

// ---------------------------------------------------------------- writer

DPAPItemFileWriter::DPAPItemFileWriter(DPAPItemFileStore& store, std::map<std::string, std::string> namesById,
                                       std::string extension)
    : mStore(store), mNamesById(std::move(namesById)), mExtension(std::move(extension)) {}

DPAPItemFileWriter::~DPAPItemFileWriter() { closeCurrent(false); }

void DPAPItemFileWriter::closeCurrent(bool keep) {
    if (mFile < 0) return;
    close(mFile);
    mFile = -1;
    if (!keep) mStore.removeItem(mCurrentId, mCurrentName);
}

bool DPAPItemFileWriter::willReadDataForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString, uint64_t) {
    closeCurrent(false);
    auto named = mNamesById.find(idString);
    if (named == mNamesById.end()) return false;  // not asked for (or no id)
    mCurrentId = idString;
    mCurrentName = DPAPItemFileStore::safeFileName(named->second, idString, mExtension);
    mFile = mStore.openForWriting(mCurrentId, mCurrentName);
    mWriteFailed = mFile < 0;
    return mFile >= 0;
}

bool DPAPItemFileStore::writeAll(int file, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(file, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

void DPAPItemFileWriter::didRead(DPAPClientItemDataRequest&, const uint8_t* bytes, size_t count, const std::string&) {
    if (mFile >= 0 && !mWriteFailed && !DPAPItemFileStore::writeAll(mFile, bytes, count)) mWriteFailed = true;
}

void DPAPItemFileWriter::didReadDataForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString) {
    bool ok = mFile >= 0 && !mWriteFailed;
    closeCurrent(ok);
    (ok ? completed : failed).push_back(idString);
}

void DPAPItemFileWriter::readErrorForDMAPIdString(DPAPClientItemDataRequest&, const std::string& idString) {
    closeCurrent(false);
    failed.push_back(idString);
}

void DPAPItemFileWriter::notFound(DPAPClientItemDataRequest&, const std::vector<std::string>& ids) {
    missing.insert(missing.end(), ids.begin(), ids.end());
}

void DPAPItemFileWriter::retry(DPAPClientItemDataRequest&, const std::vector<std::string>& ids) {
    retried.insert(retried.end(), ids.begin(), ids.end());
}
