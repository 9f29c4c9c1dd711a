// The book albums' projects, made by the project model (the program installs it).
#pragma once

#include "Album/Album.h"

class KRBookProjectFactory : public BookProjectFactory {
public:
    // The project of the stored dictionary on the album's library, its owner the album.
    Ref<BookProject> projectFromDictionary(const Ref<NSDictionary> &dictionary, BookAlbum *album) override;
    // The album's old-format book converted in place: the album is both the old and the new one.
    Ref<BookProject> projectFromOldBook(BookAlbum *album) override;
};
