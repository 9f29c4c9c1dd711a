// help-book: writes the program's help book from its description.
//
//   help-book <book.json> <resources folder> <help books folder>
//
// The book's folder, inside the help books folder, is named by
// "CFBundleHelpBookName" of the resources' "InfoPlist" table; each page of
// the description becomes one HTML page whose heading carries the anchor the
// "Application" table gives under the page's "anchorKey". A page of contents
// "mainMenuShortcuts" lists every item of the main menu that has a key
// equivalent: its menu, its title and its keys as the real display names
// them; each row keeps the raw key equivalent and modifier mask in its
// data-key and data-modifiers attributes. Exits 1 with a message when the
// description or a string is missing.
#include "app/MainMenu.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSBundle.h"
#include "tools/common/GeneratedFiles.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

std::string Text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string(); }

// Text and attribute values: markup characters and control characters as
// character references.
std::string Escaped(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += "&#" + std::to_string(c) + ";";
            else
                out += char(c);
        }
    }
    return out;
}

// The modifiers as the real display's keys name them (its Ctrl key gives
// Command, its Super key Control), in the order they are written.
struct ModifierName {
    unsigned long mask;
    const char *name;
};
const ModifierName kModifierNames[] = {
    {NSControlKeyMask, "Super"}, {NSCommandKeyMask, "Ctrl"}, {NSAlternateKeyMask, "Alt"}, {NSShiftKeyMask, "Shift"}};

struct KeyName {
    char16_t key;
    const char *name;
};
const KeyName kKeyNames[] = {
    {u'\r', "Return"}, {0x03, "Enter"}, {0x1B, "Esc"}, {u'\t', "Tab"}, {u' ', "Space"}, {0x08, "Backspace"},
    {0x7F, "Backspace"}, {NSUpArrowFunctionKey, "Up"}, {NSUpArrowFunctionKey + 1, "Down"},
    {NSUpArrowFunctionKey + 2, "Left"}, {NSUpArrowFunctionKey + 3, "Right"}, {NSDeleteFunctionKey, "Delete"},
    {0xF729, "Home"}, {0xF72B, "End"}, {0xF72C, "Page Up"}, {0xF72D, "Page Down"}};
constexpr char16_t kF1 = 0xF704, kF35 = 0xF726;

// The keys of a key equivalent: its modifiers, then the key (a letter in
// upper case; an upper-case letter is typed with Shift).
std::vector<std::string> KeysOf(const Ref<NSString> &equivalent, unsigned long modifiers)
{
    const std::u16string key = equivalent->utf16();
    const char16_t first = key.size() == 1 ? key[0] : 0;
    if (first >= u'A' && first <= u'Z')
        modifiers |= NSShiftKeyMask;
    std::vector<std::string> keys;
    for (const ModifierName &m : kModifierNames)
        if (modifiers & m.mask)
            keys.push_back(m.name);
    std::string name = Text(equivalent);
    if (first >= u'a' && first <= u'z')
        name = std::string(1, char(first - u'a' + 'A'));
    else if (first >= kF1 && first <= kF35)
        name = "F" + std::to_string(first - kF1 + 1);
    for (const KeyName &k : kKeyNames)
        if (first == k.key)
            name = k.name;
    keys.push_back(name);
    return keys;
}

std::string ShortcutRow(const std::string &menu, NSMenuItem *item)
{
    std::string keys;
    for (const std::string &key : KeysOf(item->keyEquivalent(), item->keyEquivalentModifierMask()))
        keys += (keys.empty() ? "" : "+") + ("<kbd>" + Escaped(key) + "</kbd>");
    return "<tr data-key=\"" + Escaped(Text(item->keyEquivalent())) + "\" data-modifiers=\"" +
           std::to_string(item->keyEquivalentModifierMask()) + "\"><td>" + Escaped(menu) + "</td><td>" +
           Escaped(Text(item->title())) + "</td><td>" + keys + "</td></tr>\n";
}

// The rows of a menu's items with key equivalents, its submenus' after each
// item that holds one; `path` names the menu ("" for the menu bar).
std::string ShortcutRows(NSMenu *menu, const std::string &path)
{
    std::string rows;
    Ref<NSArray> items = menu->itemArray();
    for (NSUInteger i = 0; i < items->count(); ++i) {
        auto *item = kr_cast<NSMenuItem>(items->objectAtIndex(i).get());
        if (!item || item->isSeparatorItem())
            continue;
        if (item->keyEquivalent() && item->keyEquivalent()->length() > 0)
            rows += ShortcutRow(path, item);
        if (NSMenu *submenu = item->submenu())
            rows += ShortcutRows(submenu, path.empty() ? Text(item->title()) : path + " › " + Text(item->title()));
    }
    return rows;
}

std::string ShortcutsTable()
{
    Ref<NSMenu> menu = KRMakeMainMenu();
    return "<table>\n<tr><th>Menu</th><th>Command</th><th>Keys</th></tr>\n" + ShortcutRows(menu.get(), "") +
           "</table>\n";
}

std::string Page(const json &page, const std::string &anchor)
{
    const std::string title = Escaped(page.at("title").get<std::string>());
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                       "</title>\n</head>\n<body>\n<h1 id=\"" + Escaped(anchor) + "\">" + title + "</h1>\n";
    if (page.contains("lead"))
        html += "<p>" + Escaped(page.at("lead").get<std::string>()) + "</p>\n";
    if (page.value("contents", "") == "mainMenuShortcuts")
        html += ShortcutsTable();
    return html + "</body>\n</html>\n";
}

std::string Localized(const char *key, const char *table)
{
    return Text(NSBundle::mainBundle()->lookUpLocalizedString(NSSTR(key), NSSTR(table)));
}

int Fail(const std::string &message)
{
    std::fprintf(stderr, "help-book: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return Fail("usage: help-book <book.json> <resources folder> <help books folder>");
    NSBundle::setMainResourcesPath(NSSTR(argv[2]));
    NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    const std::string book = Localized("CFBundleHelpBookName", "InfoPlist");
    if (book.empty() || book == "." || book == ".." || book.find('/') != std::string::npos)
        return Fail("no book name (CFBundleHelpBookName of InfoPlist) that names one folder");
    try {
        const json description = json::parse(std::ifstream(argv[1]));
        for (const json &page : description.at("pages")) {
            const std::string key = page.at("anchorKey").get<std::string>();
            const std::string anchor = Localized(key.c_str(), "Application");
            const std::string file = page.at("file").get<std::string>();
            if (anchor.empty() || file.empty() || file.find('/') != std::string::npos)
                return Fail("page " + file + ": no anchor under " + key + " of Application, or no file name");
            if (!generated::writeText(std::string(argv[3]) + "/" + book + "/" + file, Page(page, anchor)))
                return Fail("could not write " + file);
        }
    } catch (const json::exception &e) {
        return Fail(std::string("description: ") + e.what());
    }
    return 0;
}
