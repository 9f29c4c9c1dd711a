// krtool: command-line driver of the library code.
//
//   krtool create-db FOLDER           creates an empty library database pair
//   krtool copy-db OLD NEW            creates a library database in NEW and
//                                     copies the (older) database in OLD into it
//   krtool backup-db FOLDER OUTPUT    writes every row of every table as a
//                                     binary property list OUTPUT/<table>/<key>.plist
//   krtool recover-db FOLDER          clears stale locks and hot journals
//   krtool make-old-library FOLDER [--generation N] [--photos N] [--old-books]
//                                     writes a sample library of an older generation
//   krtool dump-db FOLDER             prints every row of the library database
//   krtool repair-permissions ROOT    repairs the permissions of a library folder
//   krtool detect-faces LIBRARY       opens the library and runs its face detection
//                                     to the end (SIGINT/SIGTERM: stop after the photo in hand)
//   krtool slideshow LIBRARY ALBUM [--display]
//                                     plays the album's photos full screen on the
//                                     virtual screen (or the real display) to the end
//   krtool browse LIBRARY [--display]
//                                     opens the library in its library window on the virtual
//                                     screen (printing the window's rows and main area) or on
//                                     the real display until the window closes
//   krtool export LIBRARY ALBUM FOLDER [--display]
//                                     writes the album's photos into FOLDER by the
//                                     built-in file export of the export panel
//   krtool print LIBRARY ALBUM PRINTER|pdf:PATH [--display]
//                                     prints the album's photos in the Full Page
//                                     format through the print panel
//   krtool product-file LIBRARY ALBUM PATH [--display]
//                                     writes the print-product file of a print project
//   krtool new-project LIBRARY ALBUM THEME [--product TYPE]
//                                     makes a print project of the album's photos on a theme
//   krtool publish LIBRARY ALBUM [--display]
//                                     publishes the album to the web gallery, first sync included
//   krtool sync LIBRARY [ALBUM] [--display]
//                                     syncs the published albums (or the one named) both ways
//   krtool unpublish LIBRARY ALBUM [--display]
//                                     takes the published album off the web
//   krtool subscribe LIBRARY URL [--display]
//                                     subscribes to a feed or gallery address and fills the album
//
// Each subcommand is one entry of the command table below.
#include "SqDB/SqBackup.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecovery.h"
#include "platform/ImageIO/ImageIO.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int krtoolMakeOldLibrary(const std::vector<std::string> &arguments);  // MakeOldLibrary.cpp
int krtoolDumpDb(const std::vector<std::string> &arguments);             // DumpDb.cpp
int krtoolRepairPermissions(const std::vector<std::string> &arguments);  // RepairPermissions.cpp
int krtoolDetectFaces(const std::vector<std::string> &arguments);        // DetectFaces.cpp
int krtoolSlideshow(const std::vector<std::string> &arguments);          // Slideshow.cpp
int krtoolBrowse(const std::vector<std::string> &arguments);             // Browse.cpp
int krtoolExport(const std::vector<std::string> &arguments);             // Output.cpp
int krtoolPrint(const std::vector<std::string> &arguments);              // Output.cpp
int krtoolProductFile(const std::vector<std::string> &arguments);        // Output.cpp
int krtoolNewProject(const std::vector<std::string> &arguments);         // NewProject.cpp
int krtoolPublish(const std::vector<std::string> &arguments);            // Publishing.cpp
int krtoolSync(const std::vector<std::string> &arguments);               // Publishing.cpp
int krtoolUnpublish(const std::vector<std::string> &arguments);          // Publishing.cpp
int krtoolSubscribe(const std::vector<std::string> &arguments);          // Publishing.cpp

namespace {

struct Command {
    const char *name;
    const char *arguments;
    const char *summary;
    int argumentCount;  // -1: the command checks its own arguments
    int (*run)(const std::vector<std::string> &arguments);
};

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Makes the folder and its missing parents.
bool makeFolder(const std::string &path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (!exists(partial) && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Creates FOLDER (and its parents) and an empty library database pair in it,
// refusing to replace a database that is already there.
bool createEmptyLibrary(SqDB &db, const std::string &folder) {
    if (!makeFolder(folder)) {
        std::fprintf(stderr, "krtool: cannot create folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    for (const std::string &path : {db.mainDatabasePath(), db.auxDatabasePath()}) {
        if (exists(path)) {
            std::fprintf(stderr, "krtool: %s already exists; not replacing it\n", path.c_str());
            return false;
        }
    }
    if (!db.create()) {
        std::fprintf(stderr, "krtool: cannot create the library database in %s\n", folder.c_str());
        return false;
    }
    return true;
}

int createDatabase(const std::vector<std::string> &arguments) {
    const std::string &folder = arguments[0];
    SqDB db(folder);
    if (!createEmptyLibrary(db, folder)) return 1;
    std::printf("created %s and %s (schema version %d)\n", db.mainDatabasePath().c_str(),
                db.auxDatabasePath().c_str(), SqSchemaVersion(db.mOwnerConnection));
    return 0;
}

int copyDatabase(const std::vector<std::string> &arguments) {
    const std::string &old = arguments[0], &folder = arguments[1];
    SqDB db(folder);
    if (!createEmptyLibrary(db, folder)) return 1;
    if (!db.copyFromDatabaseAtPath(old.c_str())) {
        std::fprintf(stderr, "krtool: cannot copy the library database in %s\n", old.c_str());
        return 1;
    }
    std::printf("copied %s into %s\n", old.c_str(), folder.c_str());
    return 0;
}

int backupDatabase(const std::vector<std::string> &arguments) {
    const std::string &folder = arguments[0], &output = arguments[1];
    SqDB db(folder);
    if (!db.open(true)) {
        std::fprintf(stderr, "krtool: cannot open the library database in %s\n", folder.c_str());
        return 1;
    }
    if (db.beginTransaction() != 0) return 1;
    int written = 0, failed = 0;
    for (int t = 0; t < kSqTableCount; ++t) {
        const SqTableInfo &info = SqTableInfoAt(t);
        KeyList keys;
        std::string sql = std::string("SELECT primaryKey FROM ") + info.className + " ORDER BY primaryKey";
        if (db.selectKeys(sql.c_str(), keys) != 0) ++failed;
        for (DatabaseKey key : keys) {
            void *record = info.recordForKey(&db, key);
            Ref<NSMutableDictionary> backup = record ? info.backupDictionary(record, true) : nullptr;
            std::string path = output + "/" + info.className + "/" + std::to_string(key) + ".plist";
            if (backup && SqWritePropertyList(id(backup), NSString::stringWithUTF8String(path.c_str()).get())) {
                ++written;
            } else {
                std::fprintf(stderr, "krtool: cannot write %s\n", path.c_str());
                ++failed;
            }
        }
    }
    db.endTransaction();
    std::printf("wrote %d backup files to %s\n", written, output.c_str());
    return failed ? 1 : 0;
}

int recoverDatabase(const std::vector<std::string> &arguments) {
    if (!SqRecoverLibraryFiles(arguments[0], {SqDBMainFileName(), SqDBAuxFileName()})) {
        std::fprintf(stderr, "krtool: cannot recover the library database in %s\n", arguments[0].c_str());
        return 1;
    }
    std::printf("recovered %s\n", arguments[0].c_str());
    return 0;
}

const Command kCommands[] = {
    {"create-db", "FOLDER", "create an empty library database pair in FOLDER", 1, createDatabase},
    {"copy-db", "OLD NEW", "create a library database in NEW and copy the one in OLD into it", 2, copyDatabase},
    {"backup-db", "FOLDER OUTPUT", "write every row as a binary property list OUTPUT/<table>/<key>.plist", 2,
     backupDatabase},
    {"recover-db", "FOLDER", "clear stale lock files and hot journals of the database in FOLDER", 1, recoverDatabase},
    {"make-old-library", "FOLDER [--generation N] [--photos N] [--old-books]",
     "write a sample library of an older generation (default 3, 36 photos) into FOLDER", -1, krtoolMakeOldLibrary},
    {"dump-db", "FOLDER", "print every row of the library database in FOLDER, clock values masked", 1, krtoolDumpDb},
    {"repair-permissions", "ROOT", "repair the permissions of the library folder ROOT (output ends in 0 on success)", 1,
     krtoolRepairPermissions},
    {"detect-faces", "LIBRARY",
     "open the library and detect the faces of the photos that wait, printing the progress; SIGINT or SIGTERM "
     "stops after the photo in hand",
     1, krtoolDetectFaces},
    {"slideshow", "LIBRARY ALBUM [--display]",
     "open the library and play the album's photos full screen on the virtual screen (--display: on the real "
     "display, where Escape ends it) to the show's end",
     -1, krtoolSlideshow},
    {"browse", "LIBRARY [--display]",
     "open the library in its library window as the application does: on the virtual screen print the source "
     "list's rows and the main area's mode and photo count; --display: run on the real display until the window "
     "is closed or Quit is chosen; then save and close the library as on quit",
     -1, krtoolBrowse},
    {"export", "LIBRARY ALBUM FOLDER [--display]",
     "open the library and write the album's photos into FOLDER by the export panel's built-in file export", -1,
     krtoolExport},
    {"print", "LIBRARY ALBUM PRINTER|pdf:PATH [--display]",
     "open the library and print the album's photos in the Full Page format through the print panel on the "
     "printer (pdf:PATH: as \"PDF file\" into PATH); on the virtual screen the tool clicks Print, on the real "
     "display it says where the button is and waits for the click",
     -1, krtoolPrint},
    {"product-file", "LIBRARY ALBUM PATH [--display]",
     "open the library and write the print-product file of the print-project album to PATH (prints: their "
     "JPEG files into PATH when it is a folder, else their PDF)", -1,
     krtoolProductFile},
    {"new-project", "LIBRARY ALBUM THEME [--product TYPE]",
     "open the library and make a print project of the album's photos on the theme (a bundle name or a shown "
     "name; --product: the product type among themes of one name), as the new-object sheet does, and save it",
     -1, krtoolNewProject},
    {"publish", "LIBRARY ALBUM [--display]",
     "open the library and publish the album to the web gallery of the preferences \"PublishGalleryAddress\" and "
     "\"PublishGalleryAccount\" (the password is the keychain's; without one it is asked for as for subscribe and "
     "kept there once the gallery took it), printing its address once the first sync ended",
     -1, krtoolPublish},
    {"sync", "LIBRARY [ALBUM] [--display]",
     "open the library and sync its published albums (or the one named) both ways, each to its end", -1, krtoolSync},
    {"unpublish", "LIBRARY ALBUM [--display]", "open the library and take the published album off the web", -1,
     krtoolUnpublish},
    {"subscribe", "LIBRARY URL [--display]",
     "open the library, subscribe to the feed or gallery address through the subscribe sheet and wait for the "
     "subscription to fill",
     -1, krtoolSubscribe},
};

void usage(FILE *out) {
    std::fprintf(out, "usage: krtool COMMAND [ARGUMENTS]\ncommands:\n");
    for (const Command &c : kCommands) std::fprintf(out, "  %-10s %-13s %s\n", c.name, c.arguments, c.summary);
}

}  // namespace

int main(int argc, char **argv) {
    KRImageIOInitialize();  // before any thread: it sets environment variables
    // The commands' output is their own: the program's log reaches the
    // console only when the defaults ask for it ("KRLogger_Console").
    NSUserDefaults::standardUserDefaults()->registerDefaults(
        NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(false), "KRLogger_Console"_ns));
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        usage(stdout);
        return 0;
    }
    for (const Command &c : kCommands) {
        if (name != c.name) continue;
        std::vector<std::string> arguments(argv + 2, argv + argc);
        if (c.argumentCount >= 0 && (int)arguments.size() != c.argumentCount) {
            std::fprintf(stderr, "usage: krtool %s %s\n", c.name, c.arguments);
            return 2;
        }
        return c.run(arguments);
    }
    std::fprintf(stderr, "krtool: unknown command '%s'\n", name.c_str());
    usage(stderr);
    return 2;
}
