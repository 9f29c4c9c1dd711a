// Writes the built-in export, print-format, publisher and transition plug-in
// bundles into a resources folder: output-content <folder>. Each bundle is
// <folder>/PlugIns/<name>.<kind> with Contents/Info.plist (its identifier,
// principal class and, where it has them, main nib, name and version) and its
// English string tables in Contents/Resources/en.lproj/<table>.strings, from
// the table below and, for the transitions, from the slideshow engine's own
// table of built-in transitions. A file that already holds the same bytes is
// not rewritten.
#include "SlideShow/TransitionTable.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSPropertyList.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

struct Text {
    std::string key, comment, value;
};

struct Table {
    std::string name;  // the file's name without ".strings"
    std::vector<Text> texts;
};

struct Bundle {
    std::string folder, kind, identifier, principalClass;
    const char *mainNib = nullptr;
    std::vector<Table> tables;
    const char *name = nullptr, *version = nullptr;
};

const Bundle kBundles[] = {
    {"FileExport", "KestroExporter", "com.kestro.exporter.file", "FileExporter", "FileExport",
     {{"Localizable",
       {{"FileExportName", "The tab of the export panel that writes image files.", "File Export"},
        {"FileExportNotWritten",
         "The export's end when a photo's file could not be written: the file's name, then the folder.",
         "The photo “%@” could not be written into the folder “%@”."},
        {"FileExportKind", "The label of the kind of file the photos become.", "Kind:"},
        {"FileExportKindJPEG", "A kind of file the photos become.", "JPEG"},
        {"FileExportKindPNG", "A kind of file the photos become.", "PNG"},
        {"FileExportKindTIFF", "A kind of file the photos become.", "TIFF"},
        {"FileExportTitlesAsNames", "The switch that names titled photos' files after their titles.",
         "Use the title as the file name"}}}}},
    {"FullPage", "KestroPrintFormat", "com.kestro.printformat.fullpage", "FullPageFormatter", "FullPage",
     {{"Localizable", {{"FullPageName", "The print format that prints one photo a page.", "Full Page"}}}}},
    // The feed reader: subscriptions to photo feeds; it has no nib of its own.
    {"Feeds", "publisher", "vnd.zenta.Kestro.publisher.feeds", "KRHFeedService", nullptr, {}, "Feeds", "1.0"},
    // The web gallery: albums published to and subscribed from the user's WebDAV gallery.
    {"Gallery", "publisher", "vnd.zenta.Kestro.publisher.gallery", "KRHGalleryService", nullptr, {}, "Gallery",
     "1.0"},
};

// A transition bundle: its kind in the "TXPlugin" table, its display name
// (the transition's identifier) in the default one; named after the
// identifier without its spaces.
Bundle transitionBundle(const TransitionEntry &entry) {
    std::string folder;
    for (const char *c = entry.identifier; *c; ++c)
        if (*c != ' ') folder += *c;
    return {folder,
            "TXPlugin",
            "vnd.zenta.Kestro.transition." + folder,
            entry.className,
            nullptr,
            {{"TXPlugin", {{"PluginType", "What the bundle holds.", "Transition"}}},
             {"Localizable", {{"PluginName", "The transition's name in menus.", entry.identifier}}}},
            entry.identifier,
            "1.0"};
}

std::vector<Bundle> allBundles() {
    std::vector<Bundle> bundles(std::begin(kBundles), std::end(kBundles));
    size_t count = 0;
    const TransitionEntry *entries = TXBuiltInTransitions(&count);
    for (size_t i = 0; i < count; ++i) bundles.push_back(transitionBundle(entries[i]));
    return bundles;
}

bool writeIfChanged(const std::filesystem::path &path, const std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == bytes) return true;
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temporary = path.string() + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << bytes)) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

std::string infoPlist(const Bundle &bundle) {
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSString::stringWithUTF8String(bundle.identifier.c_str()), "CFBundleIdentifier"_ns);
    info->setObject(NSString::stringWithUTF8String(bundle.principalClass.c_str()), "NSPrincipalClass"_ns);
    auto setIfGiven = [&](const char *value, const Ref<NSString> &key) {
        if (value) info->setObject(NSString::stringWithUTF8String(value), key);
    };
    setIfGiven(bundle.mainNib, "NSMainNibFile"_ns);
    setIfGiven(bundle.name, "CFBundleName"_ns);
    setIfGiven(bundle.version, "CFBundleVersion"_ns);
    Ref<NSData> data = NSPropertyListSerialization::dataFromPropertyList(info, NSPropertyListXMLFormat_v1_0);
    return data ? std::string(data->bytes(), data->bytes() + data->length()) : std::string();
}

std::string stringTable(const Table &table) {
    std::string text;
    for (const Text &t : table.texts)
        text += "/* " + t.comment + " */\n\"" + t.key + "\" = \"" + t.value + "\";\n";
    return text;
}

bool writeBundle(const std::filesystem::path &resources, const Bundle &bundle) {
    const std::filesystem::path contents = resources / "PlugIns" / (bundle.folder + "." + bundle.kind) / "Contents";
    const std::string info = infoPlist(bundle);
    if (info.empty() || !writeIfChanged(contents / "Info.plist", info)) return false;
    for (const Table &table : bundle.tables)
        if (!writeIfChanged(contents / "Resources/en.lproj" / (table.name + ".strings"), stringTable(table))) return false;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: output-content <resources folder>\n");
        return 2;
    }
    for (const Bundle &bundle : allBundles())
        if (!writeBundle(argv[1], bundle)) {
            std::fprintf(stderr, "output-content: cannot write the bundle %s\n", bundle.folder.c_str());
            return 1;
        }
    return 0;
}
