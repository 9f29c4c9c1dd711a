// A saved slideshow of the older kind: slides in play order, each naming one
// photo by its key and optionally carrying its own settings over the show's,
// the slide last viewed, modified and dirty marks and a selection of slides.
// Read and written in the dictionary form stored under "SlideshowData".
#pragma once

#include "SlideShow/KRSlideshowSettings.h"
#include "platform/Foundation/KRWeak.h"

#include <cstdint>
#include <vector>

class Album;
class KRLibraryStore;

class KRSlide : public NSObject {
    KR_DECLARE_CLASS(KRSlide, NSObject)
public:
    KRSlide() = default;
    explicit KRSlide(uint32_t key) : mKey(key) {}
    // "ImageKey" (0 when absent or not a number) and, when present,
    // "Settings" read over the show's settings.
    static Ref<KRSlide> slideWithDictionary(const Ref<NSDictionary> &dictionary, const KRSlideshowSettings *base);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary, const KRSlideshowSettings *base) const;
    uint32_t key() const { return mKey; }
    void setKey(uint32_t key) { mKey = key; }
    KRSlideshowSettings *slideshowSettings() const { return mSettings.get(); }
    void setSlideshowSettings(const Ref<KRSlideshowSettings> &settings) { mSettings = settings; }

private:
    uint32_t mKey = 0;
    Ref<KRSlideshowSettings> mSettings;
    int32_t mFaceCount = 0;
    NSRect mFacesRect = NSZeroRect;
};

class KRSlideshow : public NSObject {
    KR_DECLARE_CLASS(KRSlideshow, NSObject)
public:
    KRSlideshow() = default;
    // initWithAlbum: the default settings in play order, one slide per
    // visible still photo.
    static Ref<KRSlideshow> slideshowWithAlbum(Album *album);
    // initWithDictionary:db:album:
    static Ref<KRSlideshow> slideshowWithDictionary(const Ref<NSDictionary> &dictionary, Album *album);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

    Album *album() const;
    Album *albumForSlideIndex(int) const { return album(); }
    KRLibraryStore *db() const;
    KRLibraryStore *dbForSlideIndex(int) const { return db(); }
    bool imageKeyForSlideIndex(int index, uint32_t *key) const;
    KRSlideshowSettings *slideshowSettings() const { return mSlideshowSettings.get(); }
    void setSlideshowSettings(const Ref<KRSlideshowSettings> &settings) { mSlideshowSettings = settings; }
    // The show's settings object itself, or a slide's own merged with the show's.
    Ref<KRSlideshowSettings> settingsForSlideIndex(int index) const;
    const std::vector<Ref<KRSlide>> &slides() const { return mSlides; }
    int slideCount() const { return static_cast<int>(mSlides.size()); }
    void add(const Ref<KRSlide> &slide) { mSlides.push_back(slide); }
    void removeSlideAtIndex(int index);
    bool hasSlideWithKey(uint32_t key) const;
    bool removeSlideWithKey(uint32_t key);
    bool dirty() const { return mDirty; }
    void setDirty(bool dirty) { mDirty = dirty; }
    int lastViewedSlideIndex() const { return mLastViewedSlideIndex; }
    void setLastViewedSlideIndex(int index) { mLastViewedSlideIndex = index; }
    bool isModified() const { return mIsModified; }
    // Sets the mark and posts "SlideContentsChanged" with the show.
    void markAsModified();
    void clearModified() { mIsModified = false; }
    void setSelectedIndices(std::vector<int32_t> indices) { mSelectedIndices = std::move(indices); }
    const std::vector<int32_t> &selectedIndices() const { return mSelectedIndices; }
    NSObject *delegate() const { return nullptr; }

private:
    void _removedSlideAt(int index);
    KRWeak<Album> mSlideshowAlbum;
    bool mIsModified = false;
    std::vector<Ref<KRSlide>> mSlides;
    int32_t mLastViewedSlideIndex = 0;
    Ref<KRSlideshowSettings> mSlideshowSettings;
    bool mDirty = false;
    std::vector<int32_t> mSelectedIndices;
};
