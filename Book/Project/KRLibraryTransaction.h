// A read (or, asked for, a write) transaction of the project's library for
// the length of a scope; nothing without a library.
#pragma once

#include "model/KRLibraryStore.h"

struct KRLibraryTransaction {
    KRLibraryStore *db;
    explicit KRLibraryTransaction(KRLibraryStore *d, bool write = false) : db(d) {
        if (!db) return;
        if (write) db->beginWriteTransaction();
        else db->beginTransaction();
    }
    ~KRLibraryTransaction() {
        if (db) db->endTransaction();
    }
    KRLibraryTransaction(const KRLibraryTransaction &) = delete;
    KRLibraryTransaction &operator=(const KRLibraryTransaction &) = delete;
};
