// Album comments, slideshow settings and the album's side of publishing.
// Two generations of slideshow attributes live side by side: the getters
// read the slideshow engine's keys (or the user default of the same name),
// the setters and the settings XML write the older keys.
#include "Album/Album.h"
#include <atomic>
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSTimer.h"
#include "Album/AlbumAppHost.h"
#include "DB/DBAlert.h"
#include "Album/AlbumSlideshow.h"
#include "Album/AlbumXML.h"

#include "images/QTUtils.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The transition names of older saved slideshows and the engine's (first match wins).
const char *const kOldTransitions[][2] = {
    {"Cube", "Cube"},     {"Droplet", "Droplet"},   {"Fade Through Black", "Fade"}, {"Flip", "Flip"},
    {"Mosaic Flip Small", "TileFlip"}, {"Mosaic Flip Large", "TileFlip"}, {"Page Flip", "PageFlip"},
    {"Push", "Push"},     {"Twirl", "Twirl"},       {"Wipe", "Wipe"},
};
// The way back, for the names that differ.
const char *const kEngineTransitions[][2] = {
    {"TileFlip", "Mosaic Flip Large"}, {"PageFlip", "Page Flip"}, {"Fade", "Fade Through Black"}};

// Without the slideshow folder's engine the names still map, by the tables above.
class BuiltInSlideshowEngine : public AlbumSlideshowEngine {
public:
    Ref<NSString> oldTransitionIDToXylaraTransitionID(const Ref<NSString> &old) override {
        for (const auto &[from, to] : kOldTransitions)
            if (old && old->isEqualToString(NSString::stringWithUTF8String(from))) return NSString::stringWithUTF8String(to);
        return "Dissolve"_ns;
    }
    Ref<NSString> oldTransitionIDFromXylaraTransitionID(const Ref<NSString> &engineID) override {
        if (!engineID) return nullptr;
        std::string name = engineID->UTF8String();
        name = name.substr(0, name.find('/'));
        for (const auto &[from, to] : kEngineTransitions)
            if (name == from) return NSString::stringWithUTF8String(to);
        return NSString::stringWithUTF8String(name);
    }
};

BuiltInSlideshowEngine gNeutralEngine;
AlbumSlideshowEngine *gEngine = nullptr;

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

// A number's or a text's truth, integer and float values.
bool boolOf(const id &v) {
    if (auto n = kr_cast<NSNumber>(v)) return n->boolValue();
    if (auto s = kr_cast<NSString>(v)) return s->boolValue();
    return false;
}
double doubleOf(const id &v) {
    if (auto n = kr_cast<NSNumber>(v)) return n->doubleValue();
    if (auto s = kr_cast<NSString>(v)) return s->doubleValue();
    return 0;
}

// A localized text of the application, nil when it has none.
Ref<NSString> localizedOrNil(const char *key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->lookUpLocalizedString(NSString::stringWithUTF8String(key), nullptr) : nullptr;
}

// The older keys, in the order of the settings XML.
const char *const kOlderKeys[] = {"Background_Music", "Playlist_Name",   "Song_Path",         "Song_Title",
                                  "Repeat_Show",      "Random_Show",     "Seconds_Per_Slide", "Show_Use_Titles",
                                  "Show_Use_Rankings", "Show_Controls",  "Show_Fill_Screen",  "Transition_Name",
                                  "Transition_Direction", "Transition_ID", "Transition_Speed", "Auto_Pan_And_Zoom"};
const char *const kTextKeys[] = {"Playlist_Name", "Song_Path", "Song_Title", "Transition_Name", "Transition_ID"};

bool isOneOf(const Ref<NSString> &name, const char *const *keys, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (name->isEqualToString(NSString::stringWithUTF8String(keys[i]))) return true;
    return false;
}

// A decimal text read in the standard locale.
double decimalOf(const Ref<NSString> &text) {
    std::string s = text ? std::string(text->UTF8String()) : std::string();
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    double v = c ? strtod_l(s.c_str(), nullptr, c) : std::strtod(s.c_str(), nullptr);
    if (c) freelocale(c);
    return std::isfinite(v) ? v : 0;
}

constexpr uint32_t fourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

struct TransitionCode {
    const char *identifier;
    uint32_t code;
};
const TransitionCode kTransitionCodes[] = {
    {"Dissolve", fourCC("xdis")},  {"Push", fourCC("push")},        {"Cube", fourCC("cube")},
    {"Flip", fourCC("flip")},      {"Wipe", fourCC("wipe")},        {"Mosaic Flip Large", fourCC("mfll")},
    {"Page Flip", fourCC("pflp")}, {"Fade Through Black", fourCC("fdtb")}, {"Reveal", fourCC("reve")},
    {"Twirl", fourCC("twrl")},
};

struct DirectionCode {
    int32_t direction;
    uint32_t code;
};
const DirectionCode kDirectionCodes[] = {
    {1, fourCC("righ")}, {5, fourCC("righ")}, {2, fourCC("left")}, {6, fourCC("left")},
    {3, fourCC("down")}, {14, fourCC("down")}, {4, fourCC("up  ")}, {7, fourCC("up  ")},
    {8, fourCC("up  ")}, {13, fourCC("up  ")},
};

}  // namespace

AlbumSlideshowEngine &AlbumSlideshow() { return gEngine ? *gEngine : gNeutralEngine; }
void AlbumSetSlideshowEngine(AlbumSlideshowEngine *engine) { gEngine = engine; }
bool AlbumSlideshowEngineInstalled() { return gEngine != nullptr; }
AlbumSlideshowEngine &AlbumBuiltInSlideshowEngine() { return gNeutralEngine; }

// ---- Comments

Ref<NSString> Album::comments() const { return kr_cast<NSString>(attribute("AAnnotation"_ns)); }

void Album::setComments(const Ref<NSString> &comments) {
    if (comments) setAttribute("AAnnotation"_ns, comments);
    else removeAttribute("AAnnotation"_ns);
    notifyChangedFields(kAlbumChangedComments);
}

// ---- Slideshow getters

namespace {

// The album's attribute, else the user default of the same key.
id attributeOrDefault(const Album &album, const char *key) {
    Ref<NSString> k = NSString::stringWithUTF8String(key);
    id v = album.attribute(k);
    return v ? v : defaults()->objectForKey(k);
}

}  // namespace

float KRDictionaryFloatForKey(const Ref<NSDictionary> &dictionary, const Ref<NSString> &key) {
    return dictionary && key ? float(doubleOf(dictionary->objectForKey(key))) : 0.0f;
}

bool Album::backgroundMusicEnabled() const { return boolOf(attributeOrDefault(*this, "XylaraPlaysMusicAttr")); }
bool Album::repeatSlideShow() const { return boolOf(attributeOrDefault(*this, "XylaraRepeatSlideshow")); }
bool Album::randomSlideShow() const { return boolOf(attributeOrDefault(*this, "XylaraShuffleSlides")); }
bool Album::slideShowUseTitles() const { return boolOf(attributeOrDefault(*this, "XylaraShowCaptions")); }
bool Album::slideShowFillScreen() const { return boolOf(attributeOrDefault(*this, "XylaraScalePhotos")); }
int32_t Album::slideShowTransitionDirection() const {
    return int32_t(doubleOf(attributeOrDefault(*this, "XylaraTransitionDirection")));
}
float Album::slideShowTransitionSpeed() const {
    return float(doubleOf(attributeOrDefault(*this, "XylaraTransitionDuration")));
}

bool Album::slideShowAutoPanAndZoom() const {
    auto style = kr_cast<NSString>(attributeOrDefault(*this, "XylaraStyle"));
    return style && style->isEqualToString("KenBurns"_ns);
}

Ref<NSString> Album::slideshowSongPath() const {
    auto paths = kr_cast<NSArray>(attribute("XylaraSongPathsAttr"_ns));
    if (paths && paths->count() > 0) return kr_cast<NSString>(paths->objectAtIndex(0));
    return defaults()->stringForKey("BackgroundMusicPath"_ns);
}

Ref<NSString> Album::slideshowPlaylistName() const {
    id has = attribute("XylaraHasPlaylist"_ns);
    return has && boolOf(has) ? kr_cast<NSString>(attribute("XylaraPlaylistNameAttr"_ns)) : nullptr;
}

Ref<NSString> Album::slideShowSongTitle() {
    if (auto title = kr_cast<NSString>(attribute("Song_Title"_ns))) return title;
    if (auto path = kr_cast<NSString>(attribute("Song_Path"_ns)))
        if (auto title = QTUtils::getSongTitleForPath(path)) {
            setAttribute("Song_Title"_ns, title);
            markAsModified();
            return title;
        }
    if (auto playlist = kr_cast<NSString>(attribute("Playlist_Name"_ns))) return playlist;
    if (auto title = defaults()->stringForKey("BackgroundMusicTitle"_ns)) return title;
    return ""_ns;
}

Ref<NSString> Album::slideShowTransitionName() const {
    auto name = kr_cast<NSString>(attribute("Transition_Name"_ns));
    if (!name) name = defaults()->stringForKey("SlideTransitionName"_ns);
    if (!name) return nullptr;
    auto oldMosaic = localizedOrNil("SSOldMosaicFlipID"), newMosaic = localizedOrNil("SSNewMosaicFlipID");
    return oldMosaic && newMosaic && name->isEqualToString(oldMosaic) ? newMosaic : name;
}

Ref<NSString> Album::slideshowTransitionIdentifier() const {
    if (auto xylara = kr_cast<NSString>(attribute("XylaraTransitionID"_ns)))
        if (auto old = AlbumSlideshow().oldTransitionIDFromXylaraTransitionID(xylara)) return old;
    auto fallback = defaults()->stringForKey("XylaraTransitionID"_ns);
    return fallback ? AlbumSlideshow().oldTransitionIDFromXylaraTransitionID(fallback) : nullptr;
}

// ---- Slideshow setters: nothing when the getter already answers the value.

namespace {

void writeOlder(Album &album, const char *key, const id &value) {
    album.setAttribute(NSString::stringWithUTF8String(key), value);
    album.markAsModified();
}

}  // namespace

void Album::setEnableBackgroundMusic(bool enable) {
    if (enable != backgroundMusicEnabled()) writeOlder(*this, "Background_Music", NSNumber::numberWithBool(enable));
}
void Album::setSecondsPerSlide(int32_t seconds) {
    if (seconds != secondsPerSlide()) writeOlder(*this, "Seconds_Per_Slide", NSNumber::numberWithInt(seconds));
}
void Album::setRepeatSlideShow(bool on) {
    if (on != repeatSlideShow()) writeOlder(*this, "Repeat_Show", NSNumber::numberWithInt(on));
}
void Album::setRandomSlideShow(bool on) {
    if (on != randomSlideShow()) writeOlder(*this, "Random_Show", NSNumber::numberWithInt(on));
}
void Album::setSlideShowUseTitles(bool on) {
    if (on != slideShowUseTitles()) writeOlder(*this, "Show_Use_Titles", NSNumber::numberWithInt(on));
}
void Album::setSlideShowUseRankings(bool on) {
    if (on != slideShowUseRankings()) writeOlder(*this, "Show_Use_Rankings", NSNumber::numberWithInt(on));
}
void Album::setSlideShowAutoPanAndZoom(bool on) {
    if (on != slideShowAutoPanAndZoom()) writeOlder(*this, "Auto_Pan_And_Zoom", NSNumber::numberWithInt(on));
}
void Album::setSlideShowShowControls(bool on) {
    if (on != slideShowShowControls()) writeOlder(*this, "Show_Controls", NSNumber::numberWithInt(on));
}
void Album::setSlideShowFillScreen(bool on) {
    if (on != slideShowFillScreen()) writeOlder(*this, "Show_Fill_Screen", NSNumber::numberWithInt(on));
}
void Album::setSlideShowTransitionDirection(int32_t direction) {
    if (direction != slideShowTransitionDirection())
        writeOlder(*this, "Transition_Direction", NSNumber::numberWithInt(direction));
}
void Album::setSlideShowTransitionSpeed(float speed) {
    if (speed != slideShowTransitionSpeed()) writeOlder(*this, "Transition_Speed", NSNumber::numberWithFloat(speed));
}

void Album::setSlideShowTransitionName(const Ref<NSString> &name) {
    if (StringUtil::sameText(name, slideShowTransitionName())) return;
    writeOlder(*this, "Transition_Name", name);
    writeOlder(*this, "Transition_Direction", NSNumber::numberWithInt(0));
}

void Album::setSlideshowTransitionIdentifier(const Ref<NSString> &identifier) {
    if (StringUtil::sameText(identifier, slideshowTransitionIdentifier())) return;
    writeOlder(*this, "Transition_ID", identifier);
    writeOlder(*this, "Transition_Direction", NSNumber::numberWithInt(0));
}

void Album::setSlideShowSongPath(const Ref<NSString> &path) {
    auto stored = kr_cast<NSString>(attribute("Song_Path"_ns));
    if (path && stored && path->isEqualToString(stored)) return;
    if (path) {
        setAttribute("Song_Path"_ns, path);
        setAttribute("Song_Title"_ns, QTUtils::getSongTitleForPath(path));
    } else {
        removeAttribute("Song_Path"_ns);
        removeAttribute("Song_Title"_ns);
    }
    notifyChangedFields(kAlbumChangedSongPath);
}

namespace {
std::atomic<bool> gInDragMusicEvent{false};
}

bool Album::inDragMusicEvent() { return gInDragMusicEvent.load(); }

void Album::validateMusicChange(NSTimer *timer) {
    Ref<NSString> path = timer ? kr_cast<NSString>(timer->userInfo()) : nullptr;
    gInDragMusicEvent.store(true);
    int answer = DBRunAlert("SSMusicMakeDefault", "", {"OK", "Cancel"});
    if (answer == 0 && path && path->length() > 0) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(path, "BackgroundMusicPath"_ns);
        AlbumApp().addSongToMusicChoices(path);
        defaults->synchronize();
        if (mDB) mDB->beginWriteTransaction();
        setSlideShowSongPath(path);
        if (mDB) mDB->endTransaction();
    }
    gInDragMusicEvent.store(false);
}

void Album::setSlideShowPlaylistName(const Ref<NSString> &name) {
    auto stored = kr_cast<NSString>(attribute("Playlist_Name"_ns));
    if (name && stored && name->isEqualToString(stored)) return;
    if (name) setAttribute("Playlist_Name"_ns, name);
    else removeAttribute("Playlist_Name"_ns);
    markAsModified();
}

void Album::upgradeSlideshowAttributes() {
    if (auto old = kr_cast<NSString>(attribute("Transition_ID"_ns)))
        if (auto xylara = AlbumSlideshow().oldTransitionIDToXylaraTransitionID(old))
            setAttribute("XylaraTransitionID"_ns, xylara);
    if (id seconds = attribute("Seconds_Per_Slide"_ns))
        setAttribute("XylaraTransitionDuration"_ns, NSNumber::numberWithDouble(double(int32_t(doubleOf(seconds)))));
}

// ---- Settings XML

Ref<NSXMLElement> Album::slideshowSettingsXML() const {
    auto element = NSXMLNode::elementWithName("slideshowSettings"_ns);
    for (const char *key : kOlderKeys) {
        Ref<NSString> name = NSString::stringWithUTF8String(key);
        id value = attribute(name);
        Ref<NSString> text = kr_cast<NSString>(value);
        if (auto n = kr_cast<NSNumber>(value)) text = n->stringValue();
        if (text) element->addChild(NSXMLNode::elementWithName(name, text));
    }
    return element;
}

void Album::setSlideshowSettings(const Ref<NSString> &xml) {
    Ref<NSError> error;
    auto element = xml ? NSXMLElement::elementWithXMLString(xml, &error) : nullptr;
    if (element && !error) setSlideshowSettingsXML(element);
}

void Album::setSlideshowSettingsXML(const Ref<NSXMLElement> &element) {
    if (!element) return;
    for (NSUInteger i = 0; i < element->childCount(); ++i) {
        auto child = kr_cast<NSXMLElement>(element->childAtIndex(i));
        if (!child || !child->name()) continue;
        Ref<NSString> name = child->name(), text = child->stringValue();
        try {
            if (isOneOf(name, kTextKeys, std::size(kTextKeys))) setAttribute(name, text);
            else if (name->isEqualToString("Transition_Speed"_ns))
                setAttribute(name, NSNumber::numberWithFloat(float(decimalOf(text))));
            else if (isOneOf(name, kOlderKeys, std::size(kOlderKeys))) {
                double v = decimalOf(text);
                setAttribute(name, NSNumber::numberWithUnsignedLong(v > 0 ? (unsigned long)(v) : 0));
            }
        } catch (const NSExceptionError &) {
            // An unusable child is skipped; the next one is read.
        }
    }
}

// ---- Disc-authoring codes

uint32_t Album::slideShowTransitionForExportToDiscora() const {
    auto identifier = slideshowTransitionIdentifier();
    if (identifier)
        for (const auto &t : kTransitionCodes)
            if (identifier->isEqualToString(NSString::stringWithUTF8String(t.identifier))) return t.code;
    return fourCC("none");
}

uint32_t Album::slideShowTransitionDirectionForExportToDiscora() const {
    int32_t direction = slideShowTransitionDirection();
    for (const auto &d : kDirectionCodes)
        if (d.direction == direction) return d.code;
    return fourCC("none");
}

// ---- Publishing

Ref<NSMutableDictionary> Album::publishSettings() const {
    auto settings = NSMutableDictionary::dictionary();
    if (auto n = name()) settings->setObject(n, "KRHPublishSetNameKey"_ns);
    if (auto c = comments()) settings->setObject(c, "KRHPublishSetCommentsKey"_ns);
    if (auto xml = slideshowSettingsXML()->XMLString()) settings->setObject(xml, "KRHPublishSetSlideshowSettingsKey"_ns);
    return settings;
}

bool Album::canPublish() const {
    return isLumiflowed() || isInGroup(kPredefinedGroup | kFolderGroup | kSmartGroup | kUserCreatedGroup |
                                       kPublishedGroup | kShelfGroup);
}

bool Album::isPublishedToService(const Ref<NSString> &key) const {
    auto service = publishServiceKey();
    return key && service && key->isEqualToString(service);
}

// ---- Export values

void AlbumExportSlideshowValues(AlbumXMLAlbum &entry, const Album &album, const Album &settings) {
    entry.comments = album.comments();
    entry.isSlideshow = dynamic_cast<const SlideshowAlbum *>(&album) != nullptr;
    entry.slideshowSongPath = album.slideshowSongPath();
    entry.slideshowTransitionIdentifier = album.slideshowTransitionIdentifier();
    entry.publishServiceXMLName = album.publishServiceXMLName();
    AlbumXMLAlbumEnd &e = entry.end;
    e.backgroundMusicEnabled = album.backgroundMusicEnabled();
    e.repeatSlideShow = album.repeatSlideShow();
    e.secondsPerSlide = settings.secondsPerSlide();
    e.slideShowUseTitles = album.slideShowUseTitles();
    e.songPath = settings.slideshowSongPath();
    e.playlistName = settings.slideshowPlaylistName();
    e.transitionDirection = settings.slideShowTransitionDirection();
    e.transitionIdentifier = settings.slideshowTransitionIdentifier();
    e.transitionSpeed = settings.slideShowTransitionSpeed();
    e.autoPanAndZoom = album.slideShowAutoPanAndZoom();
    e.randomSlideShow = album.randomSlideShow();
}
