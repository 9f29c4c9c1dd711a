// Temporary files made from photos: resized JPEG copies for a mail message
// and a one-column JPEG "sprite sheet" of square thumbnails for web
// publishing, in the program's private temporary folder.
#pragma once
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class KRPhotoInfo;
class KRPhotoList;

// '????': the photo's own current format.
inline constexpr uint32_t kTempImageOwnFormat = 0x3F3F3F3F;
// The tallest sprite sheet a JPEG file can hold.
inline constexpr int64_t kTempImageMaxSpriteHeight = 65500;

struct TempImageEntry {
    bool valid = false;            // counts; cleared when its files are removed
    KRPhotoInfo *photo = nullptr;  // not owned
    Ref<NSString> tempPath;        // the file written for the photo; nil until then
    uint32_t format = 0;           // chooses the file name's extension
    uint32_t resizeTo = 0;         // the bound in pixels; 0: none
    bool standardizeColorSpace = false;
    bool includeEXIF = false;      // recorded; no preparation reads it
    CGRect drawRect{};             // where the picture lands in its copy or cell
    CGSize imageSize{};            // pixel size of the mail copy made
    bool fromThumbnail = false;    // drawn from the photo's thumbnail file
};

class TempImageManager : public NSObject {
    KR_DECLARE_CLASS(TempImageManager, NSObject)
public:
    TempImageManager() = default;
    // Removes the sprite file; the mail copies stay on disk.
    ~TempImageManager() override;

    void addPhoto(KRPhotoInfo *photo);
    void addPhoto(KRPhotoInfo *photo, uint32_t resizeTo);
    void addPhoto(KRPhotoInfo *photo, uint32_t format, uint32_t resizeTo);
    void addPhoto(KRPhotoInfo *photo, uint32_t format, uint32_t resizeTo, bool standardizeColorSpace,
                  bool includeEXIF);
    void addPhotoList(KRPhotoList *list);
    void addPhotoList(KRPhotoList *list, uint32_t resizeTo);
    void addPhotoList(KRPhotoList *list, uint32_t format, uint32_t resizeTo);
    void addPhotoList(KRPhotoList *list, uint32_t format, uint32_t resizeTo, bool standardizeColorSpace,
                      bool includeEXIF);

    // A unique path in the temporary folder named after the photo's
    // full-size file, with the format's extension; nil without a file name.
    static Ref<NSString> tempPathForPhoto(KRPhotoInfo *photo, uint32_t format);

    // One JPEG file per valid entry. NO when cancelled or when a photo has
    // no full-size file (every file of the manager is then removed).
    bool preparePhotosForEmailWithProgressTitle(const Ref<NSString> &progressTitle, NSWindow *window, bool includeGPS);
    // The sprite sheet of the entries: square cells of each entry's bound,
    // stacked from the top in entry order. NO when cancelled, without
    // entries, when a photo has no full-size file, or when the sheet would
    // be taller than a JPEG file holds.
    bool prepareSpriteWithQuality(float quality);
    void removeTempPhotos(bool deleteFiles);

    uint32_t nbValidPhotos() const { return mNbValidPhotos; }
    Ref<NSString> spritePath() const { return mSpritePath; }
    Ref<NSString> pathForIndex(uint32_t index) const;
    CGSize sizeForIndex(uint32_t index) const;
    // The progress sheet's cancel action.
    void _cancel();

private:
    // The full-size image path ("imagePath") and the temporary path
    // ("tempPath") of a photo, looked up on the main thread.
    Ref<NSDictionary> _getPhotoPathsForPhoto(KRPhotoInfo *photo, uint32_t format);
    bool pathsOf(const TempImageEntry &entry, Ref<NSString> *imagePath, Ref<NSString> *tempPath);
    // A mail preparation's step for one entry: false ends the preparation
    // with NO. report shows the step with the photo's image path once the
    // paths are known.
    bool prepareEntryForEmail(TempImageEntry &entry, bool includeGPS, float quality,
                              const std::function<void(const Ref<NSString> &)> &report);
    void failPreparation();

    std::vector<TempImageEntry> mFileList;
    Ref<NSString> mSpritePath;
    uint32_t mNbValidPhotos = 0;
    std::atomic<bool> mCanceled{false};
};
