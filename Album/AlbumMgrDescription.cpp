// AlbumMgr: the debugging descriptions of the album tree.
#include "Album/AlbumMgr.h"

#include "DB/ImageDB.h"

#include <cstdio>
#include <string>

namespace {

Ref<NSString> albumLine(const char *prefix, const Album &album) {
    return NSString::stringWithFormat("\n%s Album '%@' (Key = %i) (Group = %x)", prefix, album.name(), int(album.key()),
                                      unsigned(album.group()));
}

void dumpAlbum(const Album &album, int depth) {
    const std::string indent(size_t(depth), '\t');
    std::fprintf(stderr, "%salbum description: %s\n", indent.c_str(), album.description()->UTF8String().c_str());
    std::fprintf(stderr, "%sclass: %s", indent.c_str(), album.className()->UTF8String().c_str());
    if (album.parent()) std::fprintf(stderr, " parent key: %lu", (unsigned long)album.parent()->key());
    std::fputc('\n', stderr);
    for (const auto &child : album.children()) dumpAlbum(*child, depth + 1);
}

}  // namespace

Ref<NSString> AlbumMgr::description() const {
    Ref<NSString> text = NSString::stringWithFormat("<AlbumMgr: %p>", static_cast<const void *>(this));
    for (const auto &album : mAlbumList) {
        text = text->stringByAppendingString(albumLine("--", *album));
        for (const auto &child : album->children()) text = text->stringByAppendingString(albumLine("-- --", *child));
    }
    return text;
}

void AlbumMgr::dumpAlbumsToConsole() const {
    if (mDB) mDB->beginTransaction();
    for (const auto &album : mAlbumList) dumpAlbum(*album, 0);
    if (mDB) mDB->endTransaction();
}
