// The values the smart-album editor offers for its EXIF conditions: the
// most frequent shutter speeds, ISO speeds, apertures and focal lengths of
// the library's visible photos, and every camera model with its make. Each
// list is computed on first request and kept until clearCachedLists().
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <functional>

struct SuggestionPhoto {
    int16_t iso = 0;
    double exposureTime = 0;
    double fNumber = 0;
    double focalLength = 0;
    Ref<NSString> cameraModel;
    Ref<NSString> make;
};

class SmartAlbumSuggestions {
public:
    // Calls the visitor once per visible photo of the library.
    using PhotoWalk = std::function<void(const std::function<void(const SuggestionPhoto &)> &visit)>;
    using Formatter = std::function<Ref<NSString>(double)>;

    explicit SmartAlbumSuggestions(PhotoWalk walk);

    Ref<NSArray> commonShutterSpeeds();
    Ref<NSArray> commonISOs();
    Ref<NSArray> commonApertures();
    Ref<NSArray> commonFocalLengths();
    Ref<NSArray> cameraModels();
    Ref<NSArray> cameraModelsWithMakes();
    Ref<NSString> cameraModelFromModelWithMake(const Ref<NSString> &text);
    Ref<NSString> cameraModelWithMakeFromCameraModel(const Ref<NSString> &text);
    void clearCachedLists();

    // Display texts of the values (the image metadata formatters).
    Formatter formatShutterSpeed, formatAperture, formatFocalLength;

    // The display name of a camera model with its make.
    static Ref<NSString> displayName(const Ref<NSString> &model, const Ref<NSString> &make);

private:
    struct ListSpec;
    Ref<NSArray> frequencyList(const ListSpec &spec);
    void initCameraModels();

    PhotoWalk mWalk;
    Ref<NSArray> mCommonShutterSpeeds, mCommonISOs, mCommonApertures, mCommonFocalLengths;
    Ref<NSArray> mCameraModels, mCameraModelsWithMakes;
};
