// The themed show's framework document: its id tables, making it (new, from
// a stored dictionary, or converted from an older saved slideshow), its
// stored form, and keeping the settings and the document's authoring
// options in step both ways.
#include "SlideShow/KRXylaraSlideshow.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumSlideshow.h"
#include "SlideShow/KRSlideshow.h"
#include "model/KRFileInfo.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSAttributedString.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

Ref<NSString> S(const char *text) { return NSString::stringWithUTF8String(text); }
Ref<NSString> S(NSStringConstant key) { return NSString::stringWithUTF8String(key.UTF8String()); }

Ref<NSArray> ListOf(std::initializer_list<const char *> items) {
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const char *item : items) list->addObject(S(item));
    return list;
}

constexpr const char *kStyles[] = {"Classic", "KenBurns", "Scrapbook", "Shatter", "SlidingPanels", "Snapshots"};

constexpr const char *kDirectionPresets[] = {"Default", "ToRight", "ToLeft", "ToBottom", "ToTop"};

// A stored value of the kind asked for; any other kind counts as absent.
template <class T>
Ref<T> Entry(const Ref<NSDictionary> &dictionary, const char *key) {
    return dictionary ? kr_cast<T>(dictionary->objectForKey(S(key))) : nullptr;
}

bool OptionIs(const Ref<NSDictionary> &options, NSStringConstant key, int value) {
    auto n = Entry<NSNumber>(options, key.UTF8String());
    return n && n->intValue() == value;
}

constexpr NSStringConstant kUseLoopTransition{"kXMAuthoringUseLoopTransition"};
constexpr NSStringConstant kRandomTransitionList{"randomTransitionList"};

Ref<NSNumber> Yes() { return NSNumber::numberWithBool(true); }

// The album's attributes as the show's settings; the album is not held
// (it owns the show).
class AlbumAttributes : public KRAttributeProtocol {
public:
    explicit AlbumAttributes(Album *album) : mAlbum(album) {}
    KRLibraryStore *db() const override { return mAlbum->db(); }
    id attributeForKey(const Ref<NSString> &key) override { return mAlbum->attribute(key); }
    void setAttribute(const id &value, const Ref<NSString> &key) override { mAlbum->setAttribute(key, value); }

private:
    Album *mAlbum;
};

}  // namespace

// -- Id tables ---------------------------------------------------------------------------------

Ref<NSArray> KRXylaraSlideshow::transitionIDs() {
    return ListOf({"Cube/ToLeft", "Dissolve/Default", "Droplet/Default", "Fade/Default", "Flip/ToLeft",
                   "TileFlip/LargeToLeft", "TileFlip/SmallToLeft", "MoveIn/ToLeft", "PageFlip/BottomToLeft",
                   "Push/ToLeft", "Reveal/ToLeft", "Twirl/Default", "Wipe/ToLeft"});
}

Ref<NSArray> KRXylaraSlideshow::randomTransitionIDs() {
    return ListOf({"Cube/ToLeft",           "Cube/ToRight",          "Cube/ToTop",
                   "Cube/ToBottom",         "Dissolve/Default",      "Droplet/Default",
                   "Fade/Default",          "Flip/ToLeft",           "Flip/ToRight",
                   "Flip/ToTop",            "Flip/ToBottom",         "TileFlip/SmallToLeft",
                   "TileFlip/SmallToRight", "TileFlip/SmallToTop",   "TileFlip/SmallToBottom",
                   "TileFlip/LargeToLeft",  "TileFlip/LargeToRight", "TileFlip/LargeToTop",
                   "TileFlip/LargeToBottom", "MoveIn/ToLeft",        "MoveIn/ToRight",
                   "MoveIn/ToTop",          "MoveIn/ToBottom",       "PageFlip/BottomToLeft",
                   "PageFlip/BottomToRight", "Reveal/ToLeft",        "Reveal/ToRight",
                   "Reveal/ToTop",          "Reveal/ToBottom",       "Push/ToLeft",
                   "Push/ToRight",          "Push/ToTop",            "Push/ToBottom",
                   "Twirl/Default",         "Wipe/ToLeft"});
}

Ref<NSArray> KRXylaraSlideshow::allStyleIDs() {
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const char *style : kStyles) list->addObject(S(style));
    return list;
}

Ref<NSArray> KRXylaraSlideshow::styleIDs() {
    static const Ref<NSArray> kept = [] {
        Ref<NSMutableArray> list = NSMutableArray::array();
        for (const char *style : kStyles)
            if (XMStyleManager::sharedManager().machineMeetsRequirementsForStyleID(S(style))) list->addObject(S(style));
        return Ref<NSArray>(list);
    }();
    return NSArray::arrayWithArray(kept);
}

// The albums' table is the one of these names.
Ref<NSString> KRXylaraSlideshow::oldTransitionIDToXylaraTransitionID(const Ref<NSString> &oldName) {
    return AlbumBuiltInSlideshowEngine().oldTransitionIDToXylaraTransitionID(oldName);
}

Ref<NSString> KRXylaraSlideshow::oldTransitionIDFromXylaraTransitionID(const Ref<NSString> &transitionID) {
    return AlbumBuiltInSlideshowEngine().oldTransitionIDFromXylaraTransitionID(transitionID);
}

Ref<NSString> KRXylaraSlideshow::_oldDirectionToXylaraPresetID(int direction) const {
    const bool known = direction >= 0 && direction < int(std::size(kDirectionPresets));
    return S(kDirectionPresets[known ? direction : 0]);
}

namespace {

// The framework id of an older transition name and direction.
Ref<NSString> XylaraIDOfOld(const KRXylaraSlideshow &show, const Ref<NSString> &oldName, int direction) {
    Ref<NSString> preset = show._oldDirectionToXylaraPresetID(direction);
    if (oldName && oldName->isEqualToString("Mosaic Flip Small"_ns)) preset = NSString::stringWithFormat("Small%@", preset);
    if (oldName && oldName->isEqualToString("Mosaic Flip Large"_ns)) preset = NSString::stringWithFormat("Large%@", preset);
    return NSString::stringWithFormat("%@/%@", KRXylaraSlideshow::oldTransitionIDToXylaraTransitionID(oldName), preset);
}

Ref<NSString> PresetOf(const Ref<NSString> &transitionID) {
    Ref<NSArray> parts = transitionID->componentsSeparatedByString("/"_ns);
    return parts->count() > 1 ? kr_cast<NSString>(parts->objectAtIndex(1)) : S("Default");
}

}  // namespace

// -- Asset paths -------------------------------------------------------------------------------

Ref<NSString> KRXylaraSlideshow::_assetPathForIndex(int index) { return NSString::stringWithFormat("kestro://%d", index); }

int KRXylaraSlideshow::_indexForAssetPath(const Ref<NSString> &path) {
    if (!path || path->length() < 9) return 0;
    return path->substringFromIndex(9)->intValue();
}

Ref<NSArray> KRXylaraSlideshow::assetPathsOfPhotos(const std::vector<KRPhotoInfo *> &photos) {
    Ref<NSMutableArray> paths = NSMutableArray::array();
    KRLibraryStore *store = photoStore();
    if (store) store->beginTransaction();
    for (KRPhotoInfo *photo : photos) {
        bool movie = false;
        if (photo && _filePathForPhoto(photo, &movie)) paths->addObject(_assetPathForPhoto(photo));
    }
    if (store) store->endTransaction();
    return paths;
}

Ref<NSArray> KRXylaraSlideshow::_visiblePhotoAssetPaths() {
    if (!_slideshowAlbum) return NSArray::array();
    KRPhotoList *photos = _slideshowAlbum->visiblePhotos();
    Ref<NSArray> paths = photos ? assetPathsOfPhotos(photos->photos()) : NSArray::array();
    delete photos;
    return paths;
}

int KRXylaraSlideshow::slideCount() const {
    if (!_slideshowAlbum) return 0;
    KRPhotoList *photos = _slideshowAlbum->visiblePhotos();
    const int count = photos ? photos->count() : 0;
    delete photos;
    return count;
}

NSSize KRXylaraSlideshow::_fullSizeForAssetPath(const Ref<NSString> &path) {
    KRLibraryStore *store = _slideshowAlbum ? _slideshowAlbum->db() : nullptr;
    const int key = _indexForAssetPath(path);
    if (!store || key <= 0) return NSZeroSize;
    store->beginTransaction();
    KRPhotoInfo *photo = store->photoForKey(uint32_t(key));
    const NSSize size = photo ? photo->imageSize(6, false) : NSZeroSize;
    store->endTransaction();
    return size;
}

void KRXylaraSlideshow::_addPhotosToDocument(const Ref<NSArray> &assetPaths) {
    if (!assetPaths || !assetPaths->count() || !_slideshowDocument) return;
    _slideshowDocument->addVideoPaths(assetPaths);
    for (NSUInteger i = 0; i < assetPaths->count(); ++i) {
        auto path = kr_cast<NSString>(assetPaths->objectAtIndex(i));
        _setPropertiesForPhoto(photoForAssetpath(path), path);
    }
}

void KRXylaraSlideshow::markAsModified() {
    ++mModifications;
    _isModified = true;
    mUnreadDocument = nullptr;
    NSNotificationCenter::defaultCenter()->postNotificationName("SlideContentsChanged"_ns, id(this));
}

// -- Settings into the options and back ---------------------------------------------------------

void KRXylaraSlideshow::_applyDefaults() {
    if (!_slideshowDocument) return;
    Ref<NSMutableDictionary> options = authoringOptions();
    auto set = [&](NSStringConstant key, const id &value) { options->setObject(value, S(key)); };
    if (audioScaleMode() != 0) set(kXMAuthoringAudioScalingMode, NSNumber::numberWithInt(audioScaleMode()));
    if (authoringTimeScale() != 1.0) set(kXMAuthoringLayerTimeScale, NSNumber::numberWithDouble(authoringTimeScale()));
    if (shuffleSlides()) set(kXMAuthoringImageOrderingMode, NSNumber::numberWithInt(3));
    if (repeatSlideshow()) options->removeObjectForKey(S(kUseLoopTransition));
    else set(kUseLoopTransition, NSNumber::numberWithBool(false));
    _slideshowDocument->setLoopingMode(repeatSlideshow() ? 2 : 4);
    if (hasSlideshowDelegate() || !showTitleSlides()) set(kXMAuthoringUseTitleEffect, NSNumber::numberWithBool(false));
    if (isCustomizable()) {
        if (scalePhotos()) set(kXMAuthoringCroppingMode, NSNumber::numberWithInt(0));
        const Ref<NSString> transition = transitionID();
        if (transition->isEqualToString("None"_ns)) {
            set(kXMAuthoringTransitionList, NSArray::array());
        } else if (!transition->isEqualToString("Default"_ns)) {
            set(kXMAuthoringTransitionList, NSArray::arrayWithObject(transition));
            set(kXMAuthoringTransitionDuration, NSNumber::numberWithDouble(transitionDuration()));
        }
    } else {
        options->removeObjectForKey(S(kXMAuthoringTransitionList));
        options->removeObjectForKey(S(kXMAuthoringTransitionDuration));
    }
    if (!backgroundColor()->isEqualToString("Dark"_ns)) set(kXMAuthoringColorScheme, backgroundColor());
    if (!playsMusic()) set(kXMAuthoringUseDefaultAudio, NSNumber::numberWithBool(false));
    else _checkForPlaylistErrors();
    setAuthoringOptions(options);
}

void KRXylaraSlideshow::_checkForErrors() {
    if (!_slideshowDocument) return;
    const Ref<NSMutableDictionary> options = authoringOptions();
    auto flag = [&](NSStringConstant key, bool missing) {
        auto n = Entry<NSNumber>(options, key.UTF8String());
        return n ? n->boolValue() : missing;
    };
    auto number = [&](NSStringConstant key, double missing) {
        auto n = Entry<NSNumber>(options, key.UTF8String());
        return n && std::isfinite(n->doubleValue()) ? n->doubleValue() : missing;
    };
    const Ref<NSString> documentStyle = _slideshowDocument->styleID();
    if (hasAttributeForKey("XylaraStyle"_ns) && documentStyle && !documentStyle->isEqualToString(style()))
        setStyle(documentStyle, false);
    if (const bool shuffle = OptionIs(options, kXMAuthoringImageOrderingMode, 3); shuffle != shuffleSlides())
        setShuffleSlides(shuffle);
    if (const bool loop = flag(kUseLoopTransition, true); loop != repeatSlideshow()) setRepeatSlideshow(loop);
    if (const bool titles = flag(kXMAuthoringUseTitleEffect, true); titles != showTitleSlides()) setShowTitleSlides(titles);
    if (const double scale = number(kXMAuthoringLayerTimeScale, 1.0); scale != authoringTimeScale())
        setAuthoringTimeScale(scale);
    if (const int mode = int(number(kXMAuthoringAudioScalingMode, 0)); mode != audioScaleMode()) setAudioScaleMode(mode);
    if (isCustomizable()) {
        const bool scaled = OptionIs(options, kXMAuthoringCroppingMode, 0);
        if (scaled != scalePhotos()) setScalePhotos(scaled);
        Ref<NSString> transition = "Default"_ns;
        if (auto list = Entry<NSArray>(options, kXMAuthoringTransitionList.UTF8String())) {
            auto last = kr_cast<NSString>(list->lastObject());
            transition = list->count() == 0 ? S("None") : last ? last : transition;
        }
        if (!transition->isEqualToString(transitionID())) setTransitionID(transition);
        if (const double seconds = number(kXMAuthoringTransitionDuration, 1.0); seconds != transitionDuration())
            setTransitionDuration(seconds);
        configureCaptions();
    }
    auto scheme = Entry<NSString>(options, kXMAuthoringColorScheme.UTF8String());
    if (!scheme) scheme = "Dark"_ns;
    if (!scheme->isEqualToString(backgroundColor())) setBackgroundColor(scheme);
}

// -- Creation ----------------------------------------------------------------------------------

void KRXylaraSlideshow::newDocument() {
    _slideshowDocument = makeRef<XMDocument>();
    _slideshowDocument->setAssetKeyDelegate(_assetDelegate.get());
}

void KRXylaraSlideshow::beginCreation(Album *album) {
    _assetDelegate = KRXylaraAssetDelegate::initWithDB(album ? album->db() : nullptr);
    _keepUserCrop = true;
    _isInstantSlideshow = false;
    _slideshowAlbum = album;
    if (album) {
        mAlbumAttributes = std::make_unique<AlbumAttributes>(album);
        _settingsDelegate = mAlbumAttributes.get();
    }
    ensureDefaults();
}

void KRXylaraSlideshow::buildDefaultDocument(const Ref<NSArray> &assetPaths, const Ref<NSString> &title) {
    newDocument();
    _slideshowDocument->setDocumentAttribute(randomTransitionIDs(), S(kRandomTransitionList));
    Ref<NSMutableDictionary> options = NSMutableDictionary::dictionary();
    Ref<NSString> name = title ? title : _slideshowAlbum ? _slideshowAlbum->name() : nullptr;
    options->setObject(NSNumber::numberWithInt(2), S(kXMAuthoringImageOrderingMode));
    options->setObject(NSArray::arrayWithObjects(name ? name : S(""), S("")), S(kXMAuthoringTitleStrings));
    options->setObject(NSNumber::numberWithDouble(1.0), S(kXMAuthoringMinimumEffectDuration));
    if (seed() > 0) options->setObject(NSNumber::numberWithInt(seed()), S(kXMAuthoringSeed));
    setAuthoringOptions(options);
    _slideshowDocument->setLoopingMode(2);
    _addPhotosToDocument(assetPaths);
    updateAudioProperties();
    _applyDefaults();
    setAudioScaleMode(audioScaleMode());
    setAuthoringTimeScale(authoringTimeScale());
    setShuffleSlides(shuffleSlides());
    setRepeatSlideshow(repeatSlideshow());
    setShowTitleSlides(showTitleSlides());
    setScalePhotos(scalePhotos());
    setShowCaptions(showCaptions());
    setCaptionType(captionType());
    setTransitionID(transitionID());
    setTransitionDuration(transitionDuration());
    setTransitionDirection(transitionDirection());
    setSongs(songs() ? songs() : NSArray::array());
    setSongPaths(songPaths() ? songPaths() : NSArray::array());
    setBackgroundColor(backgroundColor());
    setPlaysMusic(playsMusic());
    if (!_isInstantSlideshow) setStyle(style(), false);
    setSeed(int(applyDocumentStyle(style())));
    configureCaptions();
}

void KRXylaraSlideshow::initWithNewAlbum(Album *album) {
    beginCreation(album);
    buildDefaultDocument(_visiblePhotoAssetPaths(), nullptr);
}

Ref<KRXylaraSlideshow> KRXylaraSlideshow::slideshowWithNewAlbum(Album *album) {
    auto show = makeRef<KRXylaraSlideshow>();
    show->initWithNewAlbum(album);
    return show;
}

Ref<KRXylaraSlideshow> KRXylaraSlideshow::slideshowWithDictionary(const Ref<NSDictionary> &dictionary, ImageDB *db,
                                                                  Album *album, bool reconfigurePhotos) {
    auto show = makeRef<KRXylaraSlideshow>();
    show->initWithDictionary(dictionary, db, album, reconfigurePhotos);
    return show;
}

void KRXylaraSlideshow::initWithDictionary(const Ref<NSDictionary> &dictionary, ImageDB *, Album *album,
                                           bool reconfigurePhotos) {
    beginCreation(album);
    _oldIndex = Entry<NSNumber>(dictionary, "LastViewedSlideIndex");
    if (Entry<NSDictionary>(dictionary, "Settings") && Entry<NSArray>(dictionary, "Slides")) {
        _convertSlideshowWithDictionary(dictionary);
        return;
    }
    auto stored = Entry<NSData>(dictionary, "xylara-document");
    if (stored && readStoredDocument(stored, reconfigurePhotos)) return;
    buildDefaultDocument(_visiblePhotoAssetPaths(), nullptr);
    // What could not be read is written back until the show is edited.
    mUnreadDocument = stored;
    _isModified = false;
}

// Reads the stored document; false when none came back.
bool KRXylaraSlideshow::readStoredDocument(const Ref<NSData> &data, bool reconfigurePhotos) {
    Ref<NSError> error;
    Ref<XMDocument> document;
    if (isSnowDotFramework()) {
        document = XMDocument::unarchiveDocumentFromData(data, &error);
    } else {
        try {
            document = kr_cast<XMDocument>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
        } catch (const NSExceptionError &) {
            document = nullptr;
        }
    }
    if (error) {
        mReadError = error;
        showReadError(error);
    }
    if (!document) return false;
    _slideshowDocument = document;
    _slideshowDocument->setAssetKeyDelegate(_assetDelegate.get());
    if (error) return true;
    if (reconfigurePhotos) {
        _slideshowDocument->setVideoPaths(_visiblePhotoAssetPaths());
        _reconfigureImagesInRange(NSMakeRange(0, _slideshowDocument->videoPaths()->count()));
    }
    _checkForErrors();
    if (!_slideshowDocument->documentAttributeForKey(S(kRandomTransitionList))) {
        _slideshowDocument->setDocumentAttribute(randomTransitionIDs(), S(kRandomTransitionList));
        if (isCustomizable() && transitionID()->isEqualToString("Random"_ns)) {
            Ref<NSMutableDictionary> options = authoringOptions();
            options->setObject(NSArray::arrayWithObject("Random"_ns), S(kXMAuthoringTransitionList));
            setAuthoringOptions(options);
            for (const Ref<XMSlide> &slide : _slideshowDocument->allSlides()) {
                XMEffectContainer *container = slide->parentEffect() ? slide->parentEffect()->parentContainer() : nullptr;
                if (!container || !container->transition()) continue;
                auto keep = kr_cast<NSNumber>(slide->userInfoAttributeForKey("keepTransition"_ns));
                auto random = kr_cast<NSNumber>(slide->userInfoAttributeForKey("isRandomTransition"_ns));
                if (keep && keep->boolValue() && !(random && random->boolValue())) continue;
                container->transition()->setTransitionID("Random"_ns);
                container->transition()->setPresetID("Default"_ns);
            }
        }
    }
    for (const Ref<XMSlide> &slide : _slideshowDocument->allSlides())
        if (KRPhotoInfo *photo = photoForSlide(slide.get())) _setPropertiesForPhoto(photo, slide->path());
    updateAudioProperties();
    return true;
}

void KRXylaraSlideshow::showReadError(const Ref<NSError> &error) {
    AlbumAppHost &app = AlbumApp();
    NSWindow *window = app.documentWindow(app.archiveDocument());
    if (!window) {
        NSLog("%@", error->localizedDescription());
        return;
    }
    NSAlert::alertWithError(error)->beginSheetModalForWindow(window, this, SEL("alertDidEnd:returnCode:contextInfo:"),
                                                              nullptr);
}

namespace {

// The options with styled titles as their plain text (the archive keeps
// texts, numbers and lists).
Ref<NSDictionary> ArchivableOptions(const Ref<NSDictionary> &options) {
    auto titles = options ? kr_cast<NSArray>(options->objectForKey(S(kXMAuthoringTitleStrings))) : nullptr;
    if (!titles) return options;
    Ref<NSMutableArray> plain = NSMutableArray::array();
    for (NSUInteger i = 0; i < titles->count(); ++i) {
        id title = titles->objectAtIndex(i);
        if (auto styled = kr_cast<NSAttributedString>(title)) title = styled->string();
        plain->addObject(title);
    }
    Ref<NSMutableDictionary> copy = options->mutableCopy();
    copy->setObject(plain, S(kXMAuthoringTitleStrings));
    return copy;
}

}  // namespace

void KRXylaraSlideshow::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    if (!dictionary) return;
    Ref<NSData> archived = mUnreadDocument;
    if (!archived && _slideshowDocument) {
        const id options = _slideshowDocument->documentAttributeForKey(kXMDocumentAuthoringOptions);
        _slideshowDocument->setDocumentAttribute(ArchivableOptions(kr_cast<NSDictionary>(options)),
                                                 kXMDocumentAuthoringOptions);
        try {
            archived = NSKeyedArchiver::archivedDataWithRootObject(_slideshowDocument);
        } catch (const NSExceptionError &e) {
            NSLog("The slideshow could not be archived: %@", e.reason());
        }
        _slideshowDocument->setDocumentAttribute(options, kXMDocumentAuthoringOptions);
    }
    if (archived) dictionary->setObject(archived, "xylara-document"_ns);
    if (_oldIndex) dictionary->setObject(_oldIndex, "LastViewedSlideIndex"_ns);
}

// -- Older saved slideshows --------------------------------------------------------------------

void KRXylaraSlideshow::_convertSlideshowWithDictionary(const Ref<NSDictionary> &dictionary) {
    Ref<KRSlideshow> older = KRSlideshow::slideshowWithDictionary(dictionary, nullptr);
    KRSlideshowSettings *settings = older->slideshowSettings();
    _convertedSlideshowWithPhotos(_visiblePhotoAssetPaths(), settings);
    const Ref<NSString> showID = XylaraIDOfOld(*this, settings->transitionIdentifier(), settings->transitionDirection());
    const float showTime = settings->transitionSpeed();
    const double showContainer = settings->secondsPerSlide() + 2.0 * double(showTime);
    double previous = 0;
    int index = 0;
    for (const Ref<XMSlide> &slide : _slideshowDocument->allSlides()) {
        const int i = index++;
        if (i >= older->slideCount()) continue;
        if (KRSlideshowSettings *own = older->slides()[size_t(i)]->slideshowSettings())
            convertSlide(slide.get(), own, &previous, showID, showTime, showContainer);
    }
}

void KRXylaraSlideshow::convertSlide(XMSlide *slide, KRSlideshowSettings *own, double *previousTransition,
                                     const Ref<NSString> &showID, double showTime, double showContainer) {
    XMEffectContainer *container = slide->parentEffect() ? slide->parentEffect()->parentContainer() : nullptr;
    if (!container) return;
    const Ref<NSString> name = oldTransitionIDToXylaraTransitionID(own->transitionIdentifier());
    Ref<XMTransition> transition = XMTransition::transitionWithTransitionID(name);
    transition->setPresetID(PresetOf(showID));
    const double t = own->transitionSpeed();
    transition->setDuration(t);
    if (!NSString::stringWithFormat("%@/%@", name, transition->presetID())->isEqualToString(showID) || t != showTime)
        slide->setUserInfoAttribute(Yes(), "keepTransition"_ns);
    container->setTransition(transition);
    const double duration = own->secondsPerSlide() + *previousTransition + t;
    container->setDuration(duration);
    if (duration != showContainer) slide->setUserInfoAttribute(Yes(), "keepDuration"_ns);
    *previousTransition = t;
    if (own->animatePanAndZoom()) {
        convertKenBurns(slide, own);
        slide->setUserInfoAttribute(Yes(), "keepKenBurns"_ns);
    }
}

void KRXylaraSlideshow::convertKenBurns(XMSlide *slide, KRSlideshowSettings *own) {
    const NSSize size = _fullSizeForAssetPath(slide->path());
    const float w = float(size.width), h = float(size.height);
    auto zoom = makeRef<XMAnimationPath>();
    zoom->addScalarKeyframe(own->zoom(), 0);
    zoom->addScalarKeyframe(own->endZoom(), 1.0);
    slide->setAnimationPath(zoom, S(kXMSlideAnimatedCropZoomKey));
    auto centre = makeRef<XMAnimationPath>();
    centre->addPointKeyframe(XMCropCentre(w, own->zoom(), own->panX()), XMCropCentre(h, own->zoom(), own->panY()), 0);
    centre->addPointKeyframe(XMCropCentre(w, own->endZoom(), own->endPanX()), XMCropCentre(h, own->endZoom(), own->endPanY()),
                             1.0);
    slide->setAnimationPath(centre, S(kXMSlideAnimatedCropCenterKey));
}

void KRXylaraSlideshow::_convertedSlideshowWithPhotos(const Ref<NSArray> &assetPaths, KRSlideshowSettings *settings) {
    newDocument();
    Ref<NSMutableDictionary> options = NSMutableDictionary::dictionary();
    auto set = [&](NSStringConstant key, const id &value) { options->setObject(value, S(key)); };
    Ref<NSString> name = _slideshowAlbum ? _slideshowAlbum->name() : nullptr;
    set(kXMAuthoringImageOrderingMode, NSNumber::numberWithInt(2));
    set(kXMAuthoringMinimumEffectDuration, NSNumber::numberWithDouble(1.0));
    set(kXMAuthoringTitleStrings, NSArray::arrayWithObjects(name ? name : S(""), S("")));
    set(kXMAuthoringUseTitleEffect, NSNumber::numberWithBool(false));
    setShowTitleSlides(false);
    if (settings->fillScreen()) {
        setScalePhotos(true);
        set(kXMAuthoringCroppingMode, NSNumber::numberWithInt(0));
    }
    if (settings->fitToMusic()) {
        setAudioScaleMode(1);
        set(kXMAuthoringAudioScalingMode, NSNumber::numberWithInt(1));
    }
    const Ref<NSString> showID = XylaraIDOfOld(*this, settings->transitionIdentifier(), settings->transitionDirection());
    setTransitionID(showID);
    set(kXMAuthoringTransitionList, NSArray::arrayWithObject(showID));
    setTransitionDuration(settings->transitionSpeed());
    set(kXMAuthoringTransitionDuration, NSNumber::numberWithDouble(transitionDuration()));
    setPlaysMusic(settings->playMusic());
    set(kXMAuthoringUseDefaultAudio, NSNumber::numberWithBool(playsMusic()));
    setAuthoringOptions(options);
    setRepeatSlideshow(settings->loop());
    if (Ref<NSString> song = settings->songPath(); song && song->length() > 0) {
        _slideshowDocument->setAudioPaths(NSArray::arrayWithObject(song));
        setSongPaths(NSArray::arrayWithObject(song));
    }
    if (settings->useTitles()) {
        setShowCaptions(true);
        setCaptionType(0);
    }
    _addPhotosToDocument(assetPaths);
    updateAudioProperties();
    const Ref<NSString> newStyle = settings->autoPanAndZoom() ? S("KenBurns") : S("Classic");
    setStyle(newStyle, false);
    applyDocumentStyle(newStyle);
    configureCaptions();
}

// -- Instant and slide-source shows --------------------------------------------------------------

void KRXylaraSlideshow::initWithExistingAlbum(Album *album, KRAttributeProtocol *settings,
                                              const std::vector<KRPhotoInfo *> &photos, const Ref<NSString> &title) {
    _assetDelegate = KRXylaraAssetDelegate::initWithDB(album ? album->db() : nullptr);
    _keepUserCrop = true;
    _slideshowAlbum = album;
    _settingsDelegate = settings;
    _isInstantSlideshow = true;
    _hadStyle = hasAttributeForKey("XylaraStyle"_ns);
    ensureDefaults();
    buildDefaultDocument(assetPathsOfPhotos(photos), title);
}

void KRXylaraSlideshow::initWithSlideshowDelegate(KRXylaraSlideshowDelegate *source, int, KRAttributeProtocol *settings,
                                                  NSSize) {
    _assetDelegate = KRXylaraAssetDelegate::initWithSlideshowDelegate(source);
    _slideSourceHold = dynamic_cast<NSObject *>(source);
    _keepUserCrop = true;
    _settingsDelegate = settings;
    newDocument();
    _slideshowDocument->setDocumentAttribute(randomTransitionIDs(), S(kRandomTransitionList));
    Ref<NSMutableDictionary> options = NSMutableDictionary::dictionary();
    Ref<NSString> title = source ? source->title() : nullptr;
    options->setObject(NSNumber::numberWithInt(2), S(kXMAuthoringImageOrderingMode));
    options->setObject(NSArray::arrayWithObjects(title ? title : S(""), S("")), S(kXMAuthoringTitleStrings));
    options->setObject(NSArray::arrayWithObject("Dissolve/Default"_ns), S(kXMAuthoringTransitionList));
    options->setObject(NSNumber::numberWithDouble(1.0), S(kXMAuthoringMinimumEffectDuration));
    options->setObject(NSNumber::numberWithBool(false), S(kXMAuthoringUseTitleEffect));
    setAuthoringOptions(options);
    _slideshowDocument->setLoopingMode(2);
    _applyDefaults();
}

namespace {
// A page at 1280 pixels wide, as tall as the page's shape asks.
NSSize PrerenderSize(NSSize page) {
    const double height = page.width > 0 ? page.height / page.width * 1280 : 0;
    return NSMakeSize(1280, height);
}
}  // namespace

bool KRXylaraSlideshow::loadImagesForDelegate(KRXylaraSlideshowDelegate *source, int slideCount, NSSize imageSize,
                                              bool prerender, KRXylaraLoadProgress *progress) {
    if (!_slideshowDocument || slideCount < 0) return false;
    Ref<NSMutableArray> paths = NSMutableArray::array();
    for (int i = 0; i < slideCount; ++i) paths->addObject(_assetPathForIndex(i));
    _slideshowDocument->addVideoPaths(paths);
    Ref<NSMutableArray> pages = NSMutableArray::array();
    bool canceled = false;
    for (int i = 0; i < slideCount && !canceled; ++i) {
        if (progress) {
            progress->keepModalResponsive();
            if ((canceled = progress->canceled())) break;
            progress->setProgress(float(i) / float(slideCount));
        }
        Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
        properties->setObject(NSStringFromPoint(NSMakePoint(imageSize.width, imageSize.height)), "kXMMetaDataResolution"_ns);
        properties->setObject(NSNumber::numberWithInt(2), "kXMMetaDataMediaType"_ns);
        properties->setObject(NSDate::date(), "kXMMetaDataCreationDate"_ns);
        properties->setObject(NSNumber::numberWithFloat(0), "kXMMetaDataDuration"_ns);
        properties->setObject(NSNumber::numberWithFloat(0), "kXMMetaDataStartTime"_ns);
        properties->setObject(NSNumber::numberWithFloat(0), "kXMMetaDataStopTime"_ns);
        if (Ref<NSString> caption = source ? source->titleForSlideIndex(i) : nullptr)
            properties->setObject(caption, "kXMMetaDataCaption"_ns);
        _slideshowDocument->setProperties(properties, _assetPathForIndex(i));
        if (prerender)
            if (CGImageRef image = _assetDelegate->bookPageImageForIndex(i, PrerenderSize(imageSize)))
                pages->addObject(XylaraBookPage::initWithCGImage(image));
    }
    if (prerender) _assetDelegate->setBookPageImages(pages);
    if (canceled) return true;
    updateAudioProperties();
    setStyle("Classic"_ns, false);
    applyDocumentStyle("Classic"_ns);
    return false;
}

void KRXylaraSlideshow::renderBookImages() {
    if (!_slideshowDocument || !_assetDelegate) return;
    Ref<NSMutableArray> pages = NSMutableArray::array();
    Ref<NSArray> paths = _slideshowDocument->videoPaths();
    for (NSUInteger i = 0; i < paths->count(); ++i)
        if (CGImageRef image = _assetDelegate->bookPageImageForIndex(int(i), NSMakeSize(1280, 800)))
            pages->addObject(XylaraBookPage::initWithCGImage(image));
    _assetDelegate->setBookPageImages(pages);
}
