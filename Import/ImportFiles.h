// The steps of a file import: the walk that groups the sources into events,
// the copies into a fresh import folder, the commit into the library and the
// deletion of committed sources.
#pragma once
#include "Import/ImportManager.h"

#include <cstdint>

#include <sys/types.h>
#include <string>
#include <vector>

class ImageDB;

struct ImportFileItem {
    std::string source;      // the path as found
    std::string staged;      // its copy in the import folder
    uint32_t key = 0;        // the photo it became
    double modified = 0;     // modification time, seconds since 1970
    bool copied = false;     // the copy holds every byte, read without a link
    dev_t device = 0;        // the file found by the walk
    ino_t inode = 0;
};

struct ImportFileRoll {
    std::string name;  // the folder's name; empty for loose files
    std::vector<ImportFileItem> items;
};

// Groups the paths into events; what cannot be imported joins `failed`.
// Links are never followed; a folder is walked once.
std::vector<ImportFileRoll> ImportGatherRolls(const std::vector<std::string> &paths,
                                              std::vector<std::string> &failed);
// Copies every item into the import folder; a failed copy leaves its roll.
void ImportCopyIntoFolder(std::vector<ImportFileRoll> &rolls, const std::string &importFolder,
                          std::vector<std::string> &failed);
// One write transaction: one event per roll, the copies moved into the
// events' folders. Items that could not be committed join `failed`.
void ImportCommitRolls(ImageDB *db, std::vector<ImportFileRoll> &rolls, std::vector<std::string> &failed);
// Removes the source of an item: the very file the walk found (not a link
// or another file put in its place), by its parent folder.
bool ImportDeleteSource(const ImportFileItem &item);
// The keys among `keys` whose rows are in the library's database file.
std::vector<uint32_t> ImportCommittedKeys(ImageDB *db, const std::vector<uint32_t> &keys);
