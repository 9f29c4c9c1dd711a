// The import's questions about files: the format of a file (from its
// extension, or from its contents when it has none), whether it can be
// imported, whether it is a RAW camera file or a movie, and the extension a
// format gets when the import writes a file. Formats are four-character codes,
// the first character in the most significant byte.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

inline constexpr uint32_t kImportUnknownFormat = 0x3F3F3F3F;  // '????'
inline constexpr uint32_t kImportBlankFormat = 0x20202020;    // four spaces: no extension

class ImportUtils : public NSObject {
    KR_DECLARE_CLASS(ImportUtils, NSObject)
public:
    static uint32_t getImageFormatForExtension(const Ref<NSString> &extension);
    static Ref<NSString> getExtensionForImageFormat(uint32_t format);
    static bool isMovieImageFormat(uint32_t format);
    static int32_t bitsPerPixelForFormat(uint32_t pixelFormat);
    static int32_t bitsPerComponentForFormat(uint32_t pixelFormat);

    // The decoder registry: an extension's own code, a code's RAW extension.
    static uint32_t imageIOFormatForExtension(const Ref<NSString> &extension);
    static Ref<NSString> imageIOExtensionForFormat(uint32_t format, const Ref<NSString> &type);
    static Ref<NSMutableArray> imageIOCopyTypeExtensions(const Ref<NSString> &type);
    static bool imageIOIsSupportedExtension(const Ref<NSString> &extension, const Ref<NSString> &type);
    // As imageIOIsSupportedExtension; a RAW file stored under a .tif name
    // also counts when a path is given.
    static bool imageIOIsExtension(const Ref<NSString> &extension, const Ref<NSString> &type,
                                   const Ref<NSString> &path);
    static bool imageIOIsRawImageFormat(uint32_t format, const Ref<NSString> &path);

    // The format under which the file can be imported, or '????'.
    static uint32_t loadableImageFormatAtPath(const Ref<NSString> &path);
    // The format read from the file's contents, or '????'.
    static uint32_t getImageFormat(const Ref<NSString> &path);

    static uint64_t sizeAtPath(const Ref<NSString> &path);
    static Ref<NSString> makeUniquePath(const Ref<NSString> &path);
};
