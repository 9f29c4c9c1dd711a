// Configuration passes of the themed show: what single slides have of their
// own (transition, Ken Burns move, filters, crop, duration) is captured
// before the framework rebuilds the slides, handed back while it works and
// marked again afterwards; the operations built on passes, random
// transitions and the caption effects.
#include "SlideShow/KRXylaraSlideshow.h"

#include "Album/Album.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDateFormatter.h"
#include "Utils/PhotoDate.h"
#include "Utils/PreferenceKeys.h"

#include <cfloat>

#include <cstdlib>
#include <mutex>

namespace {

Ref<NSString> S(const char *text) { return NSString::stringWithUTF8String(text); }
Ref<NSString> S(NSStringConstant key) { return NSString::stringWithUTF8String(key.UTF8String()); }

bool UserFlag(XMSlide *slide, const char *key) {
    auto n = slide ? kr_cast<NSNumber>(slide->userInfoAttributeForKey(S(key))) : nullptr;
    return n && n->boolValue();
}

XMEffectContainer *ContainerOf(XMSlide *slide) {
    return slide && slide->parentEffect() ? slide->parentEffect()->parentContainer() : nullptr;
}

// The slide a container answers for: the last slide of its first effect.
XMSlide *SlideOf(XMEffectContainer *container) {
    if (!container || container->effects().empty() || container->effects()[0]->slides().empty()) return nullptr;
    return container->effects()[0]->slides().back().get();
}

bool IsCaption(const Ref<XMEffect> &effect) { return effect && effect->effectID()->isEqualToString("LowerCaption"_ns); }

bool TwoTexts(int type) { return type == 2 || type == 4; }

}  // namespace

// -- Passes ------------------------------------------------------------------------------------

Ref<NSMutableDictionary> KRXylaraSlideshow::captureOf(XMSlide *slide) const {
    if (!_modifyingDocument || !_modifyingOptions || !slide || !slide->path()) return nullptr;
    return kr_cast<NSMutableDictionary>(_modifyingOptions->objectForKey(slide->path()));
}

void KRXylaraSlideshow::captureSlide(XMSlide *slide) {
    if (!slide->path()) return;
    Ref<NSMutableDictionary> capture = NSMutableDictionary::dictionary();
    if (slide->filters()->count()) capture->setObject(NSArray::arrayWithArray(slide->filters()), "filter"_ns);
    if (UserFlag(slide, "keepKenBurns")) {
        Ref<NSMutableDictionary> paths = NSMutableDictionary::dictionary();
        for (const auto &entry : *slide->animationPaths()) paths->setObject(entry.second, entry.first);
        capture->setObject(paths, "animation paths"_ns);
    }
    XMEffectContainer *container = ContainerOf(slide);
    if (mPassCustomizable) capture->setObject(NSNumber::numberWithInt(slide->sizingMode()), "crop mode"_ns);
    if (mPassCustomizable && UserFlag(slide, "keepTransition")) {
        XMTransition *transition = container ? container->transition() : nullptr;
        capture->setObject(transition ? id(transition) : id(S("Blank")), "transition"_ns);
        if (transition && mPassAudioScaleMode != 1)
            capture->setObject(NSNumber::numberWithDouble(transition->duration()), "transitionDuration"_ns);
    }
    if (container && UserFlag(slide, "keepDuration") && mPassAudioScaleMode != 1)
        capture->setObject(NSNumber::numberWithDouble(container->duration()), "duration"_ns);
    if (capture->count()) _modifyingOptions->setObject(capture, slide->path());
}

// Every slide is captured, whatever the range: the framework may rebuild
// any of them and each needs its answers.
void KRXylaraSlideshow::_beginDocumentConfigInRange(NSRange) {
    _editingLock->lock();
    _modifyingDocument = true;
    _modifyingOptions = NSMutableDictionary::dictionary();
    XMAuthoringController::sharedController().setDelegate(this);
    XMCropController::sharedController().setDelegate(this);
    mPassCustomizable = isCustomizable();
    mPassAudioScaleMode = audioScaleMode();
    if (_slideshowDocument)
        for (const Ref<XMSlide> &slide : _slideshowDocument->allSlides()) captureSlide(slide.get());
}

void KRXylaraSlideshow::_endDocumentConfig() {
    if (_slideshowDocument) {
        std::lock_guard<std::recursive_mutex> hold(_slideshowDocument->xylaraDocument()->montage());
        for (const Ref<XMSlide> &slide : _slideshowDocument->allSlides()) {
            Ref<NSMutableDictionary> capture = captureOf(slide.get());
            if (!capture) continue;
            XMEffectContainer *container = ContainerOf(slide.get());
            if (mPassCustomizable && capture->objectForKey("transition"_ns)) {
                slide->setUserInfoAttribute(NSNumber::numberWithBool(true), "keepTransition"_ns);
                auto seconds = kr_cast<NSNumber>(capture->objectForKey("transitionDuration"_ns));
                if (container && container->transition() && seconds) container->transition()->setDuration(seconds->doubleValue());
            }
            if (capture->objectForKey("animation paths"_ns))
                slide->setUserInfoAttribute(NSNumber::numberWithBool(true), "keepKenBurns"_ns);
            if (auto seconds = kr_cast<NSNumber>(capture->objectForKey("duration"_ns)); seconds && container) {
                container->setDuration(seconds->doubleValue());
                slide->setUserInfoAttribute(NSNumber::numberWithBool(true), "keepDuration"_ns);
            }
        }
    }
    _modifyingOptions = nullptr;
    XMAuthoringController::sharedController().setDelegate(nullptr);
    XMCropController::sharedController().setDelegate(nullptr);
    _modifyingDocument = false;
    _editingLock->unlock();
    configureCaptions();
}

bool KRXylaraSlideshow::shouldUseDefaultTransitionForEffectContainer(XMDocument *, XMEffectContainer *container, int,
                                                                     int) {
    if (!_modifyingDocument || !mPassCustomizable || !container || container->effects().empty()) return true;
    Ref<NSMutableDictionary> capture = captureOf(SlideOf(container));
    return !(capture && capture->objectForKey("transition"_ns));
}

// The captured transition, taken off the container it still belongs to first.
Ref<XMTransition> KRXylaraSlideshow::needsTransitionForEffectContainer(XMDocument *, XMEffectContainer *container, int,
                                                                       int) {
    Ref<NSMutableDictionary> capture = captureOf(SlideOf(container));
    auto transition = capture ? kr_cast<XMTransition>(capture->objectForKey("transition"_ns)) : nullptr;
    if (transition && transition->parentContainer()) transition->parentContainer()->setTransition(nullptr);
    return transition;
}

bool KRXylaraSlideshow::shouldUseDefaultFiltersForSlide(XMDocument *, XMSlide *slide, int, int, int) {
    Ref<NSMutableDictionary> capture = captureOf(slide);
    auto filters = capture ? kr_cast<NSArray>(capture->objectForKey("filter"_ns)) : nullptr;
    return !filters || filters->count() == 0;
}

// The captured filters, each taken off the slide it still belongs to first.
Ref<NSArray> KRXylaraSlideshow::needsFiltersForSlide(XMDocument *, XMSlide *slide, int, int, int) {
    Ref<NSMutableDictionary> capture = captureOf(slide);
    auto filters = capture ? kr_cast<NSArray>(capture->objectForKey("filter"_ns)) : nullptr;
    for (NSUInteger i = 0, n = filters ? filters->count() : 0; i < n; ++i)
        if (auto filter = kr_cast<XMFilter>(filters->objectAtIndex(i)); filter && filter->parentSlide())
            filter->parentSlide()->removeFiltersAtIndices(NSIndexSet::indexSetWithIndex(NSUInteger(filter->index())));
    return filters;
}

bool KRXylaraSlideshow::shouldUseDefaultAnimatedPathsForSlide(XMDocument *, XMSlide *slide, XMEffect *) {
    Ref<NSMutableDictionary> capture = captureOf(slide);
    return !(_keepUserCrop && capture && capture->objectForKey("animation paths"_ns));
}

void KRXylaraSlideshow::needsAnimationPathsAppliedForSlide(XMDocument *, XMSlide *slide, XMEffect *) {
    Ref<NSMutableDictionary> capture = captureOf(slide);
    if (!capture) return;
    Ref<NSDictionary> paths = kr_cast<NSDictionary>(capture->objectForKey("animation paths"_ns));
    if (!paths) paths = NSDictionary::dictionary();
    for (const auto &entry : *paths) {
        auto key = kr_cast<NSString>(entry.first);
        auto path = kr_cast<XMAnimationPath>(entry.second);
        if (!key || !path) continue;
        // Taken off the slide it still belongs to first.
        if (XMSlide *had = path->parentSlide()) had->removeAnimationPathForKey(path->key());
        slide->setAnimationPath(path, key);
    }
    if (auto mode = kr_cast<NSNumber>(capture->objectForKey("crop mode"_ns))) slide->setSizingMode(mode->intValue());
}

// -- Operations on passes ----------------------------------------------------------------------

void KRXylaraSlideshow::_reconfigureImagesInRange(NSRange range) {
    if (!_slideshowDocument) return;
    Ref<NSMutableDictionary> options = authoringOptions();
    options->setObject(NSStringFromRange(range), "kXMAuthoringReconfigureIndices"_ns);
    if (!isCustomizable()) options->setObject(NSNumber::numberWithBool(true), "kXMAuthoringSkipTransitions"_ns);
    _beginDocumentConfigInRange(range);
    XMAuthoringController::sharedController().reconfigureImagesInDocument(_slideshowDocument.get(), options);
    setDirty(true);
    markAsModified();
    _endDocumentConfig();
}

namespace {
NSRange AllPaths(XMDocument *document) { return NSMakeRange(0, document ? document->videoPaths()->count() : 0); }
}  // namespace

void KRXylaraSlideshow::updateTiming() {
    if (!_slideshowDocument) return;
    _beginDocumentConfigInRange(AllPaths(_slideshowDocument.get()));
    XMAuthoringController::sharedController().scaleDurationsInDocument(_slideshowDocument.get(), authoringOptions());
    markAsModified();
    _endDocumentConfig();
}

void KRXylaraSlideshow::updateStyle() {
    if (!_slideshowDocument) return;
    _beginDocumentConfigInRange(AllPaths(_slideshowDocument.get()));
    applyDocumentStyle(style());
    markAsModified();
    _endDocumentConfig();
    _photoOrderChanged();
}

void KRXylaraSlideshow::configureDocumentForPlayback() {
    if (!_slideshowDocument) return;
    _beginDocumentConfigInRange(AllPaths(_slideshowDocument.get()));
    XMAuthoringController::sharedController().prepareDocumentForPlayback(_slideshowDocument.get(), authoringOptions());
    _endDocumentConfig();
}

void KRXylaraSlideshow::configureDocumentForExport() {
    if (!_slideshowDocument) return;
    _beginDocumentConfigInRange(AllPaths(_slideshowDocument.get()));
    XMAuthoringController::sharedController().prepareDocumentForExport(_slideshowDocument.get(), authoringOptions());
    _endDocumentConfig();
    if (!isCustomizable() || isSnowDotFramework()) return;
    std::lock_guard<std::recursive_mutex> hold(_slideshowDocument->xylaraDocument()->montage());
    const NSUInteger main = XMStyleManager::sharedManager().indexOfMainLayerForStyleID(style());
    if (main >= _slideshowDocument->layers().size()) return;
    const auto &containers = _slideshowDocument->layers()[main]->effectContainers();
    for (size_t i = 0; i + 1 < containers.size(); ++i)
        if (!containers[i]->effects().empty() && !containers[i + 1]->effects().empty())
            createRandomTransitionForEffectContainer(containers[i].get());
}

void KRXylaraSlideshow::updateTitle() {
    if (!_slideshowAlbum || !_slideshowDocument) return;
    Ref<NSMutableDictionary> options = authoringOptions();
    auto titles = kr_cast<NSArray>(options->objectForKey(S(kXMAuthoringTitleStrings)));
    Ref<NSMutableArray> edited = titles ? titles->mutableCopy() : NSMutableArray::array();
    Ref<NSString> name = _slideshowAlbum->name();
    if (!name) name = S("");
    if (edited->count()) edited->replaceObjectAtIndex(0, name);
    else edited->addObject(name), edited->addObject(S(""));
    options->setObject(edited, S(kXMAuthoringTitleStrings));
    setAuthoringOptions(options);
    XMAuthoringController::sharedController().reconfigureTitleEffectInDocument(_slideshowDocument.get(), options);
    setDirty(true);
    markAsModified();
    // Nothing reads the title again from the album: the stored show keeps it.
    _saveSlideshowToDatabase();
}

// -- Random transitions ------------------------------------------------------------------------

void KRXylaraSlideshow::createRandomTransitionForEffectContainer(XMEffectContainer *container) {
    if (!isCustomizable() || !container) return;
    XMSlide *slide = nullptr;
    if (XMLayer *layer = container->parentLayer()) {
        const auto &containers = layer->effectContainers();
        const size_t index = size_t(container->index());
        if (index < containers.size()) slide = SlideOf(containers[index].get());
    }
    const bool random = UserFlag(slide, "isRandomTransition");
    if (UserFlag(slide, "keepTransition") && !random) return;
    if ((transitionID()->isEqualToString("Random"_ns) || random) && container->transition())
        applyRandomTransitionToTransition(container->transition());
}

void KRXylaraSlideshow::applyRandomTransitionToTransition(XMTransition *transition) {
    static Ref<NSString> lastDrawn;
    const Ref<NSArray> ids = transitionIDs();
    Ref<NSString> drawn;
    do {
        drawn = kr_cast<NSString>(ids->objectAtIndex(NSUInteger(random()) % ids->count()));
    } while (lastDrawn && drawn->isEqualToString(lastDrawn));
    lastDrawn = drawn;
    Ref<NSArray> parts = drawn->componentsSeparatedByString("/"_ns);
    Ref<NSString> name = kr_cast<NSString>(parts->objectAtIndex(0));
    Ref<NSString> preset = parts->count() > 1 ? kr_cast<NSString>(parts->objectAtIndex(1)) : S("Default");
    if (drawn->isEqualToString("PageFlip/BottomToLeft"_ns))
        preset = random() % 2 == 0 ? S("BottomToLeft") : S("BottomToRight");
    static const char *const kUndirected[] = {"Dissolve/Default", "Droplet/Default", "Fade/Default", "Twirl/Default"};
    bool directed = true;
    for (const char *undirected : kUndirected) directed = directed && !drawn->isEqualToString(S(undirected));
    if (directed) {
        static const char *const kSides[] = {"ToLeft", "ToTop", "ToRight", "ToBottom"};
        preset = S(kSides[random() % 4]);
        if (drawn->isEqualToString("TileFlip/SmallToLeft"_ns)) preset = NSString::stringWithFormat("Small%@", preset);
        if (drawn->isEqualToString("TileFlip/LargeToLeft"_ns)) preset = NSString::stringWithFormat("Large%@", preset);
    }
    if (transition) {
        transition->setTransitionID(name);
        transition->setPresetID(preset);
    }
}

// -- Captions ----------------------------------------------------------------------------------

Ref<NSArray> KRXylaraSlideshow::_captionTextsForAssetPath(const Ref<NSString> &path, int type) {
    KRLibraryStore *store = photoStore();
    const int key = _indexForAssetPath(path);
    return captionTextsForPhoto(store && key > 0 ? store->photoForKey(uint32_t(key)) : nullptr, type);
}

Ref<NSArray> KRXylaraSlideshow::captionTextsForPhoto(KRPhotoInfo *photo, int type) {
    Ref<NSMutableArray> texts = NSMutableArray::array();
    auto orEmpty = [](const Ref<NSString> &s) { return s ? s : S(""); };
    Ref<NSString> title = photo ? orEmpty(photo->caption(true)) : S("");
    Ref<NSString> comments = photo ? orEmpty(photo->comments(true)) : S("");
    switch (type) {
        case 0: texts->addObject(title); break;
        case 1: texts->addObject(comments); break;
        case 2: texts->addObject(title), texts->addObject(comments); break;
        case 3:
            texts->addObject(photo ? orEmpty(photo->placeName(true, true, PreferenceKeys::preferredLanguageCode())) : S(""));
            break;
        case 4: {
            const NSTimeInterval taken =
                photo ? PhotoDateToAbsoluteTime(photo->photoDate(), PhotoDateCachedTimeZone()) : -DBL_MAX;
            if (taken == -DBL_MAX) {
                texts->addObject(S("")), texts->addObject(S(""));
                break;
            }
            Ref<NSDate> date = NSDate::dateWithTimeIntervalSinceReferenceDate(taken);
            for (bool day : {true, false}) {
                auto formatter = makeRef<NSDateFormatter>();
                formatter->setTimeZone(PhotoDateCachedTimeZone());
                formatter->setDateStyle(day ? NSDateFormatterLongStyle : NSDateFormatterNoStyle);
                formatter->setTimeStyle(day ? NSDateFormatterNoStyle : NSDateFormatterLongStyle);
                texts->addObject(orEmpty(formatter->stringFromDate(date)));
            }
            break;
        }
        default: texts->addObject(S("")); break;
    }
    return texts;
}

Ref<NSArray> KRXylaraSlideshow::_captions() {
    Ref<NSMutableArray> texts = NSMutableArray::array();
    if (!_slideshowDocument) return texts;
    KRLibraryStore *store = photoStore();
    if (store) store->beginTransaction();
    const int type = captionType();
    Ref<NSArray> paths = _slideshowDocument->orderedVideoPaths();
    for (NSUInteger i = 0; i < paths->count(); ++i)
        texts->addObjectsFromArray(_captionTextsForAssetPath(kr_cast<NSString>(paths->objectAtIndex(i)), type));
    if (store) store->endTransaction();
    return texts;
}

void KRXylaraSlideshow::removeCaptionEffects() {
    const NSUInteger main = XMStyleManager::sharedManager().indexOfMainLayerForStyleID(style());
    if (main >= _slideshowDocument->layers().size()) return;
    for (const Ref<XMEffectContainer> &container : _slideshowDocument->layers()[main]->effectContainers())
        if (!container->effects().empty() && IsCaption(container->effects().back()))
            container->removeEffectsAtIndices(NSIndexSet::indexSetWithIndex(
                static_cast<NSUInteger>(container->effects().back()->zIndex())));
}

namespace {

// The framework's default caption text of the index, its characters
// replaced by the given ones when there are any.
Ref<NSAttributedString> CaptionText(NSUInteger index, const Ref<NSString> &characters) {
    auto text = kr_cast<NSMutableAttributedString>(
        XMEffectManager::sharedManager().defaultStringForTextInEffectID("LowerCaption"_ns, "Default"_ns, index)->mutableCopy());
    if (characters) text->replaceCharactersInRange(NSMakeRange(0, text->length()), characters);
    return text;
}

}  // namespace

void KRXylaraSlideshow::fillCaptions(XMLayer *mainLayer, const Ref<NSArray> &texts) {
    const int type = captionType();
    auto text = [&](NSUInteger k) { return k < texts->count() ? kr_cast<NSString>(texts->objectAtIndex(k)) : nullptr; };
    NSUInteger k = 0;
    for (const Ref<XMEffectContainer> &container : mainLayer->effectContainers()) {
        Ref<XMEffect> last = container->effects().empty() ? nullptr : container->effects().back();
        if (IsCaption(last)) {
            if (auto first = text(k); first && last->textAtIndex(0))
                last->textAtIndex(0)->setAttributedString(CaptionText(0, first));
            if (TwoTexts(type)) {
                ++k;
                Ref<NSString> second = text(k);
                if (XMText *existing = last->textAtIndex(1)) existing->setAttributedString(CaptionText(1, second));
                else if (second) last->addText(XMText::textWithAttributedString(CaptionText(1, second)));
            } else if (last->texts()->count() >= 2) {
                last->removeTextsAtIndices(NSIndexSet::indexSetWithIndex(1));
            }
        } else if (k < texts->count()) {
            Ref<NSMutableArray> strings = NSMutableArray::arrayWithObjects(text(k));
            if (TwoTexts(type)) {
                ++k;
                strings->addObject(text(k) ? text(k) : S(""));
            }
            container->addEffect(XMEffectManager::effectWithEffectID("LowerCaption"_ns, strings));
        }
        ++k;
    }
}

void KRXylaraSlideshow::configureCaptions() {
    if (hasSlideshowDelegate() || !_slideshowDocument || _slideshowDocument->layers().empty()) return;
    _editingLock->lock();
    {
        std::lock_guard<std::recursive_mutex> hold(_slideshowDocument->xylaraDocument()->montage());
        if (isCustomizable()) {
            const NSUInteger main = XMStyleManager::sharedManager().indexOfMainLayerForStyleID(style());
            if (showCaptions() && !_modifyingDocument) {
                if (main < _slideshowDocument->layers().size())
                    fillCaptions(_slideshowDocument->layers()[main].get(), _captions());
            } else {
                removeCaptionEffects();
            }
        }
    }
    _editingLock->unlock();
}

void KRXylaraSlideshow::_removeCaptions() {
    if (!showCaptions() || !_slideshowDocument || _slideshowDocument->layers().empty()) return;
    std::lock_guard<std::recursive_mutex> hold(_slideshowDocument->xylaraDocument()->montage());
    removeCaptionEffects();
}
