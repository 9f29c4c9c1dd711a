#include "app/RetrovoRestore.h"

#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"
#include "Utils/TimingHelpers.h"
#include "app/AppController.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSTimeZone.h"
#include "ui/controls/ProgressController.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

KR_DEFINE_CLASS(RetrovoFileCopyHandler, NSObject)

namespace fs = std::filesystem;

namespace {
Ref<NSString> text(const char *key) { return StringUtil::localizedString(NSSTR(key)); }
fs::path pathOf(const Ref<NSString> &p) { return fs::path(p->fileSystemRepresentation()); }
bool exists(const Ref<NSString> &p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(pathOf(p), ec));
}
bool removeAll(const Ref<NSString> &p)
{
    std::error_code ec;
    fs::remove_all(pathOf(p), ec);
    return !ec;
}

void showRestoreFailure(const Ref<NSString> &root)
{
    Ref<NSAlert> alert = NSAlert::alertWithMessageText(
        text("RV_RestoreEntireLibraryFailedTitle"), text("OK"), nullptr, nullptr,
        NSString::stringWithFormat(text("RV_RestoreEntireLibraryFailedMessage"), root));
    auto *controller = NSApp ? dynamic_cast<AppController *>(NSApp->delegate()) : nullptr;
    if (NSWindow *window = controller ? controller->window() : nullptr)
        alert->beginSheetModalForWindow(window, nullptr, SEL(), nullptr);
    else
        alert->runModal();
}

// Copies the folder item by item, telling the handler before each.
bool copyFolder(const Ref<NSString> &from, const Ref<NSString> &to, RetrovoFileCopyHandler *handler)
{
    std::error_code ec;
    fs::create_directory(pathOf(to), pathOf(from), ec);
    if (ec)
        return false;
    for (auto it = fs::recursive_directory_iterator(pathOf(from), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path target = pathOf(to) / fs::relative(it->path(), pathOf(from), ec);
        handler->fileManager(nullptr, NSSTR(it->path().string()));
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_symlink(st))
            fs::copy_symlink(it->path(), target, ec);
        else if (fs::is_directory(st))
            fs::create_directory(target, it->path(), ec);
        else if (fs::is_regular_file(st))
            fs::copy_file(it->path(), target, ec);
        if (ec)
            return false;
    }
    return !ec;
}

// Puts the copy in the library's place; the old library goes only once the
// copy is in. On failure the library is back in place and the copy kept.
bool swapInCopy(const Ref<NSString> &root, const Ref<NSString> &copy)
{
    Ref<NSString> aside = exists(root) ? FilePath::uniquePathForPath(root->stringByAppendingPathExtension("old"_ns))
                                       : nullptr;
    std::error_code ec;
    if (aside) {
        fs::rename(pathOf(root), pathOf(aside), ec);
        if (ec)
            return false;
    }
    fs::rename(pathOf(copy), pathOf(root), ec);
    if (ec) {
        if (aside)
            fs::rename(pathOf(aside), pathOf(root), ec);
        return false;
    }
    if (aside)
        removeAll(aside);
    removeAll(root->stringByAppendingPathComponent("ThemeCache"_ns));
    return true;
}

// The relative paths two levels below the folder ("2008/Event 1").
std::vector<std::string> twoLevelsBelow(const fs::path &folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto &first : fs::directory_iterator(folder, ec))
        for (auto &second : fs::directory_iterator(first.path(), ec))
            found.push_back((first.path().filename() / second.path().filename()).string());
    return found;
}

// A hard-linked copy of the tree (a plain copy across file systems).
void linkTree(const fs::path &from, const fs::path &to)
{
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links | fs::copy_options::copy_symlinks,
             ec);
    if (!ec)
        return;
    fs::remove_all(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
}
}  // namespace

// ---- The copy's progress

RetrovoFileCopyHandler::RetrovoFileCopyHandler(NSUInteger count) : mProgress(makeRef<ProgressController>(nullptr))
{
    mProgress->setIndeterminate(false);
    mProgress->startWithMin(0.0f, float(count), text("RV_RestoreProgressDialogText"));
}

RetrovoFileCopyHandler::~RetrovoFileCopyHandler()
{
    if (mProgress)
        mProgress->stop();
}

void RetrovoFileCopyHandler::fileManager(NSObject *, const Ref<NSString> &)
{
    ++mProcessed;
    mProgress->incrementBy(1.0f);
}

// ---- The whole-library restore

bool KRSnapshotHoldsCurrentLibrary(const Ref<NSString> &folder)
{
    return folder && FilePath::doesFileExist(folder->stringByAppendingPathComponent("KestroMain.db"_ns));
}

void KRCarryNewOriginals(const Ref<NSString> &libraryRoot, const Ref<NSString> &copyRoot)
{
    if (!FilePath::doesFileExist(libraryRoot->stringByAppendingPathComponent("KestroMain.db"_ns)) ||
        !FilePath::doesFileExist(copyRoot->stringByAppendingPathComponent("KestroAux.db"_ns)))
        return;
    const fs::path originals = pathOf(libraryRoot) / "Originals";
    const std::vector<std::string> inCopy = twoLevelsBelow(pathOf(copyRoot) / "Originals");
    Ref<NSString> autoImport = copyRoot->stringByAppendingPathComponent(
        StringUtil::stringFromTable("ImageDB"_ns, "IDBAutoImportDirectory"_ns));
    for (const std::string &entry : twoLevelsBelow(originals)) {
        if (std::find(inCopy.begin(), inCopy.end(), entry) != inCopy.end())
            continue;
        if (!FilePath::doesDirectoryExist(autoImport) && !FilePath::createDir(autoImport))
            return;
        Ref<NSString> target = FilePath::uniquePathForPath(
            autoImport->stringByAppendingPathComponent(NSSTR(fs::path(entry).filename().string())));
        if (target)
            linkTree(originals / entry, pathOf(target));
    }
}

bool KRRestoreEntireLibraryFromSnapshot(const Ref<NSURL> &snapshotURL, const Ref<NSString> &libraryRoot,
                                        bool keepNewOriginals)
{
    if (!libraryRoot || libraryRoot->length() == 0)
        return false;
    Ref<NSString> copyRoot;
    bool ok = snapshotURL && snapshotURL->isFileURL();
    if (ok) {
        Ref<NSString> snapshot = snapshotURL->path();
        const NSUInteger count = KR_SEND(NSFileManager::defaultManager()->subpathsAtPath(snapshot), count());
        copyRoot = libraryRoot->stringByAppendingPathExtension("tmp"_ns);
        ok = copyRoot && (!exists(copyRoot) || removeAll(copyRoot));
        auto handler = makeRef<RetrovoFileCopyHandler>(count);
        ok = ok && copyFolder(snapshot, copyRoot, handler.get());
    }
    if (ok && keepNewOriginals)
        KRCarryNewOriginals(libraryRoot, copyRoot);
    if (!ok && copyRoot)
        removeAll(copyRoot);
    ok = ok && swapInCopy(libraryRoot, copyRoot);  // a failed swap keeps the copy
    if (!ok)
        showRestoreFailure(libraryRoot);
    return ok;
}

// ---- Album-data helpers

namespace {
// The photo key of an older sidecar name ("IMG_1.JPG.photo.42.krmeta"): the
// decimal number between the dot before it and ".krmeta"; 0 when none.
unsigned long sidecarKey(const std::string &name)
{
    static const std::string kSuffix = ".krmeta";
    if (name.size() < 16 || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot + 1 == stem.size())
        return 0;
    const std::string digits = stem.substr(dot + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10)
        return 0;
    return std::strtoul(digits.c_str(), nullptr, 10);
}
}  // namespace

Ref<NSDictionary> KRFindOlderSidecarPaths(const Ref<NSString> &libraryRoot)
{
    TimedCodeSection timing("finding paths", true);
    auto found = NSMutableDictionary::dictionary();
    const fs::path root = pathOf(libraryRoot);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root / "Originals", ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind('.', 0) == 0) {
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        const unsigned long key = it->is_regular_file(ec) ? sidecarKey(name) : 0;
        if (key != 0)
            found->setObject(NSSTR(fs::relative(it->path(), root, ec).string()), NSNumber::numberWithUnsignedLong(key));
    }
    NSLog("%@"_ns, found);
    return found;
}

Ref<NSDictionary> KRFirstDictionaryWithValue(const Ref<NSArray> &list, const Ref<NSString> &key, const id &value)
{
    if (!list || !key || !value)
        return nullptr;
    for (const id &object : *list) {
        auto dictionary = kr_cast<NSDictionary>(object);
        id candidate = dictionary ? dictionary->objectForKey(key) : nullptr;
        if (candidate && candidate->isEqual(value))
            return dictionary;
    }
    return nullptr;
}

Ref<NSString> KRColumnText(sqlite3_stmt *statement, int column)
{
    if (!statement || sqlite3_column_type(statement, column) == SQLITE_NULL)
        return nullptr;
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return bytes ? NSString::stringWithUTF8String(bytes) : nullptr;
}

double KRPolygonArea(const std::vector<std::pair<double, double>> &points)
{
    if (points.size() < 2)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        sum += points[i].first * points[i + 1].second - points[i + 1].first * points[i].second;
    if (points.front() != points.back())
        sum += points.back().first * points.front().second - points.front().first * points.back().second;
    return std::fabs(sum / 2.0);
}

namespace {
const char *const kMovieFormats[] = {"MooV", "dvc!", "3gpp", "M4VP", "3GP2", "MOV ", "mpg ", "VfW ", "mpg4"};

double numberOr(const Ref<NSDictionary> &d, const char *key, double fallback)
{
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSSTR(key))) : nullptr;
    return n ? n->doubleValue() : fallback;
}

Ref<NSString> textOr(const Ref<NSDictionary> &d, const char *key)
{
    auto s = d ? kr_cast<NSString>(d->objectForKey(NSSTR(key))) : nullptr;
    return s ? s : ""_ns;
}

// A four-character code stored as a number or as text.
std::string formatCode(const id &value)
{
    if (auto s = kr_cast<NSString>(value))
        return s->UTF8String();
    auto n = kr_cast<NSNumber>(value);
    if (!n)
        return {};
    const uint32_t code = n->unsignedIntValue();
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

struct PhotoFiles {
    Ref<NSArray> images, files;
    Ref<NSDictionary> image(int kind) const
    {
        return KRFirstDictionaryWithValue(images, "imageType"_ns, NSNumber::numberWithInt(kind));
    }
    Ref<NSDictionary> file(int kind) const
    {
        Ref<NSDictionary> i = image(kind);
        return i ? KRFirstDictionaryWithValue(files, "primaryKey"_ns, i->objectForKey("sqFileInfo"_ns)) : nullptr;
    }
};

// The file's place under the root: its alias path, else its relative path.
Ref<NSString> placeOf(const Ref<NSDictionary> &file, const Ref<NSString> &root, bool aliasFirst)
{
    id alias = aliasFirst && file ? file->objectForKey("aliasPath"_ns) : nullptr;
    auto relative = kr_cast<NSString>(alias ? alias : file ? file->objectForKey("relativePath"_ns) : nullptr);
    return relative ? root->stringByAppendingPathComponent(relative) : nullptr;
}

void setIf(NSMutableDictionary *entry, const char *key, const id &value)
{
    if (value)
        entry->setObject(value, NSSTR(key));
}

void addKeywords(NSMutableDictionary *entry, const Ref<NSDictionary> &photoFile, const Ref<NSDictionary> &titles)
{
    auto names = kr_cast<NSArray>(photoFile->objectForKey("Keywords"_ns));
    if (!names || !titles)
        return;
    auto keys = NSMutableArray::array();
    for (const id &name : *names)
        for (const auto &[key, title] : *titles)
            if (title->isEqual(name)) {
                keys->addObject(key);
                break;
            }
    if (keys->count() > 0)
        entry->setObject(keys, "Keywords"_ns);
}

void addMedia(NSMutableDictionary *entry, const PhotoFiles &photo, const Ref<NSString> &root)
{
    setIf(entry, "ThumbPath", placeOf(photo.file(5), root, false));
    Ref<NSDictionary> original = photo.file(1) ? photo.file(1) : photo.file(8);
    Ref<NSString> originalPath = placeOf(original, root, true);
    const std::string format = formatCode(original ? original->objectForKey("format"_ns) : nullptr);
    const bool movie = std::find(std::begin(kMovieFormats), std::end(kMovieFormats), format) != std::end(kMovieFormats);
    entry->setObject(movie ? "Movie"_ns : "Image"_ns, "MediaType"_ns);
    if (movie) {
        setIf(entry, "ImagePath", originalPath);
    } else {
        setIf(entry, "OriginalPath", originalPath);
        setIf(entry, "ImagePath", placeOf(photo.file(6), root, true));
    }
    Ref<NSDictionary> display = photo.image(6);
    double height = numberOr(display, "imageHeight", 1.0);
    if (height < 0.0001)
        height = 1.0;
    entry->setObject(NSNumber::numberWithDouble(numberOr(display, "imageWidth", 1.0) / height), "Aspect Ratio"_ns);
}
}  // namespace

Ref<NSDictionary> KRAlbumDataEntryForPhotoFile(const Ref<NSDictionary> &photoFile, const Ref<NSString> &libraryRoot,
                                               const Ref<NSDictionary> &keywordTitles)
{
    auto entry = NSMutableDictionary::dictionary();
    auto info = photoFile ? kr_cast<NSDictionary>(photoFile->objectForKey("SqPhotoInfo"_ns)) : nullptr;
    PhotoFiles photo{photoFile ? kr_cast<NSArray>(photoFile->objectForKey("SqFileImages"_ns)) : nullptr,
                     photoFile ? kr_cast<NSArray>(photoFile->objectForKey("SqFileInfos"_ns)) : nullptr};
    if (!info || !photo.images || !photo.files || !libraryRoot)
        return entry;
    entry->setObject(textOr(info, "caption"), "Caption"_ns);
    entry->setObject(textOr(info, "comments"), "Comment"_ns);
    entry->setObject(textOr(info, "uid"), "GUID"_ns);
    entry->setObject(NSNumber::numberWithInt(int(numberOr(info, "ranking", 0))), "Rating"_ns);
    entry->setObject(NSNumber::numberWithInt(int(numberOr(info, "event", 0))), "Roll"_ns);
    if (auto date = kr_cast<NSNumber>(info->objectForKey("photoDate"_ns)))
        entry->setObject(NSNumber::numberWithDouble(
                             PhotoDateToAbsoluteTime(date->doubleValue(), NSTimeZone::systemTimeZone())),
                         "DateAsTimerInterval"_ns);
    entry->setObject(NSNumber::numberWithDouble(numberOr(info, "modificationDate", 0)), "ModDateAsTimerInterval"_ns);
    entry->setObject(NSNumber::numberWithDouble(numberOr(info, "metaModDate", 0)), "MetaModDateAsTimerInterval"_ns);
    addKeywords(entry.get(), photoFile, keywordTitles);
    addMedia(entry.get(), photo, libraryRoot);
    return entry;
}
