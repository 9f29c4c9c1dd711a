// The output commands over one album of a library, each through the
// program's own output code, on the virtual screen (or with --display on
// the real one):
//
//   krtool export LIBRARY ALBUM FOLDER    the album's photos written into
//       FOLDER by the built-in file export, from the export panel (its
//       destination chosen, as its folder sheet would), to the export's end;
//       a FOLDER that is no folder, or a photo that could not be written,
//       ends the export with the reason
//   krtool print LIBRARY ALBUM DESTINATION  the album's photos printed in the
//       "Full Page" format through the print panel: DESTINATION is a printer
//       of the printing system, or "pdf:PATH" for "PDF file" into PATH. On
//       the virtual screen the tool clicks Print itself; on a real display
//       it says where the Print button is and waits for the click
//   krtool product-file LIBRARY ALBUM PATH  the print-product file of a
//       print-project album, by the generator of its theme's product type at
//       the product's target resolution. The product of prints is a folder
//       of one JPEG file a sheet, written into PATH when it is a folder; a
//       PATH that names no folder gets the prints' PDF instead, one page a
//       sheet, as the editor saves them as a PDF
//
// Exit status: 0 when the output was written, 1 when the library, the
// album, its photos, the display or the output failed, 2 for wrong arguments.
#include "tools/krtool/ToolLibrary.h"

#include "Album/Album.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"
#include "Export/ExportController.h"
#include "Export/ExportMgr.h"
#include "Export/FileExportPlugin.h"
#include "Print/KRPrinter.h"
#include "Print/PrintController.h"
#include "model/KRAlbumList.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/ProgressController.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tool has no library window: the album stands for what its window would
// have chosen, its photos for the selection.
class AlbumExportHost : public ExportDocumentHost {
public:
    AlbumExportHost(DBDocument *document, Album *album) : mDocument(document), mAlbum(album) {}
    KRLibraryStore *db(NSDocument *document) override { return document == mDocument ? mDocument->db() : nullptr; }
    std::unique_ptr<KRSelectionList> selection(NSDocument *document) override
    {
        if (document != mDocument) return nullptr;
        auto list = std::make_unique<KRSelectionList>();
        std::unique_ptr<KRPhotoList> photos(mAlbum->visiblePhotos());
        for (int32_t i = 0; photos && i < photos->count(); ++i) list->insertSelectable(photos->at(i), true, list->count());
        return list;
    }
    std::unique_ptr<KRAlbumList> selectedAlbums(NSDocument *document) override
    {
        if (document != mDocument) return nullptr;
        auto list = std::make_unique<KRAlbumList>();
        list->insertAlbum(mAlbum, true, 0);
        return list;
    }
    NSWindow *window(NSDocument *) override { return nullptr; }

private:
    DBDocument *mDocument;
    Album *mAlbum;
};

// What the ended export wrote, or why it did not write every photo: 0 or 1.
int reportExport(ExportPluginProtocol &plugin, bool ended, uint32_t count, Album &album, const std::string &folder)
{
    plugin.lockProgress();
    const ExportProgressState state = *plugin.progress();
    plugin.unlockProgress();
    auto *files = dynamic_cast<FileExportPlugin *>(&plugin);
    const Ref<NSString> failure = files ? files->failure() : nullptr;
    if (failure) {
        std::fprintf(stderr, "krtool: the export into %s failed: %s\n", folder.c_str(), failure->UTF8String().c_str());
        return 1;
    }
    if (!ended || !state.ended || state.cancelled || state.position != count) {
        std::fprintf(stderr, "krtool: the export into %s did not end (%u of %u photos)\n", folder.c_str(),
                     state.position, count);
        return 1;
    }
    std::printf("export: %u photos of \"%s\" written to %s\n", count, album.name()->UTF8String().c_str(),
                folder.c_str());
    return 0;
}

// The album's photos through the export panel's built-in file export. On
// the virtual screen its alerts are answered by their default button
// unseen: the reason of a failed export is the tool's own line.
int exportAlbum(DBDocument &document, Album &album, const std::string &folder, bool real)
{
    if (!real) KRTerminalFrontEnd::install(std::make_unique<KRTerminalFrontEnd>(-1, -1, -1, false, true));
    AlbumExportHost host(&document, &album);
    ExportDocumentHost *installed = ExportMgrInstalledDocumentHost();
    ExportMgrSetDocumentHost(&host);
    ExportMgr *exporter = ExportMgr::exportMgr();
    exporter->setDocument(&document);
    ExportController *panel = exporter->exportController();
    panel->loadPanel();
    exporter->updateDocumentSelection();
    panel->selectExporter("FileExport"_ns);
    ExportPluginProtocol *plugin = panel->currentPlugin();
    const uint32_t count = exporter->imageCount();
    int status = 1;
    if (!plugin) {
        std::fprintf(stderr, "krtool: the built-in file export is missing\n");
    } else if (count == 0) {
        std::fprintf(stderr, "krtool: the album \"%s\" has no photos to export\n", album.name()->UTF8String().c_str());
    } else {
        panel->window()->makeKeyAndOrderFront(nullptr);
        const Ref<NSString> destination = NSString::stringWithUTF8String(folder.c_str());
        panel->setDirectoryPath(destination);
        plugin->startExport(destination);  // as the folder sheet's OK does
        const bool ended = krtoolRunUntil([panel] { return !panel->timer(); }, NSModalPanelRunLoopMode);
        status = reportExport(*plugin, ended, count, album, folder);
    }
    if (panel->window() && panel->window()->isVisible()) panel->cancel(nullptr);
    exporter->setExportController(nullptr);
    exporter->setDocument(nullptr);
    ExportMgrSetDocumentHost(installed);
    return status;
}

// The shared print info aimed at the destination; false when there is no such printer.
bool aimPrintInfo(const std::string &destination, std::string *printerTitle)
{
    auto info = makeRef<NSPrintInfo>();
    NSPrintInfo::setSharedPrintInfo(info);
    const std::string pdf = "pdf:";
    Ref<KRPrinter> printer;
    if (destination.compare(0, pdf.size(), pdf) == 0) {
        printer = KRPrinter::genericPrinter();
        info->dictionary()->setObject(NSString::stringWithUTF8String(destination.substr(pdf.size()).c_str()),
                                      NSPrintSavePath.str());
    } else {
        printer = KRPrinter::printerWithName(NSString::stringWithUTF8String(destination.c_str()));
        if (printer && printer->printer()->mGeneric) printer = nullptr;
    }
    if (!printer) return false;
    info->setPrinter(printer->printer());
    *printerTitle = printer->name()->UTF8String();
    return true;
}

int printAlbum(Album &album, const std::string &destination, bool real)
{
    const std::string name = album.name()->UTF8String();
    std::string printerTitle;
    if (!aimPrintInfo(destination, &printerTitle)) {
        std::fprintf(stderr, "krtool: there is no printer \"%s\"\n", destination.c_str());
        return 1;
    }
    // The album's photos stand for what its window would have selected.
    PrintController *controller = PrintController::printController();
    std::unique_ptr<KRPhotoList> photos(album.visiblePhotos());
    controller->setAlbum(&album, photos.get());
    const long count = controller->photoCount();
    if (count == 0) {
        std::fprintf(stderr, "krtool: the album \"%s\" has no photos to print\n", name.c_str());
        return 1;
    }
    auto window = makeRef<NSWindow>(NSMakeRect(40, 40, 700, 560), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->setTitle(album.name());
    window->makeKeyAndOrderFront(nullptr);
    controller->showInWindow(window.get());
    NSPrintPanel *panel = controller->printPanel();
    if (!panel) {
        std::fprintf(stderr, "krtool: the print panel did not open\n");
        return 1;
    }
    panel->printerPopUp()->selectItemWithTitle(NSString::stringWithUTF8String(printerTitle.c_str()));
    panel->choosePrinter(panel->printerPopUp());
    std::printf("print: %ld photos of \"%s\" in %s on %s\n", count, name.c_str(),
                controller->mFormatPopup->titleOfSelectedItem()->UTF8String().c_str(), printerTitle.c_str());
    if (real) {
        std::printf("print: the Print button is at %s\n", krtoolScreenPoint(panel->printButton()).c_str());
    } else {
        KRVirtualScreen::current()->clickView(panel->printButton());
    }
    std::fflush(stdout);
    const bool ended = krtoolRunUntil([controller] { return !controller->printPanel(); }, NSDefaultRunLoopMode);
    const bool failed = !ended || window->attachedSheet();
    window->orderOut(nullptr);
    PrintController::resetPrintController();
    if (failed) {
        std::fprintf(stderr, "krtool: the album \"%s\" was not printed\n", name.c_str());
        return 1;
    }
    std::printf("print: printed\n");
    return 0;
}

int writeProductFile(Album &album, const std::string &path)
{
    auto *book = dynamic_cast<BookAlbum *>(&album);
    KRBook *project = book ? dynamic_cast<KRBook *>(book->book()) : nullptr;
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    const std::string name = album.name()->UTF8String();
    if (!theme) {
        std::fprintf(stderr, "krtool: the album \"%s\" is no print project with a theme\n", name.c_str());
        return 1;
    }
    Ref<NSString> type = theme->productType();
    std::unique_ptr<BookGenerator> generator = BookGenerators::shared().generatorForProductType(type, project);
    if (!generator) {
        std::fprintf(stderr, "krtool: the product \"%s\" has no generator\n", type ? type->UTF8String().c_str() : "");
        return 1;
    }
    const int dpi = KRBookController::targetDPIForProductType(type);
    generator->setProgressController(id(makeRef<ProgressController>()));
    const Ref<NSString> target = NSString::stringWithUTF8String(path.c_str());
    bool folder = false;
    const bool printsAsPDF =
        project->isCutSheetProduct() && !(NSFileManager::defaultManager()->fileExistsAtPath(target, &folder) && folder);
    const bool written = printsAsPDF ? generator->generatePrintFileWithPath(target, dpi)
                                     : generator->generateProductFileWithPath(target, dpi);
    if (!written) {
        std::fprintf(stderr, "krtool: the product file of \"%s\" was not written\n", name.c_str());
        return 1;
    }
    std::printf("product-file: %s (%s, %d dpi) written to %s%s\n", name.c_str(), type->UTF8String().c_str(), dpi,
                path.c_str(), printsAsPDF ? " as the PDF of its prints" : "");
    return 0;
}

// Runs the command on the album named by the arguments, the output named by the third.
int onAlbum(const std::vector<std::string> &arguments, const char *usage,
            const std::function<int(DBDocument &, Album &, const std::string &, bool)> &command)
{
    bool real = false;
    if (!krtoolAlbumArguments(arguments, 1, usage, &real)) return 2;
    if (!krtoolStartProgram(real)) return 1;
    Ref<DBDocument> document = krtoolOpenLibrary(arguments[0]);
    if (!document) return 1;
    Album *album = krtoolAlbumNamed(*document, arguments[0], arguments[1]);
    const int status = album ? command(*document, *album, arguments[2], real) : 1;
    document->close();
    return status;
}

}  // namespace

int krtoolExport(const std::vector<std::string> &arguments)
{
    return onAlbum(arguments, "export LIBRARY ALBUM FOLDER [--display]",
                   [](DBDocument &document, Album &album, const std::string &folder, bool real) {
                       return exportAlbum(document, album, folder, real);
                   });
}

int krtoolPrint(const std::vector<std::string> &arguments)
{
    return onAlbum(arguments, "print LIBRARY ALBUM PRINTER|pdf:PATH [--display]",
                   [](DBDocument &, Album &album, const std::string &destination, bool real) {
                       return printAlbum(album, destination, real);
                   });
}

int krtoolProductFile(const std::vector<std::string> &arguments)
{
    return onAlbum(arguments, "product-file LIBRARY ALBUM PATH [--display]",
                   [](DBDocument &, Album &album, const std::string &path, bool) {
                       return writeProductFile(album, path);
                   });
}
