// The themed slideshow framework: a show's document (its attributes, the
// authoring options among them, audio, looping and style), the authoring
// controller that fits slide times to the music, and the song manager that
// keeps the beats of analysed songs. The controller and the song manager
// are process-wide and may be replaced (tests put their own in).
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/TambaSlideshow/XMDocumentTree.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// The document attribute holding the authoring options, and option keys.
inline constexpr NSStringConstant kXMDocumentAuthoringOptions{"kXMDocumentAuthoringOptions"};
inline constexpr NSStringConstant kXMAuthoringTitleStrings{"kXMAuthoringTitleStrings"};
inline constexpr NSStringConstant kXMAuthoringTransitionList{"kXMAuthoringTransitionList"};
inline constexpr NSStringConstant kXMAuthoringTransitionDuration{"kXMAuthoringTransitionDuration"};
inline constexpr NSStringConstant kXMAuthoringCroppingMode{"kXMAuthoringCroppingMode"};
inline constexpr NSStringConstant kXMAuthoringLayerTimeScale{"kXMAuthoringLayerTimeScale"};
inline constexpr NSStringConstant kXMAuthoringAudioScalingMode{"kXMAuthoringAudioScalingMode"};
inline constexpr NSStringConstant kXMAuthoringUseTitleEffect{"kXMAuthoringUseTitleEffect"};
inline constexpr NSStringConstant kXMAuthoringImageOrderingMode{"kXMAuthoringImageOrderingMode"};
inline constexpr NSStringConstant kXMAuthoringMinimumEffectDuration{"kXMAuthoringMinimumEffectDuration"};
inline constexpr NSStringConstant kXMAuthoringUseDefaultAudio{"kXMAuthoringUseDefaultAudio"};
inline constexpr NSStringConstant kXMAuthoringSeed{"kXMAuthoringSeed"};
inline constexpr NSStringConstant kXMAuthoringColorScheme{"kXMAuthoringColorScheme"};
inline constexpr NSStringConstant kXMSlideAnimatedCropZoomKey{"kXMSlideAnimatedCropZoomKey"};
inline constexpr NSStringConstant kXMSlideAnimatedCropCenterKey{"kXMSlideAnimatedCropCenterKey"};

class NSData;
class NSError;

// What the framework asks about an asset path (the owner answers).
class XMAssetKeyDelegate {
public:
    virtual ~XMAssetKeyDelegate() = default;
    virtual Ref<NSString> absolutePathForAssetKey(const Ref<NSString> &key) = 0;
};

class NSIndexSet;
class XMDocument;

// What the authoring controller asks while it rebuilds a document's slides:
// whether a container or slide takes the style's own transition, filters
// and animation paths, and if not, which.
class XMAuthoringDelegate {
public:
    virtual ~XMAuthoringDelegate() = default;
    virtual bool shouldUseDefaultTransitionForEffectContainer(XMDocument *document, XMEffectContainer *container,
                                                              int containerIndex, int layerIndex) = 0;
    virtual Ref<XMTransition> needsTransitionForEffectContainer(XMDocument *document, XMEffectContainer *container,
                                                                int containerIndex, int layerIndex) = 0;
    virtual bool shouldUseDefaultFiltersForSlide(XMDocument *document, XMSlide *slide, int effectIndex,
                                                 int containerIndex, int layerIndex) = 0;
    virtual Ref<NSArray> needsFiltersForSlide(XMDocument *document, XMSlide *slide, int effectIndex, int containerIndex,
                                              int layerIndex) = 0;
    virtual bool shouldUseDefaultAnimatedPathsForSlide(XMDocument *document, XMSlide *slide, XMEffect *effect) = 0;
    virtual void needsAnimationPathsAppliedForSlide(XMDocument *document, XMSlide *slide, XMEffect *effect) = 0;
};

// The framework's own document inside a show's document: its montage lock
// is held around direct edits of the layers.
class XMXylaraDocument {
public:
    std::recursive_mutex &montage() { return mMontage; }

private:
    std::recursive_mutex mMontage;
};

class XMDocument : public NSObject {
    KR_DECLARE_CLASS(XMDocument, NSObject)
public:
    XMDocument() = default;
    id documentAttributeForKey(const Ref<NSString> &key) const;
    // nil removes the attribute.
    void setDocumentAttribute(const id &value, const Ref<NSString> &key);
    // 2 repeats the show, 4 plays it once.
    int loopingMode() const { return mLoopingMode; }
    void setLoopingMode(int mode) { mLoopingMode = mode; }
    Ref<NSArray> audioPaths() const;
    void setAudioPaths(const Ref<NSArray> &paths);
    void removeAllAudioPaths() { setAudioPaths(nullptr); }
    // The songs in play order, each a dictionary of its "path" and its
    // "startTime" and "duration" in the show (seconds, from the asset manager).
    Ref<NSArray> audioPlaylist() const;
    // Lays the show out in a style with the options' seed (kXMAuthoringSeed,
    // when above 0) or a new one made from the style and the media; answers
    // the seed used.
    virtual long applyStyle(const Ref<NSString> &styleID);
    // Lays the media out again in the document's style, asking the delegate
    // (when given) what each container and slide keeps.
    void layOut(XMAuthoringDelegate *delegate);
    // The show's title: a layer after the slides' with one container of a
    // "Title" effect holding the options' title strings as plain text, over
    // the first slide's time. None when the options turn the title effect
    // off or name no title.
    void placeTitle(const Ref<NSDictionary> &options);
    Ref<NSString> styleID() const { return mStyleID; }

    // Not owned.
    void setAssetKeyDelegate(XMAssetKeyDelegate *delegate) { mAssetKeyDelegate = delegate; }
    XMAssetKeyDelegate *assetKeyDelegate() const { return mAssetKeyDelegate; }
    // The media of the show, in the order added and in show order.
    Ref<NSArray> videoPaths() const { return mVideoPaths; }
    void setVideoPaths(const Ref<NSArray> &paths);
    void addVideoPaths(const Ref<NSArray> &paths);
    Ref<NSArray> orderedVideoPaths() const { return mVideoPaths; }
    Ref<NSDictionary> propertiesForMediaPath(const Ref<NSString> &path) const;
    void setProperties(const Ref<NSDictionary> &properties, const Ref<NSString> &path);
    // The laid-out show (empty until a style is applied).
    const std::vector<Ref<XMLayer>> &layers() const { return mLayers; }
    std::vector<Ref<XMSlide>> allSlides() const;
    XMXylaraDocument *xylaraDocument() { return &mXylaraDocument; }

    // The document read from an archive of it; nil with an error when the
    // data is not one.
    static Ref<XMDocument> unarchiveDocumentFromData(const Ref<NSData> &data, Ref<NSError> *error);
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithCoder(NSCoder &coder) override;

private:
    XMAssetKeyDelegate *mAssetKeyDelegate = nullptr;
    Ref<NSArray> mVideoPaths = NSArray::array();
    Ref<NSMutableDictionary> mMediaProperties = NSMutableDictionary::dictionary();
    std::vector<Ref<XMLayer>> mLayers;
    XMXylaraDocument mXylaraDocument;
    Ref<NSMutableDictionary> mAttributes = NSMutableDictionary::dictionary();
    Ref<NSArray> mAudioPaths = NSArray::array();
    Ref<NSString> mStyleID;
    int mLoopingMode = 2;
};

class XMAuthoringController {
public:
    virtual ~XMAuthoringController() = default;
    static XMAuthoringController &sharedController();
    // Replaces the shared controller (null: the framework's own again).
    static void setSharedController(XMAuthoringController *controller);

    // What this release answers: the newer one moves slides and asks for
    // the audio length a fit needs.
    virtual bool respondsToMoveSlides() const { return true; }
    virtual bool respondsToCanDocumentFitToAudio() const { return true; }
    // Whether the slide times can follow the document's audio; a document
    // without audio cannot.
    virtual bool canDocumentFitToAudio(XMDocument *document, const Ref<NSDictionary> &options,
                                       double *requiredAudioDuration);
    virtual bool canScaleToAudioInDocument(XMDocument *document, const Ref<NSDictionary> &options);
    // Gives each slide its time: the style's time scaled by the layer time
    // scale or, when the audio scaling mode is 1, the songs' length shared
    // out with each change on the beat nearest to its even share.
    virtual void scaleDurationsInDocument(XMDocument *document, const Ref<NSDictionary> &options);
    // Lays the document's media out again in its style, asking the delegate.
    virtual void reconfigureImagesInDocument(XMDocument *document, const Ref<NSDictionary> &options);
    // Places the options' title over the laid-out show again.
    virtual void reconfigureTitleEffectInDocument(XMDocument *document, const Ref<NSDictionary> &options);
    // Lays out a document whose media were never laid out.
    virtual void prepareDocumentForPlayback(XMDocument *document, const Ref<NSDictionary> &options);
    // Marks the document "preparedForExport".
    virtual void prepareDocumentForExport(XMDocument *document, const Ref<NSDictionary> &options);
    // The newer release's slide edits; each lays the document out again.
    virtual void insertVideoPaths(const Ref<NSArray> &paths, NSUInteger index, XMDocument *document,
                                  const Ref<NSDictionary> &options);
    virtual void removeSlidesAtIndicies(const Ref<NSIndexSet> &indexes, XMDocument *document,
                                        const Ref<NSDictionary> &options);
    virtual void moveSlidesFromIndicies(const Ref<NSIndexSet> &indexes, NSUInteger toIndex, XMDocument *document,
                                        const Ref<NSDictionary> &options);
    // Not owned; null clears it.
    void setDelegate(XMAuthoringDelegate *delegate) { mDelegate = delegate; }
    XMAuthoringDelegate *delegate() const { return mDelegate; }

private:
    XMAuthoringDelegate *mDelegate = nullptr;
};

// The crop controller asks the same delegate about a slide's crop.
class XMCropController {
public:
    static XMCropController &sharedController();
    void setDelegate(XMAuthoringDelegate *delegate) { mDelegate = delegate; }
    XMAuthoringDelegate *delegate() const { return mDelegate; }

private:
    XMAuthoringDelegate *mDelegate = nullptr;
};

// The texts an effect starts with, and the effect a caption is.
class XMEffectManager {
public:
    virtual ~XMEffectManager() = default;
    static XMEffectManager &sharedManager();
    // The text an effect's text of the index starts with, in its style.
    virtual Ref<NSAttributedString> defaultStringForTextInEffectID(const Ref<NSString> &effectID,
                                                                   const Ref<NSString> &presetID, NSUInteger index);
    // An effect of the id with one text per string, each in the style of
    // the effect's default text of its index.
    static Ref<XMEffect> effectWithEffectID(const Ref<NSString> &effectID, const Ref<NSArray> &strings);
};

// What the framework knows of a song or movie file's times (read from the
// file; 0 for a file that cannot be read).
class XMAssetManager {
public:
    virtual ~XMAssetManager() = default;
    static XMAssetManager &sharedManager();
    static void setSharedManager(XMAssetManager *manager);
    virtual double durationForAssetAtPath(const Ref<NSString> &path);
    virtual double startTimeForAssetAtPath(const Ref<NSString> &) { return 0; }
    virtual double stopTimeForAssetAtPath(const Ref<NSString> &path) { return durationForAssetAtPath(path); }
};

// A slide's pan and zoom over its time on screen in a style that moves its
// slides: the zoom and the pans (fractions of the screen's width and
// height, right and up) at its start and at its end.
struct XMSlideMove {
    float zoom = 1, panX = 0, panY = 0;
    float endZoom = 1, endPanX = 0, endPanY = 0;
};
// The moves of a style's parameters ("Moves", six numbers each; an entry
// that is not six finite numbers is skipped; at most 64).
std::vector<XMSlideMove> XMSlideMovesFromParameters(const Ref<NSDictionary> &parameters);
// A centre coordinate (0 to 1) of the crop of a side panned by `pan` at
// `zoom`; the middle when the crop fills the side (zoom 1) or the numbers
// give no position.
float XMCropCentre(float side, float zoom, float pan);

class XMStyleManager {
public:
    virtual ~XMStyleManager() = default;
    static XMStyleManager &sharedManager();
    static void setSharedManager(XMStyleManager *manager);
    // The folder of the styles the build draws: $KR_SLIDESHOW_STYLES_DIR,
    // else "SlideshowStyles" among the program's resources, else the build's.
    static std::string stylesFolder();
    // A style runs when its art is there: its folder (a plain name in the
    // styles folder) holds its Style.plist and every picture that names.
    virtual bool machineMeetsRequirementsForStyleID(const Ref<NSString> &styleID);
    // The transition a style's own slides change by (its parameters'
    // "Transition", a transition id); "Dissolve/Default" when it names none.
    virtual Ref<NSString> transitionIDForStyleID(const Ref<NSString> &styleID);
    // The style's moves of its slides, slide i by move i modulo their count
    // (none for a style whose slides stand still).
    virtual std::vector<XMSlideMove> movesForStyleID(const Ref<NSString> &styleID);
    // Every style lays its slides out in one layer.
    virtual NSUInteger indexOfMainLayerForStyleID(const Ref<NSString> &) { return 0; }
};

// The analysis's progress callback: false stops it.
using XMSongProgressCallback = bool (*)(double progress, const id &context);

class XMSongManager {
public:
    virtual ~XMSongManager() = default;
    static XMSongManager &sharedManager();
    static void setSharedManager(XMSongManager *manager);
    // The beat times (seconds) found for a song, nil before it was analysed.
    virtual Ref<NSArray> cachedBeatsForSongAtPath(const Ref<NSString> &path);
    // Analyses each song not analysed yet, asking the callback before each;
    // answers the songs' beats by path.
    virtual Ref<NSDictionary> descriptionForSongsAtPaths(const Ref<NSArray> &paths, XMSongProgressCallback progress,
                                                         const id &context);

protected:
    void setCachedBeats(const Ref<NSString> &path, const Ref<NSArray> &beats);
    // The beat times of one song (seconds, ascending); none for a file that
    // cannot be read.
    virtual Ref<NSArray> analyseSong(const Ref<NSString> &path);

private:
    std::mutex mLock;
    std::map<std::string, Ref<NSArray>> mBeats;
};
