// Outside stored slideshows: any property list read as an older saved
// slideshow and as the settings of a show and of a slide, then written and
// read again.
#include "SlideShow/KRSlideshow.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto plist = kr_cast<NSDictionary>(
        NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(data, size), NSPropertyListImmutable));
    if (!plist) return 0;
    auto show = KRSlideshow::slideshowWithDictionary(plist, nullptr);
    for (int i = -1; i <= show->slideCount(); ++i) show->settingsForSlideIndex(i);
    auto written = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(written);
    KRSlideshow::slideshowWithDictionary(written, nullptr);
    auto settings = KRSlideshowSettings::settingsWithDictionary(plist, nullptr);
    auto slide = KRSlideshowSettings::settingsWithDictionary(plist, settings.get());
    auto differences = NSMutableDictionary::dictionary();
    slide->encodeWithDictionary(differences, settings.get());
    return 0;
}
