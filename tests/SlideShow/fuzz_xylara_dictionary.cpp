// Outside stored themed slideshows: any property list read as a slideshow
// album's dictionary (a themed document archive, an older saved slideshow
// or neither), and any bytes read as the themed document's archive; each
// show is written and read again.
#include "SlideShow/KRXylaraSlideshow.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Ref<NSData> bytes = NSData::dataWithBytes(data, size);
    auto plist = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(bytes, NSPropertyListImmutable));
    Ref<NSMutableDictionary> stored = plist ? plist->mutableCopy() : NSMutableDictionary::dictionary();
    if (!plist) stored->setObject(bytes, "xylara-document"_ns);
    auto show = KRXylaraSlideshow::slideshowWithDictionary(stored, nullptr, nullptr, true);
    auto written = NSMutableDictionary::dictionary();
    show->encodeWithDictionary(written);
    KRXylaraSlideshow::slideshowWithDictionary(written, nullptr, nullptr, false);
    return 0;
}
