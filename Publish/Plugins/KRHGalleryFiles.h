// KRHGalleryFiles: the files of an album on the web gallery, as
// docs/publishing.md gives them: album.xml (the album's and its photos'
// properties, an XML property list) written and read back, feed.xml (RSS 2.0
// with media RSS) written, and the names of a photo's files.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSXMLNode.h"

// The longest album.xml or feed.xml that is read.
inline constexpr NSUInteger KRHGalleryAlbumFileMaximumLength = 32u * 1024 * 1024;

// Whether a name from the user or the service can be one path component:
// a string, not empty, without "/" or NUL, not "." or "..".
bool KRHGalleryIsPlainName(const id &name);
// A plain name percent-escaped (UTF-8) for an address.
Ref<NSString> KRHGalleryEscapedName(const Ref<NSString> &name);
// Text with its percent escapes replaced (UTF-8); nil when that is no UTF-8.
Ref<NSString> KRHGalleryUnescapedText(const Ref<NSString> &text);
// The file of a size within a photo's folder: "preview.jpg" (4), "image.jpg"
// (16 or 32), "original" (bit 30); nil for any other size.
Ref<NSString> KRHGalleryFileNameForSize(NSUInteger size);

// album.xml of the album properties and the photos' property dictionaries
// (each reduced to the keys the file holds); nil when they hold a value no
// property list can.
Ref<NSData> KRHGalleryAlbumXML(const Ref<NSDictionary> &albumProperties, const Ref<NSArray> &photoProperties);

// What album.xml holds: the album properties (the file's keys only) and one
// <dict> element per photo, for KRHGalleryPhotoPropertiesFromXML.
struct KRHGalleryAlbumFile {
    Ref<NSDictionary> properties;
    Ref<NSArray> photoElements;
};
// false when the data is longer than KRHGalleryAlbumFileMaximumLength or is
// no property list of album.xml's shape.
bool KRHReadGalleryAlbumXML(const Ref<NSData> &data, KRHGalleryAlbumFile &out);
// The properties of one photo element of album.xml read from albumXMLURL:
// the file's keys, with the preview's and the image's addresses beside it;
// nil without a publication ID or with an upload name that is not plain.
Ref<NSDictionary> KRHGalleryPhotoPropertiesFromXML(const Ref<NSXMLElement> &element,
                                                   const Ref<NSString> &albumXMLURL);
// The address of a photo file in the album folder at albumFolderURL.
Ref<NSString> KRHGalleryPhotoFileURL(const Ref<NSString> &albumFolderURL, const Ref<NSString> &uploadName,
                                     NSUInteger size);

// feed.xml of the album in the folder at albumFolderURL.
Ref<NSData> KRHGalleryFeedXML(const Ref<NSDictionary> &albumProperties, const Ref<NSArray> &photoProperties,
                              const Ref<NSString> &albumFolderURL, const Ref<NSString> &generator);
