// The program's registry of user defaults and a set of small process-wide
// queries (flags with fallbacks, modifier keys, system release, preferred
// language, graphics capability, physical memory).
//
// At start-up the application delegate keeps one instance and calls
// assureDefaults() before anything reads a setting: every registered key that
// the application's persistent domain lacks is written there, so that code
// everywhere reads settings with the plain defaults calls.
#pragma once
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>

class PreferenceKeys : public NSObject {
    KR_DECLARE_CLASS(PreferenceKeys, NSObject)
public:
    PreferenceKeys() = default;

    // ---- Start-up
    void assureDefaults();
    Ref<NSMutableDictionary> _defaultPersistentDefaults();
    void _synchronizeApplicationDefaultsWithDictionary(const Ref<NSDictionary> &dictionary);

    // ---- Computed defaults
    static Ref<NSString> _defaultDPAPDatabaseName();
    static Ref<NSData> defaultBackgroundColorData();
    // "YES" when there are more than 255 MB of physical memory.
    static Ref<NSString> _cacheAllImagesDefault(uint64_t megsOfMemory);

    // ---- Flags and values with fallbacks (standard defaults)
    static float floatWithKey(const Ref<NSString> &key, float defaultValue);
    static bool flagWithKey(const Ref<NSString> &key, bool defaultValue);
    static void setFlagWithKey(const Ref<NSString> &key, bool value);
    static bool firstLaunch();
    static bool libraryShowsAllPhotos() { return true; }
    static bool libraryShowsEvents() { return true; }

    // ---- Modifier keys of the application's current event
    static bool capsLockKeyDown();
    static bool shiftKeyDown();
    static bool controlKeyDown();
    static bool optionKeyDown();
    static bool commandKeyDown();
    static bool anyModifierKeyDown();  // control, command, option or shift

    // ---- Languages
    static Ref<NSString> englishLanguageCode();
    static Ref<NSString> preferredLanguageCode();
    // The code of one localization name ("English" -> "en"; others unchanged).
    static Ref<NSString> _languageCodeForLocalization(const Ref<NSString> &localization);

    // ---- Machine and session
    static uint64_t megsOfPhysicalMemory();
    static bool graphiteTheme();
    static bool authorizedForSystemPreferences();
    static bool hasSuitableDiscora();
    static bool hasSuitableSabrix();
    static bool canAnimateOnScreen(const id &screen);
    static bool haveLowEndGraphicsCard();
    // What the graphics table holds for the first online displays.
    struct GraphicsTable {
        static constexpr uint32_t kMaxDisplays = 5;
        uint32_t displays[kMaxDisplays] = {};
        uint32_t count = 0;
        bool canAnimate[kMaxDisplays] = {};
        bool lowEnd[kMaxDisplays] = {};
    };
    // Probes every listed display's renderer (canAnimateOnScreen keeps the
    // first table that lists a display).
    static GraphicsTable _buildGraphicsTable();

    // ---- Places and people
    static bool reverseGeocodeAllowedToProceed();
    static bool showNewFaceLayer();
    static void setShownNewFaceLayer();
    static void setVisitedPinmesa();

    // ---- Release checks ("this release or later")
    static int32_t systemVersion();
    static bool systemVersionIsPanther();
    static bool systemVersionIsTiger();
    static bool systemVersionIsFerrow();
    static bool systemVersionIsLeopard();
    static bool systemVersionIsSnowLeopard();
};

// Creator codes by which the disc-authoring and web-site applications are found.
inline constexpr uint32_t kDiscoraCreatorCode = 0x4473636f;  // 'Dsco'
inline constexpr uint32_t kSitevaCreatorCode = 0x53747661;   // 'Stva'
