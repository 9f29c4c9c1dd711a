// The library's album list in the order a web service keeps its albums.
#include "Album/AlbumAppHost.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"

#include <set>
#include <string>

namespace {

std::string folded(const Ref<NSString> &s) { return s ? s->lowercaseString()->UTF8String() : std::string(); }

// The list's position of the album of that UID (case ignored), or the list's size.
size_t indexOfUID(const std::vector<Ref<Album>> &albums, const std::string &uid) {
    for (size_t i = 0; i < albums.size(); ++i)
        if (folded(albums[i]->uid()) == uid) return i;
    return albums.size();
}

}  // namespace

bool PublishedAlbum::orderAlbumsByServiceOrder(std::vector<Ref<Album>> &albums, const Ref<NSString> &order) {
    if (!order) return false;
    size_t pos = 0;
    while (pos < albums.size() && !albums[pos]->isInGroup(kPublishedGroup)) ++pos;
    auto uids = order->componentsSeparatedByString(","_ns);
    std::set<std::string> seen;
    bool changed = false;
    for (NSUInteger i = uids->count(); i-- > 0 && pos < albums.size();) {
        const std::string uid = folded(kr_cast<NSString>(uids->objectAtIndex(i)));
        if (uid.empty() || !seen.insert(uid).second) continue;
        const size_t at = indexOfUID(albums, uid);
        if (at == albums.size()) continue;
        if (at != pos) {
            std::swap(albums[at], albums[pos]);
            changed = true;
        }
        ++pos;
    }
    return changed;
}

void PublishedAlbum::_updateAlbumsOrder(const Ref<NSString> &order) {
    DBDocument *document = mDB ? mDB->document() : nullptr;
    auto *manager = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    if (!manager || !order) return;
    std::vector<Ref<Album>> albums = manager->albumRecs();
    if (!orderAlbumsByServiceOrder(albums, order)) return;
    manager->setAlbumRecs(albums);
    AlbumApp().rebuildSourceList(true);
}
