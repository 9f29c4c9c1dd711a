// ImageDB: the photo-file check of the library (a diagnostic command).
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/ImageDBFiles.h"
#include "Utils/FilePath.h"
#include "Utils/KRLogger.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/KRFileSystem.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

template <class... A>
void checkLog(const char *format, const A &...args) {
    KRLoggerLog("Database Check"_ns, "Library check"_ns, 3, __FILE__, __LINE__, NSString::stringWithUTF8String(format),
                args...);
}

}  // namespace

bool ImageDB::_checkFile(KRImage *image, bool verbose, const char *label) {
    auto *file = dynamic_cast<KRFileImage *>(image);
    if (!file) return false;
    auto path = file->fileInfo().path(kKRPathResolve);
    if (!path) {
        checkLog("File missing -- bad or missing alias at %@", Ref<NSString>());
        return true;
    }
    auto message = NSMutableString::stringWithString("Type: "_ns);
    if (verbose) message->appendFormat("%s ", label);
    bool problem = false;
    std::string p = path->UTF8String();
    if (FILE *f = std::fopen(p.c_str(), "rb")) {
        uint32_t format = KRImageServices::shared().loadableImageFormatAtPath(path);
        if (!KRImageServices::shared().getExtensionForImageFormat(format) && !DBIsLoadableImageFile(p)) {
            message->appendFormat("unknown file format at: %@ ", path);
            problem = true;
        }
        struct stat st;
        if (fstat(fileno(f), &st) == 0 && st.st_size == 0) {
            message->appendString("zero length file "_ns);
            problem = true;
        } else if (verbose) {
            message->appendFormat("file size: %8.0d at path: %@ ", int32_t(st.st_size), path);
        }
        std::fclose(f);
    } else {
        message->appendFormat("file missing at: %@ ", path);
        problem = true;
    }
    if (verbose || problem) checkLog("%@", Ref<NSString>(message));
    return problem;
}

bool ImageDB::_checkPhoto(KRPhotoInfo *photo, bool verbose) {
    bool problem = false;
    const std::pair<int32_t, const char *> kinds[] = {
        {kKRImageOriginal, "original "}, {kKRImageThumbnail, "thumbnail"}, {kKRImageCurrent, "full res "}, {kKRImageSource, "source   "}};
    for (const auto &[kind, label] : kinds) problem = _checkFile(photo->image(kind), verbose, label) || problem;
    return problem;
}

bool ImageDB::checkVerbose(bool verbose) {
    checkLog("Start library check at %@", mRoot);
    beginTransaction();
    std::vector<uint32_t> keys = photoKeysInMapOrder();
    std::sort(keys.begin(), keys.end());
    checkLog("Photo count: %d", int(keys.size()));
    bool problem = false;
    for (uint32_t key : keys) {
        KRPhotoInfo *photo = photoForKey(key);
        if (verbose) checkLog("Checking photo: %@", photo->description());
        problem = _checkPhoto(photo, verbose) || problem;
    }
    endTransaction();
    checkLog("End library check");
    DBRunAlertWithTitle(""_ns, ""_ns, problem ? "Problem found - see console" : "No problems found", {"OK"});
    return problem;
}

void ImageDB::scan() {
    auto log = [](const char *format, const auto &...args) {
        KRLoggerLog("Library Scan"_ns, "Library Scan"_ns, 3, __FILE__, __LINE__, NSString::stringWithUTF8String(format),
                    args...);
    };
    log("Start library scan at %@", mRoot);
    if (auto scanner = DBMakeLibraryScanner(this)) scanner->scanDB();
    log("End library scan");
}

void ImageDB::_warnUpgradeAndRepairPermissions() {}

bool ImageDB::_checkForLocalFiles(const Ref<NSString> &path, bool checkChildDirs) {
    bool isFolder = false;
    if (!path || !kr::fs::exists(path->UTF8String(), &isFolder)) return false;
    if (!checkChildDirs || !isFolder) return true;
    std::vector<std::string> names;
    kr::fs::listDirectory(path->UTF8String(), names);
    for (const std::string &name : names)
        if (!_checkForLocalFiles(path->stringByAppendingPathComponent(NSString::stringWithUTF8String(name.c_str())), true))
            return false;
    return true;
}
