// What an export plug-in may ask its host about the export photos and the
// selected albums, and the requests it may make of the export panel. Image
// indexes count the current export list; past its end every question has a
// fixed answer (the zero size, '????', NO, nil, "" for comments, 0, 1.0 for
// the aspect ratio). Album indexes count the selected albums; past their end:
// nil, 0 or kExportNoPosition.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>

class NSWindow;
struct ExportImageSettings;

// The position of a photo that is not in an album's list.
inline constexpr uint32_t kExportNoPosition = 0xFFFFFFFF;

class ExportImageProtocol {
public:
    virtual ~ExportImageProtocol() = default;

    // ---- The export photos
    virtual uint32_t imageCount() const = 0;
    virtual CGSize imageSizeAtIndex(uint32_t index) const = 0;
    // For a movie the format of its source image; for a still its full-size image's.
    virtual uint32_t imageFormatAtIndex(uint32_t index) const = 0;
    virtual uint32_t originalImageFormatAtIndex(uint32_t index) const = 0;
    virtual bool originalIsRawAtIndex(uint32_t index) const = 0;
    virtual bool originalIsMovieAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> imageTitleAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> imageCommentsAtIndex(uint32_t index) const = 0;
    virtual float imageRotationAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> imagePathAtIndex(uint32_t index) const = 0;
    // The original file, else the source file, else the full-size file.
    virtual Ref<NSString> sourcePathAtIndex(uint32_t index) const = 0;
    // The thumbnail file; without one, a new unique path in the thumbnail folder.
    virtual Ref<NSString> thumbnailPathAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> imageFileNameAtIndex(uint32_t index) const = 0;
    virtual bool imageIsEditedAtIndex(uint32_t index) const = 0;
    virtual bool imageIsPortraitAtIndex(uint32_t index) const = 0;
    virtual float imageAspectRatioAtIndex(uint32_t index) const = 0;
    virtual uint64_t imageFileSizeAtIndex(uint32_t index) const = 0;
    // The photo's date in the system time zone.
    virtual Ref<NSCalendarDate> imageDateAtIndex(uint32_t index) const = 0;
    virtual int32_t imageRatingAtIndex(uint32_t index) const = 0;
    virtual Ref<NSDictionary> imageTiffPropertiesAtIndex(uint32_t index) const = 0;
    virtual Ref<NSDictionary> imageExifPropertiesAtIndex(uint32_t index) const = 0;
    virtual Ref<NSArray> imageKeywordsAtIndex(uint32_t index) const = 0;
    // The indexes of the selected albums that hold the photo, ascending.
    virtual Ref<NSArray> albumsOfImageAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> getExtensionForImageFormat(uint32_t format) const = 0;
    virtual uint32_t getImageFormatForExtension(const Ref<NSString> &extension) const = 0;

    // ---- The selected albums
    virtual uint32_t albumCount() const = 0;
    virtual uint32_t imageCountAtAlbumIndex(uint32_t index) const = 0;
    virtual Ref<NSString> albumNameAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> albumMusicPathAtIndex(uint32_t index) const = 0;
    virtual Ref<NSString> albumCommentsAtIndex(uint32_t index) const = 0;
    virtual uint32_t positionOfImageAtIndex(uint32_t image, uint32_t album) const = 0;

    // ---- The export panel
    virtual NSWindow *window() = 0;
    virtual void enableControls() = 0;
    virtual void disableControls() = 0;
    virtual void clickExport() = 0;
    virtual void startExport() = 0;
    virtual void cancelExportBeforeBeginning() = 0;
    virtual Ref<NSString> directoryPath() = 0;
    virtual uint32_t sessionID() const = 0;

    // ---- Writing
    // The photo at the index written to dest; NO for a bad index.
    virtual bool exportImageAtIndex(uint32_t index, const Ref<NSString> &dest, const ExportImageSettings &options) = 0;
    virtual CGSize lastExportedImageSize() const = 0;
};
