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

// Lets go of a reference to an album inside a write transaction of its
// library: when it was the last one, the album's end takes it out of the
// library, which is a change like any other.
template <class A>
void releaseInWriteTransaction(Ref<A> &album) {
    AlbumWriteTransaction write(album ? album->imageDB() : nullptr);
    album = nullptr;
}

// A write transaction whose changes are the sync's own (the album's listeners pass them over).
class PublishWriteTransaction {
public:
    explicit PublishWriteTransaction(ImageDB *db) : mDB(db) {
        if (!mDB) return;
        mDB->beginWriteTransaction();
        mWasPublish = mDB->isTransactionPublish();
        mDB->setTransactionIsPublish(true);
    }
    ~PublishWriteTransaction() {
        if (!mDB) return;
        mDB->setTransactionIsPublish(mWasPublish);
        mDB->endTransaction();
    }
    PublishWriteTransaction(const PublishWriteTransaction &) = delete;
    PublishWriteTransaction &operator=(const PublishWriteTransaction &) = delete;

private:
    ImageDB *mDB;
    bool mWasPublish = false;
};
