// The rebuild of a library's databases from its metadata backup folder.
#include "Backup/LibraryBackup.h"

#include "SqDB/SqBackup.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSPropertyList.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The database files at a library root, moved together.
const char *const kDatabaseFiles[] = {"KestroMain.db", "KestroMain.db-journal", "KestroAux.db", "KestroAux.db-journal"};
const char *const kFaceFiles[] = {"face.db", "face.db-journal", "face_blob.db", "face_blob.db-journal"};

// Backup folders are not deep; anything deeper is not ours.
constexpr int kMaxDepth = 8;

bool existsAt(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

id readPlist(const std::string &path)
{
    return kr::propertyListWithContentsOfFile(NSString::stringWithUTF8String(path), NSPropertyListMutableContainers);
}

// Every file below folder (not following links), depth first, sorted by name.
void filesBelow(const std::string &folder, int depth, std::vector<std::string> &files, unsigned *entries)
{
    if (depth > kMaxDepth)
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        ++*entries;
        if (S_ISDIR(st.st_mode))
            filesBelow(path, depth + 1, files, entries);
        else if (S_ISREG(st.st_mode))
            files.push_back(path);
    }
}

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// "<base>.<anything>.krmeta", compared without case.
bool isKindFile(const std::string &path, const char *base)
{
    std::string name = path.substr(path.rfind('/') + 1);
    size_t last = name.rfind('.');
    if (last == std::string::npos || !equalsIgnoringCase(name.substr(last + 1), "krmeta"))
        return false;
    name.resize(last);
    size_t second = name.rfind('.');
    if (second != std::string::npos)
        name.resize(second);
    return equalsIgnoringCase(name, base);
}

uint32_t unsignedValue(const id &object)
{
    if (Ref<NSNumber> n = kr_cast<NSNumber>(object))
        return uint32_t(n->unsignedLongLongValue());
    return 0;
}

// The keys of a "5,0,9" list, each element in order (0 for one that is no
// 32-bit number).
std::vector<uint32_t> keyElements(const id &object)
{
    std::vector<uint32_t> keys;
    Ref<NSString> text = kr_cast<NSString>(object);
    if (!text)
        return keys;
    const std::string s = text->UTF8String();
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char *end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(part.c_str(), &end, 10);
        const bool number = !part.empty() && part[0] != '-' && errno == 0 && end && *end == '\0' && v <= UINT32_MAX;
        keys.push_back(number ? uint32_t(v) : 0);
        if (comma == std::string::npos)
            return keys;
        start = comma + 1;
    }
}

class Rebuild {
public:
    Rebuild(SqDB &db, NSDictionary *schema, const BackupKeySet *photos, const BackupKeySet *albums)
        : mDB(db), mSchema(schema), mPhotoFilter(photos), mAlbumFilter(albums) {}

    int insert(const char *className, const id &dict)
    {
        Ref<NSDictionary> d = kr_cast<NSDictionary>(dict);
        if (!d)
            return -1;
        return SqInsertBackupDictionary(mDB.connectionForCurrentThread(), mSchema, NSSTR(className).get(), d.get());
    }
    bool globals(const std::string &folder);
    bool keywords(const std::string &folder);
    void gpsTrack(NSDictionary *file) { insert("SqGpsTrack", file->objectForKey("SqGpsTrack"_ns)); }
    void place(NSDictionary *file);
    void userPlace(NSDictionary *file) { insert("SqUserPlace", file->objectForKey("SqUserPlace"_ns)); }
    void photo(NSDictionary *file);
    void album(NSDictionary *file);
    void event(NSDictionary *file);

private:
    void insertEach(const char *className, const id &array)
    {
        if (Ref<NSArray> a = kr_cast<NSArray>(array))
            for (NSUInteger i = 0; i < a->count(); ++i)
                insert(className, a->objectAtIndex(i));
    }
    void run(const std::string &sql) { mDB.runStatement(sql.c_str()); }

    SqDB &mDB;
    NSDictionary *mSchema;
    const BackupKeySet *mPhotoFilter;
    const BackupKeySet *mAlbumFilter;
    std::map<std::string, uint32_t> mKeywordKeys;  // title -> key
    BackupKeySet mRestoredEvents;
};

bool Rebuild::globals(const std::string &folder)
{
    Ref<NSMutableDictionary> g = kr_cast<NSMutableDictionary>(readPlist(folder + "/Globals.krmeta"));
    if (!g)
        return false;
    g->setObject(NSNumber::numberWithInt(1), "backupComplete"_ns);
    for (const char *flag : {"globalsNeedBackup", "keywordsNeedBackup", "schemaNeedsBackup"})
        g->setObject(NSNumber::numberWithInt(0), NSSTR(flag));
    return insert("SqGlobals", g) == 0;
}

bool Rebuild::keywords(const std::string &folder)
{
    Ref<NSArray> keywords = kr_cast<NSArray>(readPlist(folder + "/Keywords.krmeta"));
    if (!keywords)
        return false;
    for (NSUInteger i = 0; i < keywords->count(); ++i) {
        Ref<NSDictionary> k = kr_cast<NSDictionary>(keywords->objectAtIndex(i));
        if (!k)
            return false;
        if (Ref<NSString> title = kr_cast<NSString>(k->objectForKey("title"_ns)))
            mKeywordKeys[title->UTF8String()] = unsignedValue(k->objectForKey("primaryKey"_ns));
        if (insert("SqKeyword", k) != 0)
            return false;
    }
    return true;
}

void Rebuild::place(NSDictionary *file)
{
    id names = file->objectForKey("SqPlaceNames"_ns);
    if (!names || insert("SqPlace", file->objectForKey("SqPlace"_ns)) != 0)
        return;
    insertEach("SqPlaceName", names);
}

void Rebuild::photo(NSDictionary *file)
{
    Ref<NSDictionary> info = kr_cast<NSDictionary>(file->objectForKey("SqPhotoInfo"_ns));
    if (!info || !file->objectForKey("SqFileImages"_ns) || !file->objectForKey("SqFileInfos"_ns))
        return;
    const uint32_t key = unsignedValue(info->objectForKey("primaryKey"_ns));
    if (mPhotoFilter) {
        if (!mPhotoFilter->count(key))
            return;
        mRestoredEvents.insert(unsignedValue(info->objectForKey("event"_ns)));
    }
    if (insert("SqPhotoInfo", info) != 0)
        return;
    insertEach("SqFileImage", file->objectForKey("SqFileImages"_ns));
    insertEach("SqFileInfo", file->objectForKey("SqFileInfos"_ns));
    if (Ref<NSArray> titles = kr_cast<NSArray>(file->objectForKey("Keywords"_ns)))
        for (NSUInteger i = 0; i < titles->count(); ++i) {
            Ref<NSString> title = kr_cast<NSString>(titles->objectAtIndex(i));
            auto found = title ? mKeywordKeys.find(title->UTF8String()) : mKeywordKeys.end();
            if (found != mKeywordKeys.end())
                run("INSERT INTO KeywordsPhotosJoin VALUES (" + std::to_string(found->second) + "," +
                    std::to_string(key) + ")");
        }
    insertEach("SqPhotoAction", file->objectForKey("SqPhotoActions"_ns));
}

void Rebuild::album(NSDictionary *file)
{
    Ref<NSDictionary> album = kr_cast<NSDictionary>(file->objectForKey("SqAlbum"_ns));
    if (!album)
        return;
    const uint32_t key = unsignedValue(album->objectForKey("primaryKey"_ns));
    const bool shelf = key == LibraryBackup::kShelfAlbumKey;
    if (mAlbumFilter && !shelf && !mAlbumFilter->count(key))
        return;
    if (insert("SqAlbum", album) != 0)
        return;
    for (const char *kindTable : {"SqFilterAlbum", "SqBookAlbum", "SqPrintAlbum", "SqPublishedAlbum", "SqSlideshowAlbum",
                                  "SqSubscribedAlbum"}) {
        id entry = file->objectForKey(NSSTR(kindTable));
        if (entry && insert(kindTable, entry) != 0)
            return;
    }
    int order = 32;
    for (uint32_t photo : keyElements(file->objectForKey("photos"_ns))) {
        const bool filtered = mPhotoFilter && shelf && !mPhotoFilter->count(photo);
        if (photo != 0 && !filtered)
            run("INSERT INTO AlbumsPhotosJoin VALUES (" + std::to_string(key) + "," + std::to_string(photo) + "," +
                std::to_string(order) + ")");
        order += 32;
    }
}

void Rebuild::event(NSDictionary *file)
{
    // Older backups hold the bare event record.
    Ref<NSDictionary> event = kr_cast<NSDictionary>(file->objectForKey("SqEvent"_ns));
    if (!event)
        event = file;
    const uint32_t key = unsignedValue(event->objectForKey("primaryKey"_ns));
    if (mPhotoFilter && !mRestoredEvents.count(key))
        return;
    insert("SqEvent", event);
    for (uint32_t track : keyElements(file->objectForKey("gps tracks"_ns)))
        if (track != 0)
            run("INSERT INTO GpsTracksEventsJoin VALUES (" + std::to_string(track) + "," + std::to_string(key) + ")");
}

struct KindFolder {
    const char *folder;
    const char *base;
    void (Rebuild::*restore)(NSDictionary *);
};

const KindFolder kRestoreOrder[] = {
    {"GPS Tracks", "GPSTrack", &Rebuild::gpsTrack}, {"Places", "Place", &Rebuild::place},
    {"User Places", "UserPlace", &Rebuild::userPlace}, {"Photos", "Photo", &Rebuild::photo},
    {"Albums", "Album", &Rebuild::album},           {"Events", "Event", &Rebuild::event},
};

bool rebuildInto(SqDB &db, NSDictionary *schema, const std::string &backup, const BackupKeySet *photoFilter,
                 const BackupKeySet *albumFilter, BackupRestoreProgress *progress)
{
    Rebuild rebuild(db, schema, photoFilter, albumFilter);
    if (db.runStatement("BEGIN EXCLUSIVE TRANSACTION") != 0)
        return false;
    bool ok = rebuild.globals(backup) && rebuild.keywords(backup);
    for (const KindFolder &kind : kRestoreOrder) {
        if (!ok)
            break;
        std::vector<std::string> files;
        unsigned entries = 0;
        filesBelow(backup + "/" + kind.folder, 0, files, &entries);
        for (const std::string &path : files) {
            if (progress)
                progress->advance();
            Ref<NSDictionary> dict = isKindFile(path, kind.base) ? kr_cast<NSDictionary>(readPlist(path)) : nullptr;
            if (dict)
                (rebuild.*kind.restore)(dict.get());
        }
    }
    // Ends the transaction whatever happened; a failed rebuild is thrown away whole.
    ok = db.runStatement("END TRANSACTION") == 0 && ok;
    if (ok)
        ActionMgr::addActionGroupEntriesToSqDB(&db);
    return ok;
}

bool moveFilesIn(const std::string &from, const std::string &root)
{
    for (const char *list : {"db", "face"}) {
        for (const char *name : (list[0] == 'd' ? kDatabaseFiles : kFaceFiles)) {
            const std::string source = from + "/" + name, target = root + "/" + name;
            if (!existsAt(source))
                continue;
            if (existsAt(target) || ::rename(source.c_str(), target.c_str()) != 0)
                return false;
        }
    }
    return true;
}

}  // namespace

bool LibraryBackup::mightBeAbleToRestoreAtRoot(const Ref<NSString> &root)
{
    if (!root)
        return false;
    const std::string folder = root->fileSystemRepresentation() + "/" + kFolderName;
    if (!existsAt(folder))
        return false;
    const std::string status = folder + "/BackupStatus.krmeta";
    if (!existsAt(status))
        return true;
    Ref<NSDictionary> dict = kr_cast<NSDictionary>(readPlist(status));
    Ref<NSNumber> complete = dict ? kr_cast<NSNumber>(dict->objectForKey("Initial Backup Complete"_ns)) : nullptr;
    return complete && complete->boolValue();
}

bool LibraryBackup::saveCurrentDBFilesBeforeRestoreAtRoot(const Ref<NSString> &root)
{
    if (!root)
        return false;
    Ref<NSString> folder = FilePath::makeUniquePath(root->stringByAppendingPathComponent("Before Restore"_ns));
    if (!folder || !KRCreateDeepDirectoryAtPath(folder))
        return false;
    const std::string from = root->fileSystemRepresentation(), to = folder->fileSystemRepresentation();
    for (const auto *list : {&kDatabaseFiles, &kFaceFiles})
        for (const char *name : *list) {
            const std::string source = from + "/" + name;
            if (existsAt(source) && ::rename(source.c_str(), (to + "/" + name).c_str()) != 0)
                return false;
        }
    return true;
}

bool RestoreLibraryFromBackup(const Ref<NSString> &root, const Ref<NSString> &backupRoot,
                              const BackupKeySet *photoFilter, const BackupKeySet *albumFilter,
                              BackupRestoreProgress *progress, const BackupFaceRestore &faceRestore)
{
    if (!root || !backupRoot || !existsAt(root->fileSystemRepresentation()) ||
        !existsAt(backupRoot->fileSystemRepresentation()))
        return false;
    const std::string backup = backupRoot->fileSystemRepresentation() + "/" + LibraryBackup::kFolderName;
    Ref<NSDictionary> schema = kr_cast<NSDictionary>(readPlist(backup + "/Schema.krmeta"));
    if (!schema)
        return false;
    // Built beside the library and moved in only when it is whole.
    Ref<NSString> temp = FilePath::makeUniquePath(root->stringByAppendingPathComponent("restore temp"_ns));
    if (!temp || !KRCreateDirectoryAtPath(temp))
        return false;
    const bool full = !photoFilter && !albumFilter;
    bool ok;
    {
        SqDB db(temp->fileSystemRepresentation());
        ok = db.create(schema.get());
        if (ok && full && progress) {
            std::vector<std::string> files;
            unsigned entries = 0;
            filesBelow(backup, 0, files, &entries);
            progress->begin(entries);
        }
        ok = ok && rebuildInto(db, schema.get(), backup, photoFilter, albumFilter, full ? progress : nullptr);
    }
    if (ok && full && faceRestore)
        ok = faceRestore(temp, backupRoot);
    if (full && progress)
        progress->end();
    ok = ok && moveFilesIn(temp->fileSystemRepresentation(), root->fileSystemRepresentation());
    NSFileManager::defaultManager()->removeItemAtPath(temp);
    return ok;
}
