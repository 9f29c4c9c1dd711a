// The export host's image writer: one image file from a photo, scaled down
// to a requested size (never enlarged), in JPEG, PNG or TIFF, with the
// source file's metadata and the photo's own keywords, title, comments and
// place as asked. It keeps no state and runs on any thread.
#pragma once
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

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
struct ExportImageSettings;

// Bits of the writer's metadata argument; other bits are ignored.
enum : int32_t {
    kExportMetadataIPTC = 2,  // the IPTC items become the photo's keywords, title and comments
    kExportMetadataSRGB = 4,  // the picture is redrawn in sRGB, even at its own size
    kExportMetadataGPS = 8,   // the place is kept (and written from the photo); clear: every GPS item goes
};

// The position of a photo that is not in an album's list.
inline constexpr uint32_t kExportNoPosition = 0xFFFFFFFF;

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
class ExportMgr {
public:
    // The shared host, made on the first call; exportMgrNoAlloc: nil before.
    static ExportMgr *exportMgr();
    static ExportMgr *exportMgrNoAlloc();
    ExportMgr();
    ~ExportMgr();
    ExportMgr(const ExportMgr &) = delete;
    ExportMgr &operator=(const ExportMgr &) = delete;

    // Not retained; its library is taken through the installed document host.
    void setDocument(NSDocument *document);
    NSDocument *document() const { return mDocument; }
    KRLibraryStore *db() const { return mDB; }
    // A new session: the export photos and albums chosen in the document's window.
    void updateDocumentSelection();
    uint32_t sessionID() const { return mSessionID; }
    // The panel's current plug-in writes movies too: the export list keeps them.
    void setCurrentPluginHandlesMovies(bool handles) { mCurrentPluginHandlesMovies = handles; }

    // The export panel, made on first use and kept.
    ExportController *exportController();
    void setExportController(ExportController *controller);
    // A plug-in's requests, passed on to the export panel.
    NSWindow *window();
    void enableControls();
    void disableControls();
    Ref<NSString> directoryPath();
    void startExport();
    void clickExport();
    void cancelExport();
    void cancelExportBeforeBeginning();

    void scanForExporters();
    size_t count() const { return mExporters.size(); }
    ExportMgrRec *recAtIndex(size_t index) const;
    void releasePlugins();

    uint32_t imageCount() const;
    KRPhotoInfo *photoAtIndex(uint32_t index) const;
    // The photo's title (empty when none); nil for a bad index.
    Ref<NSString> imageTitleAtIndex(uint32_t index) const;
    // The full-size file's name, else the photo's original file name; nil for a bad index.
    Ref<NSString> imageFileNameAtIndex(uint32_t index) const;
    // The byte size recorded for the photo's full-size file; 0 for a bad index.
    uint64_t imageFileSizeAtIndex(uint32_t index) const;
    // What plug-ins ask about an export photo; past the end of the export
    // list: the zero size, NO, "" for comments, 0, nil, 1.0 for the aspect ratio.
    CGSize imageSizeAtIndex(uint32_t index) const;
    bool originalIsMovieAtIndex(uint32_t index) const;
    Ref<NSString> imageCommentsAtIndex(uint32_t index) const;
    float imageRotationAtIndex(uint32_t index) const;
    Ref<NSString> imagePathAtIndex(uint32_t index) const;
    bool imageIsEditedAtIndex(uint32_t index) const;
    bool imageIsPortraitAtIndex(uint32_t index) const;
    float imageAspectRatioAtIndex(uint32_t index) const;
    int32_t imageRatingAtIndex(uint32_t index) const;
    Ref<NSArray> imageKeywordsAtIndex(uint32_t index) const;
    // Never any: the host gives no TIFF or EXIF dictionaries.
    Ref<NSDictionary> imageTiffPropertiesAtIndex(uint32_t) const { return nullptr; }
    Ref<NSDictionary> imageExifPropertiesAtIndex(uint32_t) const { return nullptr; }
    // Before the export thread starts: pending rotations reach the image files.
    void commitImageRotation();
    void markFilesExported();
    uint32_t albumCount() const;
    // About the selected album at the index; past the end: 0, nil, or kExportNoPosition.
    uint32_t imageCountAtAlbumIndex(uint32_t index) const;
    // An event album showing one event is named after the event.
    Ref<NSString> albumNameAtIndex(uint32_t index) const;
    Ref<NSString> albumMusicPathAtIndex(uint32_t index) const;
    Ref<NSString> albumCommentsAtIndex(uint32_t index) const;
    uint32_t positionOfImageAtIndex(uint32_t image, uint32_t album) const;
    // The indexes of the selected albums that hold the photo, ascending.
    Ref<NSArray> albumsOfImageAtIndex(uint32_t image) const;
    // Writes the photo at the index to dest; NO for a bad index (the last size is kept).
    bool exportImageAtIndex(uint32_t index, const Ref<NSString> &dest, const ExportImageSettings &options);
    CGSize lastExportedImageSize() const { return mLastExportSize; }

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
    NSDocument *mDocument = nullptr;
    Ref<ExportController> mExportController;
    KRLibraryStore *mDB = nullptr;
    std::vector<std::unique_ptr<ExportMgrRec>> mExporters;
    std::unique_ptr<KRPhotoList> mSelection, mMovieSelection;
    std::unique_ptr<KRAlbumList> mSelectedAlbums;
    bool mCurrentPluginHandlesMovies = false;
    uint32_t mSessionID = 1;
    CGSize mLastExportSize{};
};
