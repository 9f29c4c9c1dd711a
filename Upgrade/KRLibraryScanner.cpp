#include "Upgrade/KRLibraryScanner.h"

#include "DB/ImageDB.h"
#include "Utils/KRLogger.h"
#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

KR_DEFINE_CLASS(KRLibraryScanner, NSObject)

namespace {

const Ref<NSString> kDomain = "Library Scan"_ns;

// The folder types in which each image kind may lie.
struct KindPlace {
    int32_t kind;
    int dirTypes[2];  // -1: none
};
constexpr KindPlace kKindPlaces[] = {
    {kKRImageOriginal, {0, -1}},
    {kKRImageThumbnail, {1, -1}},
    {6, {2, 0}},  // full resolution (modified)
    {kKRImageSource, {0, -1}},
};

std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isFolder(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existsAt(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isImageFormat(uint32_t format) { return format != 0 && format != 0x3F3F3F3Fu && format != 0x20202020u; }

Ref<NSString> formatText(uint32_t format)
{
    char code[5] = {char(format >> 24), char(format >> 16), char(format >> 8), char(format), 0};
    return NSString::stringWithUTF8String(std::string(code, 4));
}

Ref<NSString> imageFilePath(KRPhotoInfo *photo, int32_t kind)
{
    auto *file = dynamic_cast<KRFileImage *>(photo->image(kind));
    return file ? file->fileInfo().path(kKRPathRaw) : nullptr;
}

}  // namespace

Ref<KRLibraryScanner> KRLibraryScanner::initWithDB(ImageDB *db)
{
    auto scanner = makeRef<KRLibraryScanner>();
    scanner->_db = db;
    return scanner;
}

void KRLibraryScanner::scanDB()
{
    for (int type : {0, 1, 2})
        _scanLibraryDir(type);
}

Ref<NSString> KRLibraryScanner::dirTypeToDirName(int dirType)
{
    static const char *const keys[] = {"IDBOriginalDirectory", "IDBDataFolderName", "IDBModifiedFolderName"};
    if (dirType < 0 || dirType > 5)
        return nullptr;
    return StringUtil::stringFromTable("ImageDB"_ns, NSSTR(keys[dirType % 3]));
}

void KRLibraryScanner::_scanLibraryDir(int dirType)
{
    Ref<NSString> name = dirTypeToDirName(dirType);
    if (!_db || !_db->root() || !name)
        return;
    Ref<NSString> folder = _db->root()->stringByAppendingPathComponent(name);
    const std::string top = folder->fileSystemRepresentation();
    if (!existsAt(top)) {
        KRLoggerLog(kDomain, "Missing Directory"_ns, 3, __FILE__, __LINE__, "Library directory missing at %@"_ns, folder);
        return;
    }
    for (const std::string &year : entriesOf(top)) {
        const std::string yearPath = top + "/" + year;
        if (!existsAt(yearPath))
            continue;
        if (!isFolder(yearPath)) {
            KRLoggerLog(kDomain, "Orphan file"_ns, 3, __FILE__, __LINE__, "Orphan file at %@"_ns, NSSTR(yearPath));
            continue;
        }
        for (const std::string &event : entriesOf(yearPath)) {
            Ref<NSString> eventPath = NSSTR(yearPath + "/" + event);
            KRRoll *roll = _rollOwningDirectory(eventPath, dirType);
            if (!roll)
                KRLoggerLog(kDomain, "Orphan directory"_ns, 3, __FILE__, __LINE__, "Orphan roll directory at %@"_ns,
                            eventPath);
            else
                scanEventFolder(eventPath, roll, dirType);
        }
    }
}

void KRLibraryScanner::scanEventFolder(const Ref<NSString> &folder, KRRoll *roll, int dirType)
{
    for (const std::string &name : entriesOf(folder->fileSystemRepresentation())) {
        Ref<NSString> path = folder->stringByAppendingPathComponent(NSSTR(name));
        KRPhotoInfo *photo = _photoOwningImageFile(path, dirType);
        if (!photo) {
            KRLoggerLog(kDomain, "Orphan image file"_ns, 3, __FILE__, __LINE__, "Orphan image file at %@"_ns, path);
        } else if (photo->eventKey() != roll->key()) {
            KRLoggerLog(kDomain, "Misplaced image file"_ns, 3, __FILE__, __LINE__, "Misplaced image file at %@"_ns, path);
        } else {
            const uint32_t format = KRImageServices::shared().loadableImageFormatAtPath(path);
            if (!isImageFormat(format))
                KRLoggerLog(kDomain, "Bad image file"_ns, 3, __FILE__, __LINE__, "Bad image file at %@ of type %@"_ns,
                            path, formatText(format));
        }
    }
}

KRRoll *KRLibraryScanner::_rollOwningDirectory(const Ref<NSString> &path, int dirType)
{
    for (const auto &[key, roll] : _db->rollsNoCopy()) {
        Ref<NSString> folder = roll->folderPath(dirType, nullptr);
        if (folder && _db->root()->stringByAppendingPathComponent(folder)->isEqualToString(path))
            return roll;
    }
    return nullptr;
}

KRPhotoInfo *KRLibraryScanner::_photoOwningImageFile(const Ref<NSString> &path, int dirType)
{
    ImageDBPhotoIterator photos(_db);
    while (KRPhotoInfo *photo = photos.next()) {
        for (const KindPlace &place : kKindPlaces) {
            if (!photo->hasImage(place.kind))
                continue;
            Ref<NSString> imagePath = imageFilePath(photo, place.kind);
            if (!imagePath || !imagePath->isEqualToString(path))
                continue;
            if (place.dirTypes[0] != dirType && place.dirTypes[1] != dirType)
                KRLoggerLog(kDomain, "Misplaced image file"_ns, 3, __FILE__, __LINE__,
                            "Image file at %@ in wrong directory of type %d"_ns, path, dirType);
            return photo;
        }
    }
    return nullptr;
}

void KRLibraryScanner::_scanLibraryFilesAtPath(const Ref<NSString> &folder)
{
    for (const std::string &name : entriesOf(folder->fileSystemRepresentation())) {
        Ref<NSString> path = folder->stringByAppendingPathComponent(NSSTR(name));
        if (isFolder(path->fileSystemRepresentation())) {
            _scanLibraryFilesAtPath(path);
            continue;
        }
        const bool image = isImageFormat(KRImageServices::shared().loadableImageFormatAtPath(path));
        KRLoggerLog(kDomain, "Image File"_ns, 3, __FILE__, __LINE__,
                    image ? "Image file at %@"_ns : "Non image file at %@"_ns, path);
    }
}
