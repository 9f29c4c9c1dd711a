// PPD files: a printer's description file from the server, read whole into
// plain values; the presets are its "MediaType" choices.
#include "platform/PrintCore/PrintCoreCups.h"

// The PPD reader is the only way to a queue's choice texts; CUPS marks it
// deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <climits>
#include <unistd.h>

KR_DEFINE_CLASS(PPDFile, NSObject)

namespace {

constexpr size_t kMaxPPDPath = 1024;

PPDOption readOption(const ppd_option_t &o) {
    PPDOption option{o.keyword, o.defchoice, {}};
    for (int i = 0; i < o.num_choices; ++i) option.choices.push_back({o.choices[i].choice, o.choices[i].text});
    return option;
}

}  // namespace

Ref<PPDFile> ppdOpenFile(std::string_view path) {
    if (path.empty() || path.size() >= kMaxPPDPath || path.find('\0') != std::string_view::npos) return nullptr;
    const std::string p(path);
    ppd_file_t *ppd = ::ppdOpenFile(p.c_str());
    if (!ppd) return nullptr;
    auto file = makeRef<PPDFile>();
    for (ppd_option_t *o = ppdFirstOption(ppd); o; o = ppdNextOption(ppd)) file->mOptions.push_back(readOption(*o));
    if (ppd_attr_t *icon = ppdFindAttr(ppd, "APPrinterIconPath", nullptr); icon && icon->value)
        file->mIconPath = icon->value;
    ppdClose(ppd);
    return file;
}

const PPDOption *ppdFindOption(const PPDFile *ppd, std::string_view keyword) {
    if (!ppd) return nullptr;
    for (const auto &o : ppd->mOptions)
        if (o.keyword == keyword) return &o;
    return nullptr;
}

const PPDChoice *ppdFindChoice(const PPDOption *option, std::string_view choice) {
    if (!option) return nullptr;
    for (const auto &c : option->choices)
        if (c.choice == choice) return &c;
    return nullptr;
}

Ref<NSURL> PMPrinterCopyDescriptionURL(PMPrinter *printer, const Ref<NSString> &descriptionType) {
    if (!printer || printer->mGeneric || !descriptionType || !descriptionType->isEqualToString(kPMPPDDescriptionType))
        return nullptr;
    kr::print::CupsConnection http;
    if (!http) return nullptr;
    time_t modtime = 0;
    char buffer[PATH_MAX] = "";
    if (cupsGetPPD3(http.get(), printer->mName.c_str(), &modtime, buffer, sizeof buffer) != HTTP_STATUS_OK)
        return nullptr;
    return NSURL::fileURLWithPath(NSString::stringWithUTF8String(buffer));
}
#pragma GCC diagnostic pop

Ref<NSArray> PMPrinterCopyPresets(PMPrinter *printer) {
    std::vector<id> presets;
    auto url = PMPrinterCopyDescriptionURL(printer, kPMPPDDescriptionType.str());
    if (!url) return NSArray::array();
    const std::string path = url->path()->UTF8String();
    auto ppd = ppdOpenFile(path);
    ::unlink(path.c_str());
    if (const PPDOption *types = ppdFindOption(ppd.get(), "MediaType"))
        for (const auto &c : types->choices) {
            auto preset = makeRef<PMPreset>();
            preset->mName = c.text;
            preset->mOption = "MediaType";
            preset->mChoice = c.choice;
            preset->mAttributes =
                NSDictionary::dictionaryWithObject(NSString::stringWithUTF8String(c.choice), kPMPresetIDKey.str());
            presets.push_back(preset);
        }
    return NSArray::arrayWithVector(std::move(presets));
}

Ref<NSDictionary> PMPresetGetAttributes(const PMPreset *preset) { return preset ? preset->mAttributes : nullptr; }

Ref<NSString> PMPresetCopyName(const PMPreset *preset) {
    return preset && !preset->mName.empty() ? NSString::stringWithUTF8String(preset->mName) : nullptr;
}

Ref<PMPrintSettings> PMPresetCreatePrintSettings(const PMPreset *preset, const PMPrintSession *) {
    if (!preset || preset->mOption.empty()) return nullptr;
    auto settings = makeRef<PMPrintSettings>();
    settings->mOptions[preset->mOption] = preset->mChoice;
    return settings;
}
