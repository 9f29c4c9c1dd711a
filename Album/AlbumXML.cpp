#include "Album/AlbumXML.h"

#include "Album/Filter.h"
#include "Utils/KRFaultSteps.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringConversions.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 1 << 16;

Ref<NSString> yesNo(bool v) { return v ? "YES"_ns : "NO"_ns; }

// Texts of a condition's attribute values in the export file.
Ref<NSString> attributeText(int32_t type, int32_t value) {
    static const char *const kPhoto[] = {"edited", "hidden", "movie", "RAW", "flagged"};
    static const char *const kAction[] = {"reverted", "viewed", "edited", "played in slideshow", "emailed"};
    const char *const *names = type == kFilterPhotoAttribute ? kPhoto : kAction;
    if (value >= 0 && value < 5) return NSString::stringWithUTF8String(names[value]);
    return NSString::stringWithFormat("%d", value);
}

Ref<NSString> escaped(const Ref<NSString> &text) { return propertyListXMLEncodedString(text); }

}  // namespace

Ref<NSString> AlbumXMLTemplate(const char *key) {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->lookUpLocalizedString(NSString::stringWithUTF8String(key), kAlbumXMLTable) : nullptr;
}

std::string AlbumXMLKeyListText(const std::vector<Key> &keys) {
    std::string out;
    out.reserve(keys.size() * 7);
    char buffer[16];
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out.push_back(',');
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, keys[i]).ptr);
    }
    return out;
}

Ref<NSString> AlbumXMLDateText(double photoDate) {
    int32_t y = 0, m = 0, d = 0;
    PhotoDateGetYearMonthDay(photoDate, &y, &m, &d);
    return NSString::stringWithFormat("%d %d %d", y, m, d);
}

// ---- The file ---------------------------------------------------------------------------------

AlbumXMLFile::AlbumXMLFile(std::string finalPath) : mPath(std::move(finalPath)) {}

AlbumXMLFile::~AlbumXMLFile() {
    mBuffer.clear();
    if (mFile) std::fclose(mFile);
}

void AlbumXMLFile::fail(const std::string &why) {
    if (mOK) mError = why;
    mOK = false;
}

bool AlbumXMLFile::open() {
    std::string tmp = temporaryPath();
    KRFaultStep("album export: remove the old temporary file");
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + tmp + ": " + std::strerror(errno));
    KRFaultStep("album export: create the temporary file");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !(mFile = ::fdopen(fd, "w"))) {
        if (fd >= 0) ::close(fd);
        fail("cannot create " + tmp + ": " + std::strerror(errno));
        return false;
    }
    mBuffer.reserve(kBufferSize);
    // Writers of their own (withStream) print many small pieces.
    std::setvbuf(mFile, nullptr, _IOFBF, kBufferSize);
    return mOK;
}

void AlbumXMLFile::flushBuffer() {
    if (mBuffer.empty() || !mFile) return;
    if (mOK) {
        KRFaultStep("album export: write");
        if (std::fwrite(mBuffer.data(), 1, mBuffer.size(), mFile) != mBuffer.size())
            fail(std::string("write failed: ") + std::strerror(errno));
    }
    mBuffer.clear();
}

void AlbumXMLFile::write(std::string_view text) {
    if (!mOK || !mFile) return;
    mBuffer.append(text);
    if (mBuffer.size() >= kBufferSize) flushBuffer();
}

void AlbumXMLFile::write(const Ref<NSString> &text) {
    if (text) write(std::string_view(text->UTF8String()));
}

void AlbumXMLFile::writeEscaped(const Ref<NSString> &text) { write(escaped(text)); }

Ref<NSString> AlbumXMLFile::templateFor(const char *key) {
    auto known = mTemplates.find(std::string_view(key));
    if (known != mTemplates.end()) return known->second;
    Ref<NSString> t = AlbumXMLTemplate(key);
    if (!t) fail(std::string("missing template ") + key);
    else mTemplates.emplace(key, t);
    return t;
}

void AlbumXMLFile::writeKeyTemplate(const char *key, Key value) {
    if (mKeyTemplateName != key) {
        Ref<NSString> t = templateFor(key);
        if (!t) return;
        std::string text = t->UTF8String();
        size_t at = text.find("%lu"), length = 3;
        if (at == std::string::npos) at = text.find("%u"), length = 2;
        if (at == std::string::npos) return fail(std::string("template without a key: ") + key);
        mKeyTemplateName = key;
        mKeyBefore = text.substr(0, at);
        mKeyAfter = text.substr(at + length);
    }
    char buffer[16];
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    write(mKeyBefore);
    write(std::string_view(buffer, static_cast<size_t>(end - buffer)));
    write(mKeyAfter);
}

bool AlbumXMLFile::commit() {
    if (!mFile) return false;
    flushBuffer();
    if (mOK && std::fflush(mFile) != 0) fail(std::string("flush failed: ") + std::strerror(errno));
    if (mOK && !mSyncedByCaller && ::fsync(::fileno(mFile)) != 0) fail(std::string("sync failed: ") + std::strerror(errno));
    KRFaultStep("album export: close the temporary file");
    int closed = closeStream(mFile);
    mFile = nullptr;
    if (closed != 0) fail(std::string("close failed: ") + std::strerror(errno));
    if (!mOK) return false;
    // The old file stays until the new one has replaced it in one step.
    KRFaultStep("album export: rename over the export file");
    if (std::rename(temporaryPath().c_str(), mPath.c_str()) != 0) {
        mMoveError = errno;
        fail(std::string("rename failed: ") + std::strerror(errno));
        return false;
    }
    return true;
}

void AlbumXMLFile::abandon() {
    mBuffer.clear();
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
}

// ---- The writer -------------------------------------------------------------------------------

bool AlbumXMLWriter::checkAbort() {
    if (!mAborted && mShouldAbort && mShouldAbort()) mAborted = true;
    return mAborted || !mFile.ok();
}

void AlbumXMLWriter::writeKeyListString(const std::vector<Key> &keys) {
    mFile.write("<key>KeyListString</key>\n<string>");
    mFile.write(AlbumXMLKeyListText(keys));
    mFile.write("</string>\n");
}

bool AlbumXMLWriter::writeDocument(const AlbumXMLDocument &doc) {
    mFile.writeTemplate("KESTRO_XML_HEADER", doc.bundleVersion ? doc.bundleVersion : ""_ns, escaped(doc.rootPath));
    mFile.write(std::string("\t<key>ArchiveId</key>\n\t<string>") + std::to_string(doc.archiveId) + "</string>\n");
    mFile.writeTemplate("KESTRO_XML_ALBUM_LIST_START");
    for (const auto &album : doc.albums) {
        writeHierarchicalAlbum(album, doc);
        if (checkAbort()) return false;
    }
    mFile.writeTemplate("KESTRO_XML_ALBUM_LIST_FINISH");
    mFile.writeTemplate("KESTRO_XML_ROLL_LIST_START");
    for (const auto &event : mNewStyle ? doc.events : doc.oldStyleEvents) {
        writeEvent(event);
        if (checkAbort()) return false;
    }
    mFile.writeTemplate("KESTRO_XML_ROLL_LIST_FINISH");
    if (!mNewStyle && doc.faces) writeFaces(*doc.faces);
    mFile.writeTemplate("KESTRO_XML_KEYWORD_LIST_START");
    for (const auto &[key, text] : doc.keywords)
        if (text && text->length() > 0) mFile.writeTemplate("KESTRO_XML_KEYWORD_ENTRY", key, escaped(text));
    mFile.writeTemplate("KESTRO_XML_KEYWORD_LIST_FINISH");
    if (mNewStyle) {
        mFile.write("<key>Movie Photo Keys</key>\n<string>" + AlbumXMLKeyListText(doc.movieKeys) + "</string>\n");
        mFile.write("<key>Hidden Photo Keys</key>\n<string>" + AlbumXMLKeyListText(doc.hiddenKeys) + "</string>\n");
        if (checkAbort()) return false;
    } else {
        mFile.writeTemplate("KESTRO_XML_IMAGE_LIST_START");
        if (doc.writePhotoEntries && !doc.writePhotoEntries(mFile)) mAborted = true;
        if (checkAbort()) return false;
        mFile.writeTemplate("KESTRO_XML_IMAGE_LIST_FINISH");
    }
    mFile.writeTemplate("KESTRO_XML_FOOTER");
    return mFile.ok();
}

void AlbumXMLWriter::writeHierarchicalAlbum(const AlbumXMLAlbum &album, const AlbumXMLDocument &doc) {
    writeAlbum(album, doc);
    for (const auto &child : album.children) writeHierarchicalAlbum(child, doc);
}

void AlbumXMLWriter::writeAlbum(const AlbumXMLAlbum &album, const AlbumXMLDocument &doc) {
    if (!mNewStyle && album.isTrash) return;
    if (album.parentKey == 0 || album.isEmptyEventAlbum)
        mFile.writeTemplate("KESTRO_XML_ALBUM_ENTRY_START", album.key, escaped(album.name));
    else
        mFile.writeTemplate("KESTRO_XML_SUBALBUM_ENTRY_START", album.key, escaped(album.name), album.parentKey);
    const std::vector<Key> &keys = mNewStyle ? album.newStyleKeys : album.oldStyleKeys;
    if (mNewStyle) {
        writeKeyListString(keys);
    } else {
        mFile.write("<key>KeyList</key>\n<array>\n");
        for (Key k : keys) mFile.writeKeyTemplate("KESTRO_XML_ALBUM_IMAGE", k);
        mFile.write("</array>\n");
    }
    if (album.isLibraryAlbum) mFile.writeTemplate("KESTRO_XML_ARCHIVE_ALBUM_ENTRY_DETAIL");
    else mFile.writeTemplate("KESTRO_XML_ALBUM_ENTRY_DETAIL", escaped(album.albumType));
    if (album.uid && album.uid->length() > 0) mFile.writeTemplate("KESTRO_XML_ALBUM_UID_DETAIL", escaped(album.uid));
    if (album.publishURL && album.publishURL->length() > 0)
        mFile.writeTemplate("KESTRO_XML_ALBUM_PUBLISH_DETAIL", escaped(album.publishURL));
    if (album.comments && album.comments->length() > 0)
        mFile.writeTemplate("KESTRO_XML_ALBUM_COMMENTS_DETAIL", escaped(album.comments));
    if (album.publishServiceXMLName) {
        mFile.write("<key>PublishServiceKey</key><string>");
        mFile.writeEscaped(album.publishServiceXMLName);
        mFile.write("</string>\n");
    }
    if (album.isSlideshow && !mNewStyle && !keys.empty()) writeSlideshowBlock(album);
    if (album.filters) writeFilterList(album.filters, album.matchAllFilters, doc);
    writeAlbumEnd(album, keys.size());
}

void AlbumXMLWriter::writeSlideshowBlock(const AlbumXMLAlbum &album) {
    char number[16];
    auto integer = [&](int v) {
        std::snprintf(number, sizeof number, "%d", v);
        return std::string(number);
    };
    mFile.write("<key>Slideshow Data</key>\n<dict>\n<key>LastViewedSlideIndex</key>\n<integer>0</integer>\n"
                "<key>Settings</key>\n<dict>\n<key>Animatate_PanAndZoom</key>\n<integer>0</integer>\n"
                "<key>Animation_End_Time</key>\n<real>1</real>\n<key>Animation_Start_Time</key>\n<real>0.0</real>\n");
    mFile.write("<key>Auto_Pan_And_Zoom</key>\n<integer>" + integer(album.end.autoPanAndZoom) + "</integer>\n");
    mFile.write("<key>Effect_ID</key>\n<string>None</string>\n<key>Effect_Name</key>\n<string>None</string>\n");
    mFile.write("<key>Play_Music</key>\n<integer>" + integer(album.end.backgroundMusicEnabled) + "</integer>\n");
    if (album.end.backgroundMusicEnabled) {
        mFile.write("<key>Song_Path</key>\n<string>");
        mFile.writeEscaped(album.slideshowSongPath);
        mFile.write("</string>\n");
    }
    mFile.write("<key>Seconds_Per_Slide</key>\n<integer>3</integer>\n"
                "<key>Transition_Direction</key>\n<integer>0</integer>\n");
    if (album.slideshowTransitionIdentifier) {
        Ref<NSString> id = escaped(album.slideshowTransitionIdentifier);
        mFile.write("<key>Transition_ID</key>\n<string>");
        mFile.write(id);
        mFile.write("</string>\n<key>Transition_Name</key>\n<string>");
        mFile.write(id);
        mFile.write("</string>\n");
    }
    mFile.write("</dict>\n<key>Slides</key>\n<array>\n");
    for (Key k : album.oldStyleKeys)
        mFile.write("<dict>\n<key>ImageKey</key>\n<integer>" + integer(static_cast<int>(k)) + "</integer>\n</dict>\n");
    mFile.write("</array>\n</dict>\n");
}

void AlbumXMLWriter::writeAlbumEnd(const AlbumXMLAlbum &album, size_t photoCount) {
    const AlbumXMLAlbumEnd &e = album.end;
    bool song = (e.songPath && e.songPath->length() > 0) || !e.playlistName;
    Ref<NSString> t = AlbumXMLTemplate("KESTRO_XML_TRUE"), f = AlbumXMLTemplate("KESTRO_XML_FALSE");
    if (!t || !f) return mFile.fail("missing template KESTRO_XML_TRUE or KESTRO_XML_FALSE");
    mFile.writeTemplate(song ? "KESTRO_XML_ALBUM_SONG_FINISH" : "KESTRO_XML_ALBUM_PLAYLIST_FINISH",
                        static_cast<int>(photoCount), yesNo(e.backgroundMusicEnabled), yesNo(e.repeatSlideShow),
                        e.secondsPerSlide, e.slideShowUseTitles ? t : f, escaped(song ? e.songPath : e.playlistName),
                        e.transitionDirection, escaped(e.transitionIdentifier), e.transitionSpeed,
                        yesNo(e.autoPanAndZoom), e.randomSlideShow ? t : f);
}

void AlbumXMLWriter::writeEvent(const AlbumXMLEvent &event) {
    mFile.writeTemplate("KESTRO_XML_ROLL_ENTRY_START", event.key, escaped(event.name), event.date, event.keyPhoto);
    const std::vector<Key> &keys = event.keys;
    if (mNewStyle) {
        writeKeyListString(keys);
    } else {
        mFile.write("<key>KeyList</key>\n<array>\n");
        for (Key k : keys) mFile.write("<string>" + std::to_string(static_cast<long>(k)) + "</string>\n");
        mFile.write("</array>\n");
    }
    if (event.comments && event.comments->length() > 0)
        mFile.writeTemplate("KESTRO_XML_ALBUM_COMMENTS_DETAIL", escaped(event.comments));
    mFile.writeTemplate("KESTRO_XML_ROLL_PLAYLIST_FINISH", static_cast<int>(keys.size()));
}

void AlbumXMLWriter::writeStack(Key stackKey, const std::vector<Key> &members) {
    mFile.writeTemplate("KESTRO_XML_STACK_ENTRY_START", stackKey, members.empty() ? Key(0) : members.front());
    for (Key k : members) mFile.writeKeyTemplate("KESTRO_XML_ALBUM_IMAGE", k);
    mFile.writeTemplate("KESTRO_XML_STACK_MEMBER_LIST_END");
    mFile.writeTemplate("KESTRO_XML_STACK_PLAYLIST_FINISH", static_cast<int>(members.size()));
}

void AlbumXMLWriter::writeFaces(const std::vector<AlbumXMLPerson> &people) {
    mFile.write("<key>List of Faces</key>\n<dict>\n");
    int order = 0;
    for (const auto &p : people) {
        std::string k = std::to_string(p.faceKey);
        mFile.write("<key>" + k + "</key><dict><key>key</key><string>" + k + "</string><key>name</key><string>");
        mFile.writeEscaped(p.name);
        mFile.write("</string><key>key image</key><string>" + std::to_string(p.keyImageKey) +
                    "</string><key>key image face index</key><integer>" + std::to_string(p.keyFaceIndex) +
                    "</integer><key>PhotoCount</key><integer>" + std::to_string(p.memberFaceCount) +
                    "</integer><key>Order</key><integer>" + std::to_string(order++) + "</integer></dict>\n");
    }
    mFile.write("</dict>\n");
}

void AlbumXMLWriter::writeFilterList(const Ref<NSArray> &filters, bool matchAll, const AlbumXMLDocument &doc) {
    mFile.writeTemplate("KESTRO_XML_FILTER_LIST_START", matchAll ? "All"_ns : "Any"_ns);
    for (const id &o : *filters)
        if (auto f = kr_cast<Filter>(o)) writeFilterEntry(*f, doc);
    mFile.writeTemplate("KESTRO_XML_FILTER_LIST_FINISH");
}

void AlbumXMLWriter::writeFilterEntry(const Filter &f, const AlbumXMLDocument &doc) {
    Ref<NSString> type = f.typeLabel(), op = f.operationLabel();
    const int32_t t = f.type(), o = f.operation();
    const bool range = o == kFilterInRange;
    auto text = [&](const char *key, const Ref<NSString> &value) { mFile.writeTemplate(key, type, op, escaped(value)); };
    switch (t) {
    case kFilterDateOld:
    case kFilterLastImport: return;
    case kFilterPhotos:
    case kFilterPeople: {
        id q = f.queryValue();
        Ref<NSString> value = kr_cast<NSString>(q);
        if (auto keys = kr_cast<KeyMgr>(q)) value = keys->listString();
        else if (!value && q) value = q->description();
        return text("KESTRO_XML_TEXT_FILTER_ENTRY", value);
    }
    case kFilterPlaces: return text("KESTRO_XML_TEXT_FILTER_ENTRY", ""_ns);
    case kFilterRoll:
        if (o == kFilterNotEqual || o == kFilterEqual)
            return text("KESTRO_XML_ROLL_NAME_FILTER_ENTRY", kr_cast<NSString>(f.queryValue()));
        return mFile.writeTemplate("KESTRO_XML_ROLL_FILTER_ENTRY", type, op, f.intArg1());
    case kFilterRanking:
        if (range) return mFile.writeTemplate("KESTRO_XML_RANK_RANGE_FILTER_ENTRY", type, op, f.intArg1(), f.intArg2());
        return mFile.writeTemplate("KESTRO_XML_RANK_FILTER_ENTRY", type, op, f.intArg1());
    case kFilterAlbum:
        return text("KESTRO_XML_ALBUM_FILTER_ENTRY", doc.albumNameForKey ? doc.albumNameForKey(f.keyArg1()) : nullptr);
    case kFilterPhotoDate:
        if (o == kFilterInLast || o == kFilterNotInLast)
            return mFile.writeTemplate("KESTRO_XML_DATE_DAYS_FILTER_ENTRY", type, op, f.intArg1(), f.intArg2());
        if (range)
            return mFile.writeTemplate("KESTRO_XML_DATE_RANGE_FILTER_ENTRY", type, op, AlbumXMLDateText(f.doubleArg1()),
                                       AlbumXMLDateText(f.doubleArg2()));
        return mFile.writeTemplate("KESTRO_XML_DATE_FILTER_ENTRY", type, op, AlbumXMLDateText(f.doubleArg1()));
    case kFilterShutterSpeed:
    case kFilterAperture:
    case kFilterFocalLength: {
        static const char *const kKeys[][2] = {
            {"KESTRO_XML_SHUTTER_FILTER_ENTRY", "KESTRO_XML_SHUTTER_RANGE_FILTER_ENTRY"},
            {"KESTRO_XML_APERTURE_FILTER_ENTRY", "KESTRO_XML_APERTURE_RANGE_FILTER_ENTRY"},
            {"KESTRO_XML_FOCAL_LENGTH_FILTER_ENTRY", "KESTRO_XML_FOCAL_LENGTH_RANGE_FILTER_ENTRY"},
        };
        int row = t == kFilterShutterSpeed ? 0 : t == kFilterAperture ? 1 : 2;
        if (range) return mFile.writeTemplate(kKeys[row][1], type, op, f.doubleArg1(), f.doubleArg2());
        return mFile.writeTemplate(kKeys[row][0], type, op, f.doubleArg1());
    }
    case kFilterISO:
        if (range) return mFile.writeTemplate("KESTRO_XML_ISO_RANGE_FILTER_ENTRY", type, op, f.longArg1(), f.longArg2());
        return mFile.writeTemplate("KESTRO_XML_ISO_FILTER_ENTRY", type, op, f.longArg1());
    case kFilterCameraModel: return text("KESTRO_XML_CAMERA_MODEL_FILTER_ENTRY", f.stringArg());
    case kFilterFlash: return mFile.writeTemplate("KESTRO_XML_FLASH_FILTER_ENTRY", type, op, f.intArg1());
    case kFilterPhotoAttribute:
    case kFilterPhotoAction: return text("KESTRO_XML_PHOTO_ATTRIBUTE_FILTER_ENTRY", attributeText(t, f.intArg1()));
    case kFilterPlace:
    case kFilterCustomPlace: return mFile.writeTemplate("KESTRO_XML_KEY_FILTER_ENTRY", type, op, f.keyArg1());
    case kFilterAnyText:
    case kFilterTitle:
    case kFilterComments:
    case kFilterFilename:
    case kFilterKeyword:
    case kFilterLocation:
    case kFilterRegion:
    case kFilterPlaceText: return text("KESTRO_XML_TEXT_FILTER_ENTRY", kr_cast<NSString>(f.queryValue()));
    default: return;  // event locations and unknown kinds have no entry
    }
}
