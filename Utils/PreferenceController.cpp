#include "Utils/PreferenceController.h"

#include "Utils/FilePath.h"
#include "Utils/PreferenceHost.h"
#include "Utils/SharingPassword.h"
#include "Utils/KRInvoker.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <ctime>

KR_DEFINE_CLASS(PreferenceController, NSObject)

namespace {

PreferenceHost gNeutralHost;
PreferenceHost *gHost = nullptr;

Ref<NSUserDefaults> Defaults() { return NSUserDefaults::standardUserDefaults(); }
Ref<NSString> K(const char *key) { return NSString::stringWithUTF8String(key); }
Ref<NSString> YesNo(bool value) { return value ? "YES"_ns : "NO"_ns; }
void Post(const char *name, const id &object) {
    NSNotificationCenter::defaultCenter()->postNotificationName(K(name), object);
}
std::string Localized(const char *key) {
    auto text = NSBundle::mainBundle()->localizedStringForKey(K(key), K(key), nullptr);
    return text ? text->UTF8String() : key;
}
std::string FormatCount(const char *key, NSInteger n) {
    std::string format = Localized(key);
    char buffer[256];
    auto at = format.find("%d");
    if (at == std::string::npos) return format;
    std::snprintf(buffer, sizeof buffer, "%ld", long(n));
    return format.replace(at, 2, buffer);
}

// A 16 by 16 copy of the desktop's icon of the file; nil without one.
Ref<NSImage> SmallIcon(const Ref<NSString> &path) {
    auto icon = path ? NSWorkspace::sharedWorkspace()->iconForFile(path) : nullptr;
    if (!icon) return nullptr;
    auto small = kr_cast<NSImage>(icon->copy());
    small->setSize(NSMakeSize(16, 16));
    return small;
}

bool Exists(const std::string &path, bool *folder) {
    return !path.empty() && NSFileManager::defaultManager()->fileExistsAtPath(NSSTR(path), folder);
}

// An application bundle counts as a file.
bool IsApplication(const std::string &path) {
    return NSSTR(path)->pathExtension()->isEqualToString("app"_ns);
}

// The localized format filled with one text.
std::string FormatText(const char *key, const std::string &text) {
    std::string format = Localized(key);
    auto at = format.find("%@");
    return at == std::string::npos ? format : format.replace(at, 2, text);
}

// Check boxes bound to one boolean key: read when the window reads its
// settings, written back when it closes.
struct BoolBinding {
    PreferenceControl PreferenceController::*control;
    const char *key;
    bool read;
    bool writtenOnClose;
};
constexpr BoolBinding kBoolBindings[] = {
    {&PreferenceController::mHierarchicalAlbumsBox, "HierarchicalAlbums", true, true},
    {&PreferenceController::mGridAlignBox, "AlignViewToGrid", true, true},
    {&PreferenceController::mShowScrollingInfoBox, "ScrollOverlay", true, true},
    {&PreferenceController::mUseScrollAnimationBox, "ScrollAnimation", true, true},
    {&PreferenceController::mUseFileNamesBox, "CaptionsAreFileNames", true, false},
    {&PreferenceController::mCountInAlbumNamesCheckbox, "CountInAlbumNames", true, false},
    {&PreferenceController::mIncludePlaceInfoCheckbox, "PublishPlaceInfo", true, false},
    {&PreferenceController::mShowReflectionsButton, "EventReflections", true, true},
    {&PreferenceController::mShowEventScrollingInfoButton, "EventScrollOverlay", true, true},
    {&PreferenceController::mEmbedColorSyncCheckbox, "EmbedColorSyncProfile", true, true},
    {&PreferenceController::mUseColorSyncCheckbox, "UseColorSyncProfile", true, false},
    {&PreferenceController::mRAWCheckbox, "SaveRAWAs16Bit", true, true},
    {&PreferenceController::mRAWEditorCheckbox, "SendRAWToExternalEditor", true, true},
    {&PreferenceController::mUseHUDTransparencyBox, "TransparentHUD", false, false},
};

// Pop-ups and matrices whose selected tag is a stored integer.
struct TagBinding {
    PreferenceControl PreferenceController::*control;
    const char *key;
    bool writtenOnClose;
};
constexpr TagBinding kTagBindings[] = {
    {&PreferenceController::mAutoSplitGranularityPopup, "AutoSplitGranularity", true},
    {&PreferenceController::mSubscriptionPollingTime, "PublishPollingInterval2", true},
    {&PreferenceController::mLaunchPopup, "LaunchToAlbum", false},
};

// The double-click editing choices and the edit pop-up's tags; any other
// stored value shows as the editing tab.
struct EditBehavior {
    const char *value;
    NSInteger tag;
};
constexpr EditBehavior kEditBehaviors[] = {
    {"DoubleClickExternalEditor", 3}, {"DoubleClickFullScreen", 2}, {"DoubleClickEditTab", 0}};
constexpr NSInteger kEditTabTag = 0, kExternalEditorTag = 3;

const char *EditBehaviorForTag(NSInteger tag) {
    for (const auto &b : kEditBehaviors)
        if (b.tag == tag) return b.value;
    return "DoubleClickEditTab";
}

NSInteger EditTagForBehavior(const Ref<NSString> &value) {
    for (const auto &b : kEditBehaviors)
        if (value && value->isEqualToString(K(b.value))) return b.tag;
    return kEditTabTag;
}

constexpr NSInteger kMaxRolls = 25;
constexpr double kLastWindowGuardSeconds = 0.2;

NSInteger Clamp(NSInteger n, NSInteger maximum) { return std::clamp<NSInteger>(n, 1, std::max<NSInteger>(1, maximum)); }

}  // namespace

void PreferenceHost::install(PreferenceHost *host) { gHost = host; }
PreferenceHost &PreferenceHost::current() { return gHost ? *gHost : gNeutralHost; }
void PreferenceHost::animateWindowFrame(NSWindow *window, NSRect frame) { window->setFrame(frame, true); }

NSInteger PreferenceControl::selectedTag() const {
    return selected >= 0 && size_t(selected) < items.size() ? items[size_t(selected)].tag : -1;
}

bool PreferenceControl::selectTag(NSInteger tag) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].tag == tag) return selected = NSInteger(i), true;
    return false;
}

// ---- Window ----------------------------------------------------------------

void PreferenceController::show() {
    _readUserDefaultsIntoUI();
    _loadSharableAlbumMatrix();
    mOriginalPrefs = Defaults()->dictionaryRepresentation();
}

void PreferenceController::hide() {
    if (mWindow && mWindow->isVisible()) mWindow->close();
    mOriginalPrefs = nullptr;
}

void PreferenceController::windowWillClose(bool windowVisible) {
    if (windowVisible) _writeUserDefaultsFromUI(true);
    auto &host = PreferenceHost::current();
    host.ignoreOneLastWindowClosed(+1);
    NSTimer::scheduledTimerWithTimeInterval(kLastWindowGuardSeconds, false,
                                            [](NSTimer *) { PreferenceHost::current().ignoreOneLastWindowClosed(-1); });
    if (!mKillUndoStack) return;
    host.clearLibraryUndoHistory();
    mKillUndoStack = false;
}

// ---- All settings ----------------------------------------------------------

NSInteger PreferenceController::_checkBoxStateForBoolKey(const char *key) const {
    return Defaults()->boolForKey(K(key)) ? 1 : 0;
}

void PreferenceController::_readUserDefaultsIntoUI() {
    mUserDefaults = Defaults();
    const Ref<NSUserDefaults> &d = mUserDefaults;
    for (const auto &b : kBoolBindings)
        if (b.read) (this->*b.control).state = _checkBoxStateForBoolKey(b.key);
    mSourceTextSizePopup.selected = d->boolForKey("AlbumViewLargeAppearance"_ns) ? 1 : 0;
    mMagnifyMatrix.selectTag(d->boolForKey("MagnifyPref"_ns) ? 1 : 0);
    auto detail = d->stringForKey("DoubleClickDetailBehavior"_ns);
    mDoubleClickDetail.selectTag(detail && detail->isEqualToString("DoubleClickMagnifies"_ns) ? 0 : 1);
    mAutoSplitNonCameraButton.value = d->boolForKey("AutoSplitNonCameraImport"_ns) ? 1 : 0;
    for (const auto &b : kTagBindings) (this->*b.control).selectTag(d->integerForKey(K(b.key)));
    mMusicLoaded = false;
    _guaranteeDefaults();
    _syncUIWithDPAPDefaults();
    auto editor = d->stringForKey("ExternalEditorPath"_ns);
    _setExternalEditorPath(editor ? editor->UTF8String() : "");
    _setExternalEditorPathUI();
    resetDoubleClickEditor();
    _readMailApp();
    mBorderCheckbox.value = d->boolForKey("ImageBorder"_ns) ? 1 : 0;
    mShadowCheckbox.value = d->boolForKey("ImageDropShadow"_ns) ? 1 : 0;
    _readBackgroundBrightness();
    bool clockwise = d->boolForKey("RotateClockwise"_ns);
    mRotateRadioCluster.selectTag(clockwise ? 0 : 1);
    mRotateIcon.text = clockwise ? "button_rotateCW-N" : "button_rotateCCW-N";
    mShowNMonthsCheckbox.value = d->boolForKey("ShowLastNMonthsAlbum"_ns) ? 1 : 0;
    mNMonthsTextfield.value = mMonthStepper.value = double(d->integerForKey("NumberOfMonths"_ns));
    mShowNRollsCheckbox.value = d->boolForKey("ShowLastNRollsAlbum"_ns) ? 1 : 0;
    mRollsTextfield.value = mRollStepper.value = double(d->integerForKey("NumberOfRolls"_ns));
    mNMonthsTextfield.text = std::to_string(mNMonthsTextfield.intValue());
    mRollsTextfield.text = std::to_string(mRollsTextfield.intValue());
    _synchMonthsAndRollsStrings();
    populateLaunchAlbumPopup();
    mLaunchPopup.selectTag(d->integerForKey("LaunchToAlbum"_ns));
    mCopyFilesCheckbox.state = d->boolForKey("ImportAsLinks"_ns) ? 0 : 1;
    NSInteger geocode = d->integerForKey("GeocodeLookupPreference"_ns);
    mReverseGeocodePopup.selectTag(geocode == 1 ? 0 : geocode);
    _updatePollTime();
    _updatePublishPrompt();
    _advancedPanelMagic();
    _initCameraConnectedPopup();
}

void PreferenceController::_writeUserDefaultsFromUI(bool fromWindow) {
    mUserDefaults = Defaults();
    const Ref<NSUserDefaults> &d = mUserDefaults;
    if (fromWindow) {
        for (const auto &b : kBoolBindings)
            if (b.writtenOnClose) d->setBool(_boolFromCheckBox(this->*b.control), K(b.key));
        // The profile is always used, whatever the box shows.
        d->setBool(true, "UseColorSyncProfile"_ns);
        d->setBool(mSourceTextSizePopup.selected == 1, "AlbumViewLargeAppearance"_ns);
        d->setObject(NSString::stringWithUTF8String(mExternalEditorPath.c_str()), "ExternalEditorPath"_ns);
        d->setObject(K(EditBehaviorForTag(mEditPopup.selectedTag())), "EditDoubleClickBehavior"_ns);
        if (!mMailAppString.empty()) d->setObject(K(mMailAppString.c_str()), "MailApp"_ns);
        d->setObject(YesNo(mMagnifyMatrix.selectedTag() != 0), "MagnifyPref"_ns);
        d->setObject(mDoubleClickDetail.selectedTag() == 0 ? "DoubleClickMagnifies"_ns : "DoubleClickEdits"_ns,
                     "DoubleClickDetailBehavior"_ns);
        d->setObject(YesNo(mAutoSplitNonCameraButton.intValue() != 0), "AutoSplitNonCameraImport"_ns);
        for (const auto &b : kTagBindings)
            if (b.writtenOnClose && (this->*b.control).selected >= 0)
                d->setInteger((this->*b.control).selectedTag(), K(b.key));
        d->setBool(mCopyFilesCheckbox.state != 1, "ImportAsLinks"_ns);
        // "Not yet asked" shows as the declining item and is stored as it shows.
        if (mReverseGeocodePopup.selected >= 0)
            d->setInteger(mReverseGeocodePopup.selectedTag(), "GeocodeLookupPreference"_ns);
    }
    _syncDPAPDefaultsWithUI();
    storeMusicChoices();
    d->synchronize();
    changeDynamicAlbumSettings(nullptr);
    postDefaultsChanged();
}

Ref<NSDictionary> PreferenceController::_prefStatesDictionary() {
    id original = mOriginalPrefs ? id(mOriginalPrefs) : id(NSDictionary::dictionary());
    return NSDictionary::dictionaryWithObjectsAndKeys(original, "OriginalPrefsKey"_ns,
                                                      Defaults()->dictionaryRepresentation(), "NewPrefsKey"_ns);
}

void PreferenceController::postDefaultsChanged() { Post("UserDefaultsChanged", _prefStatesDictionary()); }

// ---- Single controls -------------------------------------------------------

void PreferenceController::setCheckBox(PreferenceControl &box) {
    for (const auto &b : kBoolBindings) {
        if (&(this->*b.control) != &box) continue;
        Defaults()->setBool(_boolFromCheckBox(box), K(b.key));
        Defaults()->synchronize();
        postDefaultsChanged();
    }
}

void PreferenceController::setSourceTextSize() {
    Defaults()->setBool(mSourceTextSizePopup.selected == 1, "AlbumViewLargeAppearance"_ns);
    Defaults()->synchronize();
    Post("UserDefaultsChanged", "AlbumViewLargeAppearance"_ns);
}

void PreferenceController::setMagnifyPreference() {
    Defaults()->setObject(YesNo(mMagnifyMatrix.selectedTag() != 0), "MagnifyPref"_ns);
    Defaults()->synchronize();
}

void PreferenceController::setDoubleClickDetailPreference() {
    Defaults()->setObject(mDoubleClickDetail.selectedTag() == 0 ? "DoubleClickMagnifies"_ns : "DoubleClickEdits"_ns,
                          "DoubleClickDetailBehavior"_ns);
    Defaults()->synchronize();
}

void PreferenceController::setIncludePlaceInfo() {
    Defaults()->setBool(_boolFromCheckBox(mIncludePlaceInfoCheckbox), "PublishPlaceInfo"_ns);
    Defaults()->synchronize();
}

void PreferenceController::setRAWEdit() {
    Defaults()->setBool(_boolFromCheckBox(mRAWCheckbox), "SaveRAWAs16Bit"_ns);
    Defaults()->synchronize();
}

void PreferenceController::setRAWExternalEditorPreference() {
    Defaults()->setBool(_boolFromCheckBox(mRAWEditorCheckbox), "SendRAWToExternalEditor"_ns);
    Defaults()->synchronize();
}

// ---- Dynamic albums --------------------------------------------------------

void PreferenceController::changeDynamicAlbumSettings(const PreferenceControl *sender) {
    if (sender == &mMonthStepper) mNMonthsTextfield.value = mMonthStepper.value;
    if (sender == &mRollStepper) mRollsTextfield.value = mRollStepper.value;
    if (sender == &mNMonthsTextfield) mMonthStepper.value = mNMonthsTextfield.value;
    if (sender == &mRollsTextfield) mRollStepper.value = mRollsTextfield.value;
    auto d = Defaults();
    d->setObject(YesNo(mShowNMonthsCheckbox.intValue() != 0), "ShowLastNMonthsAlbum"_ns);
    NSInteger oldMonths = d->integerForKey("NumberOfMonths"_ns);
    NSInteger months = Clamp(mNMonthsTextfield.intValue(), NSInteger(mMonthStepper.maxValue));
    mNMonthsTextfield.value = double(months);
    mNMonthsTextfield.text = std::to_string(months);
    d->setInteger(months, "NumberOfMonths"_ns);
    d->setObject(YesNo(mShowNRollsCheckbox.intValue() != 0), "ShowLastNRollsAlbum"_ns);
    NSInteger oldRolls = d->integerForKey("NumberOfRolls"_ns);
    NSInteger rolls = Clamp(mRollsTextfield.intValue(), kMaxRolls);
    mRollsTextfield.value = double(rolls);
    mRollsTextfield.text = std::to_string(rolls);
    d->setInteger(rolls, "NumberOfRolls"_ns);
    _synchMonthsAndRollsStrings();
    d->synchronize();
    PreferenceHost::current().resetOrganizeAlbums();
    populateLaunchAlbumPopup();
    if (months != oldMonths) Post("FALastNMonthCountChanged", this);
    if (rolls != oldRolls) Post("FALastNRollCountChanged", this);
}

void PreferenceController::populateLaunchAlbumPopup() {
    NSInteger tag = mLaunchPopup.selectedTag();
    auto d = Defaults();
    mLaunchPopup.items = {{Localized("APhotoLibrary"), 0}};
    mLaunchPopup.selected = -1;
    NSInteger months = d->integerForKey("NumberOfMonths"_ns), rolls = d->integerForKey("NumberOfRolls"_ns);
    if (d->boolForKey("ShowLastNMonthsAlbum"_ns))
        mLaunchPopup.items.push_back({months == 1 ? Localized("ALastMonth") : FormatCount("ALastNMonths", months), 1});
    if (d->boolForKey("ShowLastNRollsAlbum"_ns))
        mLaunchPopup.items.push_back({rolls == 1 ? Localized("ALastRoll") : FormatCount("ALastNRolls", rolls), 2});
    mLaunchPopup.selectTag(tag);
}

void PreferenceController::setLaunchAlbum() { Defaults()->setInteger(mLaunchPopup.selectedTag(), "LaunchToAlbum"_ns); }

void PreferenceController::toggleShowCountInAlbumNames() {
    Defaults()->setBool(_boolFromCheckBox(mCountInAlbumNamesCheckbox), "CountInAlbumNames"_ns);
    Defaults()->synchronize();
    Post("FALiveFilterPrefChanged", this);
}

// ---- Web and advanced ------------------------------------------------------

void PreferenceController::selectSubscriptionPolling() {
    Defaults()->setInteger(mSubscriptionPollingTime.selectedTag(), "PublishPollingInterval2"_ns);
    Defaults()->synchronize();
    postDefaultsChanged();
    _updatePollTime();
}

void PreferenceController::setCopyFilesCheck() {
    Defaults()->setBool(mCopyFilesCheckbox.state != 1, "ImportAsLinks"_ns);
    Defaults()->synchronize();
    postDefaultsChanged();
}

void PreferenceController::_advancedPanelMagic() {
    if (mCopyFilesCheckbox.state == 1) {
        if (!mEmbedColorSyncCheckbox.enabled) mEmbedColorSyncCheckbox.state = 1;
        mEmbedColorSyncCheckbox.enabled = true;
    } else {
        mEmbedColorSyncCheckbox.state = 0;
        mEmbedColorSyncCheckbox.enabled = false;
    }
    char key[64];
    std::snprintf(key, sizeof key, "AdvancedDescription%d%d%d", mUseColorSyncCheckbox.state == 1 ? 1 : 0,
                  mEmbedColorSyncCheckbox.state == 1 ? 1 : 0, mCopyFilesCheckbox.state == 1 ? 1 : 0);
    mAdvancedPrefDetails.text = Localized(key);
}

void PreferenceController::selectReverseGeocodePreference() {
    auto d = Defaults();
    NSInteger old = d->integerForKey("GeocodeLookupPreference"_ns), chosen = mReverseGeocodePopup.selectedTag();
    d->setInteger(chosen, "GeocodeLookupPreference"_ns);
    d->synchronize();
    postDefaultsChanged();
    if (chosen != old) Post("ReverseGeocodeDefaultsChanged", nullptr);
}

// ---- Counter fields --------------------------------------------------------

namespace {

// The whole text as a decimal integer; nothing when it is not one.
std::optional<NSInteger> ParseCount(const std::string &text, bool *whole) {
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE) return std::nullopt;
    *whole = *end == '\0';
    return NSInteger(n);
}

}  // namespace

const PreferenceControl &PreferenceController::stepperOf(const PreferenceControl &field) const {
    return &field == &mNMonthsTextfield ? mMonthStepper : mRollStepper;
}

void PreferenceController::controlTextDidChange(PreferenceControl &field) {
    if (&field == &mDPAPServicePasswordText) return _dpapServicePasswordTextDidChange();
    if (&field != &mNMonthsTextfield && &field != &mRollsTextfield) return;
    bool whole = false;
    auto n = ParseCount(field.text, &whole);
    const auto &stepper = stepperOf(field);
    if (!n || *n < 1 || !whole || *n < stepper.minValue || *n > stepper.maxValue) return;
    field.value = double(*n);
    changeDynamicAlbumSettings(&field);
}

bool PreferenceController::counterShouldEndEditing(PreferenceControl &field) {
    bool whole = false;
    auto n = ParseCount(field.text, &whole);
    if (!n || *n < 1) return false;
    const auto &stepper = stepperOf(field);
    if (*n < stepper.minValue || *n > stepper.maxValue) {
        PreferenceHost::current().beep();
        return false;
    }
    if (!whole) return false;
    field.value = double(*n);
    changeDynamicAlbumSettings(&field);
    return true;
}

void PreferenceController::_synchMonthsAndRollsStrings() {
    mRollsString = Localized(mRollsTextfield.intValue() == 1 ? "ARollString" : "ARollsString");
    mMonthsString = Localized(mNMonthsTextfield.intValue() == 1 ? "AMonthString" : "AMonthsString");
}

// ---- Browser display -------------------------------------------------------

void PreferenceController::selectPhotoFrame() {
    Defaults()->setBool(mShadowCheckbox.intValue() != 0, "ImageDropShadow"_ns);
    Defaults()->setBool(mBorderCheckbox.intValue() != 0, "ImageBorder"_ns);
    Defaults()->synchronize();
    postDefaultsChanged();
}

void PreferenceController::selectRotation() {
    NSInteger tag = mRotateRadioCluster.selectedTag();
    if (tag == 0 || tag == 1) {
        Defaults()->setBool(tag == 0, "RotateClockwise"_ns);
        mRotateIcon.text = tag == 0 ? "rotateCWN" : "rotateCCWN";
    }
    Defaults()->synchronize();
    postDefaultsChanged();
}

void PreferenceController::_readBackgroundBrightness() {
    auto data = kr_cast<NSData>(Defaults()->objectForKey("BackgroundColors"_ns));
    if (data && data->length() > 0) {
        try {
            auto colours = kr_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(data));
            auto first = colours && colours->count() > 0 ? kr_cast<NSColor>(colours->objectAtIndex(0)) : nullptr;
            // The brightness of a colour: its largest RGB component.
            if (first)
                mFavoriteGray = float(std::max({first->redComponent(), first->greenComponent(), first->blueComponent()}));
        } catch (const NSExceptionError &) {
            // a damaged archive keeps the brightness as it was
        }
    }
    mBackgroundColorSlider.value = double(mFavoriteGray) * mBackgroundColorSlider.maxValue;
}

void PreferenceController::bkgdColorSliderChanged() {
    if (mBackgroundColorSlider.maxValue <= 0) return;
    float gray = float(mBackgroundColorSlider.value / mBackgroundColorSlider.maxValue);
    if (gray == mFavoriteGray) return;
    mFavoriteGray = gray;
    setBackgroundBrightness(gray, true);
}

void PreferenceController::setBackgroundBrightness(float brightness, bool favorite) {
    // Hue and saturation 0: a grey of that brightness.
    auto grey = [](float b) { return NSColor::colorWithCalibratedRed(b, b, b, 1.0); };
    Ref<NSColor> first = grey(brightness);
    auto colours = NSArray::arrayWithObjects(first, favorite ? first : grey(mFavoriteGray));
    Defaults()->setObject(NSArchiver::archivedDataWithRootObject(colours), "BackgroundColors"_ns);
    Post("BackgroundColorChanged", first);
}

// ---- Slideshow music -------------------------------------------------------

void PreferenceController::_guaranteeDefaults() {
    if (mMusicLoaded) return;
    mBackgroundMusicChoices.clear();
    if (auto songs = Defaults()->stringArrayForKey("BackgroundMusicChoices"_ns))
        for (NSUInteger i = 0; i < songs->count(); ++i)
            mBackgroundMusicChoices.push_back(kr_cast<NSString>(songs->objectAtIndex(i))->UTF8String());
    mMusicLoaded = true;
}

NSUInteger PreferenceController::songCount() {
    _guaranteeDefaults();
    return mBackgroundMusicChoices.size();
}

bool PreferenceController::_setBackgroundMusicPath(const std::string &path) {
    mBackgroundMusicPath = path;
    bool folder = false;
    mDoBackgroundMusic = NSFileManager::defaultManager()->fileExistsAtPath(NSString::stringWithUTF8String(path.c_str()),
                                                                           &folder) &&
                         !folder;
    return mDoBackgroundMusic;
}

std::string PreferenceController::songAtIndex(NSInteger index) {
    return index >= 0 && NSUInteger(index) < songCount() ? mBackgroundMusicChoices[size_t(index)] : std::string();
}

void PreferenceController::storeMusicChoices() {
    _guaranteeDefaults();
    auto songs = NSMutableArray::array();
    for (const auto &song : mBackgroundMusicChoices) songs->addObject(NSString::stringWithUTF8String(song.c_str()));
    Defaults()->setObject(songs, "BackgroundMusicChoices"_ns);
}

void PreferenceController::addSongToMusicChoices(const std::string &path) {
    _guaranteeDefaults();
    // An equal path counts as present.
    std::string standard = NSString::stringWithUTF8String(path.c_str())->stringByStandardizingPath()->UTF8String();
    if (std::find(mBackgroundMusicChoices.begin(), mBackgroundMusicChoices.end(), standard) !=
        mBackgroundMusicChoices.end())
        return;
    mBackgroundMusicChoices.push_back(path);
    storeMusicChoices();
    Defaults()->synchronize();
}

void PreferenceController::removeSongFromMusicChoices(const std::string &path) {
    _guaranteeDefaults();
    std::erase(mBackgroundMusicChoices, path);
    storeMusicChoices();
    Defaults()->synchronize();
}

// ---- Subscriptions and publishing ------------------------------------------

namespace {

constexpr NSInteger kPollNever = -1, kPollManual = 0;
constexpr double kDistantPastSlackSeconds = 366 * 86400.0;
constexpr NSInteger kErrorAccountConfiguration = -1013, kErrorAccountNotSetUp = 110;

std::string LocalDateTime(const Ref<NSDate> &date) {
    time_t t = time_t(date->timeIntervalSince1970());
    struct tm local {};
    localtime_r(&t, &local);
    char text[128];
    return std::strftime(text, sizeof text, "%B %e, %Y %H:%M", &local) ? text : "";
}

// The localized text of the key; nothing when the tables lack it.
std::string LocalizedOrEmpty(const char *key) {
    std::string text = Localized(key);
    return text == key ? std::string() : text;
}

}  // namespace

void PreferenceController::_updatePollTime() {
    NSInteger interval = Defaults()->integerForKey("PublishPollingInterval2"_ns);
    if (interval == kPollNever) {
        mSubscriptionNextPoll.text.clear();
        return;
    }
    std::string format = Localized(interval == kPollManual ? "SubLastCheck" : "SubNextCheck");
    Ref<NSDate> date = interval == kPollManual
                           ? kr_cast<NSDate>(Defaults()->objectForKey("PublishLastPollTime"_ns))
                           : PreferenceHost::current().nextSubscriptionPollDate();
    // The distant past, as far as a round trip through the defaults file keeps it.
    bool never = !date || date->timeIntervalSince1970() <
                              NSDate::distantPast()->timeIntervalSince1970() + kDistantPastSlackSeconds;
    std::string when = never ? Localized("SubLastCheckNever") : LocalDateTime(date);
    auto at = format.find("%@");
    mSubscriptionNextPoll.text = at == std::string::npos ? format : format.replace(at, 2, when);
}

void PreferenceController::fireSubscriptionTimer() { PreferenceHost::current().updateAllSubscriptions(); }

void PreferenceController::_setPubSubError(const Ref<NSError> &error) {
    mPubSubError = error;
    showWaitingPubSubError();
}

void PreferenceController::showWaitingPubSubError() {
    if (!mPubSubError || mSelectedPane != "Advanced") return;
    _showPubSubError(mPubSubError);
    mPubSubError = nullptr;
}

void PreferenceController::_showPubSubError(const Ref<NSError> &error) {
    std::string text;
    if (error) {
        std::string offline = LocalizedOrEmpty(
            "You don't have a connection to the Internet. You can try again later when you have a network connection.");
        if (PreferenceHost::current().networkIsDisconnected() && !offline.empty()) text = offline;
        else if (error->code() == kErrorAccountConfiguration)
            text = LocalizedOrEmpty("Your .Nimbo account configuration is not correct.");
        else if (error->code() == kErrorAccountNotSetUp)
            text = LocalizedOrEmpty("You must set up your .Nimbo account in System Preferences.");
    }
    mStowbinErrorLabel.text = text;
}

// ---- Camera connection -----------------------------------------------------

void PreferenceController::_initCameraConnectedPopup() {
    auto &host = PreferenceHost::current();
    std::string current = host.hotPlugAction();
    mCameraConnectPaths = host.hotPlugActionPossibilities();
    auto items = std::move(mCameraConnectChoice.items);
    PreferenceItem none = items.empty() ? PreferenceItem{} : items.back();
    mCameraConnectChoice.items.clear();
    NSInteger selected = NSInteger(mCameraConnectPaths.size());
    for (size_t i = 0; i < mCameraConnectPaths.size(); ++i) {
        auto path = NSString::stringWithUTF8String(mCameraConnectPaths[i].c_str());
        std::string title = displayNameForAppAtPath(mCameraConnectPaths[i]);
        if (title.empty()) title = path->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
        mCameraConnectChoice.items.push_back(
            {title, NSInteger(i), NSFileManager::defaultManager()->fileExistsAtPath(path), SmallIcon(path)});
        if (mCameraConnectPaths[i] == current) selected = NSInteger(i);
    }
    none.tag = NSInteger(mCameraConnectPaths.size());
    mCameraConnectChoice.items.push_back(none);
    mCameraConnectChoice.selected = selected;
}

void PreferenceController::setCameraConnectionAction() {
    NSInteger index = mCameraConnectChoice.selected;
    bool listed = index >= 0 && size_t(index) < mCameraConnectPaths.size();
    PreferenceHost::current().setHotPlugAction(listed ? mCameraConnectPaths[size_t(index)] : std::string());
}

// ---- Panes -----------------------------------------------------------------

const std::vector<std::string> &PreferenceController::toolbarItemIdentifiers() {
    static const std::vector<std::string> panes = {"General", "Appearance", "Events", "Sharing", "Web", "Advanced"};
    return panes;
}

void PreferenceController::selectPane(const std::string &identifier) {
    mSelectedPane = identifier;
    showWaitingPubSubError();
}

namespace {

// The controls whose frames bound each pane, and the pane's extra margin.
struct PaneAnchors {
    const char *pane;
    PreferenceControl PreferenceController::*lower;
    PreferenceControl PreferenceController::*upper;
    double margin;
};
constexpr PaneAnchors kPaneAnchors[] = {
    {"General", &PreferenceController::mUpdateCheckbox, &PreferenceController::mShowNMonthsCheckbox, 115},
    {"Appearance", &PreferenceController::mSourceTextSizePopup, &PreferenceController::mBorderCheckbox, 115},
    {"Events", &PreferenceController::mAutoSplitNonCameraButton, &PreferenceController::mMagnifyMatrix, 140},
    {"Sharing", &PreferenceController::mDPAPServiceStatusText, &PreferenceController::mDPAPClientCheckbox, 115},
    {"Web", &PreferenceController::mStowbinStorageContainerView, &PreferenceController::mIncludePlaceInfoCheckbox,
     115},
    {"Advanced", &PreferenceController::mReverseGeocodePopup, &PreferenceController::mCopyFilesCheckbox, 115},
};
constexpr double kTabViewTopInset = 75;

}  // namespace

PreferenceController::PaneLayout PreferenceController::layoutForPane(const std::string &identifier, NSRect window,
                                                                     NSRect tabView) const {
    const PaneAnchors *anchors = &kPaneAnchors[std::size(kPaneAnchors) - 1];  // any other pane
    for (const auto &a : kPaneAnchors)
        if (identifier == a.pane) anchors = &a;
    NSRect lower = (this->*anchors->lower).frame, upper = (this->*anchors->upper).frame;
    double height = upper.origin.y + upper.size.height - lower.origin.y + anchors->margin;
    NSRect frame = NSMakeRect(window.origin.x, window.origin.y + window.size.height - height, window.size.width, height);
    if (NSEqualRects(frame, window)) return {window, tabView};
    tabView.origin.y = height - tabView.size.height - kTabViewTopInset;
    return {frame, tabView};
}

// ---- Double-click editing --------------------------------------------------

void PreferenceController::resetDoubleClickEditor() {
    mEditPopup.selectTag(EditTagForBehavior(Defaults()->stringForKey("EditDoubleClickBehavior"_ns)));
}

void PreferenceController::setDoubleClickAction() {
    NSInteger tag = mEditPopup.selectedTag();
    if (tag == kExternalEditorTag) setExternalEditorPath(&mEditPopup);
    else Defaults()->setObject(K(EditBehaviorForTag(tag)), "EditDoubleClickBehavior"_ns);
    Defaults()->synchronize();
}


void PreferenceController::setExternalEditorPath(const PreferenceControl *sender) {
    bool folder = false;
    bool hadEditor = !mExternalEditorPath.empty();
    std::string start = mExternalEditorPath;
    if (!Exists(start, &folder)) {
        auto folders = NSWorkspace::applicationFolders();
        start = folders.empty() ? "/" : folders.front();
        folder = true;
    }
    folder = folder && !IsApplication(start);
    auto panel = NSOpenPanel::openPanel();
    panel->setAllowsMultipleSelection(false);
    panel->setCanChooseDirectories(true);  // bundles are folders here
    panel->setDelegate(this);
    auto path = NSSTR(start);
    auto directory = folder ? path : path->stringByDeletingLastPathComponent();
    auto name = folder ? nullptr : path->lastPathComponent();
    if (panel->runModalForDirectory(directory, name, NSArray::arrayWithObject("app"_ns)) == NSOKButton &&
        panel->filename()) {
        if (!hadEditor) Defaults()->setObject("DoubleClickExternalEditor"_ns, "EditDoubleClickBehavior"_ns);
        _setExternalEditorPath(panel->filename()->UTF8String());
        _setExternalEditorPathUI();
        mEditPopup.selectTag(kExternalEditorTag);
        Defaults()->setObject(NSSTR(mExternalEditorPath), "ExternalEditorPath"_ns);
    } else if (mExternalEditorPath.empty() && mEditPopup.selectedTag() == kExternalEditorTag &&
               sender == &mEditPopup) {
        KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(this)->call(
            &PreferenceController::resetDoubleClickEditor);
    }
    Defaults()->synchronize();
}

bool PreferenceController::panelShouldShowFilename(NSSavePanel *, NSString *filename) {
    if (!filename) return true;
    auto own = NSSTR(Localized("AppName"))->stringByAppendingPathExtension("app"_ns);
    return !Ref<NSString>(filename)->lastPathComponent()->isEqualToString(own);
}

bool PreferenceController::panelIsValidFilename(NSSavePanel *, NSString *filename) {
    return filename && IsApplication(filename->UTF8String());
}

void PreferenceController::_setExternalEditorPathUI() {
    std::string name;
    Ref<NSImage> icon;
    if (Exists(mExternalEditorPath, nullptr)) {
        try {
            if (auto bundle = NSBundle::bundleWithPath(NSSTR(mExternalEditorPath)))
                if (auto title = bundle->lookUpLocalizedString("CFBundleName"_ns, "InfoPlist"_ns))
                    name = title->UTF8String();
            icon = SmallIcon(NSSTR(mExternalEditorPath));
        } catch (const NSExceptionError &) {
            // name and icon stay as far as they got
        }
        if (name.empty())
            name = NSSTR(mExternalEditorPath)->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
    }
    for (auto &item : mEditPopup.items) {
        if (item.tag != kExternalEditorTag) continue;
        item.title = name.empty() ? Localized("DefaultExternalTitle") : FormatText("EditInApplicationFormat", name);
        item.image = icon;
    }
}

// ---- ListSource ------------------------------------------------------------

namespace {
constexpr NSInteger kListSkippedHead = 2, kListSkippedTail = 3;
}

NSInteger ListSource::numberOfRows() const {
    NSInteger n = mPopupMenu ? NSInteger(mPopupMenu->items.size()) - kListSkippedHead - kListSkippedTail : 0;
    return std::max<NSInteger>(n, 0);
}

std::string ListSource::objectValue(NSInteger row) const {
    if (row < 0 || row >= numberOfRows()) return {};
    return mPopupMenu->items[size_t(row + kListSkippedHead)].title;
}

// ---- Mail application ------------------------------------------------------

namespace {

Ref<NSString> PathForAppNamed(const std::string &name) {
    auto path = FilePath::pathForAppNamed(NSString::stringWithUTF8String(name.c_str()));
    if (!path && name == "America Online") path = FilePath::pathForAppNamed("AOL"_ns);
    return path;
}

// The image shown for a mail application: its picture among the scripts.
std::string MailAppImage(const std::string &name) {
    auto path = NSBundle::mainBundle()->pathForResource(NSString::stringWithUTF8String(name.c_str()), "tif"_ns,
                                                        "Scripts"_ns);
    return path ? path->UTF8String() : "";
}

}  // namespace

bool PreferenceController::doesMailAppExistWithName(const std::string &name) { return bool(PathForAppNamed(name)); }

Ref<NSImage> PreferenceController::mailAppImageWithName(const std::string &name) {
    return SmallIcon(PathForAppNamed(name));
}

std::string PreferenceController::displayNameForAppAtPath(const std::string &path) {
    if (path.empty()) return {};
    auto name = NSWorkspace::sharedWorkspace()->displayNameAtPath(NSSTR(path));
    return name ? name->stringByDeletingPathExtension()->UTF8String() : std::string();
}

std::string PreferenceController::displayNameForAppNamed(const std::string &name) {
    if (name.empty()) return name;
    auto path = PathForAppNamed(name);
    std::string shown = path ? displayNameForAppAtPath(path->UTF8String()) : std::string();
    return shown.empty() ? name : shown;
}

void PreferenceController::_readMailApp() {
    auto stored = Defaults()->stringForKey("MailApp"_ns);
    mMailAppString = stored ? stored->UTF8String() : "";
    mMailAppPopup.items.clear();
    mMailAppPopup.selected = -1;
    bool listed = false;
    auto scripts = NSBundle::mainBundle()->pathsForResourcesOfType("scpt"_ns, "Scripts"_ns);
    for (NSUInteger i = 0; scripts && i < scripts->count(); ++i) {
        auto path = kr_cast<NSString>(scripts->objectAtIndex(i));
        std::string title = path->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
        mMailAppPopup.items.push_back({title, NSInteger(i), true, mailAppImageWithName(title)});
        listed |= title == mMailAppString;
    }
    if (listed && doesMailAppExistWithName(mMailAppString)) {
        mMailAppIcon.text = MailAppImage(mMailAppString);
        for (size_t i = 0; i < mMailAppPopup.items.size(); ++i)
            if (mMailAppPopup.items[i].title == mMailAppString) mMailAppPopup.selected = NSInteger(i);
        return;
    }
    for (size_t i = 0; i < mMailAppPopup.items.size(); ++i) {
        if (!doesMailAppExistWithName(mMailAppPopup.items[i].title)) continue;
        mMailAppPopup.selected = NSInteger(i);
        return chooseMailApp();
    }
}

void PreferenceController::chooseMailApp() {
    if (mMailAppPopup.selected < 0 || size_t(mMailAppPopup.selected) >= mMailAppPopup.items.size()) return;
    mMailAppString = mMailAppPopup.items[size_t(mMailAppPopup.selected)].title;
    mMailAppIcon.text = MailAppImage(mMailAppString);
    Defaults()->setObject(NSString::stringWithUTF8String(mMailAppString.c_str()), "MailApp"_ns);
    Defaults()->synchronize();
    postDefaultsChanged();
}
