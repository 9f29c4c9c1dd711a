// The guarded end of a copy import: which photos the library's database file
// really holds, and the deletion of a source that is still the very file the
// walk found.
#pragma once
#include <cstdint>

#include <sys/types.h>
#include <string>
#include <vector>

class ImageDB;

// Removes the file at path by its parent folder, only when it is still the
// file (device, inode) the walk found: not a link or another file put in its
// place.
bool ImportDeleteSource(const std::string &path, dev_t device, ino_t inode);
// The keys among `keys` whose rows are in the library's database file.
std::vector<uint32_t> ImportCommittedKeys(ImageDB *db, const std::vector<uint32_t> &keys);
