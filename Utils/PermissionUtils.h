// Permission check and repair of a library folder, and small access tests.
//
// The check walks the library folder without following symbolic links. It
// gives the user's own entries the owner permissions the library needs
// (read and write; search for folders), takes the execute bits off regular
// files and the set-user-ID, set-group-ID and sticky bits off everything; it
// never adds permissions for the group or others. An entry the user cannot
// use (another user's file, a folder that cannot be opened, an immutable
// entry) is a problem. Inside the home folder every entry should belong to
// the user; a repair run as the administrator gives it to the user.
//
// Problems are logged; with the boolean default "VerbosePermissions" every
// entry looked at is logged too.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <sys/types.h>

#include <string>
#include <vector>

// The progress target of a long walk: told every 1024 entries.
class KRPermissionProgress {
public:
    virtual ~KRPermissionProgress() = default;
    virtual void keepModalResponsive() = 0;
};

struct KRPermissionWalk {
    KRPermissionProgress *progress = nullptr;
    unsigned long calls = 0;
    bool fix = false;
    uid_t owner = 0;  // 0: ownership is left alone
    bool verbose = false;
};

// The mode the library wants for an entry of the given mode.
mode_t KRWantedPermissionMode(mode_t mode, bool readOnly);

bool CheckLibraryPermissions(const Ref<NSString> &libraryPath, bool fix, KRPermissionProgress *progress);
bool CheckFile(const char *path, bool fix, uid_t owner, bool readOnly, bool verbose);
bool CheckDirectoryTree(const Ref<NSString> &folder, KRPermissionWalk &walk);

// Runs the repair tool with the arguments and administrator rights (through
// "pkexec" unless the program already runs as the administrator); its
// output is copied to standard output. 0 when the output's last character
// is "0", -1 otherwise; kKRRepairToolMissing when the tool or "pkexec"
// cannot be started.
constexpr int kKRRepairToolMissing = -2;
int RunRepairToolWithPrivileges(const char *toolPath, const std::vector<std::string> &arguments);
// The same with an explicit launcher (empty: none) in front of the tool.
int RunRepairTool(const std::vector<std::string> &launcher, const char *toolPath,
                  const std::vector<std::string> &arguments);

// A folder whose locked bit is off and that the user may read, write and
// search (the details logged with "VerbosePermissions").
bool LibraryFolderIsAccessible(const Ref<NSString> &folder);
bool CheckLibraryFileAccess(const Ref<NSString> &libraryPath);
// 0 when the path is missing or grants the access, else the errno of the test.
int CheckPathAccess(const char *path, int mode);
bool IsPathInHomeFolder(const Ref<NSString> &path);
bool IsVolumeLocked(const Ref<NSString> &path);
