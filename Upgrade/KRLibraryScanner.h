// KRLibraryScanner: walks the originals, data and modified folder trees of a
// library and compares what lies on disk with the photos and events of the
// library store. It repairs nothing: every finding is one line of the
// logger in the domain "Library Scan".
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class ImageDB;
class KRPhotoInfo;
class KRRoll;

class KRLibraryScanner : public NSObject {
    KR_DECLARE_CLASS(KRLibraryScanner, NSObject)
public:
    KRLibraryScanner() = default;
    static Ref<KRLibraryScanner> initWithDB(ImageDB *db);

    // Scans the folder types 0 (originals), 1 (data), 2 (modified).
    void scanDB();
    // The folder name of a folder type (0 and 3 originals, 1 and 4 data, 2
    // and 5 modified); nil for another type.
    static Ref<NSString> dirTypeToDirName(int dirType);
    void _scanLibraryDir(int dirType);
    KRRoll *_rollOwningDirectory(const Ref<NSString> &path, int dirType);
    KRPhotoInfo *_photoOwningImageFile(const Ref<NSString> &path, int dirType);
    // Lists every file below the folder as an image file or not.
    void _scanLibraryFilesAtPath(const Ref<NSString> &folder);

private:
    void scanEventFolder(const Ref<NSString> &folder, KRRoll *roll, int dirType);
    ImageDB *_db = nullptr;  // not retained
};
