#include "app/ExportAlbumCopies.h"

#include "Album/Album.h"
#include "Album/AlbumKeywords.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"

namespace {
AlbumMgr *managerOf(DBDocument *document) { return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr; }
KeywordMgr *keywordsOf(DBDocument *document)
{
    auto *keywords = document && document->db() ? dynamic_cast<AlbumKeywordManager *>(document->db()->keywordMgr())
                                                 : nullptr;
    return keywords ? keywords->manager() : nullptr;
}
}  // namespace

void ExportAlbumCopies::installLibraryAlbum(DBDocument *copy, DBDocument *source)
{
    AlbumMgr *manager = managerOf(copy);
    if (!manager)
        return;
    auto library = makeRef<ArchiveAlbum>();
    library->setKey(kLibraryAlbumKey);
    library->setDB(copy->db());
    library->setPersistent(true);
    if (Album *sourceLibrary = managerOf(source) ? managerOf(source)->archiveAlbum() : nullptr) {
        library->setSortOrder(sourceLibrary->sortOrder());
        library->setSortDirection(sourceLibrary->sortDirection());
    }
    manager->setSingletonAlbum(library, kArchiveAlbumGroup);
}

void ExportAlbumCopies::copyKeywords(DBDocument *copy, DBDocument *source)
{
    KeywordMgr *to = keywordsOf(copy), *from = keywordsOf(source);
    if (to && from)
        to->setKeywordMgrFromKeywordMgr(Ref<KeywordMgr>(from));
}

std::vector<uint32_t> ExportAlbumCopies::uniquePhotoKeys(const std::vector<DBAlbum *> &albums)
{
    std::vector<Album *> list;
    bool includeTrashed = false;
    for (DBAlbum *a : albums)
        if (auto *album = dynamic_cast<Album *>(a)) {
            list.push_back(album);
            includeTrashed |= album->key() == kLibraryAlbumKey || album->key() == kEventsAlbumKey;
        }
    std::vector<uint32_t> keys;
    for (Key key : Album::uniquePhotosFromAlbums(Album::flattenAlbumList(list), includeTrashed))
        keys.push_back(uint32_t(key));
    return keys;
}

bool ExportAlbumCopies::isLibraryAlbum(DBAlbum *album)
{
    auto *a = dynamic_cast<Album *>(album);
    return a && a->isInGroup(kArchiveAlbumGroup);
}

// A static copy: the album's name and the photos it holds now, under its key.
void ExportAlbumCopies::addAlbumCopy(DBDocument *copy, DBAlbum *album)
{
    auto *original = dynamic_cast<Album *>(album);
    AlbumMgr *manager = managerOf(copy);
    if (!original || !manager)
        return;
    // The album's static copy: its settings, its photos as they are now, a fresh uid.
    Ref<Album> copied = original->makeCopyWithDB(false, true);
    copied->setKey(original->key());
    copied->setDB(copy->db());
    manager->addAlbum(copied, nullptr);
}
