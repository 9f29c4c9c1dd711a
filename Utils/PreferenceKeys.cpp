#include "Utils/PreferenceKeys.h"

#include "Utils/FilePath.h"
#include "Utils/KRCurrentEvent.h"
#include "Utils/StringUtil.h"
#include "Utils/VistroAdditions.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/Threads.h"

#include <unistd.h>

#include <atomic>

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

Ref<NSMutableDictionary> PreferenceKeys::_defaultPersistentDefaults() {
    auto d = NSMutableDictionary::dictionary();
    auto S = [&](const char *key, const id &value) { d->setObject(value, NSSTR(key)); };
    auto Y = [&](const char *key, bool yes) { d->setObject(yes ? "YES"_ns : "NO"_ns, NSSTR(key)); };
    auto B = [&](const char *key, bool value) { d->setObject(NSNumber::numberWithBool(value), NSSTR(key)); };
    auto I = [&](const char *key, int value) { d->setObject(NSNumber::numberWithInt(value), NSSTR(key)); };
    auto U = [&](const char *key, unsigned value) { d->setObject(NSNumber::numberWithUnsignedInt(value), NSSTR(key)); };
    auto R = [&](const char *key, float value) { d->setObject(NSNumber::numberWithFloat(value), NSSTR(key)); };
    auto D = [&](const char *key, double value) { d->setObject(NSNumber::numberWithDouble(value), NSSTR(key)); };

    // Import and camera connection
    Y("DeletePhotosAfterImport", false);
    Y("DeleteFilesAfterImport2", false);
    B("CheckForLockedVolumes", true);
    Y("AskHotPlugAction", true);
    I("ImportDuplicates", 0);
    Y("HideImportedPhotos", false);
    I("AutoSplitGranularity", 0);
    Y("AutoSplitNonCameraImport", false);
    Y("AutoSplitEventsAfterImport", true);
    Y("ImportAsLinks", false);
    Y("EmbedColorProfile", false);
    S("ImportLocation", NSHomeDirectory());
    B("WarnLowDiskSpaceDuringImport", true);
    B("AvoidFileCacheDuringImport", false);

    // Library, database and saving
    B("WarnTransactions3", true);
    B("PeriodicSaving2", true);
    B("BackUpMetadata", true);
    B("LogPeriodicSaving", false);
    B("LogDatabaseDemandLoading", false);
    B("UseNoCacheIOForLoadAndSave", true);
    B("WriteXML", true);
    B("WriteOldXML", true);
    B("FastOpenNetworkedDatabase", false);
    B("HideAllPhotos", true);
    I("LibraryContains", 2);
    S("CacheAllImages", _cacheAllImagesDefault(megsOfPhysicalMemory()));
    Y("FirstLaunch", true);
    I("ThumbCacheCapacityMB", 40);
    I("UpdateSplash", 0);
    Y("dontShowWhatsNew", false);
    Y("ShowUserHidden", false);
    S("GalleryName", ""_ns);

    // Source list and albums
    Y("HierarchicalAlbums", false);
    Y("ShowArchive", true);
    Y("ShowYearAlbums", true);
    Y("ShowLastNMonthsAlbum", true);
    I("NumberOfMonths", 12);
    Y("ShowLastNRollsAlbum", true);
    I("NumberOfRolls", 1);
    I("LaunchToAlbum", 0);
    R("AlbumViewWidth", 190.0f);
    Y("AlbumViewHidden", false);
    R("AlbumViewHeight", -1.0f);
    R("AlbumViewDefaultHeight", -1.0f);
    R("AlbumViewCalendarDefaultHeight", -1.0f);
    B("AlbumViewLargeAppearance", true);
    S("CurrentAlbums", NSArray::arrayWithObject(StringUtil::localizedString("APhotoLibrary"_ns)));
    Y("CountInAlbumNames", false);
    Y("FaceSmartAlbumsCreateAnd2", false);
    Y("SmartAlbumGpsRectangles", false);
    B("CalendarSkipWeekTabs", false);
    I("CalendarWeekStartOffset", 0);
    B("CalendarStartInMonthMode", false);
    I("CalendarStartDate", -1);
    B("KeywordMatchAny", false);

    // Information panel, information window and keywords
    I("InfoViewMode", 0);
    R("InfoViewInfoHeight", 100.0f);
    R("InfoViewCalendarHeight", 100.0f);
    R("InfoViewKeywordHeight", 100.0f);
    I("InfoWindowTab", 1);
    B("InfoWindowDiscloseImage", true);
    B("InfoWindowDiscloseFile", true);
    B("InfoWindowDiscloseCamera", true);
    B("InfoWindowDiscloseExposure", false);
    B("InfowWindowDecimalGPS", true);
    Y("ReplaceExistingKeywords", true);
    Y("KeywordShortcutsWithOptionKeyWhenInspectorIsHidden", true);
    Y("KeywordInspectorDisclosureTriangle", true);
    I("KeywordInspectorButtonMinimumWidth", 100);

    // Photo browser, views and display
    Y("AlignViewToGrid", true);
    R("TextSearchDelay", 0.5f);
    Y("RotateClockwise", false);
    R("HUDOpacity", 0.85f);
    R("LineSpeedAnimationFactor", 30.0f);
    R("PageSpeedAnimationFactor", 60.0f);
    R("ScrollAnimationFrameRate", 60.0f);
    B("ScrollOverlay", true);
    B("EventScrollOverlay", true);
    B("EventReflections", false);
    B("ScrollAnimation", true);
    B("TransparentHUD", true);
    B("ShowGrayThumbs", false);
    R("ThumbnailSize", 0.5f);
    R("NamingFacesThumbnailSize", 0.5f);
    R("DetailThumbnailSize", 0.5f);
    R("EventThumbnailSize", 0.23f);
    R("PeopleThumbnailSize", 0.5f);
    R("PlacesThumbnailSize", 0.5f);
    R("PeopleSheetThumbnailSize", 0.5f);
    S("SelectedTabId", "kTabOrganize"_ns);
    Y("ShowPersonEmail", false);
    Y("ShowCaptions", false);
    Y("ShowFileNames", false);
    Y("ShowKeywords", false);
    Y("ShowFilmRolls", false);
    Y("ShowDateRolls", false);
    Y("ShowRankings", false);
    Y("ShowInContext", false);
    Y("ShowOnlyFavorites", false);
    S("BackgroundColors", defaultBackgroundColorData());
    Y("ImageDropShadow", true);
    Y("ImageBorder", true);
    Y("CaptionsAreFileNames", false);
    Y("ZoomToCursor", true);
    Y("MagnifyPref", false);
    S("DoubleClickDetailBehavior", "DoubleClickMagnifies"_ns);
    B("PeopleDetailShowsFaceTiles", false);
    B("MaxThumbSizeBumped", false);
    I("MaxThumbSize", 360);
    Y("ShowMapInFlip", false);
    Y("MapScrollWheel", false);

    // Editing and full-screen editing
    Y("BCVisible", true);
    Y("LightingVisible", true);
    Y("ColorVisible", true);
    Y("CorrectionVisible", true);
    Y("AdvancedVisible", true);
    S("ExternalEditorPath", ""_ns);
    Y("EditShowToolBar", true);
    S("EditDoubleClickBehavior", "EditTab"_ns);
    Y("SaveRAWAs16Bit", false);
    Y("SendRAWToExternalEditor", false);
    Y("ShowEditThumbnails", true);
    Y("ShowExternalEditThumbnails", false);
    R("EditThumbSize", 0.0f);
    Y("EditThumbSizePinned", false);
    R("BookThumbSize", 0.0f);
    Y("BookThumbSizePinned", false);
    R("SlideshowThumbSize", 0.0f);
    Y("SlideshowThumbSizePinned", false);
    I("FullScreenThumbLocation", 1);
    I("FullScreenThumbRows", 1);
    Y("ShowFullScreenThumbnails", false);
    Y("ShowFullScreenToolbar", false);

    // Main-window toolbar buttons
    Y("ToolbarShowPrint", true);
    Y("ToolbarShowDesktop", false);
    Y("ToolbarShowEmail", true);
    Y("ToolbarShowNimboSlides", false);
    Y("ToolbarShowPrinting", false);
    Y("ToolbarShowNimboAlbums", true);
    Y("ToolbarShowFlickrAlbums", true);
    Y("ToolbarShowFacebookAlbums", true);
    Y("ToolbarShowSmugMugPublish", false);
    Y("ToolbarShowOrderPrints8", false);
    Y("ToolbarShowBurnDisc", false);
    Y("ToolbarShowSlideshow", false);
    Y("ToolbarShowSendToDiscora", false);
    Y("ToolbarShowSendToSabrix", false);
    Y("ToolbarShowSendToSabrixBlog", false);

    // Network sharing. The sharing password is not registered: a password is
    // never written to the defaults; it belongs to the keychain layer (the
    // application's generic-password item), which reads an old value left
    // under "DPAPService.password" once and moves it there.
    Y("NetServicesDebug", false);
    Y("DPAPClient.isEnabled", true);
    Y("DPAPService.isEnabled", false);
    Y("DPAPService.isContainerSpecific", false);
    S("DPAPService.databaseName", _defaultDPAPDatabaseName());
    Y("DPAPService.isAuthenticationRequired", false);

    // Classic slideshows
    I("SlideDuration", 3);
    Y("LoopSlides", true);
    Y("RandomSlides", false);
    Y("SlideUseTitles", false);
    Y("SlideUseRankings", false);
    Y("SlideShowControls", false);
    Y("SlideShowAutoPanAndZoom", true);
    Y("SlideFillScreen", false);
    S("SlideTransitionName", StringUtil::localizedString("SSDefaultTransition"_ns));
    S("SlideTransitionID", "Dissolve"_ns);
    R("SlideTransitionSpeedF", 1.0f);
    I("SlideTransitionDirection", 0);
    Y("PresentationModeCoerce3DIntoView", true);
    Y("PresentationModeScaleSlidesUp", true);
    Y("EnableBackgroundMusic", true);
    S("BackgroundMusicPlaylistName", StringUtil::localizedString("SSBuiltinMusic"_ns));
    if (auto bundle = NSBundle::mainBundle()) {
        Ref<NSString> music = bundle->pathForResource("Minuet in G"_ns, "mp3"_ns, "Music"_ns);
        if (!music) music = bundle->pathForResource("Jesu, Joy Of Man's Desiring"_ns, "mp3"_ns, "Music"_ns);
        if (music) S("BackgroundMusicPath", music);
    }
    Y("SlideshowFixedScreenRes", false);

    // Themed slideshows
    B("XylaraRepeatSlideshow", true);
    I("XylaraCaptionType", 0);
    B("XylaraShowCaptions", false);
    S("XylaraStyle", "Classic"_ns);
    B("XylaraShuffleSlides", false);
    B("XylaraShowTitleSlides", true);
    B("XylaraScalePhotos", false);
    I("XylaraAudioScaleMode", 0);
    D("XylaraAuthoringTimeScale", 1.0);
    S("XylaraTransitionID", "Default"_ns);
    D("XylaraTransitionDuration", 1.0);
    I("XylaraTransitionDirection", 0);
    B("XylaraPlaysMusicAttr", true);
    B("XylaraHasPlaylist", false);
    S("XylaraSongsAttr", NSArray::array());
    S("XylaraBackgroundColorAttr2", "Dark"_ns);
    R("MediaBrowserThreadPriorityAudioGrabber", 0.2f);

    // Publishing, subscriptions and web images
    Y("PublishImportOnDelete", false);
    Y("SubscribeImportOnDelete", false);
    Y("PublishPlaceInfo", false);
    Y("PublishDebugLogging", false);
    Y("SubAutoDownload", true);
    Y("SubKeepOnlyCurrent", true);
    I("PublishPollingInterval2", -1);
    S("PublishLastPollTime", NSDate::distantPast());
    Y("AskBeforeSubscribing", true);
    U("WebImageQuality", 528);
    U("WebThumbnailQuality", 768);

    // Printing and print products
    S("PrintFormat", StringUtil::localizedString("PCFullPage"_ns));
    R("PrintImageDPI", 300.0f);
    R("PrintMaxDPI", 300.0f);
    R("PrintWarningImageDPI", 140.0f);
    R("BookBleedAmount", 9.0f);
    R("BookTargetDPI", 300.0f);
    R("BookTargetMediumDPI", 300.0f);
    R("BookTargetSmallDPI", 300.0f);
    R("BookWarningImageDPI", 110.0f);
    R("PressOffsetX", 4.5f);
    R("PressOffsetY", 0.0f);

    // Colour profiles, e-mail and places
    R("EmailCompressionQuality", 0.75f);
    B("EmbedColorSyncProfile", true);
    B("UseColorSyncProfile", true);
    I("GeocodeLookupPreference", 1);
    I("MailQuality", 2);
    S("MailApp", "Mail"_ns);

    // Batch change
    Y("BatchIncludeDate", true);
    Y("BatchIncludeTime", true);
    I("BatchDateFormat", 0);
    Y("BatchTitleAddsNumber", false);
    Y("BatchAppendComments", true);
    Y("BatchAddTimeSwitch", false);
    Y("BatchEmbedSwitch", false);
    I("BatchAddTimeValue", 1);
    I("BatchAddTimeQuanta", 1);
    I("BatchRatingValue", 5);

    // Disc burning
    Y("BurnTestMode", false);
    Y("BurnVerify", true);
    Y("BurnCompletionMount", true);
    Y("EraseFull", false);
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
    static Ref<NSString> cached = [] {
        auto bundle = NSBundle::mainBundle();
        auto preferred = bundle ? bundle->preferredLocalizations() : nullptr;
        Ref<NSString> first = preferred ? kr_cast<NSString>(preferred->firstObject()) : nullptr;
        return first ? _languageCodeForLocalization(first) : englishLanguageCode();
    }();
    return cached;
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

bool PreferenceKeys::canAnimateOnScreen(const id &screen) {
    // No accelerated renderer is probed on this system, so the graphics table
    // lists no display and no screen can run the animated views.
    return false;
}

bool PreferenceKeys::haveLowEndGraphicsCard() {
    canAnimateOnScreen(nullptr);
    return false;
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
