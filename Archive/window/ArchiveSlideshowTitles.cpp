// The title an instant slideshow is given for its photos: in the places
// view the most specific place every photo shares, in a person's album the
// people shown, otherwise the chosen people's names.
#include "Archive/window/ArchiveController.h"

#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Key/KeyMgr.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using LevelName = Ref<NSString> (*)(KRPhotoInfo *, const Ref<NSString> &);

// The place levels, from the most specific to the least.
const std::array<LevelName, 8> kPlaceLevels{{
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->placeName(false, true, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->poiName(false, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->aoiName(false, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->neighborhoodName(false, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->cityName(false, true, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->countyName(false, true, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->provinceName(false, true, l); },
    [](KRPhotoInfo *p, const Ref<NSString> &l) { return p->countryName(false, true, l); },
}};
constexpr size_t kCountryLevel = kPlaceLevels.size() - 1;

Ref<NSString> text(const char *key)
{
    const Ref<NSString> name = NSString::stringWithUTF8String(key);
    return StringUtil::stringFromTable("Archive"_ns, name, StringUtil::localizedString(name));
}

Ref<NSString> stringOf(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

// Each level's distinct names in first-seen order; a level some photo has
// no name at is dropped (empty optional).
using LevelNames = std::array<std::optional<std::vector<std::string>>, kPlaceLevels.size()>;

LevelNames namesByLevel(const KRPhotoList *photos)
{
    LevelNames levels;
    for (auto &level : levels)
        level.emplace();
    const Ref<NSString> language = PreferenceKeys::preferredLanguageCode();
    for (KRPhotoInfo *photo : photos->photos())
        for (size_t i = 0; i < kPlaceLevels.size(); ++i) {
            if (!levels[i])
                continue;
            Ref<NSString> name = kPlaceLevels[i](photo, language);
            if (!name) {
                levels[i].reset();
                continue;
            }
            const std::string s = name->UTF8String();
            if (std::find(levels[i]->begin(), levels[i]->end(), s) == levels[i]->end())
                levels[i]->push_back(s);
        }
    return levels;
}

Ref<NSString> placesTitle(const KRPhotoList *photos)
{
    const LevelNames levels = namesByLevel(photos);
    for (const auto &level : levels)
        if (level && level->size() == 1) {
            if (!level->front().empty())
                return stringOf(level->front());
            break;
        }
    const auto &countries = levels[kCountryLevel];
    if (countries && countries->size() == 2)
        return NSString::stringWithFormat(text("SlideshowTitleForTwoPlaces"), stringOf((*countries)[0]),
                                          stringOf((*countries)[1]));
    if (countries && countries->size() > 2)
        return NSString::stringWithFormat(text("SlideshowTitleForMultiplePlaces"), stringOf((*countries)[0]),
                                          stringOf((*countries)[1]));
    return text("FallbackSlideshowTitleForPlaces");
}

Ref<NSString> facesTitle(ImageDB *db, const KeyMgr &faces)
{
    ImageDBFaceDetector *faceDetector = db ? FaceDetectorOfStore(db) : nullptr;
    NewFaceDetector *detector = faceDetector ? faceDetector->detector() : nullptr;
    const NSUInteger count = faces.count();
    if (!detector || !detector->isOpen() || count == 0)
        return nullptr;
    auto nameOf = [&](NSUInteger i) {
        NewFaceDetector::FaceNameInfo info;
        detector->faceNameInfo(&info, int32_t(faces.keyAtIndex(i)));
        return info.name ? info.name : ""_ns;
    };
    if (count == 1)
        return nameOf(0);
    if (count == 2)
        return NSString::stringWithFormat(text("XylaraTwoPeople"), nameOf(0), nameOf(1));
    return NSString::stringWithFormat(text("XylaraManyPeople"), nameOf(0), int(count - 1));
}

}  // namespace

Ref<NSString> ArchiveController::descriptiveTitleStringForPhotos(const KRPhotoList *photos,
                                                                 const KRSelectionList *selection)
{
    Ref<NSString> title;
    if (photos && isInPlacesMode())
        title = placesTitle(photos);
    Album *album = currentAlbum();
    if (!title && album && album->key() == kPeopleDetailAlbumKey)
        if (Ref<KeyMgr> faces = album->extractFaceKeysFromAlbum())
            title = facesTitle(library(), *faces);
    if (!title)
        title = peopleString(selection);
    return title;
}
