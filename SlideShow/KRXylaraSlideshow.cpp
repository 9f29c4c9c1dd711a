#include "SlideShow/KRXylaraSlideshow.h"
#include "SlideShow/KRXylaraStyle.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "model/KRLibraryStore.h"
#include "model/KRObject.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <iterator>

KR_DEFINE_CLASS(PersonSlideshowSettingsDelegate, NSObject)
KR_DEFINE_CLASS(KRXylaraSlideshow, NSObject)
KR_METHODS(KRXylaraSlideshow) { cls.addMethod("isAnalyzingSongs", &KRXylaraSlideshow::isAnalyzingSongs); }

namespace {

enum class Kind { Bool, Int, Double, String, Array };

// A setting, the value `ensureDefaults` writes for it, and whether
// `resetDefaults` writes it into the user defaults only.
struct Setting {
    NSStringConstant key;
    Kind kind;
    double number;
    const char *text;  // strings; arrays are written empty
    bool userDefaultsOnly;
};

constexpr Setting kSettings[] = {
    {NSStringConstant{"XylaraStyle"}, Kind::String, 0, "Classic", true},
    {NSStringConstant{"XylaraRepeatSlideshow"}, Kind::Bool, 1, nullptr, false},
    {NSStringConstant{"XylaraCaptionType"}, Kind::Int, 0, nullptr, false},
    {NSStringConstant{"XylaraShowCaptions"}, Kind::Bool, 0, nullptr, false},
    {NSStringConstant{"XylaraShuffleSlides"}, Kind::Bool, 0, nullptr, false},
    {NSStringConstant{"XylaraShowTitleSlides"}, Kind::Bool, 1, nullptr, false},
    {NSStringConstant{"XylaraScalePhotos"}, Kind::Bool, 0, nullptr, false},
    {NSStringConstant{"XylaraAudioScaleMode"}, Kind::Int, 0, nullptr, false},
    {NSStringConstant{"XylaraAuthoringTimeScale"}, Kind::Double, 1.0, nullptr, false},
    {NSStringConstant{"XylaraTransitionID"}, Kind::String, 0, "Default", false},
    {NSStringConstant{"XylaraTransitionDuration"}, Kind::Double, 1.0, nullptr, false},
    {NSStringConstant{"XylaraTransitionDirection"}, Kind::Int, 0, nullptr, false},
    {NSStringConstant{"XylaraPlaysMusicAttr"}, Kind::Bool, 1, nullptr, false},
    {NSStringConstant{"XylaraSongsAttr"}, Kind::Array, 0, nullptr, false},
    {NSStringConstant{"XylaraSongPathsAttr"}, Kind::Array, 0, nullptr, false},
    {NSStringConstant{"XylaraPlaylistNameAttr"}, Kind::String, 0, "", false},
    {NSStringConstant{"XylaraPlaylistIDAttr"}, Kind::String, 0, "", false},
    {NSStringConstant{"XylaraHasPlaylist"}, Kind::Bool, 0, nullptr, false},
    {NSStringConstant{"XylaraBackgroundColorAttr2"}, Kind::String, 0, "Dark", false},
    {NSStringConstant{"XylaraSeedAttr"}, Kind::Int, -1, nullptr, false},
    {NSStringConstant{"XylaraHasUserDefaults"}, Kind::Bool, 0, nullptr, true},
};

// What `useSettingsAsDefault` copies.
constexpr NSStringConstant kSharedSettings[] = {
    NSStringConstant{"XylaraRepeatSlideshow"}, NSStringConstant{"XylaraCaptionType"},
    NSStringConstant{"XylaraShowCaptions"}, NSStringConstant{"XylaraStyle"},
    NSStringConstant{"XylaraShuffleSlides"}, NSStringConstant{"XylaraShowTitleSlides"},
    NSStringConstant{"XylaraScalePhotos"}, NSStringConstant{"XylaraAudioScaleMode"},
    NSStringConstant{"XylaraAuthoringTimeScale"}, NSStringConstant{"XylaraTransitionID"},
    NSStringConstant{"XylaraTransitionDuration"}, NSStringConstant{"XylaraTransitionDirection"},
    NSStringConstant{"XylaraPlaysMusicAttr"}, NSStringConstant{"XylaraSongsAttr"},
    NSStringConstant{"XylaraSongPathsAttr"}, NSStringConstant{"XylaraHasPlaylist"},
    NSStringConstant{"XylaraBackgroundColorAttr2"},
};

const Setting &SettingOf(const char *key) {
    for (const Setting &s : kSettings)
        if (std::string_view(s.key.UTF8String()) == key) return s;
    return kSettings[0];
}

Ref<NSString> NameOf(NSStringConstant key) { return NSString::stringWithUTF8String(key.UTF8String()); }

// The table's value of a setting as an object.
id TableValue(const Setting &s) {
    switch (s.kind) {
        case Kind::Bool: return NSNumber::numberWithBool(s.number != 0);
        case Kind::Int: return NSNumber::numberWithInt(static_cast<int>(s.number));
        case Kind::Double: return NSNumber::numberWithDouble(s.number);
        case Kind::String: return NSString::stringWithUTF8String(s.text);
        case Kind::Array: return NSArray::array();
    }
    return nullptr;
}

// A read (or write) transaction of a library for a scope.
class StoreTransaction {
public:
    StoreTransaction(KRLibraryStore *store, bool write) : mStore(store) {
        if (!mStore) return;
        if (write) mStore->beginWriteTransaction();
        else mStore->beginTransaction();
    }
    ~StoreTransaction() {
        if (mStore) mStore->endTransaction();
    }
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;

private:
    KRLibraryStore *mStore;
};

Ref<NSString> PlainTitle(const id &title) {
    if (auto text = kr_cast<NSAttributedString>(title)) return text->string();
    return kr_cast<NSString>(title);
}

}  // namespace

// -- Settings delegates ------------------------------------------------------------------------

KRAlbumSettingsDelegate::KRAlbumSettingsDelegate(Album *album) : mAlbum(album) {}
KRAlbumSettingsDelegate::~KRAlbumSettingsDelegate() = default;
KRLibraryStore *KRAlbumSettingsDelegate::db() const { return mAlbum ? mAlbum->db() : nullptr; }
id KRAlbumSettingsDelegate::attributeForKey(const Ref<NSString> &key) { return mAlbum ? mAlbum->attribute(key) : nullptr; }
void KRAlbumSettingsDelegate::setAttribute(const id &value, const Ref<NSString> &key) {
    if (mAlbum) mAlbum->setAttribute(key, value);
}

Ref<PersonSlideshowSettingsDelegate> PersonSlideshowSettingsDelegate::initWithDB(ImageDB *db, int32_t personKey) {
    auto delegate = makeRef<PersonSlideshowSettingsDelegate>();
    delegate->_imageDB = db;
    delegate->_personKey = personKey;
    return delegate;
}

KRLibraryStore *PersonSlideshowSettingsDelegate::db() const { return _imageDB; }

namespace {
NewFaceDetector *FaceStore(ImageDB *db) {
    ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr;
    return faces ? faces->detector() : nullptr;
}
}  // namespace

id PersonSlideshowSettingsDelegate::attributeForKey(const Ref<NSString> &key) {
    NewFaceDetector *store = FaceStore(_imageDB);
    return store ? store->attributeForKey(key, _personKey) : nullptr;
}

void PersonSlideshowSettingsDelegate::setAttribute(const id &value, const Ref<NSString> &key) {
    if (NewFaceDetector *store = FaceStore(_imageDB)) store->setAttribute(value, key, _personKey);
}

// -- The show ----------------------------------------------------------------------------------

KRXylaraSlideshow::KRXylaraSlideshow() : _editingLock(makeRef<NSRecursiveLock>()) {}

KRXylaraSlideshow::~KRXylaraSlideshow() {
    stopAnalyzingSongs();
    // The analysis holds the show: going on its own thread, it ends there.
    if (mAnalysis.joinable() && mAnalysis.get_id() == std::this_thread::get_id()) mAnalysis.detach();
    waitForSongAnalysis();
}

id KRXylaraSlideshow::attribute(const Ref<NSString> &key, bool withUserDefault) const {
    if (!_settingsDelegate || !key) return nullptr;
    id value;
    {
        StoreTransaction read(_settingsDelegate->db(), false);
        value = _settingsDelegate->attributeForKey(key);
    }
    if (!value && withUserDefault) value = NSUserDefaults::standardUserDefaults()->objectForKey(key);
    return value;
}

int KRXylaraSlideshow::intValueForKey(const Ref<NSString> &key) const {
    auto n = kr_cast<NSNumber>(attribute(key, true));
    return n ? n->intValue() : 0;
}

double KRXylaraSlideshow::doubleValueForKey(const Ref<NSString> &key) const {
    auto n = kr_cast<NSNumber>(attribute(key, true));
    return n ? n->doubleValue() : 0.0;
}

bool KRXylaraSlideshow::boolValueForKey(const Ref<NSString> &key) const {
    auto n = kr_cast<NSNumber>(attribute(key, true));
    return n && n->boolValue();
}

Ref<NSString> KRXylaraSlideshow::stringValueForKey(const Ref<NSString> &key) const {
    return kr_cast<NSString>(attribute(key, true));
}

Ref<NSArray> KRXylaraSlideshow::arrayValueForKey(const Ref<NSString> &key) const {
    return kr_cast<NSArray>(attribute(key, true));
}

bool KRXylaraSlideshow::hasAttributeForKey(const Ref<NSString> &key) const { return attribute(key, false) != nullptr; }

void KRXylaraSlideshow::storeAttribute(const id &value, const Ref<NSString> &key) {
    if (_settingsDelegate) {
        StoreTransaction write(_settingsDelegate->db(), true);
        _settingsDelegate->setAttribute(value, key);
    }
    markAsModified();
}

void KRXylaraSlideshow::setBOOLValue(bool value, const Ref<NSString> &key) {
    storeAttribute(NSNumber::numberWithBool(value), key);
}
void KRXylaraSlideshow::setIntValue(int value, const Ref<NSString> &key) {
    storeAttribute(NSNumber::numberWithInt(value), key);
}
void KRXylaraSlideshow::setDoubleValue(double value, const Ref<NSString> &key) {
    storeAttribute(NSNumber::numberWithDouble(value), key);
}
void KRXylaraSlideshow::setStringValue(const Ref<NSString> &value, const Ref<NSString> &key) { storeAttribute(value, key); }
void KRXylaraSlideshow::setArrayValue(const Ref<NSArray> &value, const Ref<NSString> &key) { storeAttribute(value, key); }

// -- Named settings ----------------------------------------------------------------------------

namespace {
Ref<NSString> Or(const Ref<NSString> &value, const char *fallback) {
    return value ? value : NSString::stringWithUTF8String(fallback);
}
}  // namespace

Ref<NSString> KRXylaraSlideshow::style() const { return Or(stringValueForKey("XylaraStyle"_ns), "Classic"); }
bool KRXylaraSlideshow::repeatSlideshow() const { return boolValueForKey("XylaraRepeatSlideshow"_ns); }
void KRXylaraSlideshow::setRepeatSlideshow(bool flag) {
    if (_slideshowDocument) _slideshowDocument->setLoopingMode(flag ? 2 : 4);
    setBOOLValue(flag, "XylaraRepeatSlideshow"_ns);
}
int KRXylaraSlideshow::captionType() const { return intValueForKey("XylaraCaptionType"_ns); }
void KRXylaraSlideshow::setCaptionType(int type) { setIntValue(type, "XylaraCaptionType"_ns); }
bool KRXylaraSlideshow::showCaptions() const { return boolValueForKey("XylaraShowCaptions"_ns); }
void KRXylaraSlideshow::setShowCaptions(bool flag) { setBOOLValue(flag, "XylaraShowCaptions"_ns); }
bool KRXylaraSlideshow::shuffleSlides() const { return boolValueForKey("XylaraShuffleSlides"_ns); }
void KRXylaraSlideshow::setShuffleSlides(bool flag) { setBOOLValue(flag, "XylaraShuffleSlides"_ns); }
bool KRXylaraSlideshow::showTitleSlides() const { return boolValueForKey("XylaraShowTitleSlides"_ns); }
void KRXylaraSlideshow::setShowTitleSlides(bool flag) { setBOOLValue(flag, "XylaraShowTitleSlides"_ns); }
bool KRXylaraSlideshow::scalePhotos() const { return boolValueForKey("XylaraScalePhotos"_ns); }
void KRXylaraSlideshow::setScalePhotos(bool flag) { setBOOLValue(flag, "XylaraScalePhotos"_ns); }
int KRXylaraSlideshow::audioScaleMode() const { return intValueForKey("XylaraAudioScaleMode"_ns); }
void KRXylaraSlideshow::setAudioScaleMode(int mode) { setIntValue(mode, "XylaraAudioScaleMode"_ns); }
double KRXylaraSlideshow::authoringTimeScale() const { return doubleValueForKey("XylaraAuthoringTimeScale"_ns); }
void KRXylaraSlideshow::setAuthoringTimeScale(double scale) { setDoubleValue(scale, "XylaraAuthoringTimeScale"_ns); }
Ref<NSString> KRXylaraSlideshow::transitionID() const { return Or(stringValueForKey("XylaraTransitionID"_ns), "Default"); }
void KRXylaraSlideshow::setTransitionID(const Ref<NSString> &identifier) {
    setStringValue(identifier, "XylaraTransitionID"_ns);
}
double KRXylaraSlideshow::transitionDuration() const { return doubleValueForKey("XylaraTransitionDuration"_ns); }
void KRXylaraSlideshow::setTransitionDuration(double seconds) { setDoubleValue(seconds, "XylaraTransitionDuration"_ns); }
int KRXylaraSlideshow::transitionDirection() const { return intValueForKey("XylaraTransitionDirection"_ns); }
void KRXylaraSlideshow::setTransitionDirection(int direction) { setIntValue(direction, "XylaraTransitionDirection"_ns); }
bool KRXylaraSlideshow::playsMusic() const { return boolValueForKey("XylaraPlaysMusicAttr"_ns); }
void KRXylaraSlideshow::setPlaysMusic(bool flag) { setBOOLValue(flag, "XylaraPlaysMusicAttr"_ns); }
Ref<NSArray> KRXylaraSlideshow::songs() const { return arrayValueForKey("XylaraSongsAttr"_ns); }
void KRXylaraSlideshow::setSongs(const Ref<NSArray> &songs) { setArrayValue(songs, "XylaraSongsAttr"_ns); }
Ref<NSArray> KRXylaraSlideshow::songPaths() const { return arrayValueForKey("XylaraSongPathsAttr"_ns); }
void KRXylaraSlideshow::setSongPaths(const Ref<NSArray> &paths) { setArrayValue(paths, "XylaraSongPathsAttr"_ns); }
Ref<NSString> KRXylaraSlideshow::playlistName() const { return stringValueForKey("XylaraPlaylistNameAttr"_ns); }
void KRXylaraSlideshow::setPlaylistName(const Ref<NSString> &name) { setStringValue(name, "XylaraPlaylistNameAttr"_ns); }
Ref<NSString> KRXylaraSlideshow::playlistID() const { return stringValueForKey("XylaraPlaylistIDAttr"_ns); }
void KRXylaraSlideshow::setPlaylistID(const Ref<NSString> &identifier) {
    setStringValue(identifier, "XylaraPlaylistIDAttr"_ns);
}
bool KRXylaraSlideshow::hasPlaylist() const { return boolValueForKey("XylaraHasPlaylist"_ns); }
void KRXylaraSlideshow::setHasPlaylist(bool flag) { setBOOLValue(flag, "XylaraHasPlaylist"_ns); }
Ref<NSString> KRXylaraSlideshow::backgroundColor() const {
    return Or(stringValueForKey("XylaraBackgroundColorAttr2"_ns), "Dark");
}
void KRXylaraSlideshow::setBackgroundColor(const Ref<NSString> &scheme) {
    setStringValue(scheme, "XylaraBackgroundColorAttr2"_ns);
}
int KRXylaraSlideshow::seed() const { return intValueForKey("XylaraSeedAttr"_ns); }
void KRXylaraSlideshow::setSeed(int seed) { setIntValue(seed, "XylaraSeedAttr"_ns); }
bool KRXylaraSlideshow::hasUserDefaults() const {
    return NSUserDefaults::standardUserDefaults()->boolForKey("XylaraHasUserDefaults"_ns);
}

// -- Defaults ----------------------------------------------------------------------------------

void KRXylaraSlideshow::ensureDefaults() {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    for (const Setting &s : kSettings)
        if (!defaults->objectForKey(NameOf(s.key))) defaults->setObject(TableValue(s), NameOf(s.key));
}

void KRXylaraSlideshow::resetDefaults() {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    for (const Setting &s : kSettings) {
        defaults->setObject(TableValue(s), NameOf(s.key));
        if (!s.userDefaultsOnly) storeAttribute(TableValue(s), NameOf(s.key));
    }
}

void KRXylaraSlideshow::useSettingsAsDefault() {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    for (NSStringConstant key : kSharedSettings) {
        const Setting &s = SettingOf(key.UTF8String());
        const Ref<NSString> name = NameOf(key);
        switch (s.kind) {
            case Kind::Bool: defaults->setBool(boolValueForKey(name), name); break;
            case Kind::Int: defaults->setInteger(intValueForKey(name), name); break;
            case Kind::Double: defaults->setDouble(doubleValueForKey(name), name); break;
            case Kind::String: defaults->setObject(Or(stringValueForKey(name), s.text), name); break;
            case Kind::Array: defaults->setObject(arrayValueForKey(name), name); break;
        }
    }
    defaults->setBool(true, "XylaraHasUserDefaults"_ns);
}

// -- Style, title ------------------------------------------------------------------------------

Ref<NSMutableDictionary> KRXylaraSlideshow::authoringOptions() const {
    auto options = _slideshowDocument
                       ? kr_cast<NSDictionary>(_slideshowDocument->documentAttributeForKey(kXMDocumentAuthoringOptions))
                       : nullptr;
    return options ? options->mutableCopy() : NSMutableDictionary::dictionary();
}

void KRXylaraSlideshow::setAuthoringOptions(const Ref<NSDictionary> &options) {
    if (_slideshowDocument) _slideshowDocument->setDocumentAttribute(options, kXMDocumentAuthoringOptions);
}

namespace {
constexpr NSStringConstant kStyleResetOptions[] = {
    kXMAuthoringTransitionList, kXMAuthoringTransitionDuration, kXMAuthoringCroppingMode,
    kXMAuthoringLayerTimeScale, kXMAuthoringAudioScalingMode,   NSStringConstant{"kXMAuthoringUseLoopTransition"},
    kXMAuthoringUseTitleEffect,
};
}  // namespace

void KRXylaraSlideshow::setStyle(const Ref<NSString> &newStyle, bool apply) {
    const bool sameStyle = newStyle && newStyle->isEqual(style());
    setStringValue(newStyle, "XylaraStyle"_ns);
    if (apply) {
        Ref<NSMutableDictionary> options = authoringOptions();
        for (NSStringConstant key : kStyleResetOptions) options->removeObjectForKey(NameOf(key));
        options->setObject(NSNumber::numberWithInt(2), NameOf(kXMAuthoringImageOrderingMode));
        if (isCustomizable()) options->setObject(NSNumber::numberWithDouble(1.0), NameOf(kXMAuthoringMinimumEffectDuration));
        else options->removeObjectForKey(NameOf(kXMAuthoringMinimumEffectDuration));
        setTransitionID("Default"_ns);
        setTransitionDuration(1.0);
        setTransitionDirection(0);
        setShowCaptions(false);
        setCaptionType(0);
        setScalePhotos(false);
        setShuffleSlides(false);
        setAuthoringTimeScale(1.0);
        setAudioScaleMode(0);
        setShowTitleSlides(true);
        setRepeatSlideshow(true);
        setPlaysMusic(true);
        if (_slideshowDocument) _slideshowDocument->removeAllAudioPaths();
        setSongs(NSArray::array());
        setSongPaths(NSArray::array());
        options->setObject(NSNumber::numberWithBool(true), NameOf(kXMAuthoringUseDefaultAudio));
        // The same style again reproduces its arrangement; a new one (or no
        // seed yet) lets the framework draw a seed, whatever an earlier
        // styling left in the options.
        if (sameStyle && seed() > 0) options->setObject(NSNumber::numberWithInt(seed()), NameOf(kXMAuthoringSeed));
        else options->removeObjectForKey(NameOf(kXMAuthoringSeed));
        auto titles = kr_cast<NSArray>(options->objectForKey(NameOf(kXMAuthoringTitleStrings)));
        if (titles && titles->count() > 0 && kr_cast<NSAttributedString>(titles->objectAtIndex(0))) {
            Ref<NSMutableArray> plain = NSMutableArray::array();
            plain->addObject(PlainTitle(titles->objectAtIndex(0)));
            plain->addObject(""_ns);
            options->setObject(plain, NameOf(kXMAuthoringTitleStrings));
        }
        setAuthoringOptions(options);
        if (_slideshowDocument) {
            _slideshowDocument->setLoopingMode(2);
            _applyDefaults();
            setSeed(static_cast<int>(applyDocumentStyle(newStyle)));
        }
        _photoOrderChanged();
    }
    configureCaptions();
    markAsModified();
    _saveSlideshowToDatabase();
}

void KRXylaraSlideshow::updateStyleAndChangeCropping() {
    _keepUserCrop = false;
    updateStyle();
    _keepUserCrop = true;
}

void KRXylaraSlideshow::setTitle(const Ref<NSAttributedString> &title) {
    if (!title) return;
    Ref<NSMutableDictionary> options = authoringOptions();
    Ref<NSMutableArray> titles = NSMutableArray::array();
    if (isSnowDotFramework()) titles->addObject(title);
    else titles->addObject(title->string());
    titles->addObject(""_ns);
    options->setObject(titles, NameOf(kXMAuthoringTitleStrings));
    setAuthoringOptions(options);
    setDirty(true);
    markAsModified();
}

long KRXylaraSlideshow::applyDocumentStyle(const Ref<NSString> &styleID) {
    mStyleArt = KRXylaraStyle::styleForID(styleID);
    return _slideshowDocument->applyStyle(styleID);
}

bool KRXylaraSlideshow::isCustomizableStyle(const Ref<NSString> &styleID) {
    return styleID && (styleID->isEqual("Classic"_ns) || styleID->isEqual("KenBurns"_ns));
}

bool KRXylaraSlideshow::isCustomizable() const { return isCustomizableStyle(style()); }

bool KRXylaraSlideshow::isSnowDotFramework() { return XMAuthoringController::sharedController().respondsToMoveSlides(); }

// -- Music -------------------------------------------------------------------------------------

void KRXylaraSlideshow::scaleDurations() {
    _editingLock->lock();
    if (_slideshowDocument)
        XMAuthoringController::sharedController().scaleDurationsInDocument(
            _slideshowDocument.get(),
            kr_cast<NSDictionary>(_slideshowDocument->documentAttributeForKey(kXMDocumentAuthoringOptions)));
    _editingLock->unlock();
}

void KRXylaraSlideshow::checkForFitToAudio() {
    if (audioScaleMode() != 1) return;
    XMAuthoringController &controller = XMAuthoringController::sharedController();
    const Ref<NSMutableDictionary> options = authoringOptions();
    double required = 0;
    const bool fits = controller.respondsToCanDocumentFitToAudio()
                          ? controller.canDocumentFitToAudio(_slideshowDocument.get(), options, &required)
                          : controller.canScaleToAudioInDocument(_slideshowDocument.get(), options);
    if (!fits) {
        options->setObject(NSNumber::numberWithInt(0), NameOf(kXMAuthoringAudioScalingMode));
        setAuthoringOptions(options);
        setAudioScaleMode(0);
    }
    scaleDurations();
}

void KRXylaraSlideshow::waitForSongAnalysis() {
    if (mAnalysis.joinable()) mAnalysis.join();
}

void KRXylaraSlideshow::analyzeSongs(const Ref<NSArray> &paths) {
    if (!paths || paths->count() == 0) return;
    bool analysed = true;
    for (NSUInteger i = 0; i < paths->count() && analysed; ++i)
        analysed = XMSongManager::sharedManager().cachedBeatsForSongAtPath(kr_cast<NSString>(paths->objectAtIndex(i))) !=
                   nullptr;
    if (analysed) {
        scaleDurations();
        return;
    }
    if (isAnalyzingSongs()) stopAnalyzingSongs();
    waitForSongAnalysis();  // one analysis at a time: the stopped one ends first
    _analyzingSongs = true;  // set before the thread runs, so that a stop right away holds
    Ref<KRXylaraSlideshow> self(this);  // the show lives until its analysis ends
    mAnalysis = std::thread([self, paths]() mutable {
        self->_performAudioAnalysisOfFiles(paths);
        self = nullptr;
    });
}

void KRXylaraSlideshow::_performAudioAnalysisOfFiles(const Ref<NSArray> &paths) {
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(NameOf(XylaraBeatDetectionDidStartNotification), id(this));
    XMSongManager::sharedManager().descriptionForSongsAtPaths(
        paths, [](double, const id &context) { return KRIsAnalyzingSongsCallback(context); }, id(this));
    _editingLock->lock();
    if (_analyzingSongs) scaleDurations();
    _editingLock->unlock();
    _analyzingSongs = false;
    center->postNotificationName(NameOf(XylaraBeatDetectionDidEndNotification), id(this));
}
