// An album whose photos are rows of a table: the facts the visibility rules
// read and one sort value per photo, without a library.
#pragma once

#include "Album/Album.h"

#include <algorithm>
#include <map>

class TableAlbum : public Album {
public:
    // Photo facts by key; a key without a row is not visible.
    std::map<Key, AlbumPhotoFacts> rows;
    // Sort value by key (one value for every sort kind).
    std::map<Key, int> sortValues;
    mutable int sortCalls = 0;
    mutable size_t factsRead = 0;  // photos whose facts were read
    uint64_t groupOfKind = kUserCreatedGroup;
    bool computes = false;
    bool computed = true;
    bool movies = true;

    uint64_t defaultGroup() const override { return groupOfKind; }
    bool computesPhotos() const override { return computes; }
    bool allowsMovies() const override { return movies; }
    bool photosAreComputed() const override { return computed; }
    TableAlbum() {
        MessageReceiverInit(&mListener, record, this);
        MessageSenderAddReceiver(messageSender(), &mListener);
    }
    ~TableAlbum() override { MessageReceiverDispose(&mListener); }

    // What the album announced: the fields of every 'alch' ORed, the photos they named, the 'done' count.
    uint64_t changedFields() const { return announced; }
    void clearChangedFields() { announced = 0, announcedPhotos.clear(), doneCount = 0; }
    uint64_t announced = 0;
    std::vector<Key> announcedPhotos;
    int doneCount = 0;
    uint64_t gatheredFields() const { return mChangedFields; }
    void setStoredKeys(const std::vector<Key> &keys) { _setKeys(KeyMgr::keyMgrWithKeys(keys.data(), keys.size())); }

    // A message of the library, as its sender hands it to the album.
    void libraryMessage(uint32_t code, SupportWord data1, SupportWord data2) { _handleDBMessage(code, data1, data2, 0); }

    AlbumPhotoFacts &row(Key key) {
        AlbumPhotoFacts &f = rows[key];
        f.key = key;
        return f;
    }

protected:
    static void record(uint32_t code, SupportWord, SupportWord data2, SupportWord data3, void *self) {
        auto *album = static_cast<TableAlbum *>(self);
        if (code == kMsgDone) ++album->doneCount;
        if (code != kMsgAlbumChanged) return;
        album->announced |= *reinterpret_cast<const uint64_t *>(data2);
        if (const auto *photos = reinterpret_cast<const std::vector<Key> *>(data3))  // none when refiltered
            album->announcedPhotos.insert(album->announcedPhotos.end(), photos->begin(), photos->end());
    }
    MessageReceiver mListener{};

    std::vector<AlbumPhotoFacts> photoFacts(const std::vector<Key> &keys) const override {
        factsRead += keys.size();
        std::vector<AlbumPhotoFacts> out;
        for (Key k : keys) {
            auto it = rows.find(k);
            AlbumPhotoFacts f = it != rows.end() ? it->second : AlbumPhotoFacts{k, false};
            f.key = k;
            out.push_back(f);
        }
        return out;
    }
    std::vector<Key> sortKeys(const std::vector<Key> &keys, int32_t, int32_t direction, int32_t) const override {
        ++sortCalls;
        std::vector<Key> sorted = keys;
        auto value = [&](Key k) { return sortValues.count(k) ? sortValues.at(k) : 0; };
        std::stable_sort(sorted.begin(), sorted.end(), [&](Key a, Key b) {
            return direction ? value(b) < value(a) : value(a) < value(b);
        });
        return sorted;
    }
};
