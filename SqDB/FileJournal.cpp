#include "SqDB/FileJournal.h"
#include "Utils/KRFaultSteps.h"

#include "Utils/FilePath.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

KR_DEFINE_CLASS(FileJournal, NSObject)

namespace {

// A journal larger than this is not a journal this program wrote.
constexpr off_t kMaxJournalSize = 16 * 1024 * 1024;

std::string fsPath(const Ref<NSString> &path) { return path ? path->fileSystemRepresentation() : std::string(); }

std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        if (j > i)
            out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool hasDotComponent(const std::vector<std::string> &parts)
{
    for (const auto &p : parts)
        if (p == "." || p == "..")
            return true;
    return false;
}

std::string realPathOf(const std::string &path)
{
    char *r = ::realpath(path.c_str(), nullptr);
    if (!r)
        return {};
    std::string s = r;
    std::free(r);
    return s;
}

std::string parentOf(const std::string &path)
{
    std::vector<std::string> parts = components(path);
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        out += "/" + parts[i];
    return out.empty() ? "/" : out;
}

bool lstatPath(const std::string &path, struct stat *st) { return ::lstat(path.c_str(), st) == 0; }

// True when both items' birth times are known and the first was made before
// the second.
bool madeBefore(const std::string &path, const std::string &other)
{
    struct statx a {}, b {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &a) != 0 ||
        ::statx(AT_FDCWD, other.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &b) != 0 || !(a.stx_mask & STATX_BTIME) ||
        !(b.stx_mask & STATX_BTIME))
        return false;
    return a.stx_btime.tv_sec < b.stx_btime.tv_sec ||
           (a.stx_btime.tv_sec == b.stx_btime.tv_sec && a.stx_btime.tv_nsec < b.stx_btime.tv_nsec);
}

// Number of items in a folder, not counting the names in `ignored` (full
// paths); -1 when it cannot be read.
long itemCount(const std::string &folder, const std::set<std::string> &ignored)
{
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return -1;
    long n = 0;
    while (struct dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && !ignored.count(folder + "/" + name))
            ++n;
    }
    ::closedir(d);
    return n;
}

bool hasLineBreak(const std::string &s) { return s.find('\n') != std::string::npos || s.find('\0') != std::string::npos; }

bool parseFileNumber(const std::string &s, uint64_t *out)
{
    if (s.empty() || s.size() > 20)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    *out = v;
    return true;
}

bool readJournal(const std::string &path, std::string *text)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxJournalSize;
    if (ok) {
        text->assign(size_t(st.st_size), '\0');
        size_t done = 0;
        while (done < text->size()) {
            ssize_t n = ::read(fd, text->data() + done, text->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        text->resize(done);
    }
    ::close(fd);
    return ok;
}

}  // namespace

// ---- Creation

void FileJournal::initWithRoot(const Ref<NSString> &root, const Ref<NSString> &journal)
{
    mRootPath = root;
    mJournalPath = root && journal ? root->stringByAppendingPathComponent(journal) : nullptr;
    struct stat st;
    mVolumeRefNum = root && ::stat(fsPath(root).c_str(), &st) == 0 ? int16_t(st.st_dev & 0x7FFF) : 0;
    mIsDirty = false;
    mFilesToDelete = NSMutableArray::array();
    mCommandRecordingLevel = 0;
}

Ref<FileJournal> FileJournal::journalWithRoot(const Ref<NSString> &root, const Ref<NSString> &journal)
{
    auto j = makeRef<FileJournal>();
    j->initWithRoot(root, journal);
    return j;
}

uint64_t FileJournal::fileNumberOfPath(const std::string &path)
{
    struct stat st;
    return lstatPath(path, &st) ? uint64_t(st.st_ino) : 0;
}

bool FileJournal::pathIsStrictlyInside(const std::string &path, const std::string &root)
{
    if (path.empty() || root.empty() || path[0] != '/' || root[0] != '/')
        return false;
    std::vector<std::string> p = components(path), r = components(root);
    if (hasDotComponent(p) || hasDotComponent(r) || p.size() <= r.size())
        return false;
    for (size_t i = 0; i < r.size(); ++i)
        if (p[i] != r[i])
            return false;
    return true;
}

bool FileJournal::isRecoverablePath(const std::string &path) const
{
    const std::string root = fsPath(mRootPath);
    if (!pathIsStrictlyInside(path, root))
        return false;
    // The folder that holds the item must really be inside the library: a
    // symbolic link inside the library must not lead the recovery out of it.
    const std::string realRoot = realPathOf(root);
    const std::string realParent = realPathOf(parentOf(path));
    if (realRoot.empty() || realParent.empty())
        return false;
    return realParent == realRoot || pathIsStrictlyInside(realParent, realRoot);
}

// ---- Writing records

bool FileJournal::_printToJournal(const std::string &record)
{
    mIsDirty = true;
    if (!mJournalPath)
        return false;
    KRFaultStep("journal record");
    int fd = ::open(fsPath(mJournalPath).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < record.size()) {
        ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    return ::close(fd) == 0 && ok;
}

bool FileJournal::addFileAtPath(const Ref<NSString> &path)
{
    std::string p = fsPath(path);
    if (p.empty() || hasLineBreak(p))
        return false;
    return _printToJournal("A (add)\n\t" + p + "\n\n");
}

bool FileJournal::removeFileAtPath(const Ref<NSString> &path)
{
    std::string p = fsPath(path);
    if (p.empty() || hasLineBreak(p))
        return false;
    Ref<NSString> backup = FilePath::makeUniquePath(path->stringByAppendingPathExtension("bak"_ns));
    std::string b = fsPath(backup);
    if (b.empty() || hasLineBreak(b))
        return false;
    if (!_printToJournal("R (remove file by changing its name)\n\t" + p + "\n\t" +
                         std::to_string(fileNumberOfPath(p)) + "\n\t" + b + "\n\n"))
        return false;
    KRFaultStep("journal remove");
    if (kr::fs::renameNoReplace(p, b)) {
        mFilesToDelete->addObject(backup);
        return true;
    }
    _printToJournal("X (cancel previous operation, it failed)\n");
    return false;
}

bool FileJournal::movePath(const Ref<NSString> &source, const Ref<NSString> &toPath)
{
    std::string s = fsPath(source), d = fsPath(toPath);
    if (s.empty() || d.empty() || hasLineBreak(s) || hasLineBreak(d))
        return false;
    if (!_printToJournal("M (move file)\n\t" + s + "\n\t" + std::to_string(fileNumberOfPath(s)) + "\n\t" + d + "\n\n"))
        return false;
    KRFaultStep("journal move");
    if (NSFileManager::defaultManager()->moveItemAtPath(source, toPath))
        return true;
    _printToJournal("X (cancel previous operation, it failed)\n");
    return false;
}

bool FileJournal::copyPath(const Ref<NSString> &source, const Ref<NSString> &toPath)
{
    std::string s = fsPath(source), d = fsPath(toPath);
    if (s.empty() || d.empty() || hasLineBreak(s) || hasLineBreak(d))
        return false;
    if (!_printToJournal("C (copy file)\n\t" + s + "\n\t" + std::to_string(fileNumberOfPath(s)) + "\n\t" + d + "\n\n"))
        return false;
    KRFaultStep("journal copy");
    if (NSFileManager::defaultManager()->copyItemAtPath(source, toPath))
        return true;
    _printToJournal("X (cancel previous operation, it failed)\n");
    return false;
}

bool FileJournal::createDir(const Ref<NSString> &path)
{
    std::string p = fsPath(path);
    if (p.empty() || hasLineBreak(p))
        return false;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    Ref<NSString> parent = path->stringByDeletingLastPathComponent();
    if (!parent || parent->length() == 0 || parent->isEqualToString(path) || !createDir(parent))
        return false;
    // Recorded before it is made: a folder never stands unrecorded. A record
    // whose folder was not made is passed over by recovery.
    if (!_printToJournal("A (add)\n\t" + p + "\n\n"))
        return false;
    KRFaultStep("journal make folder");
    if (::mkdir(p.c_str(), 0777) != 0)
        return false;
    FilePath::copyPermissionsToPath(path, parent);
    return true;
}

bool FileJournal::deleteDirsRecursively(const Ref<NSString> &folder, const Ref<NSString> &toRoot)
{
    std::string root = fsPath(toRoot), f = fsPath(folder);
    if (root.empty() || components(root).empty())
        return false;
    if (!pathIsStrictlyInside(f, root))
        return false;
    const size_t rootDepth = components(root).size();
    std::vector<std::string> current = components(f);
    bool result = false;
    while (current.size() > rootDepth) {
        std::string path;
        for (const auto &c : current)
            path += "/" + c;
        // The backups this journal made (of the folders below) do not count:
        // they go at the commit.
        std::set<std::string> backups;
        for (const id &o : *mFilesToDelete)
            backups.insert(fsPath(kr_cast<NSString>(o)));
        struct stat st;
        if (!lstatPath(path, &st) || !S_ISDIR(st.st_mode) || itemCount(path, backups) != 0)
            break;
        result = removeFileAtPath(NSString::stringWithUTF8String(path));
        if (!result)
            break;
        current.pop_back();
    }
    return result;
}

bool FileJournal::commit()
{
    if (!mIsDirty)
        return true;
    KRFaultStep("journal commit");
    if (::unlink(fsPath(mJournalPath).c_str()) != 0 && errno != ENOENT)
        return false;
    for (const id &o : *mFilesToDelete) {
        std::string p = fsPath(kr_cast<NSString>(o));
        struct stat st;
        if (!p.empty() && lstatPath(p, &st))
            NSFileManager::defaultManager()->removeItemAtPath(NSString::stringWithUTF8String(p));
    }
    mFilesToDelete->removeAllObjects();
    mIsDirty = false;
    return true;
}

// ---- Recovery

void FileJournal::undoRecord(char letter, const std::string *args, size_t argCount)
{
    struct stat st;
    if (letter == 'A') {
        const std::string &p = args[0];
        if (!isRecoverablePath(p) || !lstatPath(p, &st))
            return;
        if (S_ISDIR(st.st_mode))
            ::rmdir(p.c_str());  // only an empty folder goes
        else if (!madeBefore(p, fsPath(mJournalPath)))  // a file older than the journal was not added by it
            ::unlink(p.c_str());
        return;
    }
    uint64_t fileNumber = 0;
    if (argCount < 3 || !parseFileNumber(args[1], &fileNumber) || fileNumber == 0)
        return;
    const std::string &first = args[0], &second = args[2];
    switch (letter) {
    case 'R':  // the backup name goes back to the original name
    case 'M':  // the destination goes back to the source
        if (isRecoverablePath(first) && isRecoverablePath(second) && fileNumberOfPath(second) == fileNumber)
            kr::fs::renameNoReplace(second, first);
        break;
    case 'C':  // the copy goes, as long as the source is still the file copied
        if (isRecoverablePath(second) && fileNumberOfPath(first) == fileNumber && lstatPath(second, &st))
            NSFileManager::defaultManager()->removeItemAtPath(NSString::stringWithUTF8String(second));
        break;
    default:
        break;
    }
}

bool FileJournal::performRecoveryIfNeeded()
{
    if (!mJournalPath)
        return true;
    const std::string journal = fsPath(mJournalPath);
    struct stat st;
    if (!lstatPath(journal, &st))
        return true;

    std::string text;
    bool ok = readJournal(journal, &text);
    if (ok) {
        std::vector<std::string> lines;
        size_t i = 0;
        while (i <= text.size()) {
            size_t j = text.find('\n', i);
            if (j == std::string::npos)
                j = text.size();
            lines.push_back(text.substr(i, j - i));
            i = j + 1;
        }
        bool cancel = false;
        for (size_t k = lines.size(); k-- > 0;) {
            const std::string &line = lines[k];
            if (line.empty() || line[0] == '\t')
                continue;
            if (cancel) {
                cancel = false;
                continue;
            }
            const char letter = line[0];
            if (letter == 'X') {
                cancel = true;
                continue;
            }
            if (letter != 'A' && letter != 'R' && letter != 'M' && letter != 'C')
                continue;
            const size_t needed = letter == 'A' ? 1 : 3;
            std::string args[3];
            size_t found = 0;
            while (found < needed && k + 1 + found < lines.size() && !lines[k + 1 + found].empty() &&
                   lines[k + 1 + found][0] == '\t') {
                args[found] = lines[k + 1 + found].substr(1);
                ++found;
            }
            if (found == needed)  // a record cut short is not undone
                undoRecord(letter, args, found);
        }
        if (::unlink(journal.c_str()) == 0) {
            NSLog("Journal repair successful!"_ns);
            return true;
        }
    }
    ::unlink(journal.c_str());
    NSLog("Journal repair NOT successful.  Library data may be corrupt."_ns);
    return false;
}
