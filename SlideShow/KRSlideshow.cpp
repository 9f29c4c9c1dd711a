#include "SlideShow/KRSlideshow.h"

#include "Album/Album.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(KRSlide, NSObject)
KR_DEFINE_CLASS(KRSlideshow, NSObject)

// -- Slides -----------------------------------------------------------------------------------------

Ref<KRSlide> KRSlide::slideWithDictionary(const Ref<NSDictionary> &dictionary, const KRSlideshowSettings *base) {
    auto slide = makeRef<KRSlide>();
    if (!dictionary) return slide;
    if (auto key = kr_cast<NSNumber>(dictionary->objectForKey("ImageKey"_ns)))
        slide->mKey = static_cast<uint32_t>(key->unsignedLongValue());
    if (auto settings = kr_cast<NSDictionary>(dictionary->objectForKey("Settings"_ns)))
        slide->mSettings = KRSlideshowSettings::settingsWithDictionary(settings, base);
    return slide;
}

void KRSlide::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary, const KRSlideshowSettings *base) const {
    dictionary->setObject(NSNumber::numberWithUnsignedInt(mKey), "ImageKey"_ns);
    if (!mSettings) return;
    auto settings = NSMutableDictionary::dictionary();
    mSettings->encodeWithDictionary(settings, base);
    dictionary->setObject(settings, "Settings"_ns);
}

// -- The show -------------------------------------------------------------------------------------

Ref<KRSlideshow> KRSlideshow::slideshowWithAlbum(Album *album) {
    auto show = makeRef<KRSlideshow>();
    show->mSlideshowAlbum = album;
    show->mSlideshowSettings = KRSlideshowSettings::defaultSettings();
    show->mSlideshowSettings->setRandomOrder(false);
    if (album)
        for (Key key : album->visibleStillPhotos()) show->mSlides.push_back(makeRef<KRSlide>(static_cast<uint32_t>(key)));
    return show;
}

Ref<KRSlideshow> KRSlideshow::slideshowWithDictionary(const Ref<NSDictionary> &dictionary, Album *album) {
    auto show = makeRef<KRSlideshow>();
    show->mSlideshowAlbum = album;
    auto settings = dictionary ? kr_cast<NSDictionary>(dictionary->objectForKey("Settings"_ns)) : nullptr;
    show->mSlideshowSettings = settings ? KRSlideshowSettings::settingsWithDictionary(settings, nullptr)
                                        : KRSlideshowSettings::defaultSettings();
    if (auto last = dictionary ? kr_cast<NSNumber>(dictionary->objectForKey("LastViewedSlideIndex"_ns)) : nullptr)
        show->mLastViewedSlideIndex = last->intValue();
    auto slides = dictionary ? kr_cast<NSArray>(dictionary->objectForKey("Slides"_ns)) : nullptr;
    if (slides) {
        for (const id &entry : slides->objects())
            if (auto slide = kr_cast<NSDictionary>(entry))
                show->mSlides.push_back(KRSlide::slideWithDictionary(slide, show->mSlideshowSettings.get()));
    }
    return show;
}

void KRSlideshow::encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const {
    auto settings = NSMutableDictionary::dictionary();
    if (mSlideshowSettings) mSlideshowSettings->encodeWithDictionary(settings, nullptr);
    dictionary->setObject(settings, "Settings"_ns);
    dictionary->setObject(NSNumber::numberWithInt(mLastViewedSlideIndex), "LastViewedSlideIndex"_ns);
    auto slides = NSMutableArray::array();
    for (const Ref<KRSlide> &slide : mSlides) {
        auto entry = NSMutableDictionary::dictionary();
        slide->encodeWithDictionary(entry, mSlideshowSettings.get());
        slides->addObject(entry);
    }
    dictionary->setObject(slides, "Slides"_ns);
}

Album *KRSlideshow::album() const { return mSlideshowAlbum.get(); }

KRLibraryStore *KRSlideshow::db() const { return album() ? album()->db() : nullptr; }

bool KRSlideshow::imageKeyForSlideIndex(int index, uint32_t *key) const {
    if (index < 0 || index >= slideCount()) return false;
    if (key) *key = mSlides[static_cast<size_t>(index)]->key();
    return true;
}

Ref<KRSlideshowSettings> KRSlideshow::settingsForSlideIndex(int index) const {
    if (index < 0 || index >= slideCount()) return mSlideshowSettings;
    KRSlideshowSettings *own = mSlides[static_cast<size_t>(index)]->slideshowSettings();
    if (!own || !mSlideshowSettings) return mSlideshowSettings;
    const KRSlideshowSettings &show = *mSlideshowSettings;
    Ref<KRSlideshowSettings> merged = own->copyWithDefaults();
    if (own->getUseDefaultFlag(KRUseDefaultSecondsPerSlide)) merged->setSecondsPerSlide(show.secondsPerSlide());
    if (own->getUseDefaultFlag(KRUseDefaultTransition)) {
        merged->setTransitionName(show.transitionName());
        merged->setTransitionIdentifier(show.transitionIdentifier());
        merged->setTransitionSpeed(show.transitionSpeed());
        merged->setTransitionDirection(show.transitionDirection());
    }
    merged->setFillScreen(show.fillScreen());
    merged->setUseTitles(show.useTitles());
    return merged;
}

void KRSlideshow::_removedSlideAt(int index) {
    if (mSelectedIndices.size() < 2) return;
    auto found = std::find(mSelectedIndices.begin(), mSelectedIndices.end(), index);
    if (found != mSelectedIndices.end()) mSelectedIndices.erase(found);
}

void KRSlideshow::removeSlideAtIndex(int index) {
    if (index < 0 || index >= slideCount()) return;
    mSlides.erase(mSlides.begin() + index);
    _removedSlideAt(index);
}

bool KRSlideshow::hasSlideWithKey(uint32_t key) const {
    return std::any_of(mSlides.rbegin(), mSlides.rend(), [&](const Ref<KRSlide> &s) { return s->key() == key; });
}

bool KRSlideshow::removeSlideWithKey(uint32_t key) {
    bool removed = false;
    for (int i = slideCount() - 1; i >= 0; --i) {
        if (mSlides[static_cast<size_t>(i)]->key() != key) continue;
        removeSlideAtIndex(i);
        removed = true;
    }
    return removed;
}

void KRSlideshow::markAsModified() {
    mIsModified = true;
    NSNotificationCenter::defaultCenter()->postNotificationName("SlideContentsChanged"_ns, id(this));
}
