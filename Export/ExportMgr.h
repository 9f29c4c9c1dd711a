// The export host's image writer: one image file from a photo, scaled down
// to a requested size (never enlarged), in JPEG, PNG or TIFF, with the
// source file's metadata and the photo's own keywords, title, comments and
// place as asked. It keeps no state and runs on any thread.
#pragma once
#include "Export/ExportImageProtocol.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "support/FileManager.h"

#include <cstdint>
#include <memory>
#include <vector>

class Album;
class ExportController;
class ExportMgrRec;
class NSWindow;
class KRRoll;
class KRAlbumList;
class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class NSDocument;
class Thumbnailer;
struct ExportImageSettings;

// Bits of the writer's metadata argument; other bits are ignored.
enum : int32_t {
    kExportMetadataIPTC = 2,  // the IPTC items become the photo's keywords, title and comments
    kExportMetadataSRGB = 4,  // the picture is redrawn in sRGB, even at its own size
    kExportMetadataGPS = 8,   // the place is kept (and written from the photo); clear: every GPS item goes
};

// Limits of a written picture: each side, and width x height (below).
inline constexpr int64_t kExportMaxSide = 50000;
inline constexpr double kExportMaxPixels = 100000000.0;

struct ExportPixelSize {
    int64_t width = 0, height = 0;
    bool operator==(const ExportPixelSize &) const = default;
};

// a / b rounded to nearest (0 when b is 0). With the nudge a quotient that
// ends in 1 and does not fall short of a / b drops by one, and one that ends
// in 9 and a / b reaches rises by one, so that round sizes stay round.
int64_t ExportRoundedQuotient(int64_t a, int64_t b, bool nudge);
// The written size for a source of the given size asked for width and
// height (0: not constrained): the binding side is kept and the other one
// follows the source's proportions; never larger than the source.
ExportPixelSize ExportTargetSize(ExportPixelSize source, uint32_t width, uint32_t height);
// Whether a picture of the size may be written (both sides 1 to 50000, fewer
// than 100000000 pixels).
bool ExportSizeIsWritable(ExportPixelSize size);

// The single host object the export plug-ins talk to (Export/ExportHost.h).
class ExportMgr : public ExportImageProtocol {
public:
    // The shared host, made on the first call; exportMgrNoAlloc: nil before.
    static ExportMgr *exportMgr();
    static ExportMgr *exportMgrNoAlloc();
    // Session 1, with a thumbnailer of its own.
    ExportMgr();
    ~ExportMgr() override;
    ExportMgr(const ExportMgr &) = delete;
    ExportMgr &operator=(const ExportMgr &) = delete;

    // Not retained; its library is taken through the installed document host.
    void setDocument(NSDocument *document);
    NSDocument *document() const { return mDocument; }
    KRLibraryStore *db() const { return mDB; }
    // A new session: the export photos and albums chosen in the document's
    // window; the system's date format followed.
    void updateDocumentSelection();
    uint32_t sessionID() const override { return mSessionID; }
    // The panel's current plug-in writes movies too: the export list keeps them.
    void setCurrentPluginHandlesMovies(bool handles) { mCurrentPluginHandlesMovies = handles; }
    // The system's short date format last seen, and the date-and-time format
    // made of it ("%y" read as "%Y").
    Ref<NSString> originalDateFormatString() const { return mOriginalDateFormatString; }
    Ref<NSString> dateTimeFormat() const { return mDateTimeFormat; }

    // The export panel, made on first use and kept.
    ExportController *exportController();
    void setExportController(ExportController *controller);
    // A plug-in's requests, passed on to the export panel.
    NSWindow *window() override;
    void enableControls() override;
    void disableControls() override;
    Ref<NSString> directoryPath() override;
    void startExport() override;
    void clickExport() override;
    void cancelExport();
    void cancelExportBeforeBeginning() override;

    void scanForExporters();
    size_t count() const { return mExporters.size(); }
    ExportMgrRec *recAtIndex(size_t index) const;
    void releasePlugins();

    uint32_t imageCount() const override;
    KRPhotoInfo *photoAtIndex(uint32_t index) const;
    Ref<NSString> imageTitleAtIndex(uint32_t index) const override;
    Ref<NSString> imageFileNameAtIndex(uint32_t index) const override;
    uint64_t imageFileSizeAtIndex(uint32_t index) const override;
    CGSize imageSizeAtIndex(uint32_t index) const override;
    uint32_t imageFormatAtIndex(uint32_t index) const override;
    uint32_t originalImageFormatAtIndex(uint32_t index) const override;
    bool originalIsRawAtIndex(uint32_t index) const override;
    bool originalIsMovieAtIndex(uint32_t index) const override;
    Ref<NSString> imageCommentsAtIndex(uint32_t index) const override;
    float imageRotationAtIndex(uint32_t index) const override;
    Ref<NSString> imagePathAtIndex(uint32_t index) const override;
    Ref<NSString> sourcePathAtIndex(uint32_t index) const override;
    Ref<NSString> thumbnailPathAtIndex(uint32_t index) const override;
    bool imageIsEditedAtIndex(uint32_t index) const override;
    bool imageIsPortraitAtIndex(uint32_t index) const override;
    float imageAspectRatioAtIndex(uint32_t index) const override;
    Ref<NSCalendarDate> imageDateAtIndex(uint32_t index) const override;
    int32_t imageRatingAtIndex(uint32_t index) const override;
    Ref<NSArray> imageKeywordsAtIndex(uint32_t index) const override;
    // Never any: the host gives no TIFF or EXIF dictionaries.
    Ref<NSDictionary> imageTiffPropertiesAtIndex(uint32_t) const override { return nullptr; }
    Ref<NSDictionary> imageExifPropertiesAtIndex(uint32_t) const override { return nullptr; }
    Ref<NSString> getExtensionForImageFormat(uint32_t format) const override;
    uint32_t getImageFormatForExtension(const Ref<NSString> &extension) const override;
    // Before the export thread starts: pending rotations reach the image files.
    void commitImageRotation();
    void markFilesExported();
    uint32_t albumCount() const override;
    uint32_t imageCountAtAlbumIndex(uint32_t index) const override;
    // An event album showing one event is named after the event.
    Ref<NSString> albumNameAtIndex(uint32_t index) const override;
    Ref<NSString> albumMusicPathAtIndex(uint32_t index) const override;
    Ref<NSString> albumCommentsAtIndex(uint32_t index) const override;
    uint32_t positionOfImageAtIndex(uint32_t image, uint32_t album) const override;
    Ref<NSArray> albumsOfImageAtIndex(uint32_t image) const override;
    // Writes the photo at the index to dest; NO for a bad index (the last size is kept).
    bool exportImageAtIndex(uint32_t index, const Ref<NSString> &dest, const ExportImageSettings &options) override;
    CGSize lastExportedImageSize() const override { return mLastExportSize; }

    // ---- File helpers for plug-ins: FilePath's methods of the same names.
    static Ref<NSString> temporaryDirectory();
    static bool doesFileExist(const Ref<NSString> &path);
    static bool doesDirectoryExist(const Ref<NSString> &path);
    static bool createDir(const Ref<NSString> &path);
    static Ref<NSString> uniqueSubPath(const Ref<NSString> &root, const Ref<NSString> &child);
    static Ref<NSString> makeUniquePath(const Ref<NSString> &path);
    static Ref<NSString> makeUniqueFilePath(const Ref<NSString> &folder, const Ref<NSString> &extension);
    static Ref<NSString> makeUniqueFileNameWithTime(const Ref<NSString> &name);
    static uint32_t countFiles(const Ref<NSString> &path, bool descend);
    static uint32_t countFilesFromArray(const Ref<NSArray> &paths, bool descend);
    static uint64_t sizeAtPath(const Ref<NSString> &path, uint32_t *count, bool physical);
    static bool isAliasFileAtPath(const Ref<NSString> &path);
    static Ref<NSString> pathContentOfAliasAtPath(const Ref<NSString> &path);
    static Ref<NSString> stringByResolvingAliasesInPath(const Ref<NSString> &path);
    static bool ensurePermissions(unsigned long mode, const Ref<NSString> &forPath);
    static Ref<NSString> validFilename(const Ref<NSString> &name);
    static bool makeFSSpec(const Ref<NSString> &path, FSSpec *spec);
    static Ref<NSString> pathForFSSpec(const FSSpec &spec);
    static bool getFSRef(FSRef *ref, const Ref<NSString> &forPath, bool isDirectory);
    static Ref<NSString> pathForFSRef(const FSRef &ref);

    // QTUtils::uncompressImage: the file decoded into a new 32-bit bitmap
    // context, turned and scaled; null when it cannot be.
    static CGContextRef uncompressImage(const Ref<NSString> &path, CGSize size, uint32_t pixelFormat, float rotation,
                                        Ref<NSData> *colorProfile);

    // ---- Thumbnailers for plug-ins, held as untyped pointers to a Thumbnailer.
    // createThumbnailer: a new one the caller owns (releaseThumbnailer ends it).
    static void *createThumbnailer();
    static void *retainThumbnailer(void *thumbnailer);
    static void *autoreleaseThumbnailer(void *thumbnailer);  // no pool here: the caller keeps its reference
    static void releaseThumbnailer(void *thumbnailer);
    static void setThumbnailer(void *thumbnailer, uint32_t maxBytes, uint32_t maxWidth, uint32_t maxHeight);
    static CGSize thumbnailerMaxBounds(void *thumbnailer);
    static void setThumbnailerQuality(void *thumbnailer, int32_t quality);  // setThumbnailer:quality:
    static int32_t thumbnailerQuality(void *thumbnailer);
    static void setThumbnailerRotation(void *thumbnailer, float rotation);  // setThumbnailer:rotation:
    static float thumbnailerRotation(void *thumbnailer);
    static void setThumbnailerOutputFormat(void *thumbnailer, uint32_t format);  // setThumbnailer:outputFormat:
    static uint32_t thumbnailerOutputFormat(void *thumbnailer);
    static void setThumbnailerOutputExtension(void *thumbnailer, const Ref<NSString> &extension);
    static Ref<NSString> thumbnailerOutputExtension(void *thumbnailer);
    static bool thumbnailer(void *thumbnailer, const Ref<NSString> &createThumbnail, const Ref<NSString> &dest);
    static CGSize lastImageSize(void *thumbnailer);
    static CGSize lastThumbnailSize(void *thumbnailer);

    // Writes the photo's current full-size image to dest. format: 'PNGf'
    // PNG, 'TIFF' TIFF, anything else JPEG; quality 0 to 1; rotation is not
    // applied (the picture is written as stored); metadata: the bits above.
    // The written pixel size; the zero size when nothing usable was written
    // (an existing file at dest is then left as it was).
    static CGSize exportImage(KRPhotoInfo *photo, const Ref<NSString> &dest, uint32_t format, float quality,
                              float rotation, uint32_t width, uint32_t height, int32_t metadata);

private:
    const KRPhotoList *currentList() const;
    Album *albumAtIndex(uint32_t index) const;
    KRRoll *eventOfAlbum(Album *album) const;
    void followDateFormat();
    NSDocument *mDocument = nullptr;
    Ref<ExportController> mExportController;
    KRLibraryStore *mDB = nullptr;
    std::vector<std::unique_ptr<ExportMgrRec>> mExporters;
    Ref<NSArray> mSelectedAlbumsArray;  // the albums of mSelectedAlbums, in order
    std::unique_ptr<KRPhotoList> mSelection, mMovieSelection;
    std::unique_ptr<KRAlbumList> mSelectedAlbums;
    Ref<Thumbnailer> mThumbnailer;
    Ref<NSString> mOriginalDateFormatString;
    Ref<NSString> mDateTimeFormat;
    bool mCurrentPluginHandlesMovies = false;
    uint32_t mSessionID = 1;
    CGSize mLastExportSize{};
};
