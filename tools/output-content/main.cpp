// Writes the built-in export, print-format and publisher plug-in bundles into
// a resources folder: output-content <folder>. Each bundle is
// <folder>/PlugIns/<name>.<kind> with Contents/Info.plist (its identifier,
// principal class and, where it has them, main nib, name and version) and,
// where it has texts, its English string table in
// Contents/Resources/en.lproj/Localizable.strings, all from the table below.
// A file that already holds the same bytes is not rewritten.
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
    const char *key, *comment, *value;
};

struct Bundle {
    const char *folder, *kind, *identifier, *principalClass, *mainNib;
    std::vector<Text> strings;
    const char *name = nullptr, *version = nullptr;
};

const Bundle kBundles[] = {
    {"FileExport", "KestroExporter", "com.kestro.exporter.file", "FileExporter", "FileExport",
     {{"FileExportName", "The tab of the export panel that writes image files.", "File Export"}}},
    {"FullPage", "KestroPrintFormat", "com.kestro.printformat.fullpage", "FullPageFormatter", "FullPage",
     {{"FullPageName", "The print format that prints one photo a page.", "Full Page"}}},
    // The feed reader: subscriptions to photo feeds; it has no nib of its own.
    {"Feeds", "publisher", "vnd.zenta.Kestro.publisher.feeds", "KRHFeedService", nullptr, {}, "Feeds", "1.0"},
};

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
    info->setObject(NSString::stringWithUTF8String(bundle.identifier), "CFBundleIdentifier"_ns);
    info->setObject(NSString::stringWithUTF8String(bundle.principalClass), "NSPrincipalClass"_ns);
    auto setIfGiven = [&](const char *value, const Ref<NSString> &key) {
        if (value) info->setObject(NSString::stringWithUTF8String(value), key);
    };
    setIfGiven(bundle.mainNib, "NSMainNibFile"_ns);
    setIfGiven(bundle.name, "CFBundleName"_ns);
    setIfGiven(bundle.version, "CFBundleVersion"_ns);
    Ref<NSData> data = NSPropertyListSerialization::dataFromPropertyList(info, NSPropertyListXMLFormat_v1_0);
    return data ? std::string(data->bytes(), data->bytes() + data->length()) : std::string();
}

std::string stringTable(const Bundle &bundle) {
    std::string table;
    for (const Text &t : bundle.strings)
        table += std::string("/* ") + t.comment + " */\n\"" + t.key + "\" = \"" + t.value + "\";\n";
    return table;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: output-content <resources folder>\n");
        return 2;
    }
    for (const Bundle &bundle : kBundles) {
        const std::filesystem::path contents =
            std::filesystem::path(argv[1]) / "PlugIns" / (std::string(bundle.folder) + "." + bundle.kind) / "Contents";
        const std::string info = infoPlist(bundle);
        if (info.empty() || !writeIfChanged(contents / "Info.plist", info) ||
            (!bundle.strings.empty() &&
             !writeIfChanged(contents / "Resources/en.lproj/Localizable.strings", stringTable(bundle)))) {
            std::fprintf(stderr, "output-content: cannot write %s\n", contents.c_str());
            return 1;
        }
    }
    return 0;
}
