// The settings of a saved slideshow of the older kind: one object for the
// whole show and, optionally, one per slide that overrides the show's values.
// Knows its defaults, can be built from an album's slideshow answers, and
// reads and writes itself as a dictionary (a slide's writing only what
// differs from the show's).
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>

class Album;
class NSScreen;

// What the settings ask of the transition plug-ins and the music browser.
// The transition manager installs its answers; without it names are not
// looked up, only "None" names no transition, and there is no built-in music.
class KRSlideshowSettingsServices {
public:
    virtual ~KRSlideshowSettingsServices() = default;
    virtual Ref<NSString> pluginIdentifierForName(const Ref<NSString> &) { return nullptr; }
    virtual bool pluginIDIsNone(const Ref<NSString> &identifier);
    // The built-in music folder's path and its first song (nil when none).
    virtual Ref<NSString> builtInMusicFolderPath() { return nullptr; }
    virtual Ref<NSString> firstBuiltInSong() { return nullptr; }
};
KRSlideshowSettingsServices &KRSlideshowSettingsServicesInstalled();
void KRSetSlideshowSettingsServices(KRSlideshowSettingsServices *services);
bool KRSlideshowSettingsServicesAreInstalled();

// The use-default bits of a slide's settings: the group follows the show's.
enum : uint32_t {
    KRUseDefaultSecondsPerSlide = 0x1,
    KRUseDefaultTransition = 0x2,
    KRUseDefaultAll = 0x0FFFFFFF,
};

class KRSlideshowSettings : public NSObject {
    KR_DECLARE_CLASS(KRSlideshowSettings, NSObject)
public:
    // init: everything zero or nil, every group following the show.
    KRSlideshowSettings() = default;
    static Ref<NSString> defaultTransitionIdentifier() { return "Dissolve"_ns; }
    static Ref<KRSlideshowSettings> defaultSettings();
    static Ref<KRSlideshowSettings> settingsWithAlbum(const Album &album);
    // initWithDictionary:baseSettings: (base nil for the show's own settings).
    // A value of the wrong kind counts as absent.
    static Ref<KRSlideshowSettings> settingsWithDictionary(const Ref<NSDictionary> &dictionary,
                                                           const KRSlideshowSettings *base);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary, const KRSlideshowSettings *base) const;
    Ref<KRSlideshowSettings> copyWithDefaults() const;

    static float formatAspectRatio(int format, NSRect screenFrame);
    static NSRect screenFrame(int format, NSScreen *screen);
    static NSRect screenFrameForFrame(int format, NSRect frame);

    float zoom() const { return mZoom; }
    void setZoom(float v) { mZoom = v; }
    float panX() const { return mPanX; }
    void setPanX(float v) { mPanX = v; }
    float panY() const { return mPanY; }
    void setPanY(float v) { mPanY = v; }
    bool animatePanAndZoom() const { return mAnimatePanAndZoom; }
    void setAnimatePanAndZoom(bool v) { mAnimatePanAndZoom = v; }
    float animationStartTime() const { return mAnimationStartTime; }
    void setAnimationStartTime(float v) { mAnimationStartTime = v; }
    float animationEndTime() const { return mAnimationEndTime; }
    void setAnimationEndTime(float v) { mAnimationEndTime = v; }
    float endZoom() const { return mEndZoom; }
    void setEndZoom(float v) { mEndZoom = v; }
    float endPanX() const { return mEndPanX; }
    void setEndPanX(float v) { mEndPanX = v; }
    float endPanY() const { return mEndPanY; }
    void setEndPanY(float v) { mEndPanY = v; }
    Ref<NSString> transitionName() const { return mTransitionName; }
    void setTransitionName(const Ref<NSString> &v) { mTransitionName = v; }
    // Stores the name; with lookUp also the identifier the plug-ins give it.
    void setTransitionName(const Ref<NSString> &name, bool lookUp);
    Ref<NSString> transitionIdentifier() const { return mTransitionIdentifier; }
    void setTransitionIdentifier(const Ref<NSString> &v) { mTransitionIdentifier = v; }
    float transitionSpeed() const { return mTransitionSpeed; }
    void setTransitionSpeed(float v) { mTransitionSpeed = v; }
    int32_t transitionDirection() const { return mTransitionDirection; }
    void setTransitionDirection(int32_t v) { mTransitionDirection = v; }
    Ref<NSString> effectName() const { return mEffectName; }
    void setEffectName(const Ref<NSString> &v) { mEffectName = v; }
    Ref<NSString> effectIdentifier() const { return mEffectIdentifier; }
    void setEffectIdentifier(const Ref<NSString> &v) { mEffectIdentifier = v; }
    // At least 1.
    int32_t secondsPerSlide() const { return mSecondsPerSlide < 1 ? 1 : mSecondsPerSlide; }
    void setSecondsPerSlide(int32_t v) { mSecondsPerSlide = v; }
    uint32_t useDefaultFlags() const { return mUseDefaultFlags; }
    void setUseDefaultFlags(uint32_t v) { mUseDefaultFlags = v; }
    void setUseDefaultFlag(uint32_t bits) { mUseDefaultFlags |= bits; }
    void clearUseDefaultFlag(uint32_t bits) { mUseDefaultFlags &= ~bits; }
    void setUseDefaultFlagsExcept(uint32_t mask) { mUseDefaultFlags = ~mask & KRUseDefaultAll; }
    bool getUseDefaultFlag(uint32_t bits) const { return (mUseDefaultFlags & bits) != 0; }
    bool usingAllDefaultSettings() const;
    bool fillScreen() const { return mFillScreen; }
    void setFillScreen(bool v) { mFillScreen = v; }
    bool randomOrder() const { return mRandomOrder; }
    void setRandomOrder(bool v) { mRandomOrder = v; }
    bool loop() const { return mLoop; }
    void setLoop(bool v) { mLoop = v; }
    bool useTitles() const { return mUseTitles; }
    void setUseTitles(bool v) { mUseTitles = v; }
    float fontSize() const { return mFontSize; }
    void setFontSize(float v) { mFontSize = v; }
    bool useRankings() const { return mUseRankings; }
    void setUseRankings(bool v) { mUseRankings = v; }
    bool showControls() const { return mShowControls; }
    void setShowControls(bool v) { mShowControls = v; }
    bool playMusic() const { return mPlayMusic; }
    void setPlayMusic(bool v) { mPlayMusic = v; }
    bool fitToMusic() const { return mFitToMusic; }
    void setFitToMusic(bool v) { mFitToMusic = v; }
    bool autoPanAndZoom() const { return mAutoPanAndZoom; }
    void setAutoPanAndZoom(bool v) { mAutoPanAndZoom = v; }
    // Always 1.4, whatever is stored.
    float panAndZoomMaxZoom() const { return 1.4f; }
    void setPanAndZoomMaxZoom(float v) { mPanAndZoomMaxZoom = v; }
    float storedPanAndZoomMaxZoom() const { return mPanAndZoomMaxZoom; }
    Ref<NSString> songPath() const { return mSongPath; }
    void setSongPath(const Ref<NSString> &v) { mSongPath = v; }
    Ref<NSString> playlistName() const { return mPlaylistName; }
    void setPlaylistName(const Ref<NSString> &v) { mPlaylistName = v; }
    int32_t slideshowFormat() const { return mSlideshowFormat; }
    void setSlideshowFormat(int32_t v) { mSlideshowFormat = v; }

    bool transitionIsNone() const;
    Ref<NSString> songTitle() const;
    float aspectRatioForImage() const { return 1.0f; }
    NSSize imageSize() const { return NSZeroSize; }

    // The dictionary's fields, for the reading and writing tables.
    struct Field;

private:
    static const Field *fields(size_t *count);
    void readFields(const Ref<NSDictionary> &dictionary);
    float mZoom = 0, mPanX = 0, mPanY = 0;
    bool mAnimatePanAndZoom = false;
    float mAnimationStartTime = 0, mAnimationEndTime = 0;
    float mEndZoom = 0, mEndPanX = 0, mEndPanY = 0;
    Ref<NSString> mTransitionName;
    Ref<NSString> mTransitionIdentifier;
    float mTransitionSpeed = 0;
    int32_t mTransitionDirection = 0;
    Ref<NSString> mEffectName;
    Ref<NSString> mEffectIdentifier;
    int32_t mSecondsPerSlide = 0;
    uint32_t mUseDefaultFlags = KRUseDefaultAll;
    bool mFillScreen = false, mRandomOrder = false, mLoop = false, mUseTitles = false;
    float mFontSize = 0;
    bool mUseRankings = false, mShowControls = false, mPlayMusic = false, mFitToMusic = false, mAutoPanAndZoom = false;
    float mPanAndZoomMaxZoom = 0;
    Ref<NSString> mSongPath;
    Ref<NSString> mPlaylistName;
    int32_t mSlideshowFormat = 0;
};
