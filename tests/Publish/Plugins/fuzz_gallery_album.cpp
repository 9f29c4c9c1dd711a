// Fuzz target: any bytes read as a gallery's album.xml must not crash; each
// photo read from it has a publication ID and a plain upload name, and its
// addresses stay within the album's folder.
#include "Publish/Plugins/KRHGalleryFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string folder = "http://gallery.example.test/dav/u/Album/";
    KRHGalleryAlbumFile file;
    if (!KRHReadGalleryAlbumXML(NSData::dataWithBytes(data, size), file)) return 0;
    if (!file.properties || !file.photoElements) std::abort();
    for (const id &e : *file.photoElements) {
        auto properties = KRHGalleryPhotoPropertiesFromXML(kr_cast<NSXMLElement>(e),
                                                           NSString::stringWithUTF8String(folder + "album.xml"));
        if (!properties) continue;
        if (!kr_cast<NSString>(properties->objectForKey("KRHPublicationUIDKey"_ns))) std::abort();
        if (!KRHGalleryIsPlainName(properties->objectForKey("KRHPublishPhotoUploadPath"_ns))) std::abort();
        for (const char *key : {"KRHPublishPhotoPreviewURLKey", "KRHPublishPhotoURLKey"}) {
            auto url = kr_cast<NSString>(properties->objectForKey(NSString::stringWithUTF8String(key)));
            if (!url) std::abort();
            std::string text = url->UTF8String();
            if (text.compare(0, folder.size(), folder) != 0) std::abort();
            std::string rest = text.substr(folder.size());
            const size_t slash = rest.find('/');
            if (slash == std::string::npos || slash != rest.rfind('/')) std::abort();  // one folder, then the file
            // Neither part climbs or stays: a name holding ".." among other characters is a plain name.
            for (const std::string &part : {rest.substr(0, slash), rest.substr(slash + 1)})
                if (part == "." || part == ".." || part == "%2E%2E" || part == "%2e%2e") std::abort();
        }
    }
    return 0;
}
