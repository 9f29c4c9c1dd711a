#pragma once
// A write transaction of a library for the scope (none without a library);
// the read form is AlbumReadTransaction (Album/Album.h).
#include "DB/ImageDB.h"

class AlbumWriteTransaction {
public:
    explicit AlbumWriteTransaction(ImageDB *db) : mDB(db) {
        if (mDB) mDB->beginWriteTransaction();
    }
    ~AlbumWriteTransaction() {
        if (mDB) mDB->endTransaction();
    }
    AlbumWriteTransaction(const AlbumWriteTransaction &) = delete;
    AlbumWriteTransaction &operator=(const AlbumWriteTransaction &) = delete;

private:
    ImageDB *mDB;
};
