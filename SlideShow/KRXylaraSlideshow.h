// A themed slideshow: the framework document of the show and the settings
// it keeps as attributes of its settings delegate (the album that owns the
// show, or a person), with the user defaults as fallback. Here: the typed
// attribute layer, the named settings, the defaults, the style, the title,
// fitting the slide times to the music and the analysis of songs.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSAttributedString.h"
#include "SlideShow/KRXylaraAssetDelegate.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <thread>

class Album;
class ImageDB;
class KRLibraryStore;
class KRPhotoInfo;
class KRSlideshowSettings;
class NSData;
class NSError;
class KRXylaraStyle;

// Where a show's settings live.
class KRAttributeProtocol {
public:
    virtual ~KRAttributeProtocol() = default;
    virtual KRLibraryStore *db() const = 0;
    virtual id attributeForKey(const Ref<NSString> &key) = 0;
    virtual void setAttribute(const id &value, const Ref<NSString> &key) = 0;
};

// An album's attributes as a show's settings (the album is held).
class KRAlbumSettingsDelegate : public KRAttributeProtocol {
public:
    explicit KRAlbumSettingsDelegate(Album *album);
    ~KRAlbumSettingsDelegate() override;
    KRLibraryStore *db() const override;
    id attributeForKey(const Ref<NSString> &key) override;
    void setAttribute(const id &value, const Ref<NSString> &key) override;

private:
    Ref<Album> mAlbum;
};

// A person's attributes in the library's face database.
class PersonSlideshowSettingsDelegate : public NSObject, public KRAttributeProtocol {
    KR_DECLARE_CLASS(PersonSlideshowSettingsDelegate, NSObject)
public:
    PersonSlideshowSettingsDelegate() = default;
    static Ref<PersonSlideshowSettingsDelegate> initWithDB(ImageDB *db, int32_t personKey);
    KRLibraryStore *db() const override;
    id attributeForKey(const Ref<NSString> &key) override;
    void setAttribute(const id &value, const Ref<NSString> &key) override;

private:
    ImageDB *_imageDB = nullptr;  // not owned
    int32_t _personKey = 0;
};

// Posted on the analysing thread with the show as object.
inline constexpr NSStringConstant XylaraBeatDetectionDidStartNotification{"XylaraBeatDetectionDidStartNotification"};
inline constexpr NSStringConstant XylaraBeatDetectionDidEndNotification{"XylaraBeatDetectionDidEndNotification"};

// The progress of a page load (a modal progress sheet).
class KRXylaraLoadProgress {
public:
    virtual ~KRXylaraLoadProgress() = default;
    virtual void keepModalResponsive() {}
    virtual bool canceled() = 0;
    virtual void setProgress(float fraction) = 0;
};

class KRXylaraSlideshow : public NSObject, public XMAuthoringDelegate, public KRModalDelegate {
    KR_DECLARE_CLASS(KRXylaraSlideshow, NSObject)
public:
    KRXylaraSlideshow();
    // A running song analysis holds the show until it ends.
    ~KRXylaraSlideshow() override;

    // The delegate is not owned; the framework document is held.
    void setSettingsDelegate(KRAttributeProtocol *delegate) { _settingsDelegate = delegate; }
    KRAttributeProtocol *settingsDelegate() const { return _settingsDelegate; }
    XMDocument *slideshowDocument() const { return _slideshowDocument.get(); }
    void setSlideshowDocument(const Ref<XMDocument> &document) { _slideshowDocument = document; }

    // -- Typed attributes: the delegate's value, else the user default.
    int intValueForKey(const Ref<NSString> &key) const;
    double doubleValueForKey(const Ref<NSString> &key) const;
    bool boolValueForKey(const Ref<NSString> &key) const;
    Ref<NSString> stringValueForKey(const Ref<NSString> &key) const;
    Ref<NSArray> arrayValueForKey(const Ref<NSString> &key) const;
    // The delegate's own (no user default).
    bool hasAttributeForKey(const Ref<NSString> &key) const;
    void setBOOLValue(bool value, const Ref<NSString> &key);
    void setIntValue(int value, const Ref<NSString> &key);
    void setDoubleValue(double value, const Ref<NSString> &key);
    void setStringValue(const Ref<NSString> &value, const Ref<NSString> &key);
    void setArrayValue(const Ref<NSArray> &value, const Ref<NSString> &key);

    // -- Named settings
    Ref<NSString> style() const;
    bool repeatSlideshow() const;
    void setRepeatSlideshow(bool flag);
    int captionType() const;
    void setCaptionType(int type);
    bool showCaptions() const;
    void setShowCaptions(bool flag);
    bool shuffleSlides() const;
    void setShuffleSlides(bool flag);
    bool showTitleSlides() const;
    void setShowTitleSlides(bool flag);
    bool scalePhotos() const;
    void setScalePhotos(bool flag);
    int audioScaleMode() const;
    void setAudioScaleMode(int mode);
    double authoringTimeScale() const;
    void setAuthoringTimeScale(double scale);
    Ref<NSString> transitionID() const;
    void setTransitionID(const Ref<NSString> &identifier);
    double transitionDuration() const;
    void setTransitionDuration(double seconds);
    int transitionDirection() const;
    void setTransitionDirection(int direction);
    bool playsMusic() const;
    void setPlaysMusic(bool flag);
    Ref<NSArray> songs() const;
    void setSongs(const Ref<NSArray> &songs);
    Ref<NSArray> songPaths() const;
    void setSongPaths(const Ref<NSArray> &paths);
    Ref<NSString> playlistName() const;
    void setPlaylistName(const Ref<NSString> &name);
    Ref<NSString> playlistID() const;
    void setPlaylistID(const Ref<NSString> &identifier);
    bool hasPlaylist() const;
    void setHasPlaylist(bool flag);
    Ref<NSString> backgroundColor() const;
    void setBackgroundColor(const Ref<NSString> &scheme);
    int seed() const;
    void setSeed(int seed);
    bool hasUserDefaults() const;

    bool hadStyle() const { return _hadStyle; }
    NSRecursiveLock *editingLock() const { return _editingLock.get(); }
    bool isAnalyzingSongs() const { return _analyzingSongs; }
    void stopAnalyzingSongs() { _analyzingSongs = false; }
    bool _checkForPlaylistErrors() { return false; }

    // -- Defaults
    // Writes each missing setting's standard value into the user defaults.
    static void ensureDefaults();
    void resetDefaults();
    void useSettingsAsDefault();

    // -- Style, title, customisation
    void setStyle(const Ref<NSString> &style, bool apply);
    void updateStyleAndChangeCropping();
    void setTitle(const Ref<NSAttributedString> &title);
    bool isCustomizable() const;
    // Whether a style takes the show's own transitions, cropping and
    // captions: "Classic" and "KenBurns".
    static bool isCustomizableStyle(const Ref<NSString> &styleID);
    // The description and art of the style last applied to the document
    // (null before one is, or when the build has none for it).
    std::shared_ptr<const KRXylaraStyle> styleArt() const { return mStyleArt; }
    // Whether the framework is the release that moves slides.
    static bool isSnowDotFramework();

    // -- Music
    void checkForFitToAudio();
    void analyzeSongs(const Ref<NSArray> &paths);
    void _performAudioAnalysisOfFiles(const Ref<NSArray> &paths);
    // Waits for a running analysis (for callers that need its result).
    void waitForSongAnalysis();

    // -- Transitions and styles by id, each a new list.
    static Ref<NSArray> transitionIDs();
    static Ref<NSArray> randomTransitionIDs();
    static Ref<NSArray> allStyleIDs();
    // The styles this machine can show, found once per process.
    static Ref<NSArray> styleIDs();
    // Older transition names (by display name) and the framework's ids.
    static Ref<NSString> oldTransitionIDToXylaraTransitionID(const Ref<NSString> &oldName);
    static Ref<NSString> oldTransitionIDFromXylaraTransitionID(const Ref<NSString> &transitionID);
    Ref<NSString> _oldDirectionToXylaraPresetID(int direction) const;

    // Makes the themed show the albums' slideshow engine (start-up).
    static void installAlbumSlideshowEngine();

    // -- Creation. A new slideshow album's show over its visible photos.
    void initWithNewAlbum(Album *album);
    static Ref<KRXylaraSlideshow> slideshowWithNewAlbum(Album *album);
    // A show of slides a source renders itself; the pages come with
    // loadImagesForDelegate (count and size are given there again). A source
    // that is an object is kept as long as the show.
    void initWithSlideshowDelegate(KRXylaraSlideshowDelegate *source, int slideCount, KRAttributeProtocol *settings,
                                   NSSize imageSize);
    // An instant show of the given photos of an album (title nil: the album's name).
    void initWithExistingAlbum(Album *album, KRAttributeProtocol *settings, const std::vector<KRPhotoInfo *> &photos,
                               const Ref<NSString> &title);
    // Fills a slide-source show; true when the progress reported a cancel.
    bool loadImagesForDelegate(KRXylaraSlideshowDelegate *source, int slideCount, NSSize imageSize, bool prerender,
                               KRXylaraLoadProgress *progress);
    void renderBookImages();
    KRXylaraAssetDelegate *assetDelegate() const { return _assetDelegate.get(); }
    bool hasSlideshowDelegate() const { return _assetDelegate && _assetDelegate->hasSlideshowDelegate(); }
    // The album's visible photo count.
    int slideCount() const;
    void setSelectedIndices(std::vector<long> indices) { _selectedIndices = std::move(indices); }
    const std::vector<long> &getSelectedIndices() const { return _selectedIndices; }
    // A saved slideshow album's show from its stored dictionary (themed or
    // older); reconfigurePhotos fits the show to the album's photos again.
    void initWithDictionary(const Ref<NSDictionary> &dictionary, ImageDB *db, Album *album, bool reconfigurePhotos);
    static Ref<KRXylaraSlideshow> slideshowWithDictionary(const Ref<NSDictionary> &dictionary, ImageDB *db,
                                                          Album *album, bool reconfigurePhotos);
    // Adds "xylara-document" and, when it was read, "LastViewedSlideIndex".
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

    Album *album() const { return _slideshowAlbum; }
    XMDocument *xmDocument() const { return _slideshowDocument.get(); }
    bool isInstantSlideshow() const { return _isInstantSlideshow; }
    bool isModified() const { return _isModified; }
    void clearModified() { _isModified = false; }
    // The error the stored document's reading reported (the alert's).
    NSError *readError() const { return mReadError.get(); }
    // The end of the read error's sheet (alertDidEnd:returnCode:contextInfo:):
    // nothing more is done.
    void modalDidEnd(SEL, NSObject *, NSInteger, void *) override {}

    // The asset path of a photo key ("kestro://KEY") and back (0: none).
    static Ref<NSString> _assetPathForIndex(int index);
    static int _indexForAssetPath(const Ref<NSString> &path);

    // -- Photos and their slides.
    static Ref<NSString> _assetPathForPhoto(KRPhotoInfo *photo);
    KRPhotoInfo *photoForAssetpath(const Ref<NSString> &path);
    KRPhotoInfo *photoForSlide(XMSlide *slide) { return slide ? photoForAssetpath(slide->path()) : nullptr; }
    XMSlide *slideForPhoto(KRPhotoInfo *photo) const;
    Ref<NSArray> _photoKeyPaths() const;
    // The keys of the show's photos in show order (paths without a photo left out).
    std::vector<uint32_t> photoList();
    void _setPropertiesForPhoto(KRPhotoInfo *photo, const Ref<NSString> &assetPath);
    void updateAudioProperties();
    void photoChanged(KRPhotoInfo *photo) { configureCaptions(); }
    void photoImageChanged(KRPhotoInfo *photo);
    void photoPropertiesChanged(KRPhotoInfo *photo);
    void addPhoto(KRPhotoInfo *photo);
    void addPhotos(const std::vector<KRPhotoInfo *> &photos);
    void insertPhoto(KRPhotoInfo *photo, NSUInteger index);
    void removePhoto(KRPhotoInfo *photo);
    void removePhotos(const std::vector<KRPhotoInfo *> &photos);
    void movePhotos(const std::vector<KRPhotoInfo *> &photos, NSUInteger index);

    // -- The document's own steps.
    // Sets the modified mark, posts "SlideContentsChanged" and gives up a
    // stored document that could not be read (the edit replaces it).
    virtual void markAsModified();
    virtual void setDirty(bool dirty) { mDirty = dirty; }
    // A slideshow album (exactly that kind) writes the show to its record,
    // unless the document was prepared for export.
    virtual void _saveSlideshowToDatabase();
    virtual void _applyDefaults();
    void _checkForErrors();
    void _addPhotosToDocument(const Ref<NSArray> &assetPaths);
    virtual void _reconfigureImagesInRange(NSRange range);
    void _convertSlideshowWithDictionary(const Ref<NSDictionary> &dictionary);
    void _convertedSlideshowWithPhotos(const Ref<NSArray> &assetPaths, KRSlideshowSettings *settings);
    // A slideshow album (exactly that kind) takes over the show's order.
    virtual void _photoOrderChanged();
    virtual void configureCaptions();
    virtual void updateStyle();

    // -- Configuration passes: what single slides have of their own is kept
    // while the framework rebuilds the slides.
    void _beginDocumentConfigInRange(NSRange range);
    void _endDocumentConfig();
    bool isModifyingDocument() const { return _modifyingDocument; }
    bool shouldUseDefaultTransitionForEffectContainer(XMDocument *document, XMEffectContainer *container,
                                                      int containerIndex, int layerIndex) override;
    Ref<XMTransition> needsTransitionForEffectContainer(XMDocument *document, XMEffectContainer *container,
                                                        int containerIndex, int layerIndex) override;
    bool shouldUseDefaultFiltersForSlide(XMDocument *document, XMSlide *slide, int effectIndex, int containerIndex,
                                         int layerIndex) override;
    Ref<NSArray> needsFiltersForSlide(XMDocument *document, XMSlide *slide, int effectIndex, int containerIndex,
                                      int layerIndex) override;
    bool shouldUseDefaultAnimatedPathsForSlide(XMDocument *document, XMSlide *slide, XMEffect *effect) override;
    void needsAnimationPathsAppliedForSlide(XMDocument *document, XMSlide *slide, XMEffect *effect) override;
    void updateTitle();
    void updateTiming();
    void configureDocumentForPlayback();
    void configureDocumentForExport();
    void createRandomTransitionForEffectContainer(XMEffectContainer *container);
    // Draws from transitionIDs(), never the id drawn last time in this process.
    static void applyRandomTransitionToTransition(XMTransition *transition);
    void _removeCaptions();
    // The caption texts of every slide in show order (a new list).
    Ref<NSArray> _captions();
    // A photo's caption texts for a caption type (one or two, "" when
    // missing; a null photo has empty ones).
    static Ref<NSArray> captionTextsForPhoto(KRPhotoInfo *photo, int type);
    int modificationCount() const { return mModifications; }
    bool isDirty() const { return mDirty; }
    bool keepsUserCrop() const { return _keepUserCrop; }

protected:
    // The asset paths of the album's visible photos whose file can be had,
    // in album order; and the full-size image size of a slide's photo.
    virtual Ref<NSArray> _visiblePhotoAssetPaths();
    virtual NSSize _fullSizeForAssetPath(const Ref<NSString> &path);
    // The library the show's photos are found in (the album's).
    virtual KRLibraryStore *photoStore() const;
    // The file a photo is shown from (nil: none can be had); a movie shown
    // as a movie sets *asMovie.
    virtual Ref<NSString> _filePathForPhoto(KRPhotoInfo *photo, bool *asMovie);
    // The photo's face rectangles scaled into the unit rectangle, by
    // ascending face index, ignored faces left out.
    virtual std::vector<NSRect> _faceRectsForPhoto(KRPhotoInfo *photo);
    // A slide's caption texts for a caption type (one or two, "" when missing).
    virtual Ref<NSArray> _captionTextsForAssetPath(const Ref<NSString> &path, int type);

private:
    void beginCreation(Album *album);
    Ref<NSArray> assetPathsOfPhotos(const std::vector<KRPhotoInfo *> &photos);
    void newDocument();
    // Lays the document out in a style and loads the style's art; answers
    // the framework's seed.
    long applyDocumentStyle(const Ref<NSString> &styleID);
    void buildDefaultDocument(const Ref<NSArray> &assetPaths, const Ref<NSString> &title);
    bool readStoredDocument(const Ref<NSData> &data, bool reconfigurePhotos);
    // An alert made from the error, as a sheet on the main window's library
    // window (logged when there is none).
    void showReadError(const Ref<NSError> &error);
    void convertSlide(XMSlide *slide, KRSlideshowSettings *own, double *previousTransition, const Ref<NSString> &showID,
                      double showTime, double showContainer);
    void convertKenBurns(XMSlide *slide, KRSlideshowSettings *own);
    void captureSlide(XMSlide *slide);
    void editAfterPass(NSRange range, const std::function<void(XMAuthoringController &)> &edit);
    void setVideoPathsAndReconfigure(const Ref<NSArray> &paths, NSUInteger from);
    Ref<NSMutableDictionary> captureOf(XMSlide *slide) const;
    void removeCaptionEffects();
    void fillCaptions(XMLayer *mainLayer, const Ref<NSArray> &texts);
    Ref<NSMutableDictionary> authoringOptions() const;
    void setAuthoringOptions(const Ref<NSDictionary> &options);
    void scaleDurations();
    id attribute(const Ref<NSString> &key, bool withUserDefault) const;
    void storeAttribute(const id &value, const Ref<NSString> &key);

    Ref<KRXylaraAssetDelegate> _assetDelegate;
    Ref<NSObject> _slideSourceHold;  // a slide source that is an object, kept while the show lives
    Album *_slideshowAlbum = nullptr;  // not owned
    std::vector<long> _selectedIndices;
    KRAttributeProtocol *_settingsDelegate = nullptr;
    Ref<XMDocument> _slideshowDocument;
    bool _keepUserCrop = false;
    bool _isInstantSlideshow = false;
    bool _modifyingDocument = false;
    Ref<NSMutableDictionary> _modifyingOptions;
    bool mPassCustomizable = false;
    int mPassAudioScaleMode = 0;
    bool _isModified = false;
    Ref<NSNumber> _oldIndex;
    // The album forms' settings: the album's own attributes (not held).
    std::unique_ptr<KRAttributeProtocol> mAlbumAttributes;
    // A stored document this build cannot read, written back as it came
    // until the show is edited.
    Ref<NSData> mUnreadDocument;
    Ref<NSError> mReadError;
    Ref<NSRecursiveLock> _editingLock;
    std::atomic<bool> _analyzingSongs{false};
    bool _hadStyle = false;
    std::thread mAnalysis;
    int mModifications = 0;
    bool mDirty = false;
    std::shared_ptr<const KRXylaraStyle> mStyleArt;
};
