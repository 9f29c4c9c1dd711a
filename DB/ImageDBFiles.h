// File work of the store on the upgrade road: names of the old library's
// files, the journalled file operations handed to the photo model, and the
// placeholder files that replace the old archives after the commit.
#pragma once
#include "model/KRLibraryStore.h"
#include "platform/Foundation/NSString.h"

#include <memory>
#include <string>
#include <vector>

class FileJournal;
class ImageDB;

// A string of the "ImageDB" table (a missing key answers " ").
Ref<NSString> DBImageDBString(const char *key);
// False for a missing key's " " and for anything that is not one file name.
bool DBNameIsUsable(const Ref<NSString> &name);

// Moves and copies go through the library's journal (recorded before they are
// made); removals are only recorded with the store (addOldPathToDelete) and
// happen after the converted library is committed.
std::unique_ptr<KRFileOperations> DBMakeJournalledFileOperations(ImageDB *db, const Ref<FileJournal> &journal);

// The path below root, or "" when it is not strictly inside it or is not a
// plain relative path (one the stored upgrade plan takes).
std::string DBPathRelativeToRoot(const std::string &path, const std::string &root);

// A format code that names a format: not 0, "????" or four blanks.
bool DBIsKnownImageFormat(uint32_t format);

// A regular image file that the program can load (by the image services, or
// by the common image signatures when they cannot tell).
bool DBIsLoadableImageFile(const std::string &path);

// The one-int archive of the library version and the 12-byte chunked file
// holding version 150.
Ref<NSData> DBPlaceholderArchiveBytes();
Ref<NSData> DBPlaceholderChunkedBytes();

// The database files of a library root: the main and auxiliary library
// databases, then the face database and its blob file.
const std::vector<const char *> &DBLibraryDatabaseFileNames();

// The row fix-up of a copy from an older schema (a photo row whose edit list
// is only a rotation gets edit state 4).
class NSMutableDictionary;
void DBFixUpCopiedRow(NSString *className, NSMutableDictionary *row);
