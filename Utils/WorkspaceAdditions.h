// What the interface and the web publishing ask of the desktop beyond the
// kit's workspace (platform/AppKit/NSWorkspace.h): opening a URL with a chosen
// application, finding and launching applications, standard folders, the
// trash, and internet-location files.
//
// An internet-location file holds a URL and its title in its resource fork
// (support/ResourceFile.h): 'drag' 128 (the list of the three others), 'url '
// 256 and 'TEXT' 256 (the URL's text), 'urln' 256 (the title, UTF-8), each
// named with the file's name. Its extension tells the URL's scheme: "webloc"
// for http and https, "mailloc", "afploc", "nslloc", "fileloc", "ftploc",
// "newsloc", and "inetloc" for any other.
//
// Events to other applications and compiled scripts do not exist on this
// system: a launch with an event and the file-manager update answer NO, and
// running applications have no process serial numbers.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSURL.h"

#include <cstdint>

// ---- Applications
// Starts the bundle's executable ("<Name>.app/Contents/Linux/<Name>", else
// "<Name>.app/<Name>") with the URL as its one argument; NO for a nil
// argument or when it cannot start.
bool OpenURLWithApplicationAtPath(const Ref<NSURL> &url, const Ref<NSString> &applicationPath);
bool OpenURLWithApplicationWithBundleIdentifier(const Ref<NSURL> &url, const Ref<NSString> &bundleIdentifier);
Ref<NSString> PathForApplicationWithBundleIdentifier(const Ref<NSString> &bundleIdentifier);
// The bundle that declares the file's extension, or the MIME type, among its
// document types (FilePath::pathForAppWithDocumentType); nil when none does.
Ref<NSString> PathForApplicationOfFileAtPath(const Ref<NSString> &path);
Ref<NSString> PathForApplicationForMIMEType(const Ref<NSString> &mimeType);
// A running application is one whose bundle identifier is claimed by a
// running process (NSWorkspace::claimApplicationIdentifier). Its
// description holds "NSApplicationPath" (without a trailing "/"),
// "NSApplicationName" and "NSApplicationBundleIdentifier".
Ref<NSDictionary> InfoForLaunchedApplicationAtPath(const Ref<NSString> &path);
bool IsLaunchedApplicationAtPath(const Ref<NSString> &path);
// A running application is only reported as already open (no window can be
// brought to the front from here); otherwise it is started. NO with an event.
bool LaunchApplicationAtPath(const Ref<NSString> &path, bool makeFrontmost, bool *outAlreadyOpen, const id &event);

// ---- Folders and files
enum : int16_t { kUserDomain = -32763 };
// The user's standard folder of the type ('desk', 'docs', 'pdoc', 'mdoc',
// 'moov', 'pref', 'asup', 'cach', 'temp', 'trsh'), made when missing; nil
// for another domain or type, or when it cannot be made.
Ref<NSString> FindFolderPathForDomainType(int16_t domain, uint32_t folderType);
// The same folder's path, without making it; nil for another type.
Ref<NSString> StandardFolderPathForType(uint32_t folderType);
// Into the desktop's trash (the freedesktop.org trash, through GIO).
bool MoveFileToTrash(const Ref<NSString> &path);
// Desktop file managers watch folders themselves: nothing to tell them.
void NoteDirectoryContentsChangedAtPath(const Ref<NSString> &path);
// The file manager's update event does not exist here: NO.
bool NotifyFiledeskFileChangedAtPath(const Ref<NSString> &path);

// ---- Internet-location files
Ref<NSArray> InternetLocationFileExtensions();
bool IsInternetLocationFileAtPath(const Ref<NSString> &path);
Ref<NSString> InternetLocationFileExtensionForURL(const Ref<NSURL> &url);
// URL:title:forInternetLocationFileAtPath: either output may be null. A file
// without a title is titled by its name without the extension.
bool URLTitleForInternetLocationFileAtPath(Ref<NSURL> *outURL, Ref<NSString> *outTitle, const Ref<NSString> &path);
Ref<NSURL> URLForInternetLocationFileAtPath(const Ref<NSString> &path);
// Writes "<title>.<extension>" (made unique in the folder) and answers its
// name; nil when the folder is missing, the name or the URL is empty, or a
// resource cannot be written (the file is then removed again).
Ref<NSString> CreateInternetLocationFileInDirectory(const Ref<NSString> &folder, const Ref<NSURL> &url,
                                                    const Ref<NSString> &title);
