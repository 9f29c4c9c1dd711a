#include "SlideShow/KRBookSlideshows.h"

#include "SlideShow/KRXylaraAssetDelegate.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "SlideShow/KRXylaraSlideshow.h"

#include "Album/Album.h"
#include "Book/Editor/BookSlideDelegate.h"

#include <climits>
#include <memory>

namespace {

// The editor's slides as a show's source: the editor (kept while the source
// lives, when it is an object) draws each slide, names it and frees what a
// slide no longer shown held; the album gives the settings of an exported show.
class KRBookSlideSource : public NSObject, public KRXylaraSlideshowDelegate {
    KR_DECLARE_CLASS(KRBookSlideSource, NSObject)
public:
    KRBookSlideSource() = default;
    static Ref<KRBookSlideSource> sourceWithEditor(BookSlideDelegate *editor, Album *album)
    {
        Ref<KRBookSlideSource> source = makeRef<KRBookSlideSource>();
        source->mEditor = editor;
        source->mEditorHold = dynamic_cast<NSObject *>(editor);
        if (album) source->mSettings = std::make_unique<KRAlbumSettingsDelegate>(album);
        return source;
    }
    KRAttributeProtocol *settings() const { return mSettings.get(); }

    void slideshowEnded() override { mEditor->slideshowEnded(); }
    Ref<NSString> title() override { return mEditor->title(); }
    Ref<NSString> titleForSlideIndex(int index) override { return mEditor->titleForSlideIndex(index); }
    NSSize slideshowSizeForScreenSize(NSSize screen) override { return mEditor->slideshowSizeForScreenSize(screen); }
    void renderSlideInContext(CGContextRef context, int index) override { mEditor->renderSlideInContext(context, index); }
    void slideshowPlayerReleaseResourcesForSlideIndex(long index) override
    {
        mEditor->slideshowPlayerReleaseResourcesForSlideIndex(index);
    }

private:
    BookSlideDelegate *mEditor = nullptr;
    Ref<NSObject> mEditorHold;
    std::unique_ptr<KRAlbumSettingsDelegate> mSettings;
};

KR_DEFINE_CLASS(KRBookSlideSource, NSObject)

}  // namespace

KRBookSlideshows &KRBookSlideshows::shared()
{
    static KRBookSlideshows slideshows;
    return slideshows;
}

bool KRBookSlideshows::playSlides(BookSlideDelegate *delegate, Album *album, NSInteger slideCount,
                                  NSInteger fromIndex, bool forcePlayStart)
{
    if (!delegate || slideCount <= 0) return false;
    Ref<KRBookSlideSource> source = KRBookSlideSource::sourceWithEditor(delegate, album);
    return KRXylaraPlayer::shared().presentSlideshowWithDelegate(source.get(), album, long(slideCount), long(fromIndex),
                                                                 forcePlayStart);
}

id KRBookSlideshows::slideshowForExport(BookSlideDelegate *delegate, Album *album, NSInteger slideCount,
                                        NSSize imageSize)
{
    if (!delegate || slideCount < 0 || slideCount > INT_MAX) return nullptr;
    Ref<KRBookSlideSource> source = KRBookSlideSource::sourceWithEditor(delegate, album);
    Ref<KRXylaraSlideshow> show = makeRef<KRXylaraSlideshow>();
    const int count = static_cast<int>(slideCount);
    show->initWithSlideshowDelegate(source.get(), count, source->settings(), imageSize);
    show->loadImagesForDelegate(source.get(), count, imageSize, false, nullptr);
    return show;
}
