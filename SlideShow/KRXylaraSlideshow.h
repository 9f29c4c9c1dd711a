// A themed slideshow: the framework document of the show and the settings
// it keeps as attributes of its settings delegate (the album that owns the
// show, or a person), with the user defaults as fallback. Here: the typed
// attribute layer, the named settings, the defaults, the style, the title,
// fitting the slide times to the music and the analysis of songs.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/TambaSlideshow/XMDocument.h"

#include <atomic>
#include <cstdint>
#include <thread>

class Album;
class ImageDB;
class KRLibraryStore;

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

class KRXylaraSlideshow : public NSObject {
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
    // Whether the framework is the release that moves slides.
    static bool isSnowDotFramework();

    // -- Music
    void checkForFitToAudio();
    void analyzeSongs(const Ref<NSArray> &paths);
    void _performAudioAnalysisOfFiles(const Ref<NSArray> &paths);
    // Waits for a running analysis (for callers that need its result).
    void waitForSongAnalysis();

    // -- The document's own steps, which its layout fills in.
    virtual void markAsModified() { ++mModifications; }
    virtual void setDirty(bool dirty) { mDirty = dirty; }
    virtual void _saveSlideshowToDatabase() {}
    virtual void _applyDefaults() {}
    virtual void _photoOrderChanged() {}
    virtual void configureCaptions() {}
    virtual void updateStyle() {}
    int modificationCount() const { return mModifications; }
    bool isDirty() const { return mDirty; }
    bool keepsUserCrop() const { return _keepUserCrop; }

private:
    Ref<NSMutableDictionary> authoringOptions() const;
    void setAuthoringOptions(const Ref<NSDictionary> &options);
    void scaleDurations();
    id attribute(const Ref<NSString> &key, bool withUserDefault) const;
    void storeAttribute(const id &value, const Ref<NSString> &key);

    KRAttributeProtocol *_settingsDelegate = nullptr;
    Ref<XMDocument> _slideshowDocument;
    bool _keepUserCrop = false;
    Ref<NSRecursiveLock> _editingLock;
    std::atomic<bool> _analyzingSongs{false};
    bool _hadStyle = false;
    std::thread mAnalysis;
    int mModifications = 0;
    bool mDirty = false;
};
