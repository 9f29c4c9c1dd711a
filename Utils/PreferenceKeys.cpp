#include "Utils/PreferenceKeys.h"

#include "Utils/FilePath.h"
#include "Utils/KRCurrentEvent.h"
#include "Utils/StringUtil.h"
#include "Utils/VistroAdditions.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/OpenGL/CGLTypes.h"
#include "support/Threads.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

KR_DEFINE_CLASS(PreferenceKeys, NSObject)

namespace {

// One calibrated RGB colour in the platform's sequential archive form: the
// colour-space byte (1, calibrated RGB) and four floats.
class KRArchivedCalibratedColor : public NSObject {
    KR_DECLARE_CLASS(KRArchivedCalibratedColor, NSObject)
public:
    KRArchivedCalibratedColor() = default;
    KRArchivedCalibratedColor(float r, float g, float b, float a) : mComponents{r, g, b, a} {}
    void encodeWithCoder(NSCoder &coder) const override {
        char space = 1;
        coder.encodeValueOfObjCType("c", &space);
        coder.encodeValuesOfObjCTypes("ffff", &mComponents[0], &mComponents[1], &mComponents[2], &mComponents[3]);
    }

private:
    float mComponents[4] = {0, 0, 0, 1};
};

}  // namespace

KR_DEFINE_CLASS(KRArchivedCalibratedColor, NSObject)

// ---- The registry -------------------------------------------------------------

namespace {

// How a registered default is stored.
enum class DefaultKind {
    YesNo,          // the text "YES" or "NO"
    Flag,           // a boolean number
    Integer,        // a 32-bit number
    Unsigned,       // an unsigned 32-bit number
    Real,           // a 32-bit float
    DoubleReal,     // a 64-bit float
    Text,           // a string
    LocalizedText,  // the localized string of a key
    Computed,       // a value known only at run time; nil registers nothing
};

struct RegisteredDefault {
    const char *key;
    DefaultKind kind;
    double number;      // YesNo, Flag and the numbers
    const char *text;   // Text, LocalizedText
    id (*compute)();    // Computed
};

constexpr RegisteredDefault yesNo(const char *key, bool yes) { return {key, DefaultKind::YesNo, yes ? 1.0 : 0.0, nullptr, nullptr}; }
constexpr RegisteredDefault flag(const char *key, bool value) { return {key, DefaultKind::Flag, value ? 1.0 : 0.0, nullptr, nullptr}; }
constexpr RegisteredDefault integer(const char *key, int value) { return {key, DefaultKind::Integer, double(value), nullptr, nullptr}; }
constexpr RegisteredDefault unsignedInteger(const char *key, unsigned value) { return {key, DefaultKind::Unsigned, double(value), nullptr, nullptr}; }
constexpr RegisteredDefault real(const char *key, float value) { return {key, DefaultKind::Real, double(value), nullptr, nullptr}; }
constexpr RegisteredDefault doubleReal(const char *key, double value) { return {key, DefaultKind::DoubleReal, value, nullptr, nullptr}; }
constexpr RegisteredDefault text(const char *key, const char *value) { return {key, DefaultKind::Text, 0, value, nullptr}; }
constexpr RegisteredDefault localized(const char *key, const char *value) { return {key, DefaultKind::LocalizedText, 0, value, nullptr}; }
constexpr RegisteredDefault computed(const char *key, id (*make)()) { return {key, DefaultKind::Computed, 0, nullptr, make}; }

id homeFolder() { return id(NSHomeDirectory()); }
id cacheAllImages() { return id(PreferenceKeys::_cacheAllImagesDefault(PreferenceKeys::megsOfPhysicalMemory())); }
id photoLibraryAlbum() { return id(NSArray::arrayWithObject(StringUtil::localizedString("APhotoLibrary"_ns))); }
id backgroundColors() { return id(PreferenceKeys::defaultBackgroundColorData()); }
id sharingName() { return id(PreferenceKeys::_defaultDPAPDatabaseName()); }
id emptyArray() { return id(NSArray::array()); }
id distantPast() { return id(NSDate::distantPast()); }
// The first of the bundled songs that the bundle holds.
id bundledMusic() {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return nullptr;
    Ref<NSString> music = bundle->pathForResource("Minuet in G"_ns, "mp3"_ns, "Music"_ns);
    if (!music) music = bundle->pathForResource("Jesu, Joy Of Man's Desiring"_ns, "mp3"_ns, "Music"_ns);
    return id(music);
}

const RegisteredDefault kRegisteredDefaults[] = {
    // Import and camera connection
    yesNo("DeletePhotosAfterImport", false),
    yesNo("DeleteFilesAfterImport2", false),
    flag("CheckForLockedVolumes", true),
    yesNo("AskHotPlugAction", true),
    integer("ImportDuplicates", 0),
    yesNo("HideImportedPhotos", false),
    integer("AutoSplitGranularity", 0),
    yesNo("AutoSplitNonCameraImport", false),
    yesNo("AutoSplitEventsAfterImport", true),
    yesNo("ImportAsLinks", false),
    yesNo("EmbedColorProfile", false),
    computed("ImportLocation", homeFolder),
    flag("WarnLowDiskSpaceDuringImport", true),
    flag("AvoidFileCacheDuringImport", false),

    // Library, database and saving
    flag("WarnTransactions3", true),
    flag("PeriodicSaving2", true),
    flag("BackUpMetadata", true),
    flag("LogPeriodicSaving", false),
    flag("LogDatabaseDemandLoading", false),
    flag("UseNoCacheIOForLoadAndSave", true),
    flag("WriteXML", true),
    flag("WriteOldXML", true),
    flag("FastOpenNetworkedDatabase", false),
    flag("HideAllPhotos", true),
    integer("LibraryContains", 2),
    computed("CacheAllImages", cacheAllImages),
    yesNo("FirstLaunch", true),
    integer("ThumbCacheCapacityMB", 40),
    integer("UpdateSplash", 0),
    yesNo("dontShowWhatsNew", false),
    yesNo("ShowUserHidden", false),
    text("GalleryName", ""),

    // Source list and albums
    yesNo("HierarchicalAlbums", false),
    yesNo("ShowArchive", true),
    yesNo("ShowYearAlbums", true),
    yesNo("ShowLastNMonthsAlbum", true),
    integer("NumberOfMonths", 12),
    yesNo("ShowLastNRollsAlbum", true),
    integer("NumberOfRolls", 1),
    integer("LaunchToAlbum", 0),
    real("AlbumViewWidth", 190.0f),
    yesNo("AlbumViewHidden", false),
    real("AlbumViewHeight", -1.0f),
    real("AlbumViewDefaultHeight", -1.0f),
    real("AlbumViewCalendarDefaultHeight", -1.0f),
    flag("AlbumViewLargeAppearance", true),
    computed("CurrentAlbums", photoLibraryAlbum),
    yesNo("CountInAlbumNames", false),
    yesNo("FaceSmartAlbumsCreateAnd2", false),
    yesNo("SmartAlbumGpsRectangles", false),
    flag("CalendarSkipWeekTabs", false),
    integer("CalendarWeekStartOffset", 0),
    flag("CalendarStartInMonthMode", false),
    integer("CalendarStartDate", -1),
    flag("KeywordMatchAny", false),

    // Information panel, information window and keywords
    integer("InfoViewMode", 0),
    real("InfoViewInfoHeight", 100.0f),
    real("InfoViewCalendarHeight", 100.0f),
    real("InfoViewKeywordHeight", 100.0f),
    integer("InfoWindowTab", 1),
    flag("InfoWindowDiscloseImage", true),
    flag("InfoWindowDiscloseFile", true),
    flag("InfoWindowDiscloseCamera", true),
    flag("InfoWindowDiscloseExposure", false),
    flag("InfowWindowDecimalGPS", true),
    yesNo("ReplaceExistingKeywords", true),
    yesNo("KeywordShortcutsWithOptionKeyWhenInspectorIsHidden", true),
    yesNo("KeywordInspectorDisclosureTriangle", true),
    integer("KeywordInspectorButtonMinimumWidth", 100),

    // Photo browser, views and display
    yesNo("AlignViewToGrid", true),
    real("TextSearchDelay", 0.5f),
    yesNo("RotateClockwise", false),
    real("HUDOpacity", 0.85f),
    real("LineSpeedAnimationFactor", 30.0f),
    real("PageSpeedAnimationFactor", 60.0f),
    real("ScrollAnimationFrameRate", 60.0f),
    flag("ScrollOverlay", true),
    flag("EventScrollOverlay", true),
    flag("EventReflections", false),
    flag("ScrollAnimation", true),
    flag("TransparentHUD", true),
    flag("ShowGrayThumbs", false),
    real("ThumbnailSize", 0.5f),
    real("NamingFacesThumbnailSize", 0.5f),
    real("DetailThumbnailSize", 0.5f),
    real("EventThumbnailSize", 0.23f),
    real("PeopleThumbnailSize", 0.5f),
    real("PlacesThumbnailSize", 0.5f),
    real("PeopleSheetThumbnailSize", 0.5f),
    text("SelectedTabId", "kTabOrganize"),
    yesNo("ShowPersonEmail", false),
    yesNo("ShowCaptions", false),
    yesNo("ShowFileNames", false),
    yesNo("ShowKeywords", false),
    yesNo("ShowFilmRolls", false),
    yesNo("ShowDateRolls", false),
    yesNo("ShowRankings", false),
    yesNo("ShowInContext", false),
    yesNo("ShowOnlyFavorites", false),
    computed("BackgroundColors", backgroundColors),
    yesNo("ImageDropShadow", true),
    yesNo("ImageBorder", true),
    yesNo("CaptionsAreFileNames", false),
    yesNo("ZoomToCursor", true),
    yesNo("MagnifyPref", false),
    text("DoubleClickDetailBehavior", "DoubleClickMagnifies"),
    flag("PeopleDetailShowsFaceTiles", false),
    flag("MaxThumbSizeBumped", false),
    integer("MaxThumbSize", 360),
    yesNo("ShowMapInFlip", false),
    yesNo("MapScrollWheel", false),

    // Editing and full-screen editing
    yesNo("BCVisible", true),
    yesNo("LightingVisible", true),
    yesNo("ColorVisible", true),
    yesNo("CorrectionVisible", true),
    yesNo("AdvancedVisible", true),
    text("ExternalEditorPath", ""),
    yesNo("EditShowToolBar", true),
    text("EditDoubleClickBehavior", "EditTab"),
    yesNo("SaveRAWAs16Bit", false),
    yesNo("SendRAWToExternalEditor", false),
    yesNo("ShowEditThumbnails", true),
    yesNo("ShowExternalEditThumbnails", false),
    real("EditThumbSize", 0.0f),
    yesNo("EditThumbSizePinned", false),
    real("BookThumbSize", 60.0f),
    yesNo("BookThumbSizePinned", false),
    real("SlideshowThumbSize", 0.0f),
    yesNo("SlideshowThumbSizePinned", false),
    integer("FullScreenThumbLocation", 1),
    integer("FullScreenThumbRows", 1),
    yesNo("ShowFullScreenThumbnails", false),
    yesNo("ShowFullScreenToolbar", false),

    // Main-window toolbar buttons
    yesNo("ToolbarShowPrint", true),
    yesNo("ToolbarShowDesktop", false),
    yesNo("ToolbarShowEmail", true),
    yesNo("ToolbarShowNimboSlides", false),
    yesNo("ToolbarShowPrinting", false),
    yesNo("ToolbarShowNimboAlbums", true),
    yesNo("ToolbarShowFlickrAlbums", true),
    yesNo("ToolbarShowFacebookAlbums", true),
    yesNo("ToolbarShowSmugMugPublish", false),
    yesNo("ToolbarShowOrderPrints8", false),
    yesNo("ToolbarShowBurnDisc", false),
    yesNo("ToolbarShowSlideshow", false),
    yesNo("ToolbarShowSendToDiscora", false),
    yesNo("ToolbarShowSendToSabrix", false),
    yesNo("ToolbarShowSendToSabrixBlog", false),

    // Network sharing. The sharing password is not registered: a password is
    // never written to the defaults; it belongs to the keychain layer (the
    // application's generic-password item), which reads an old value left
    // under "DPAPService.password" once and moves it there.
    yesNo("NetServicesDebug", false),
    yesNo("DPAPClient.isEnabled", true),
    yesNo("DPAPService.isEnabled", false),
    yesNo("DPAPService.isContainerSpecific", false),
    computed("DPAPService.databaseName", sharingName),
    yesNo("DPAPService.isAuthenticationRequired", false),

    // Classic slideshows
    integer("SlideDuration", 3),
    yesNo("LoopSlides", true),
    yesNo("RandomSlides", false),
    yesNo("SlideUseTitles", false),
    yesNo("SlideUseRankings", false),
    yesNo("SlideShowControls", false),
    yesNo("SlideShowAutoPanAndZoom", true),
    yesNo("SlideFillScreen", false),
    localized("SlideTransitionName", "SSDefaultTransition"),
    text("SlideTransitionID", "Dissolve"),
    real("SlideTransitionSpeedF", 1.0f),
    integer("SlideTransitionDirection", 0),
    yesNo("PresentationModeCoerce3DIntoView", true),
    yesNo("PresentationModeScaleSlidesUp", true),
    yesNo("EnableBackgroundMusic", true),
    localized("BackgroundMusicPlaylistName", "SSBuiltinMusic"),
    computed("BackgroundMusicPath", bundledMusic),  // only when the bundle has one
    yesNo("SlideshowFixedScreenRes", false),

    // Themed slideshows
    flag("XylaraRepeatSlideshow", true),
    integer("XylaraCaptionType", 0),
    flag("XylaraShowCaptions", false),
    text("XylaraStyle", "Classic"),
    flag("XylaraShuffleSlides", false),
    flag("XylaraShowTitleSlides", true),
    flag("XylaraScalePhotos", false),
    integer("XylaraAudioScaleMode", 0),
    doubleReal("XylaraAuthoringTimeScale", 1.0),
    text("XylaraTransitionID", "Default"),
    doubleReal("XylaraTransitionDuration", 1.0),
    integer("XylaraTransitionDirection", 0),
    flag("XylaraPlaysMusicAttr", true),
    flag("XylaraHasPlaylist", false),
    computed("XylaraSongsAttr", emptyArray),
    text("XylaraBackgroundColorAttr2", "Dark"),
    real("MediaBrowserThreadPriorityAudioGrabber", 0.2f),

    // Publishing, subscriptions and web images
    yesNo("PublishImportOnDelete", false),
    yesNo("SubscribeImportOnDelete", false),
    yesNo("PublishPlaceInfo", false),
    yesNo("PublishDebugLogging", false),
    yesNo("SubAutoDownload", true),
    yesNo("SubKeepOnlyCurrent", true),
    integer("PublishPollingInterval2", -1),
    computed("PublishLastPollTime", distantPast),
    yesNo("AskBeforeSubscribing", true),
    unsignedInteger("WebImageQuality", 528),
    unsignedInteger("WebThumbnailQuality", 768),

    // Printing and print products
    localized("PrintFormat", "PCFullPage"),
    real("PrintImageDPI", 300.0f),
    real("PrintMaxDPI", 300.0f),
    real("PrintWarningImageDPI", 140.0f),
    real("BookBleedAmount", 9.0f),
    real("BookTargetDPI", 300.0f),
    real("BookTargetMediumDPI", 300.0f),
    real("BookTargetSmallDPI", 300.0f),
    real("BookWarningImageDPI", 110.0f),
    real("PressOffsetX", 4.5f),
    real("PressOffsetY", 0.0f),

    // Colour profiles, e-mail and places
    real("EmailCompressionQuality", 0.75f),
    flag("EmbedColorSyncProfile", true),
    flag("UseColorSyncProfile", true),
    integer("GeocodeLookupPreference", 1),
    integer("MailQuality", 2),
    text("MailApp", "Mail"),

    // Batch change
    yesNo("BatchIncludeDate", true),
    yesNo("BatchIncludeTime", true),
    integer("BatchDateFormat", 0),
    yesNo("BatchTitleAddsNumber", false),
    yesNo("BatchAppendComments", true),
    yesNo("BatchAddTimeSwitch", false),
    yesNo("BatchEmbedSwitch", false),
    integer("BatchAddTimeValue", 1),
    integer("BatchAddTimeQuanta", 1),
    integer("BatchRatingValue", 5),

    // Disc burning
    yesNo("BurnTestMode", false),
    yesNo("BurnVerify", true),
    yesNo("BurnCompletionMount", true),
    yesNo("EraseFull", false),
};

id valueOf(const RegisteredDefault &entry) {
    switch (entry.kind) {
    case DefaultKind::YesNo: return entry.number != 0 ? "YES"_ns : "NO"_ns;
    case DefaultKind::Flag: return NSNumber::numberWithBool(entry.number != 0);
    case DefaultKind::Integer: return NSNumber::numberWithInt(int(entry.number));
    case DefaultKind::Unsigned: return NSNumber::numberWithUnsignedInt(unsigned(entry.number));
    case DefaultKind::Real: return NSNumber::numberWithFloat(float(entry.number));
    case DefaultKind::DoubleReal: return NSNumber::numberWithDouble(entry.number);
    case DefaultKind::Text: return NSString::stringWithUTF8String(entry.text);
    case DefaultKind::LocalizedText: return StringUtil::localizedString(NSString::stringWithUTF8String(entry.text));
    case DefaultKind::Computed: return entry.compute();
    }
    return nullptr;
}

}  // namespace

Ref<NSMutableDictionary> PreferenceKeys::_defaultPersistentDefaults() {
    auto d = NSMutableDictionary::dictionary();
    for (const RegisteredDefault &entry : kRegisteredDefaults)
        if (id value = valueOf(entry)) d->setObject(value, NSSTR(entry.key));
    return d;
}

void PreferenceKeys::assureDefaults() { _synchronizeApplicationDefaultsWithDictionary(_defaultPersistentDefaults()); }

void PreferenceKeys::_synchronizeApplicationDefaultsWithDictionary(const Ref<NSDictionary> &dictionary) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Ref<NSString> domainName = NSBundle::mainBundle()->bundleIdentifier();
    if (!domainName) domainName = NSUserDefaults::applicationIdentifier();
    Ref<NSDictionary> stored = defaults->persistentDomainForName(domainName);
    bool changed = false;
    // Only the missing keys are set, one by one, so that the merge with the
    // stored file keeps whatever another process wrote in the meantime. A key
    // that is present keeps its value whatever its kind; keys the registry no
    // longer lists stay.
    for (const auto &[key, value] : *dictionary) {
        if (stored && stored->objectForKey(key)) continue;
        defaults->setObject(value, kr_cast<NSString>(key), domainName);
        changed = true;
    }
    logInvocationOfMethodWithFormat(this, SEL("_synchronizeApplicationDefaultsWithDictionary:"), "%@"_ns,
                                    changed ? "YES"_ns : "NO"_ns);
    if (changed) defaults->synchronizeDomain(domainName);
}

// ---- Computed defaults ------------------------------------------------------------

Ref<NSString> PreferenceKeys::_defaultDPAPDatabaseName() {
    return NSString::stringWithFormat(StringUtil::localizedString("DPAPServiceDefaultNameFormat"_ns),
                                      NSFullUserName());
}

Ref<NSData> PreferenceKeys::defaultBackgroundColorData() {
    auto colours = NSArray::arrayWithObjects(
        makeRef<KRArchivedCalibratedColor>(0.328125f, 0.328125f, 0.328125f, 1.0f),
        makeRef<KRArchivedCalibratedColor>(0.90234375f, 0.90234375f, 0.90234375f, 1.0f),
        makeRef<KRArchivedCalibratedColor>(0.80078125f, 0.83984375f, 0.99609375f, 1.0f),
        makeRef<KRArchivedCalibratedColor>(0.99609375f, 0.99609375f, 0.77734375f, 1.0f));
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeClassName("KRArchivedCalibratedColor", "NSColor");
    archiver->encodeRootObject(colours);
    return archiver->archiverData();
}

Ref<NSString> PreferenceKeys::_cacheAllImagesDefault(uint64_t megsOfMemory) {
    return megsOfMemory > 255 ? "YES"_ns : "NO"_ns;
}

// ---- Flags and values -----------------------------------------------------------------

float PreferenceKeys::floatWithKey(const Ref<NSString> &key, float defaultValue) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    return defaults->objectForKey(key) ? defaults->floatForKey(key) : defaultValue;
}

bool PreferenceKeys::flagWithKey(const Ref<NSString> &key, bool defaultValue) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    return defaults->objectForKey(key) ? defaults->boolForKey(key) : defaultValue;
}

void PreferenceKeys::setFlagWithKey(const Ref<NSString> &key, bool value) {
    NSUserDefaults::standardUserDefaults()->setBool(value, key);
}

bool PreferenceKeys::firstLaunch() { return NSUserDefaults::standardUserDefaults()->boolForKey("FirstLaunch"_ns); }

// ---- Modifier keys -----------------------------------------------------------------------

namespace {
bool modifierDown(uint32_t mask) { return (KRCurrentEvent().modifierFlags & mask) != 0; }
}  // namespace

bool PreferenceKeys::capsLockKeyDown() { return modifierDown(0x10000); }
bool PreferenceKeys::shiftKeyDown() { return modifierDown(0x20000); }
bool PreferenceKeys::controlKeyDown() { return modifierDown(0x40000); }
bool PreferenceKeys::optionKeyDown() { return modifierDown(0x80000); }
bool PreferenceKeys::commandKeyDown() { return modifierDown(0x100000); }
bool PreferenceKeys::anyModifierKeyDown() { return modifierDown(0x20000 | 0x40000 | 0x80000 | 0x100000); }

// ---- Languages ----------------------------------------------------------------------------

Ref<NSString> PreferenceKeys::englishLanguageCode() { return "en"_ns; }

Ref<NSString> PreferenceKeys::_languageCodeForLocalization(const Ref<NSString> &localization) {
    static const char *const kCodes[][2] = {
        {"English", "en"}, {"German", "de"},  {"French", "fr"}, {"Japanese", "ja"}, {"Spanish", "es"},
        {"Dutch", "nl"},   {"Italian", "it"}, {"pt_PT", "pt"},  {"zh_CN", "zh"},    {"zh_TW", "zh-tw"},
    };
    if (!localization) return nullptr;
    for (const auto &entry : kCodes)
        if (localization->isEqualToString(NSSTR(entry[0]))) return NSSTR(entry[1]);
    return localization;
}

Ref<NSString> PreferenceKeys::preferredLanguageCode() {
    // Kept for the life of the process: threads still looking up map labels
    // at exit read it after the other statics are gone.
    static const Ref<NSString> *cached = new Ref<NSString>([] {
        auto bundle = NSBundle::mainBundle();
        auto preferred = bundle ? bundle->preferredLocalizations() : nullptr;
        Ref<NSString> first = preferred ? kr_cast<NSString>(preferred->firstObject()) : nullptr;
        return first ? _languageCodeForLocalization(first) : englishLanguageCode();
    }());
    return *cached;
}

// ---- Machine and session --------------------------------------------------------------------

uint64_t PreferenceKeys::megsOfPhysicalMemory() {
    // A 64-bit figure: machines with 4 GB or more are measured correctly.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1048576u;
}

bool PreferenceKeys::graphiteTheme() {
    // The appearance theme of this system is never the graphite one.
    return false;
}

bool PreferenceKeys::authorizedForSystemPreferences() {
    static std::atomic<int> cache{-1};
    int known = cache.load();
    if (known >= 0) return known == 1;
    int answer = 1;
    Ref<NSString> user = NSUserName();
    if (user && user->length()) {
        auto path = NSString::stringWithFormat("/Library/Managed Preferences/%@/%@", user,
                                               "vnd.zenta.applicationaccess.new.plist"_ns);
        auto access = NSDictionary::dictionaryWithContentsOfFile(path);
        auto enabled = access ? kr_cast<NSNumber>(access->objectForKey("familyControlsEnabled"_ns)) : nullptr;
        auto whiteList = access ? kr_cast<NSArray>(access->objectForKey("whiteList"_ns)) : nullptr;
        if (enabled && whiteList && enabled->boolValue()) {
            answer = 0;
            for (const id &entry : *whiteList) {
                auto item = kr_cast<NSDictionary>(entry);
                auto bundleID = item ? kr_cast<NSString>(item->objectForKey("bundleID"_ns)) : nullptr;
                if (bundleID && bundleID->isEqualToString("vnd.zenta.systempreferences"_ns)) {
                    answer = 1;
                    break;
                }
            }
        }
    }
    cache.store(answer);
    return answer == 1;
}

namespace {
// -1 unsuitable or absent, 1 suitable; computed once.
bool applicationIsSuitable(std::atomic<int> &cache, uint32_t creator, float minimumVersion) {
    int known = cache.load();
    if (known != 0) return known == 1;
    int answer = -1;
    if (auto path = FilePath::pathForAppWithSignature(creator)) {
        auto info = NSDictionary::dictionaryWithContentsOfFile(path->stringByAppendingPathComponent(
            "Contents/Info.plist"_ns));
        id version = info ? info->objectForKey("CFBundleVersion"_ns) : nullptr;
        float value = 0;
        if (auto text = kr_cast<NSString>(version)) value = text->floatValue();
        else if (auto number = kr_cast<NSNumber>(version)) value = number->floatValue();
        if (version && value >= minimumVersion) answer = 1;
    }
    cache.store(answer);
    return answer == 1;
}
}  // namespace

bool PreferenceKeys::hasSuitableDiscora() {
    static std::atomic<int> cache{0};
    return applicationIsSuitable(cache, kDiscoraCreatorCode, 2.99f);
}

bool PreferenceKeys::hasSuitableSabrix() {
    static std::atomic<int> cache{0};
    return applicationIsSuitable(cache, kSitevaCreatorCode, 1.0f);
}

namespace {
// Renderers that can animate but are slow at it, in search order.
constexpr const char *kLowEndRenderers[] = {
    "ATI Radeon 9600", "ATI Radeon 9800", "ATI Radeon X800", "ATI Radeon X600",
    "NVIDIA GeForce FX 5200 Ultra OpenGL Engine", "NVIDIA NV34MAP OpenGL Engine",
    "Intel GMA 950", "Intel GMA 965", "Intel GMA X3100",
};
constexpr GLint kRendererCannotAnimate = 0x22402;

bool isLowEnd(const std::string &renderer) {
    auto name = NSString::stringWithUTF8String(renderer.c_str());
    for (const char *lowEnd : kLowEndRenderers)
        if (name->rangeOfString(NSString::stringWithUTF8String(lowEnd), NSCaseInsensitiveSearch).location != NSNotFound)
            return true;
    return false;
}

bool firstRendererCannotAnimate(CGOpenGLDisplayMask mask) {
    CGLRendererInfoObj info = nullptr;
    GLint count = 0;
    if (CGLQueryRendererInfo(static_cast<GLint>(mask), &info, &count) != kCGLNoError || !info) return false;
    GLint rendererID = 0;
    bool cannot = count > 0 && CGLDescribeRenderer(info, 0, kCGLRPRendererID, &rendererID) == kCGLNoError &&
                  rendererID == kRendererCannotAnimate;
    CGLDestroyRendererInfo(info);
    return cannot;
}

// The two flags of one display; both false when no context can be made.
void probeDisplay(CGDirectDisplayID display, bool &canAnimate, bool &lowEnd) {
    canAnimate = lowEnd = false;
    CGOpenGLDisplayMask mask = CGDisplayIDToOpenGLDisplayMask(display);
    const CGLPixelFormatAttribute attributes[] = {kCGLPFADisplayMask, static_cast<CGLPixelFormatAttribute>(mask),
                                                  kCGLPFAAccelerated, kCGLPFAColorSize, 24, kCGLPFAAlphaSize, 8,
                                                  kCGLPFADoubleBuffer, 0};
    CGLPixelFormatObj pixelFormat = nullptr;
    GLint formats = 0;
    if (CGLChoosePixelFormat(attributes, &pixelFormat, &formats) != kCGLNoError || !pixelFormat) return;
    CGLContextObj context = nullptr;
    if (CGLCreateContext(pixelFormat, nullptr, &context) != kCGLNoError || !context) {
        CGLDestroyPixelFormat(pixelFormat);
        return;
    }
    CGLContextObj previous = CGLGetCurrentContext();
    CGLSetCurrentContext(context);
    canAnimate = KRGLCheckExtension("GL_ARB_fragment_program");
    std::string renderer = KRGLRendererString();
    CGLSetCurrentContext(previous);
    if (canAnimate) {
        lowEnd = isLowEnd(renderer);
        if (firstRendererCannotAnimate(mask)) canAnimate = false;
    }
    CGLDestroyContext(context);
    CGLDestroyPixelFormat(pixelFormat);
}

std::mutex gGraphicsLock;
PreferenceKeys::GraphicsTable gGraphics;  // count 0 until a display is listed

PreferenceKeys::GraphicsTable graphicsTable() {
    std::lock_guard<std::mutex> hold(gGraphicsLock);
    if (gGraphics.count == 0) gGraphics = PreferenceKeys::_buildGraphicsTable();
    return gGraphics;
}
}  // namespace

PreferenceKeys::GraphicsTable PreferenceKeys::_buildGraphicsTable() {
    GraphicsTable table;
    CGGetOnlineDisplayList(GraphicsTable::kMaxDisplays, table.displays, &table.count);
    table.count = std::min(table.count, GraphicsTable::kMaxDisplays);
    for (uint32_t i = 0; i < table.count; ++i) probeDisplay(table.displays[i], table.canAnimate[i], table.lowEnd[i]);
    return table;
}

bool PreferenceKeys::canAnimateOnScreen(const id &screen) {
    GraphicsTable table = graphicsTable();
    auto onScreen = kr_cast<NSScreen>(screen);
    if (!onScreen) return false;
    auto number = kr_cast<NSNumber>(onScreen->deviceDescription()->objectForKey("NSScreenNumber"_ns));
    uint32_t display = number ? number->unsignedIntValue() : 0;
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.displays[i] == display) return table.canAnimate[i];
    return false;
}

bool PreferenceKeys::haveLowEndGraphicsCard() {
    canAnimateOnScreen(nullptr);
    GraphicsTable table = graphicsTable();
    return std::any_of(table.lowEnd, table.lowEnd + table.count, [](bool lowEnd) { return lowEnd; });
}

// ---- Places and people ------------------------------------------------------------------------

bool PreferenceKeys::reverseGeocodeAllowedToProceed() {
    return NSUserDefaults::standardUserDefaults()->integerForKey("GeocodeLookupPreference"_ns) == 2;
}

bool PreferenceKeys::showNewFaceLayer() {
    return NSUserDefaults::standardUserDefaults()->integerForKey("PeopleShowNewFaceLayer"_ns) < 2;
}

void PreferenceKeys::setShownNewFaceLayer() {
    NSUserDefaults::standardUserDefaults()->setInteger(1, "PeopleShowNewFaceLayer"_ns);
}

void PreferenceKeys::setVisitedPinmesa() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (defaults->objectForKey("PeopleShowNewFaceLayer"_ns) && defaults->integerForKey("PeopleShowNewFaceLayer"_ns) == 1)
        defaults->setInteger(2, "PeopleShowNewFaceLayer"_ns);
}

// ---- Release checks ----------------------------------------------------------------------------
//
// This system answers as the newest release these checks know: the support
// library reports version 0x1068, so every "10.x or later" check below is
// true everywhere and the code paths for older releases never run. Each
// check means "this release or later", compared as signed integers.

int32_t PreferenceKeys::systemVersion() {
    static std::atomic<int32_t> cached{0};
    int32_t version = cached.load();
    if (version == 0) {
        version = static_cast<int32_t>(GetSystemVersion());
        cached.store(version);
    }
    return version;
}

bool PreferenceKeys::systemVersionIsPanther() { return systemVersion() > 0x102F; }
bool PreferenceKeys::systemVersionIsTiger() { return systemVersion() > 0x103F; }
bool PreferenceKeys::systemVersionIsFerrow() { return systemVersion() > 0x1042; }
bool PreferenceKeys::systemVersionIsLeopard() { return systemVersion() > 0x104F; }
bool PreferenceKeys::systemVersionIsSnowLeopard() { return systemVersion() > 0x105F; }
