// How an album kind with a row of its own beside the album row keeps that
// row: under the album's key, into the database before the album row and out
// of it before that row, freed with the album while detached. For the kinds'
// own source files (the stored kinds here and those of web publishing).
#pragma once

#include "Album/Album.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/NSDictionary.h"

namespace album_kind_rows {


template <class T>
Ref<T> entry(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<T>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

// How a kind reaches its own table.
template <class R>
struct KindTable {
    void (*setPrimaryKey)(R *, DatabaseKey);
    bool (SqDB::*add)(R *);
    R *(SqDB::*forKey)(DatabaseKey);
    bool (SqDB::*remove)(R *);
    void (*free)(R *);
};

// The kind's row goes in once, under the album's key, for a persistent album
// with a database: true when there was nothing to add or it was added.
template <class R>
bool addKindRow(const KindTable<R> &table, R *row, const Album &album, SqDB *db) {
    if (!db || !row || row->owner || !album.isPersistent()) return true;
    table.setPrimaryKey(row, album.key());
    return (db->*table.add)(row);
}

// The database's row of the key replaces a detached one (null when the table has none).
template <class R>
void adoptKindRow(const KindTable<R> &table, R *&row, SqAlbum *record, Key key) {
    if (row && !row->owner) table.free(row);
    row = (record->owner->*table.forKey)(key);
}

template <class R>
void removeKindRow(const KindTable<R> &table, R *row) {
    if (row && row->owner) (row->owner->*table.remove)(row);
}

// A row the database owns is the database's to free.
template <class R>
void forgetKindRow(R *&row) {
    if (row && row->owner) row = nullptr;
}

template <class R>
void freeKindRow(const KindTable<R> &table, R *row) {
    if (row && !row->owner) table.free(row);
}

// The members by which a kind keeps its row beside the album row of its base
// class: freed with the album while detached, removed before the album row,
// let go of when the library closes ...
#define KR_KIND_ROW_LIFETIME(KIND, BASE, ROW, TABLE)                                          \
    KIND::~KIND() { freeKindRow(TABLE, ROW); }                                                \
    void KIND::removeFromSqDB() {                                                             \
        removeKindRow(TABLE, ROW);                                                            \
        BASE::removeFromSqDB();                                                               \
    }                                                                                         \
    void KIND::prepareForRelease() {                                                          \
        forgetKindRow(ROW);                                                                   \
        BASE::prepareForRelease();                                                            \
    }

// ... added before the album row (neither without the other), adopted from
// the database on loading.
#define KR_KIND_ROW_MEMBERS(KIND, BASE, ROW, TABLE)                                           \
    KR_KIND_ROW_LIFETIME(KIND, BASE, ROW, TABLE)                                              \
    bool KIND::addToSqDB(SqDB *db) { return addKindRow(TABLE, ROW, *this, db) && BASE::addToSqDB(db); } \
    void KIND::loadFromSqDB(SqAlbum *record) {                                                \
        if (!record || !record->owner) return;                                                \
        BASE::loadFromSqDB(record);                                                           \
        adoptKindRow(TABLE, ROW, record, mKey);                                               \
    }

}  // namespace album_kind_rows
