#include "platform/TambaSlideshow/XMDocument.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

KR_DEFINE_CLASS(XMDocument, NSObject)
KR_CODING_CLASS(XMDocument, 0)

id XMDocument::documentAttributeForKey(const Ref<NSString> &key) const {
    return key ? mAttributes->objectForKey(key) : nullptr;
}

void XMDocument::setDocumentAttribute(const id &value, const Ref<NSString> &key) {
    if (!key) return;
    if (value) mAttributes->setObject(value, key);
    else mAttributes->removeObjectForKey(key);
}

Ref<NSArray> XMDocument::audioPaths() const { return mAudioPaths; }

Ref<NSArray> XMDocument::audioPlaylist() const {
    Ref<NSMutableArray> playlist = NSMutableArray::array();
    double start = 0;
    for (NSUInteger i = 0; i < mAudioPaths->count(); ++i) {
        auto path = kr_cast<NSString>(mAudioPaths->objectAtIndex(i));
        if (!path) continue;
        XMAssetManager &assets = XMAssetManager::sharedManager();
        const double from = assets.startTimeForAssetAtPath(path), to = assets.stopTimeForAssetAtPath(path);
        const double length = std::isfinite(to - from) && to > from ? to - from : 0;
        Ref<NSMutableDictionary> song = NSMutableDictionary::dictionary();
        song->setObject(path, "path"_ns);
        song->setObject(NSNumber::numberWithDouble(start), "startTime"_ns);
        song->setObject(NSNumber::numberWithDouble(length), "duration"_ns);
        playlist->addObject(song);
        start += length;
    }
    return playlist;
}

void XMDocument::setAudioPaths(const Ref<NSArray> &paths) { mAudioPaths = paths ? paths : NSArray::array(); }

namespace {

// The strings of a list; other members are dropped.
Ref<NSArray> StringsOf(const Ref<NSArray> &list) {
    Ref<NSMutableArray> strings = NSMutableArray::array();
    for (NSUInteger i = 0, n = list ? list->count() : 0; i < n; ++i)
        if (auto s = kr_cast<NSString>(list->objectAtIndex(i))) strings->addObject(s);
    return strings;
}

double OptionDouble(const Ref<NSDictionary> &options, NSStringConstant key, double fallback) {
    auto n = options ? kr_cast<NSNumber>(options->objectForKey(NSString::stringWithUTF8String(key.UTF8String())))
                     : nullptr;
    const double value = n ? n->doubleValue() : fallback;
    return std::isfinite(value) && value >= 0 ? value : fallback;
}

// A slide's time in a style: long enough for the transitions into and out
// of it and two seconds between them, never under the options' minimum.
double StyleEffectDuration(const Ref<NSDictionary> &options) {
    const double transitionTime = OptionDouble(options, kXMAuthoringTransitionDuration, 1.0);
    return std::max(OptionDouble(options, kXMAuthoringMinimumEffectDuration, 1.0), 2.0 + 2 * transitionTime);
}

// The style's move as the slide's Ken Burns paths: its zoom, and its crop's
// centre, from the start (time 0) to the end (time 1).
void MoveSlide(XMSlide &slide, const XMSlideMove &move) {
    auto zoom = makeRef<XMAnimationPath>();
    zoom->addScalarKeyframe(move.zoom, 0);
    zoom->addScalarKeyframe(move.endZoom, 1.0);
    slide.setAnimationPath(zoom, NSString::stringWithUTF8String(kXMSlideAnimatedCropZoomKey.UTF8String()));
    auto centre = makeRef<XMAnimationPath>();
    centre->addPointKeyframe(XMCropCentre(1, move.zoom, move.panX), XMCropCentre(1, move.zoom, move.panY), 0);
    centre->addPointKeyframe(XMCropCentre(1, move.endZoom, move.endPanX), XMCropCentre(1, move.endZoom, move.endPanY),
                             1.0);
    slide.setAnimationPath(centre, NSString::stringWithUTF8String(kXMSlideAnimatedCropCenterKey.UTF8String()));
}

}  // namespace

void XMDocument::setVideoPaths(const Ref<NSArray> &paths) { mVideoPaths = StringsOf(paths); }

void XMDocument::addVideoPaths(const Ref<NSArray> &paths) {
    Ref<NSMutableArray> all = mVideoPaths->mutableCopy();
    all->addObjectsFromArray(StringsOf(paths));
    mVideoPaths = all;
}

Ref<NSDictionary> XMDocument::propertiesForMediaPath(const Ref<NSString> &path) const {
    return path ? kr_cast<NSDictionary>(mMediaProperties->objectForKey(path)) : nullptr;
}

void XMDocument::setProperties(const Ref<NSDictionary> &properties, const Ref<NSString> &path) {
    if (!path) return;
    if (properties) mMediaProperties->setObject(properties, path);
    else mMediaProperties->removeObjectForKey(path);
}

std::vector<Ref<XMSlide>> XMDocument::allSlides() const {
    std::vector<Ref<XMSlide>> slides;
    for (const Ref<XMLayer> &layer : mLayers)
        for (const Ref<XMEffectContainer> &container : layer->effectContainers())
            for (const Ref<XMEffect> &effect : container->effects())
                slides.insert(slides.end(), effect->slides().begin(), effect->slides().end());
    return slides;
}

// One layer; per medium a container of the options' times with one picture
// effect and the transition the options list first (none for an empty
// list; the style's own when they list none). The delegate decides what each container and slide keeps.
void XMDocument::layOut(XMAuthoringDelegate *delegate) {
    auto options = kr_cast<NSDictionary>(documentAttributeForKey(kXMDocumentAuthoringOptions));
    auto transitions = options ? kr_cast<NSArray>(options->objectForKey(
                                     NSString::stringWithUTF8String(kXMAuthoringTransitionList.UTF8String())))
                               : nullptr;
    Ref<NSString> transitionID = XMStyleManager::sharedManager().transitionIDForStyleID(mStyleID);
    if (transitions) transitionID = transitions->count() ? kr_cast<NSString>(transitions->objectAtIndex(0)) : nullptr;
    const double transitionTime = OptionDouble(options, kXMAuthoringTransitionDuration, 1.0);
    const double duration = StyleEffectDuration(options);
    const std::vector<XMSlideMove> moves = XMStyleManager::sharedManager().movesForStyleID(mStyleID);
    auto layer = makeRef<XMLayer>();
    for (NSUInteger i = 0; i < mVideoPaths->count(); ++i) {
        auto container = makeRef<XMEffectContainer>();
        auto effect = XMEffect::effectWithEffectID("Slide"_ns);
        auto slide = XMSlide::slideWithPath(kr_cast<NSString>(mVideoPaths->objectAtIndex(i)));
        effect->addSlide(slide);
        container->addEffect(effect);
        layer->addEffectContainer(container);
        container->setDuration(duration);
        const int index = static_cast<int>(i);
        if (delegate && !delegate->shouldUseDefaultTransitionForEffectContainer(this, container.get(), index, 0)) {
            container->setTransition(delegate->needsTransitionForEffectContainer(this, container.get(), index, 0));
        } else if (transitionID) {
            Ref<NSArray> parts = transitionID->componentsSeparatedByString("/"_ns);
            auto transition = XMTransition::transitionWithTransitionID(kr_cast<NSString>(parts->objectAtIndex(0)));
            if (parts->count() > 1) transition->setPresetID(kr_cast<NSString>(parts->objectAtIndex(1)));
            transition->setDuration(transitionTime);
            container->setTransition(transition);
        }
        if (delegate && !delegate->shouldUseDefaultFiltersForSlide(this, slide.get(), 0, index, 0))
            slide->setFilters(delegate->needsFiltersForSlide(this, slide.get(), 0, index, 0));
        if (delegate && !delegate->shouldUseDefaultAnimatedPathsForSlide(this, slide.get(), effect.get()))
            delegate->needsAnimationPathsAppliedForSlide(this, slide.get(), effect.get());
        else if (!moves.empty())
            MoveSlide(*slide, moves[i % moves.size()]);
    }
    std::lock_guard<std::recursive_mutex> hold(mXylaraDocument.montage());
    mLayers = {layer};
    placeTitle(options);
}

void XMDocument::placeTitle(const Ref<NSDictionary> &options) {
    std::lock_guard<std::recursive_mutex> hold(mXylaraDocument.montage());
    if (mLayers.size() > 1) mLayers.resize(1);
    if (mLayers.empty() || mLayers.front()->effectContainers().empty()) return;
    auto use = options ? kr_cast<NSNumber>(options->objectForKey(kXMAuthoringUseTitleEffect)) : nullptr;
    auto titles = options ? kr_cast<NSArray>(options->objectForKey(kXMAuthoringTitleStrings)) : nullptr;
    if ((use && !use->boolValue()) || !titles) return;
    Ref<NSMutableArray> texts = NSMutableArray::array();
    for (NSUInteger i = 0; i < titles->count(); ++i) {
        const id &title = titles->objectAtIndex(i);
        auto styled = kr_cast<NSAttributedString>(title);
        auto text = styled ? styled->string() : kr_cast<NSString>(title);
        texts->addObject(text ? text : ""_ns);
    }
    if (texts->count() == 0 || kr_cast<NSString>(texts->objectAtIndex(0))->length() == 0) return;
    auto container = makeRef<XMEffectContainer>();
    container->addEffect(XMEffectManager::effectWithEffectID("Title"_ns, texts));
    container->setDuration(mLayers.front()->effectContainers().front()->duration());
    auto layer = makeRef<XMLayer>();
    layer->addEffectContainer(container);
    mLayers.push_back(layer);
}

Ref<XMDocument> XMDocument::unarchiveDocumentFromData(const Ref<NSData> &data, Ref<NSError> *error) {
    id root;
    try {
        root = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    } catch (const NSExceptionError &) {
        root = nullptr;
    }
    auto document = kr_cast<XMDocument>(root);
    if (!document && error)
        *error = NSError::errorWithDomain("XMDocumentErrorDomain"_ns, 1,
                                          NSDictionary::dictionaryWithObject("The slideshow could not be read."_ns,
                                                                             "NSLocalizedDescription"_ns));
    return document;
}

void XMDocument::encodeWithCoder(NSCoder &coder) const {
    coder.encodeObjectForKey(mAttributes, "attributes");
    coder.encodeObjectForKey(mAudioPaths, "audioPaths");
    coder.encodeObjectForKey(mVideoPaths, "videoPaths");
    coder.encodeObjectForKey(mMediaProperties, "mediaProperties");
    coder.encodeObjectForKey(mStyleID, "styleID");
    coder.encodeIntForKey(mLoopingMode, "loopingMode");
    std::vector<id> layers(mLayers.begin(), mLayers.end());
    coder.encodeObjectForKey(NSArray::arrayWithVector(std::move(layers)), "layers");
}

void XMDocument::initWithCoder(NSCoder &coder) {
    if (auto attributes = kr_cast<NSDictionary>(coder.decodeObjectForKey("attributes")))
        mAttributes = attributes->mutableCopy();
    setAudioPaths(StringsOf(kr_cast<NSArray>(coder.decodeObjectForKey("audioPaths"))));
    setVideoPaths(kr_cast<NSArray>(coder.decodeObjectForKey("videoPaths")));
    if (auto properties = kr_cast<NSDictionary>(coder.decodeObjectForKey("mediaProperties")))
        mMediaProperties = properties->mutableCopy();
    mStyleID = kr_cast<NSString>(coder.decodeObjectForKey("styleID"));
    mLoopingMode = coder.decodeIntForKey("loopingMode") == 4 ? 4 : 2;
    auto layers = kr_cast<NSArray>(coder.decodeObjectForKey("layers"));
    for (NSUInteger i = 0, n = layers ? layers->count() : 0; i < n; ++i)
        if (auto layer = kr_cast<XMLayer>(layers->objectAtIndex(i))) mLayers.push_back(layer);
}

long XMDocument::applyStyle(const Ref<NSString> &styleID) {
    mStyleID = styleID;
    layOut(XMAuthoringController::sharedController().delegate());
    auto options = kr_cast<NSDictionary>(documentAttributeForKey(kXMDocumentAuthoringOptions));
    auto seed = options ? kr_cast<NSNumber>(options->objectForKey(kXMAuthoringSeed)) : nullptr;
    if (seed && seed->longValue() > 0) return seed->longValue();
    // A new seed follows from the style and the media, so that the same
    // show laid out again (another run over the same library) is the same.
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const char *text) {
        for (const char *c = text ? text : ""; *c; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
        hash = (hash ^ 0xffu) * 16777619u;
    };
    mix(styleID ? styleID->UTF8String().c_str() : nullptr);
    for (NSUInteger i = 0; i < mVideoPaths->count(); ++i) {
        auto path = kr_cast<NSString>(mVideoPaths->objectAtIndex(i));
        mix(path ? path->UTF8String().c_str() : nullptr);
    }
    return 1 + static_cast<long>(hash % 0x7fffffffu);
}

namespace {
XMAuthoringController *gController = nullptr;
XMSongManager *gSongManager = nullptr;
XMStyleManager *gStyleManager = nullptr;
XMAssetManager *gAssetManager = nullptr;
}  // namespace

XMAuthoringController &XMAuthoringController::sharedController() {
    static XMAuthoringController own;
    return gController ? *gController : own;
}

void XMAuthoringController::setSharedController(XMAuthoringController *controller) { gController = controller; }

namespace {

double Seconds(const Ref<NSDictionary> &entry, const char *key) {
    auto n = entry ? kr_cast<NSNumber>(entry->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->doubleValue() : 0;
}

// The show's length of music and its beats in show time, ascending.
double MusicOf(XMDocument *document, std::vector<double> &beats) {
    Ref<NSArray> playlist = document->audioPlaylist();
    double total = 0;
    for (NSUInteger i = 0; i < playlist->count(); ++i) {
        auto song = kr_cast<NSDictionary>(playlist->objectAtIndex(i));
        const double start = Seconds(song, "startTime"), length = Seconds(song, "duration");
        auto path = kr_cast<NSString>(song->objectForKey("path"_ns));
        const double from = XMAssetManager::sharedManager().startTimeForAssetAtPath(path);
        Ref<NSArray> found = XMSongManager::sharedManager().cachedBeatsForSongAtPath(path);
        for (NSUInteger b = 0, n = found ? found->count() : 0; b < n; ++b) {
            auto beat = kr_cast<NSNumber>(found->objectAtIndex(b));
            const double at = beat ? beat->doubleValue() - from : -1;
            if (std::isfinite(at) && at > 0 && at < length) beats.push_back(start + at);
        }
        total = start + length;
    }
    std::sort(beats.begin(), beats.end());
    return total;
}

// The times at which the slides change when `count` slides share `total`
// seconds: each even share moved to the nearest beat that keeps the changes
// in order, the last at the end.
std::vector<double> ChangesOnBeats(size_t count, double total, const std::vector<double> &beats) {
    std::vector<double> changes;
    double previous = 0;
    for (size_t i = 1; i < count; ++i) {
        const double even = total * static_cast<double>(i) / static_cast<double>(count);
        double best = even;
        double distance = INFINITY;
        for (double beat : beats) {
            if (beat <= previous || beat >= total) continue;
            if (std::fabs(beat - even) >= distance) continue;
            distance = std::fabs(beat - even);
            best = beat;
        }
        if (best <= previous) best = even;
        changes.push_back(best);
        previous = best;
    }
    changes.push_back(total);
    return changes;
}

}  // namespace

// The music must give every slide at least the options' shortest time.
bool XMAuthoringController::canDocumentFitToAudio(XMDocument *document, const Ref<NSDictionary> &options,
                                                  double *requiredAudioDuration) {
    if (requiredAudioDuration) *requiredAudioDuration = 0;
    if (!document || document->audioPaths()->count() == 0) return false;
    const double required = OptionDouble(options, kXMAuthoringMinimumEffectDuration, 1.0) *
                            static_cast<double>(document->videoPaths()->count());
    if (requiredAudioDuration) *requiredAudioDuration = required;
    std::vector<double> beats;
    const double music = MusicOf(document, beats);
    return music > 0 && music >= required;
}

void XMAuthoringController::scaleDurationsInDocument(XMDocument *document, const Ref<NSDictionary> &options) {
    if (!document || document->layers().empty()) return;
    std::lock_guard<std::recursive_mutex> hold(document->xylaraDocument()->montage());
    const auto &containers = document->layers().front()->effectContainers();
    if (containers.empty()) return;
    auto mode = options ? kr_cast<NSNumber>(options->objectForKey(kXMAuthoringAudioScalingMode)) : nullptr;
    std::vector<double> beats;
    const double music = mode && mode->intValue() == 1 ? MusicOf(document, beats) : 0;
    if (music > 0) {
        double previous = 0;
        const std::vector<double> changes = ChangesOnBeats(containers.size(), music, beats);
        for (size_t i = 0; i < containers.size(); ++i) {
            containers[i]->setDuration(changes[i] - previous);
            previous = changes[i];
        }
    } else {
        const double scale = OptionDouble(options, kXMAuthoringLayerTimeScale, 1.0);
        const double duration = StyleEffectDuration(options) * (scale > 0 ? scale : 1.0);
        for (const Ref<XMEffectContainer> &container : containers) container->setDuration(duration);
    }
    // The title stays over the first slide.
    for (size_t i = 1; i < document->layers().size(); ++i)
        for (const Ref<XMEffectContainer> &title : document->layers()[i]->effectContainers())
            title->setDuration(containers.front()->duration());
}

void XMAuthoringController::prepareDocumentForPlayback(XMDocument *document, const Ref<NSDictionary> &) {
    if (document && document->layers().empty() && document->videoPaths()->count() > 0) document->layOut(mDelegate);
}

void XMAuthoringController::reconfigureImagesInDocument(XMDocument *document, const Ref<NSDictionary> &) {
    if (document) document->layOut(mDelegate);
}

void XMAuthoringController::reconfigureTitleEffectInDocument(XMDocument *document, const Ref<NSDictionary> &options) {
    if (document) document->placeTitle(options);
}

void XMAuthoringController::prepareDocumentForExport(XMDocument *document, const Ref<NSDictionary> &) {
    if (document) document->setDocumentAttribute(NSNumber::numberWithBool(true), "preparedForExport"_ns);
}

namespace {
// The paths outside the index set, and those inside in order.
void SplitPaths(const Ref<NSArray> &paths, const Ref<NSIndexSet> &indexes, Ref<NSMutableArray> &kept,
                Ref<NSMutableArray> &picked) {
    kept = NSMutableArray::array();
    picked = NSMutableArray::array();
    for (NSUInteger i = 0; i < paths->count(); ++i)
        (indexes && indexes->containsIndex(i) ? picked : kept)->addObject(paths->objectAtIndex(i));
}
}  // namespace

void XMAuthoringController::insertVideoPaths(const Ref<NSArray> &paths, NSUInteger index, XMDocument *document,
                                             const Ref<NSDictionary> &) {
    if (!document || !paths) return;
    Ref<NSMutableArray> all = document->videoPaths()->mutableCopy();
    index = std::min(index, all->count());
    for (NSUInteger i = 0; i < paths->count(); ++i) all->insertObject(paths->objectAtIndex(i), index + i);
    document->setVideoPaths(all);
    document->layOut(mDelegate);
}

void XMAuthoringController::removeSlidesAtIndicies(const Ref<NSIndexSet> &indexes, XMDocument *document,
                                                   const Ref<NSDictionary> &) {
    if (!document) return;
    Ref<NSMutableArray> kept, removed;
    SplitPaths(document->videoPaths(), indexes, kept, removed);
    document->setVideoPaths(kept);
    document->layOut(mDelegate);
}

void XMAuthoringController::moveSlidesFromIndicies(const Ref<NSIndexSet> &indexes, NSUInteger toIndex,
                                                   XMDocument *document, const Ref<NSDictionary> &) {
    if (!document) return;
    Ref<NSMutableArray> kept, moved;
    SplitPaths(document->videoPaths(), indexes, kept, moved);
    // The target counts the slides before it that move away.
    NSUInteger before = 0;
    for (NSUInteger i = 0; i < toIndex && indexes; ++i) before += indexes->containsIndex(i) ? 1 : 0;
    NSUInteger at = std::min(toIndex - before, kept->count());
    for (NSUInteger i = 0; i < moved->count(); ++i) kept->insertObject(moved->objectAtIndex(i), at + i);
    document->setVideoPaths(kept);
    document->layOut(mDelegate);
}

XMCropController &XMCropController::sharedController() {
    static XMCropController own;
    return own;
}

XMEffectManager &XMEffectManager::sharedManager() {
    static XMEffectManager own;
    return own;
}

// White on the picture; the first text larger than those under it.
Ref<NSAttributedString> XMEffectManager::defaultStringForTextInEffectID(const Ref<NSString> &, const Ref<NSString> &,
                                                                        NSUInteger index) {
    Ref<NSDictionary> style = NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::labelFontOfSize(index == 0 ? 28.0f : 20.0f), NSFontAttributeName, NSColor::whiteColor(),
        NSForegroundColorAttributeName);
    return NSAttributedString::attributedStringWithString(index == 0 ? "Caption"_ns : "Subcaption"_ns, style);
}

Ref<XMEffect> XMEffectManager::effectWithEffectID(const Ref<NSString> &effectID, const Ref<NSArray> &strings) {
    Ref<XMEffect> effect = XMEffect::effectWithEffectID(effectID);
    for (NSUInteger i = 0, n = strings ? strings->count() : 0; i < n; ++i) {
        auto plain = kr_cast<NSString>(strings->objectAtIndex(i));
        auto text = kr_cast<NSMutableAttributedString>(
            sharedManager().defaultStringForTextInEffectID(effectID, "Default"_ns, i)->mutableCopy());
        text->replaceCharactersInRange(NSMakeRange(0, text->length()), plain ? plain : NSString::string());
        effect->addText(XMText::textWithAttributedString(text));
    }
    return effect;
}

XMAssetManager &XMAssetManager::sharedManager() {
    static XMAssetManager own;
    return gAssetManager ? *gAssetManager : own;
}

void XMAssetManager::setSharedManager(XMAssetManager *manager) { gAssetManager = manager; }

XMStyleManager &XMStyleManager::sharedManager() {
    static XMStyleManager own;
    return gStyleManager ? *gStyleManager : own;
}

void XMStyleManager::setSharedManager(XMStyleManager *manager) { gStyleManager = manager; }

std::string XMStyleManager::stylesFolder() {
    return KRGeneratedResourceFolder("KR_SLIDESHOW_STYLES_DIR", "SlideshowStyles", KR_SLIDESHOW_STYLES_BUILD_DIR);
}

namespace {

bool IsPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsFile(const std::string &path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The picture a style's parameters name under the key is in its folder;
// a key the style does not have needs nothing.
bool HasArt(const std::string &folder, const Ref<NSDictionary> &parameters, const Ref<NSString> &key, bool needed) {
    const id &entry = parameters->objectForKey(key);
    if (!entry) return !needed;
    auto name = kr_cast<NSString>(entry);
    return name && IsPlainName(name->UTF8String()) && IsFile(folder + "/" + name->UTF8String());
}

}  // namespace

namespace {

// A style's folder and parameters; nil for an id that is not a plain name
// or a folder without readable parameters.
Ref<NSDictionary> StyleParameters(const Ref<NSString> &styleID, std::string *folder) {
    if (!styleID || !IsPlainName(styleID->UTF8String())) return nullptr;
    *folder = XMStyleManager::stylesFolder() + "/" + styleID->UTF8String();
    if (!IsFile(*folder + "/Style.plist")) return nullptr;
    return NSDictionary::dictionaryWithContentsOfFile(NSString::stringWithUTF8String(*folder + "/Style.plist"));
}

}  // namespace

bool XMStyleManager::machineMeetsRequirementsForStyleID(const Ref<NSString> &styleID) {
    std::string folder;
    Ref<NSDictionary> parameters = StyleParameters(styleID, &folder);
    return parameters && HasArt(folder, parameters, "Background"_ns, true) && HasArt(folder, parameters, "Mat"_ns, false);
}

std::vector<XMSlideMove> XMStyleManager::movesForStyleID(const Ref<NSString> &styleID) {
    std::string folder;
    Ref<NSDictionary> parameters = StyleParameters(styleID, &folder);
    return parameters ? XMSlideMovesFromParameters(parameters) : std::vector<XMSlideMove>();
}

namespace {

// Six finite numbers; anything else is no move.
bool MoveOf(const id &entry, XMSlideMove *move) {
    auto numbers = kr_cast<NSArray>(entry);
    if (!numbers || numbers->count() != 6) return false;
    float *parts[] = {&move->zoom, &move->panX, &move->panY, &move->endZoom, &move->endPanX, &move->endPanY};
    for (NSUInteger i = 0; i < 6; ++i) {
        auto n = kr_cast<NSNumber>(numbers->objectAtIndex(i));
        const double value = n ? n->doubleValue() : NAN;
        if (!std::isfinite(value) || std::fabs(value) > 1e6) return false;
        *parts[i] = float(value);
    }
    return true;
}

}  // namespace

std::vector<XMSlideMove> XMSlideMovesFromParameters(const Ref<NSDictionary> &parameters) {
    std::vector<XMSlideMove> moves;
    auto list = parameters ? kr_cast<NSArray>(parameters->objectForKey("Moves"_ns)) : nullptr;
    for (NSUInteger i = 0, n = list ? std::min<NSUInteger>(list->count(), 64) : 0; i < n; ++i)
        if (XMSlideMove move; MoveOf(list->objectAtIndex(i), &move)) moves.push_back(move);
    return moves;
}

float XMCropCentre(float side, float zoom, float pan) {
    const float visible = side / zoom;
    const double travel = double(side) - double(visible);
    const double centre = ((0.5 - double(pan)) * double(side) - 0.5 * double(visible)) / travel;
    if (!std::isfinite(centre) || travel == 0) return 0.5f;
    return float(std::clamp(centre, 0.0, 1.0));
}

Ref<NSString> XMStyleManager::transitionIDForStyleID(const Ref<NSString> &styleID) {
    std::string folder;
    Ref<NSDictionary> parameters = StyleParameters(styleID, &folder);
    auto transition = parameters ? kr_cast<NSString>(parameters->objectForKey("Transition"_ns)) : nullptr;
    return transition && transition->length() ? transition : "Dissolve/Default"_ns;
}

bool XMAuthoringController::canScaleToAudioInDocument(XMDocument *document, const Ref<NSDictionary> &options) {
    return canDocumentFitToAudio(document, options, nullptr);
}

XMSongManager &XMSongManager::sharedManager() {
    static XMSongManager own;
    return gSongManager ? *gSongManager : own;
}

void XMSongManager::setSharedManager(XMSongManager *manager) { gSongManager = manager; }

Ref<NSArray> XMSongManager::cachedBeatsForSongAtPath(const Ref<NSString> &path) {
    if (!path) return nullptr;
    std::lock_guard<std::mutex> hold(mLock);
    auto found = mBeats.find(path->UTF8String());
    return found == mBeats.end() ? nullptr : found->second;
}

void XMSongManager::setCachedBeats(const Ref<NSString> &path, const Ref<NSArray> &beats) {
    std::lock_guard<std::mutex> hold(mLock);
    mBeats[path->UTF8String()] = beats;
}

Ref<NSDictionary> XMSongManager::descriptionForSongsAtPaths(const Ref<NSArray> &paths, XMSongProgressCallback progress,
                                                            const id &context) {
    Ref<NSMutableDictionary> beats = NSMutableDictionary::dictionary();
    const NSUInteger count = paths ? paths->count() : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        if (progress && !progress(static_cast<double>(i) / static_cast<double>(count), context)) break;
        auto path = kr_cast<NSString>(paths->objectAtIndex(i));
        if (!path) continue;
        Ref<NSArray> found = cachedBeatsForSongAtPath(path);
        if (!found) {
            found = analyseSong(path);
            setCachedBeats(path, found);
        }
        beats->setObject(found, path);
    }
    return beats;
}
