// The web gallery's album files: album.xml and feed.xml.
#include "Publish/Plugins/KRHGalleryFiles.h"

#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"
#include "Publish/KRHPublicationProperties.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSValue.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

// The album properties album.xml holds.
const char *const kAlbumKeys[] = {
    "KRHPublicationUIDKey",      "KRHPublishSetUIDKey",        "KRHPublishSetVersionKey",
    "KRHPublishSetUserOrderKey", "KRHPublishSetNameKey",       "KRHPublicationSourceUIDKey",
    "KRHPublishLatestDateKey",
};

// The photo properties album.xml holds.
const char *const kPhotoKeys[] = {
    "KRHPublicationUIDKey",          "KRHPublishPhotoUploadPath",       "KRHPublishPhotoTitleKey",
    "KRHPublishPhotoCommentsKey",    "KRHPublishPhotoKeywordsKey",      "KRHPublishPhotoDate",
    "KRHPublishPhotoIsMovie",        "KRHPublishPhotoRanking",          "KRHPublishPhotoLatitudeKey",
    "KRHPublishPhotoLongitudeKey",   "KRHPublishPhotoLocationRadiusKey", "KRHPublishPhotoOriginalFilename",
    "KRHPublishPhotoExistingSizesKey", "KRHPublicationSourceUIDKey",    "KRHContentVersionKey",
    "KRHPropertiesVersionKey",
};

constexpr NSStringConstant kPropertiesKey{"properties"}, kPhotosKey{"photos"};
constexpr NSStringConstant kMediaNamespace{"http://search.yahoo.com/mrss/"};

template <size_t N>
Ref<NSMutableDictionary> only(const Ref<NSDictionary> &from, const char *const (&keys)[N]) {
    auto out = NSMutableDictionary::dictionary();
    if (!from) return out;
    for (const char *key : keys)
        if (id value = from->objectForKey(NSString::stringWithUTF8String(key)))
            out->setObject(value, NSString::stringWithUTF8String(key));
    return out;
}

Ref<NSString> text(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

Ref<NSXMLElement> element(const char *name, const Ref<NSString> &value) {
    return NSXMLNode::elementWithName(NSString::stringWithUTF8String(name), value ? value : ""_ns);
}

void addAttribute(const Ref<NSXMLElement> &e, const char *name, const Ref<NSString> &value) {
    e->addAttribute(NSXMLNode::attributeWithName(NSString::stringWithUTF8String(name), value));
}

// RFC 822 in UTC, with English names whatever the locale.
Ref<NSString> rfc822(const Ref<NSDate> &date) {
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t seconds = time_t(date->timeIntervalSince1970());
    struct tm t {};
    if (!gmtime_r(&seconds, &t)) return nullptr;
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday], t.tm_mday,
             months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return NSString::stringWithUTF8String(buffer);
}

// The element after the <key> of that name in a plist <dict> element.
Ref<NSXMLElement> valueElement(const Ref<NSXMLElement> &dict, const Ref<NSString> &key) {
    bool next = false;
    for (const auto &node : dict->childNodes()) {
        auto e = kr_cast<NSXMLElement>(node);
        if (!e) continue;
        if (next) return e;
        next = e->name()->isEqualToString("key"_ns) && e->stringValue()->isEqualToString(key);
    }
    return nullptr;
}

Ref<NSString> folderOf(const Ref<NSString> &fileURL) {
    if (!fileURL) return nullptr;
    std::string s = fileURL->UTF8String();
    auto slash = s.rfind('/');
    return slash == std::string::npos ? nullptr : NSString::stringWithUTF8String(s.substr(0, slash + 1));
}

}  // namespace

bool KRHGalleryIsPlainName(const id &name) {
    auto s = kr_cast<NSString>(name);
    if (!s) return false;
    std::string t = s->UTF8String();
    return !t.empty() && t != "." && t != ".." && t.find('/') == std::string::npos &&
           t.find('\0') == std::string::npos;
}

Ref<NSString> KRHGalleryEscapedName(const Ref<NSString> &name) {
    return CFURLCreateStringByAddingPercentEscapes(nullptr, name, ""_ns, "!*'();:@&=+$,/?#[]"_ns,
                                                   NSUTF8StringEncoding);
}

Ref<NSString> KRHGalleryUnescapedText(const Ref<NSString> &text) {
    return text ? CFURLCreateStringByReplacingPercentEscapes(nullptr, text, ""_ns) : nullptr;
}

Ref<NSString> KRHGalleryFileNameForSize(NSUInteger size) {
    if (size == KRHPhotoSizePreview || size == KRHPhotoSizeDownloadPreview) return "preview.jpg"_ns;
    if (size & KRHPhotoSizeLarge) return "image.jpg"_ns;
    if (size == KRHPhotoSizeOriginal) return "original"_ns;
    return nullptr;
}

Ref<NSString> KRHGalleryPhotoFileURL(const Ref<NSString> &albumFolderURL, const Ref<NSString> &uploadName,
                                     NSUInteger size) {
    auto file = KRHGalleryFileNameForSize(size);
    auto escaped = KRHGalleryIsPlainName(uploadName) ? KRHGalleryEscapedName(uploadName) : nullptr;
    if (!albumFolderURL || !file || !escaped) return nullptr;
    return NSString::stringWithFormat("%@%@/%@"_ns, albumFolderURL, escaped, file);
}

// ---- album.xml

Ref<NSData> KRHGalleryAlbumXML(const Ref<NSDictionary> &albumProperties, const Ref<NSArray> &photoProperties) {
    auto photos = NSMutableArray::array();
    if (photoProperties)
        for (const id &p : *photoProperties) photos->addObject(only(kr_cast<NSDictionary>(p), kPhotoKeys));
    auto root = NSDictionary::dictionaryWithObjectsAndKeys(only(albumProperties, kAlbumKeys), kPropertiesKey.str(),
                                                          photos, kPhotosKey.str());
    return NSPropertyListSerialization::dataFromPropertyList(root, NSPropertyListXMLFormat_v1_0);
}

bool KRHReadGalleryAlbumXML(const Ref<NSData> &data, KRHGalleryAlbumFile &out) {
    if (!data || data->length() > KRHGalleryAlbumFileMaximumLength) return false;
    NSPropertyListFormat format{};
    auto root = kr_cast<NSDictionary>(
        NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable, &format));
    if (!root || format != NSPropertyListXMLFormat_v1_0) return false;
    auto properties = kr_cast<NSDictionary>(root->objectForKey(kPropertiesKey.str()));
    auto photos = kr_cast<NSArray>(root->objectForKey(kPhotosKey.str()));
    if (!properties || !photos) return false;
    auto document = NSXMLDocument::documentWithData(data, 0, nullptr);
    auto top = document ? document->rootElement() : nullptr;
    auto dicts = top ? top->elementsForName("dict"_ns) : nullptr;
    auto array = dicts && dicts->count() == 1 ? valueElement(kr_cast<NSXMLElement>(dicts->objectAtIndex(0)),
                                                             kPhotosKey.str())
                                              : nullptr;
    if (!array || !array->name()->isEqualToString("array"_ns)) return false;
    out.properties = only(properties, kAlbumKeys);
    out.photoElements = array->elementsForName("dict"_ns);
    return true;
}

Ref<NSDictionary> KRHGalleryPhotoPropertiesFromXML(const Ref<NSXMLElement> &element,
                                                   const Ref<NSString> &albumXMLURL) {
    if (!element) return nullptr;
    auto wrapped = NSString::stringWithFormat("<plist version=\"1.0\">%@</plist>"_ns, element->XMLString());
    auto data = wrapped->dataUsingEncoding(NSUTF8StringEncoding);
    auto read = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
    auto properties = only(read, kPhotoKeys);
    auto uid = text(properties, "KRHPublicationUIDKey");
    auto name = properties->objectForKey("KRHPublishPhotoUploadPath"_ns);
    if (!uid || !uid->length() || !KRHGalleryIsPlainName(name)) return nullptr;
    auto folder = folderOf(albumXMLURL);
    auto sizes = kr_cast<NSNumber>(properties->objectForKey("KRHPublishPhotoExistingSizesKey"_ns));
    const bool large = sizes && (sizes->unsignedLongLongValue() & KRHPhotoSizeLarge);
    if (auto preview = KRHGalleryPhotoFileURL(folder, kr_cast<NSString>(name), KRHPhotoSizePreview))
        properties->setObject(preview, "KRHPublishPhotoPreviewURLKey"_ns);
    if (auto image = KRHGalleryPhotoFileURL(folder, kr_cast<NSString>(name),
                                            large ? KRHPhotoSizeActualLarge : KRHPhotoSizePreview))
        properties->setObject(image, "KRHPublishPhotoURLKey"_ns);
    return properties;
}

// ---- feed.xml

namespace {

Ref<NSXMLElement> feedItem(const Ref<NSDictionary> &photo, const Ref<NSString> &folder) {
    auto name = text(photo, "KRHPublishPhotoUploadPath");
    auto uid = text(photo, "KRHPublicationUIDKey");
    if (!KRHGalleryIsPlainName(name) || !uid) return nullptr;
    auto sizes = kr_cast<NSNumber>(photo->objectForKey("KRHPublishPhotoExistingSizesKey"_ns));
    const bool large = sizes && (sizes->unsignedLongLongValue() & KRHPhotoSizeLarge);
    auto image = KRHGalleryPhotoFileURL(folder, name, large ? KRHPhotoSizeActualLarge : KRHPhotoSizePreview);
    auto preview = KRHGalleryPhotoFileURL(folder, name, KRHPhotoSizePreview);
    auto title = text(photo, "KRHPublishPhotoTitleKey");
    auto item = element("item", nullptr);
    item->addChild(element("title", title && title->length() ? title : name));
    auto guid = element("guid", uid);
    addAttribute(guid, "isPermaLink", "false"_ns);
    item->addChild(guid);
    item->addChild(element("link", image));
    if (auto comments = text(photo, "KRHPublishPhotoCommentsKey"); comments && comments->length())
        item->addChild(element("description", comments));
    if (auto date = kr_cast<NSDate>(photo->objectForKey("KRHPublishPhotoDate"_ns)))
        if (auto when = rfc822(date)) item->addChild(element("pubDate", when));
    auto content = element("media:content", nullptr);
    addAttribute(content, "url", image);
    addAttribute(content, "type", "image/jpeg"_ns);
    addAttribute(content, "medium", "image"_ns);
    item->addChild(content);
    auto thumbnail = element("media:thumbnail", nullptr);
    addAttribute(thumbnail, "url", preview);
    item->addChild(thumbnail);
    return item;
}

}  // namespace

Ref<NSData> KRHGalleryFeedXML(const Ref<NSDictionary> &albumProperties, const Ref<NSArray> &photoProperties,
                              const Ref<NSString> &albumFolderURL, const Ref<NSString> &generator) {
    auto name = text(albumProperties, "KRHPublishSetNameKey");
    auto channel = element("channel", nullptr);
    channel->addChild(element("title", name));
    channel->addChild(element("link", albumFolderURL));
    channel->addChild(element("description", name));
    if (generator) channel->addChild(element("generator", generator));
    if (photoProperties)
        for (const id &p : *photoProperties)
            if (auto item = feedItem(kr_cast<NSDictionary>(p), albumFolderURL)) channel->addChild(item);
    auto rss = element("rss", nullptr);
    addAttribute(rss, "version", "2.0"_ns);
    rss->addNamespace(NSXMLNode::namespaceWithName("media"_ns, kMediaNamespace.str()));
    rss->addChild(channel);
    auto document = NSXMLNode::documentWithRootElement(rss);
    document->setCharacterEncoding("UTF-8"_ns);
    return document->XMLData();
}
