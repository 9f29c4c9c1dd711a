#include "SlideShow/KRSlideshowSettings.h"

#include "Album/Album.h"
#include "Utils/StringUtil.h"
#include "images/QTUtils.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <variant>

KR_DEFINE_CLASS(KRSlideshowSettings, NSObject)

// -- Services -------------------------------------------------------------------------------------

bool KRSlideshowSettingsServices::pluginIDIsNone(const Ref<NSString> &identifier) {
    return identifier && identifier->isEqualToString("None"_ns);
}

namespace {
KRSlideshowSettingsServices gNoServices;
KRSlideshowSettingsServices *gServices = nullptr;

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b) {
    return (a ? a : ""_ns)->isEqualToString(b ? b : ""_ns);
}

bool isEmptyText(const Ref<NSString> &s) { return !s || s->length() == 0; }
}  // namespace

KRSlideshowSettingsServices &KRSlideshowSettingsServicesInstalled() { return gServices ? *gServices : gNoServices; }

void KRSetSlideshowSettingsServices(KRSlideshowSettingsServices *services) { gServices = services; }
bool KRSlideshowSettingsServicesAreInstalled() { return gServices != nullptr; }

// -- The dictionary's fields --------------------------------------------------------------------

using S = KRSlideshowSettings;

// How a slide's settings write a field against the show's.
enum class SlideRule {
    Differs,         // when it differs from the show's
    TransitionText,  // unless the transition follows the show; not nil and not the show's
    Seconds,         // unless the seconds follow the show; when it differs
    EffectText,      // not nil and not the show's
    ShowLevel,       // never (the show's own setting)
    ShowText,        // never; the show writes it only when set
};

struct KRSlideshowSettings::Field {
    const char *key;
    std::variant<float S::*, bool S::*, int32_t S::*, Ref<NSString> S::*, uint32_t S::*> member;
    SlideRule rule;
};

const KRSlideshowSettings::Field *KRSlideshowSettings::fields(size_t *count) {
    static const Field table[] = {
        {"Zoom", &S::mZoom, SlideRule::Differs},
        {"Pan_X", &S::mPanX, SlideRule::Differs},
        {"Pan_Y", &S::mPanY, SlideRule::Differs},
        {"Animatate_PanAndZoom", &S::mAnimatePanAndZoom, SlideRule::Differs},
        {"Animation_Start_Time", &S::mAnimationStartTime, SlideRule::Differs},
        {"Animation_End_Time", &S::mAnimationEndTime, SlideRule::Differs},
        {"End_Zoom", &S::mEndZoom, SlideRule::Differs},
        {"End_PanX", &S::mEndPanX, SlideRule::Differs},
        {"End_PanY", &S::mEndPanY, SlideRule::Differs},
        {"Transition_Name", &S::mTransitionName, SlideRule::TransitionText},
        {"Transition_ID", &S::mTransitionIdentifier, SlideRule::TransitionText},
        {"Transition_Speed", &S::mTransitionSpeed, SlideRule::Differs},
        {"Transition_Direction", &S::mTransitionDirection, SlideRule::Differs},
        {"Seconds_Per_Slide", &S::mSecondsPerSlide, SlideRule::Seconds},
        {"Effect_Name", &S::mEffectName, SlideRule::EffectText},
        {"Effect_ID", &S::mEffectIdentifier, SlideRule::EffectText},
        {"Show_Fill_Screen", &S::mFillScreen, SlideRule::ShowLevel},
        {"Random_Show", &S::mRandomOrder, SlideRule::ShowLevel},
        {"Repeat_Show", &S::mLoop, SlideRule::ShowLevel},
        {"Show_Use_Titles", &S::mUseTitles, SlideRule::ShowLevel},
        {"Show_Use_Rankings", &S::mUseRankings, SlideRule::ShowLevel},
        {"Show_Controls", &S::mShowControls, SlideRule::ShowLevel},
        {"Play_Music", &S::mPlayMusic, SlideRule::ShowLevel},
        {"Fit_To_Music", &S::mFitToMusic, SlideRule::ShowLevel},
        {"Auto_Pan_And_Zoom", &S::mAutoPanAndZoom, SlideRule::ShowLevel},
        {"Song_Path", &S::mSongPath, SlideRule::ShowText},
        {"Playlist_Name", &S::mPlaylistName, SlideRule::ShowText},
        {"Screen_Format", &S::mSlideshowFormat, SlideRule::ShowLevel},
        {"Use_Default_Flags", &S::mUseDefaultFlags, SlideRule::Differs},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}

namespace {

// A stored number (a number or a numeric text); null for any other kind.
Ref<NSNumber> numberOf(const id &value) {
    if (auto n = kr_cast<NSNumber>(value)) return n;
    if (auto s = kr_cast<NSString>(value)) return NSNumber::numberWithDouble(s->doubleValue());
    return nullptr;
}

// Stores a dictionary value into the field; a value of the wrong kind is absent.
struct Reader {
    S &settings;
    const id &value;
    void operator()(float S::*m) const {
        if (auto n = numberOf(value)) settings.*m = n->floatValue();
    }
    void operator()(bool S::*m) const {
        if (auto n = numberOf(value)) settings.*m = n->intValue() != 0;
    }
    void operator()(int32_t S::*m) const {
        if (auto n = numberOf(value)) settings.*m = n->intValue();
    }
    void operator()(Ref<NSString> S::*m) const {
        if (auto s = kr_cast<NSString>(value)) settings.*m = s;
    }
    void operator()(uint32_t S::*m) const {
        if (auto n = kr_cast<NSNumber>(value)) settings.*m = static_cast<uint32_t>(n->unsignedLongValue());
    }
};

struct Writer {
    const S &settings;
    id operator()(float S::*m) const { return NSNumber::numberWithFloat(settings.*m); }
    id operator()(bool S::*m) const { return NSNumber::numberWithInt(settings.*m ? 1 : 0); }
    id operator()(int32_t S::*m) const { return NSNumber::numberWithInt(settings.*m); }
    id operator()(Ref<NSString> S::*m) const { return settings.*m; }
    id operator()(uint32_t S::*m) const { return NSNumber::numberWithUnsignedLong(settings.*m); }
};

struct Differ {
    const S &a;
    const S &b;
    template <class T>
    bool operator()(T S::*m) const {
        return !(a.*m == b.*m);
    }
    bool operator()(Ref<NSString> S::*m) const { return !sameText(a.*m, b.*m); }
};

}  // namespace

// -- Construction ---------------------------------------------------------------------------------

Ref<KRSlideshowSettings> KRSlideshowSettings::defaultSettings() {
    auto s = makeRef<KRSlideshowSettings>();
    s->mZoom = s->mEndZoom = 1.0f;
    s->mAnimationEndTime = 1.0f;
    s->mTransitionName = StringUtil::localizedString("SSDefaultTransition"_ns);
    s->mTransitionIdentifier = defaultTransitionIdentifier();
    s->mTransitionSpeed = 1.0f;
    s->mTransitionDirection = static_cast<int32_t>(
        NSUserDefaults::standardUserDefaults()->integerForKey("SlideTransitionDirection"_ns));
    s->mEffectName = StringUtil::localizedString("SSDefaultEffect"_ns);
    s->mEffectIdentifier = "None"_ns;
    s->mSecondsPerSlide = 3;
    s->mLoop = s->mPlayMusic = s->mAutoPanAndZoom = true;
    s->mPanAndZoomMaxZoom = 1.4f;
    s->mSongPath = KRSlideshowSettingsServicesInstalled().firstBuiltInSong();
    s->mPlaylistName = KRSlideshowSettingsServicesInstalled().builtInMusicFolderPath();
    s->mFontSize = 18.0f;
    s->mSlideshowFormat = 1;
    return s;
}

Ref<KRSlideshowSettings> KRSlideshowSettings::settingsWithAlbum(const Album &album) {
    auto s = makeRef<KRSlideshowSettings>();
    s->mZoom = s->mEndZoom = 1.0f;
    s->mAnimationEndTime = 1.0f;
    s->mTransitionName = album.slideShowTransitionName();
    s->mTransitionIdentifier = album.slideshowTransitionIdentifier();
    s->mTransitionSpeed = album.slideShowTransitionSpeed();
    s->mTransitionDirection = album.slideShowTransitionDirection();
    s->mSecondsPerSlide = album.secondsPerSlide();
    s->mFillScreen = album.slideShowFillScreen();
    s->mRandomOrder = album.randomSlideShow();
    s->mLoop = album.repeatSlideShow();
    s->mUseTitles = album.slideShowUseTitles();
    s->mUseRankings = album.slideShowUseRankings();
    s->mShowControls = album.slideShowShowControls();
    s->mAutoPanAndZoom = album.slideShowAutoPanAndZoom();
    s->mPlayMusic = album.backgroundMusicEnabled();
    s->mSongPath = album.slideshowSongPath();
    s->mPlaylistName = album.slideshowPlaylistName();
    s->mFontSize = 18.0f;
    s->mSlideshowFormat = 1;
    return s;
}

void KRSlideshowSettings::readFields(const Ref<NSDictionary> &dictionary) {
    if (!dictionary) return;
    size_t count = 0;
    const Field *table = fields(&count);
    for (size_t i = 0; i < count; ++i) {
        id value = dictionary->objectForKey(NSString::stringWithUTF8String(table[i].key));
        if (value) std::visit(Reader{*this, value}, table[i].member);
    }
}

Ref<KRSlideshowSettings> KRSlideshowSettings::settingsWithDictionary(const Ref<NSDictionary> &dictionary,
                                                                      const KRSlideshowSettings *base) {
    auto s = makeRef<KRSlideshowSettings>();
    if (base) {
        size_t count = 0;
        const Field *table = fields(&count);
        for (size_t i = 0; i < count; ++i)
            std::visit([&](auto S::*m) { s.get()->*m = base->*m; }, table[i].member);
    } else {
        s->mZoom = s->mEndZoom = 1.0f;
        s->mAnimationEndTime = 1.0f;
        s->mTransitionSpeed = 1.0f;
        s->mTransitionDirection = 1;
        s->mSecondsPerSlide = 1;
        s->mUseDefaultFlags = 0;
    }
    s->readFields(dictionary);
    KRSlideshowSettingsServices &services = KRSlideshowSettingsServicesInstalled();
    if (s->mTransitionName && !s->mTransitionIdentifier)
        s->mTransitionIdentifier = services.pluginIdentifierForName(s->mTransitionName);
    if (s->mEffectName && !s->mEffectIdentifier) s->mEffectIdentifier = services.pluginIdentifierForName(s->mEffectName);
    if (base) s->mSongPath = s->mPlaylistName = nullptr;
    s->mFontSize = 18.0f;
    if (!numberOf(dictionary ? dictionary->objectForKey("Screen_Format"_ns) : nullptr)) s->mSlideshowFormat = 1;
    s->mPanAndZoomMaxZoom = 0;
    return s;
}

void KRSlideshowSettings::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary,
                                               const KRSlideshowSettings *base) const {
    if (!dictionary) return;
    size_t count = 0;
    const Field *table = fields(&count);
    for (size_t i = 0; i < count; ++i) {
        const Field &f = table[i];
        id value = std::visit(Writer{*this}, f.member);
        bool write = false;
        if (!base) {
            auto text = kr_cast<NSString>(value);
            bool textual = f.rule == SlideRule::TransitionText || f.rule == SlideRule::EffectText;
            write = textual ? !isEmptyText(text) : f.rule == SlideRule::ShowText ? value != nullptr : true;
        } else {
            bool differs = std::visit(Differ{*this, *base}, f.member);
            switch (f.rule) {
            case SlideRule::Differs: write = differs; break;
            case SlideRule::TransitionText: write = !getUseDefaultFlag(KRUseDefaultTransition) && value && differs; break;
            case SlideRule::Seconds: write = !getUseDefaultFlag(KRUseDefaultSecondsPerSlide) && differs; break;
            case SlideRule::EffectText: write = value && differs; break;
            case SlideRule::ShowLevel:
            case SlideRule::ShowText: write = false; break;
            }
        }
        if (write && value) dictionary->setObject(value, NSString::stringWithUTF8String(f.key));
    }
}

Ref<KRSlideshowSettings> KRSlideshowSettings::copyWithDefaults() const {
    auto s = makeRef<KRSlideshowSettings>();
    s->mUseDefaultFlags = KRUseDefaultAll;
    s->mZoom = zoom();
    s->mPanX = panX();
    s->mPanY = panY();
    s->mAnimatePanAndZoom = animatePanAndZoom();
    s->mEndZoom = endZoom();
    s->mEndPanX = endPanX();
    s->mEndPanY = endPanY();
    s->mTransitionName = transitionName();
    s->mTransitionIdentifier = transitionIdentifier();
    s->mTransitionSpeed = transitionSpeed();
    s->mTransitionDirection = transitionDirection();
    s->mEffectName = effectName();
    s->mEffectIdentifier = effectIdentifier();
    s->mSecondsPerSlide = secondsPerSlide();
    s->mFillScreen = fillScreen();
    s->mRandomOrder = randomOrder();
    s->mLoop = loop();
    s->mUseTitles = useTitles();
    s->mUseRankings = useRankings();
    s->mShowControls = showControls();
    s->mFontSize = fontSize();
    s->mPlayMusic = playMusic();
    s->mSongPath = songPath();
    s->mPlaylistName = playlistName();
    s->mSlideshowFormat = slideshowFormat();
    s->mAnimationStartTime = 0;
    s->mAnimationEndTime = 1.0f;
    return s;
}

// -- Queries --------------------------------------------------------------------------------------

void KRSlideshowSettings::setTransitionName(const Ref<NSString> &name, bool lookUp) {
    mTransitionName = name;
    if (lookUp) mTransitionIdentifier = KRSlideshowSettingsServicesInstalled().pluginIdentifierForName(name);
}

bool KRSlideshowSettings::usingAllDefaultSettings() const {
    if (!mTransitionName) return getUseDefaultFlag(KRUseDefaultSecondsPerSlide);
    return getUseDefaultFlag(KRUseDefaultSecondsPerSlide) && getUseDefaultFlag(KRUseDefaultTransition);
}

bool KRSlideshowSettings::transitionIsNone() const {
    return !mTransitionIdentifier || KRSlideshowSettingsServicesInstalled().pluginIDIsNone(mTransitionIdentifier);
}

Ref<NSString> KRSlideshowSettings::songTitle() const {
    return mSongPath ? QTUtils::getSongTitleForPath(mSongPath) : nullptr;
}

float KRSlideshowSettings::formatAspectRatio(int format, NSRect frame) {
    if (format == 2) return 4.0f / 3.0f;
    if (format == 3) return 16.0f / 9.0f;
    return frame.size.width / frame.size.height;
}

NSRect KRSlideshowSettings::screenFrameForFrame(int format, NSRect frame) {
    if (format == 2) frame.size.height = frame.size.width * 0.75f;
    else if (format == 3) frame.size.height = frame.size.width * 0.5625f;
    return frame;
}

NSRect KRSlideshowSettings::screenFrame(int format, NSScreen *screen) {
    return screenFrameForFrame(format, screen ? screen->frame() : NSZeroRect);
}
