#include "platform/AppKit/NSHelpManager.h"

#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSURL.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

KR_DEFINE_CLASS(NSHelpManager, NSObject)

namespace {

namespace fs = std::filesystem;

std::string Text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

// A book names one folder of the help books, never a path.
bool IsBookName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool IsPage(const fs::directory_entry &entry)
{
    std::error_code error;
    const std::string ext = entry.path().extension().string();
    return (ext == ".html" || ext == ".htm") && entry.is_regular_file(error) && !entry.is_symlink(error) &&
           entry.file_size(error) <= NSHelpManager::kMaxPageBytes;
}

std::string Contents(const fs::path &page)
{
    std::ifstream in(page, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the page has an element whose id or name is the anchor.
bool HoldsAnchor(const std::string &page, const std::string &anchor)
{
    for (const char *attribute : {" id=", " name="})
        for (char quote : {'"', '\''})
            if (page.find(attribute + (quote + anchor + quote)) != std::string::npos)
                return true;
    return false;
}

// The anchor as a URL fragment: bytes other than letters, digits and "-._~"
// written %XX.
std::string FragmentOf(const std::string &anchor)
{
    std::string out;
    for (unsigned char c : anchor) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace

NSHelpManager *NSHelpManager::sharedHelpManager()
{
    static Ref<NSHelpManager> &shared = *new Ref<NSHelpManager>(makeRef<NSHelpManager>());
    return shared.get();
}

Ref<NSString> NSHelpManager::helpBooksFolder()
{
    return NSString::stringWithUTF8String(KRGeneratedResourceFolder("KR_HELP_DIR", "Help", KR_HELP_BUILD_DIR));
}

Ref<NSString> NSHelpManager::pathOfHelpAnchor(const Ref<NSString> &anchor, const Ref<NSString> &book)
{
    const std::string name = Text(book), wanted = Text(anchor);
    if (!IsBookName(name) || wanted.empty())
        return nullptr;
    std::vector<fs::path> pages;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(Text(helpBooksFolder())) / name, error), end; !error && it != end;
         it.increment(error))
        if (IsPage(*it))
            pages.push_back(it->path());
    std::sort(pages.begin(), pages.end());
    for (const fs::path &page : pages)
        if (HoldsAnchor(Contents(page), wanted))
            return NSString::stringWithUTF8String(page.string());
    return nullptr;
}

Ref<NSString> NSHelpManager::URLOfHelpAnchor(const Ref<NSString> &page, const Ref<NSString> &anchor)
{
    Ref<NSURL> url = NSURL::fileURLWithPath(page);
    if (!url)
        return nullptr;
    return NSString::stringWithUTF8String(Text(url->absoluteString()) + "#" + FragmentOf(Text(anchor)));
}

bool NSHelpManager::openHelpAnchor(const Ref<NSString> &anchor, const Ref<NSString> &book)
{
    Ref<NSString> page = pathOfHelpAnchor(anchor, book);
    Ref<NSString> url = page ? URLOfHelpAnchor(page, anchor) : nullptr;
    return url && NSWorkspace::sharedWorkspace()->openURL(url);
}
