// The album export files "AlbumData.xml" (old style) and "AlbumData2.xml"
// (new style): one XML property-list document each, written as a stream of
// text pieces. Most pieces are templates of the string table "Album"
// (KESTRO_XML_*, non-localized, resources/Album.strings) filled with values;
// the rest are literal pieces written here. A missing template is a write
// error. Every text value goes through propertyListXMLEncodedString.
//
// AlbumXMLFile writes into "<name>.tmp" beside the export file, checks every
// write, the flush and the close, and only then renames the temporary file
// over the export file, so a failure leaves the old file as it was.
//
// AlbumXMLWriter writes one document from AlbumXMLDocument, which the album
// manager fills from its albums, events, keywords and photos.
#pragma once

#include "Key/KeyMgr.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Filter;

inline constexpr NSStringConstant kAlbumXMLTable{"Album"};
inline constexpr NSStringConstant kAlbumXMLOldFileName{"AlbumData.xml"};
inline constexpr NSStringConstant kAlbumXMLNewFileName{"AlbumData2.xml"};

// A template of the table, or nil when it is missing.
Ref<NSString> AlbumXMLTemplate(const char *key);

// The export file being written.
class AlbumXMLFile {
public:
    explicit AlbumXMLFile(std::string finalPath);
    virtual ~AlbumXMLFile();
    AlbumXMLFile(const AlbumXMLFile &) = delete;
    AlbumXMLFile &operator=(const AlbumXMLFile &) = delete;

    const std::string &path() const { return mPath; }
    std::string temporaryPath() const { return mPath + ".tmp"; }

    // Removes an old temporary file and opens a new one; false on failure.
    bool open();
    bool ok() const { return mOK; }
    const std::string &error() const { return mError; }
    // The error number of a failed final move over the export file (0 when none).
    int moveError() const { return mMoveError; }
    void fail(const std::string &why);

    void write(std::string_view text);
    void write(const Ref<NSString> &text);
    void writeEscaped(const Ref<NSString> &text);  // propertyListXMLEncodedString
    // The template filled with the values (stringWithFormat); a missing
    // template fails the file.
    template <class... A>
    void writeTemplate(const char *key, const A &...values) {
        Ref<NSString> format = templateFor(key);
        if (!format) return;
        if constexpr (sizeof...(A) == 0) write(format);
        else write(NSString::stringWithFormat(format, values...));
    }
    // Hands the stream (after everything buffered) to a writer of its own; a
    // stream error fails the file.
    template <class F>
    void withStream(F &&write) {
        if (!mOK || !mFile) return;
        flushBuffer();
        write(mFile);
        if (std::ferror(mFile)) fail("stream write failed");
    }
    // A per-key template: its one "%u" or "%lu" replaced by the key.
    void writeKeyTemplate(const char *key, Key value);

    // Flushes, closes (checked) and renames the temporary file over the
    // export file. False (and the old export file untouched) on any failure.
    bool commit();
    // The caller syncs the folder's files before they count (the upgrade's
    // commit does): commit then leaves the file unsynced.
    void setSyncedByCaller(bool synced) { mSyncedByCaller = synced; }
    // Closes without replacing anything; the temporary file stays.
    void abandon();

protected:
    // Closes the stream (fclose); a seam for tests of failing closes.
    virtual int closeStream(std::FILE *file) { return std::fclose(file); }

private:
    Ref<NSString> templateFor(const char *key);
    void flushBuffer();

    std::string mPath;
    std::FILE *mFile = nullptr;
    std::string mBuffer;
    bool mOK = true;
    bool mSyncedByCaller = false;
    std::string mError;
    int mMoveError = 0;
    std::string mKeyTemplateName;
    std::string mKeyBefore, mKeyAfter;
    // The templates looked up so far (events and albums repeat a few).
    std::map<std::string, Ref<NSString>, std::less<>> mTemplates;
};

// ---- The document ------------------------------------------------------------------------

// Album end values (slideshow settings of the album and its settings album).
struct AlbumXMLAlbumEnd {
    bool backgroundMusicEnabled = false;
    bool repeatSlideShow = false;
    int32_t secondsPerSlide = 3;
    bool slideShowUseTitles = false;
    Ref<NSString> songPath;
    Ref<NSString> playlistName;
    int32_t transitionDirection = 0;
    Ref<NSString> transitionIdentifier;
    double transitionSpeed = 1.0;
    bool autoPanAndZoom = false;
    bool randomSlideShow = false;
};

struct AlbumXMLAlbum {
    Key key = 0;
    Ref<NSString> name;
    Key parentKey = 0;  // 0: top level
    bool isEmptyEventAlbum = false;  // key 999042: written with the top-level start
    bool isTrash = false;            // TrashGroup: new style only, all photos
    bool isLibraryAlbum = false;     // the library album's detail
    Ref<NSString> albumType;
    Ref<NSString> uid;
    Ref<NSString> publishURL;
    Ref<NSString> comments;
    Ref<NSString> publishServiceXMLName;
    std::vector<Key> newStyleKeys;  // visible photos including those the user hid (trash: all)
    std::vector<Key> oldStyleKeys;  // visible photos without those the user hid
    bool isSlideshow = false;
    Ref<NSString> slideshowSongPath;           // slideshow block, with music on
    Ref<NSString> slideshowTransitionIdentifier;  // slideshow block
    Ref<NSArray> filters;                      // smart albums: the conditions; nil otherwise
    bool matchAllFilters = true;
    AlbumXMLAlbumEnd end;
    std::vector<AlbumXMLAlbum> children;  // written after the album (folders, subscriptions, published)
};

struct AlbumXMLEvent {
    Key key = 0;
    Ref<NSString> name;
    double date = 0;  // seconds since 2001-01-01 GMT
    Key keyPhoto = 0;
    std::vector<Key> keys;  // the run's photos, in the event sort
    Ref<NSString> comments;
};

struct AlbumXMLPerson {
    int32_t faceKey = 0;
    Ref<NSString> name;
    int32_t keyImageKey = 0;
    int32_t keyFaceIndex = 0;
    int32_t memberFaceCount = 0;
};

struct AlbumXMLDocument {
    Ref<NSString> bundleVersion;
    Ref<NSString> rootPath;
    Key archiveId = 0;
    std::vector<AlbumXMLAlbum> albums;  // in section order, each section's albums once per section
    std::vector<AlbumXMLEvent> events;          // new style: the photos the user hid included
    std::vector<AlbumXMLEvent> oldStyleEvents;  // old style: without them
    std::optional<std::vector<AlbumXMLPerson>> faces;  // old style; nullopt without a face detector
    std::vector<std::pair<Key, Ref<NSString>>> keywords;
    std::vector<Key> movieKeys;
    std::vector<Key> hiddenKeys;
    // Old style: writes every visible, not user-hidden photo's entry; answers
    // false to abort. Nil writes no photo entries.
    std::function<bool(AlbumXMLFile &file)> writePhotoEntries;
    // The name of an album by key (album conditions); nil for none.
    std::function<Ref<NSString>(Key)> albumNameForKey;
};

class AlbumXMLWriter {
public:
    // `shouldAbort` is asked after every album, event and photo (the main
    // thread waiting for the library); answering true stops the write.
    AlbumXMLWriter(AlbumXMLFile &file, bool newStyle, std::function<bool()> shouldAbort = nullptr)
        : mFile(file), mNewStyle(newStyle), mShouldAbort(std::move(shouldAbort)) {}

    // Writes the whole document; false when aborted or failed (see file.ok()).
    bool writeDocument(const AlbumXMLDocument &doc);
    bool aborted() const { return mAborted; }

    void writeAlbum(const AlbumXMLAlbum &album, const AlbumXMLDocument &doc);
    void writeHierarchicalAlbum(const AlbumXMLAlbum &album, const AlbumXMLDocument &doc);
    void writeEvent(const AlbumXMLEvent &event);
    void writeStack(Key stackKey, const std::vector<Key> &members);
    void writeFilterList(const Ref<NSArray> &filters, bool matchAll, const AlbumXMLDocument &doc);
    void writeFilterEntry(const Filter &filter, const AlbumXMLDocument &doc);

private:
    bool checkAbort();
    void writeKeyListString(const std::vector<Key> &keys);
    void writeSlideshowBlock(const AlbumXMLAlbum &album);
    void writeAlbumEnd(const AlbumXMLAlbum &album, size_t photoCount);
    void writeFaces(const std::vector<AlbumXMLPerson> &people);

    AlbumXMLFile &mFile;
    bool mNewStyle;
    std::function<bool()> mShouldAbort;
    bool mAborted = false;
};

// "%u" for the first key and ",%u" for every further one.
std::string AlbumXMLKeyListText(const std::vector<Key> &keys);
// The "%d %d %d" year, month and day text of a PhotoDate.
Ref<NSString> AlbumXMLDateText(double photoDate);
