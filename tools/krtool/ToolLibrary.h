// What the commands that work on one album of a library share: the
// program's services and a display (the virtual screen, or the real one),
// the library opened without a window (a folder that holds no library is
// refused, since opening it would make one), and the album of a name.
#pragma once

#include "DB/DBDocument.h"
#include "platform/Foundation/NSRunLoop.h"

#include <functional>

#include <string>
#include <vector>

class Album;
class NSView;

// The library code's start, the program's services and the display; false
// (said on stderr) when the display cannot be opened.
bool krtoolStartProgram(bool realDisplay);
// The library at the path, opened; nil (said on stderr) when it is none or
// cannot be opened. Its folder becomes the library folder of print projects.
Ref<DBDocument> krtoolOpenLibrary(const std::string &path);
// Print projects keep their theme cache and theme database in the folder of
// the library the command works on, not in the one the preferences name.
void krtoolUseLibraryFolder(const Ref<NSString> &root);
// The first album of the name, a top-level one before one inside a folder;
// null (said on stderr) when there is none.
Album *krtoolAlbumNamed(DBDocument &document, const std::string &library, const std::string &name);
// The arguments LIBRARY ALBUM, the command's own ones, then an optional
// --display; false (the usage said on stderr) for any other form.
bool krtoolAlbumArguments(const std::vector<std::string> &arguments, size_t extra, const char *usage,
                          bool *realDisplay);

// Every wait of a command ends by then.
inline constexpr double kKrtoolDeadlineSeconds = 120;
// Hands the events of the mode to the windows until done() or the deadline;
// whether done() was reached.
bool krtoolRunUntil(const std::function<bool()> &done, const KRRunLoopMode &mode);
// Where a view's centre is on the X screen ("x y" from its top-left corner).
std::string krtoolScreenPoint(NSView *view);
