// The project out of the editor: the PDF, production and preview files the
// project's generator makes, the prints folder, the purchase file, the
// price-list pages, the dumps of the project's dictionary and the small
// picture of the first page. Before a file is made the clipped text is
// marked, the photos' files are looked up and the resized photos checked;
// after a production or preview file the project lets go of what it loaded.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookPrintView.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSValue.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSPrintOperation.h"
#include "platform/AppKit/NSPrintPanel.h"
#include "platform/AppKit/NSPrinter.h"
#include "platform/Foundation/NSNotification.h"
#include "Utils/FilePath.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "model/KRFileInfo.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/ProgressController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>
#include <memory>
#include <string>

KR_METHODS(KRBookController)
{
    cls.addMethod("printBook:", &KRBookController::printBook);
    cls.addMethod("saveBookToPDF:", &KRBookController::saveBookToPDF);
    cls.addMethod("saveProductFile:", &KRBookController::saveProductFile);
    cls.addMethod("previewBook:", &KRBookController::previewBook);
    cls.addMethod("orderPrints:", &KRBookController::orderPrints);
    cls.addMethod("orderBook:", &KRBookController::orderBook);
    cls.addMethod("sendMail:", &KRBookController::sendMail);
    cls.addMethod("createPhotosInLibrary:", &KRBookController::createPhotosInLibrary);
    cls.addMethod("cancelPrintProject:", &KRBookController::cancelPrintProject);
    cls.addMethod("gotoBookPricingWebsite:", &KRBookController::gotoBookPricingWebsite);
    cls.addMethod("gotoCalendarPricingWebsite:", &KRBookController::gotoCalendarPricingWebsite);
    cls.addMethod("gotoCardPricingWebsite:", &KRBookController::gotoCardPricingWebsite);
    cls.addMethod("writeBookXMLToFile:", &KRBookController::writeBookXMLToFile);
    cls.addMethod("writeCurrentPageXMLToFile:", &KRBookController::writeCurrentPageXMLToFile);
    cls.addMethod("saveTemplate:", &KRBookController::saveTemplate);
    cls.addMethod("createNewThemeFromBook:", &KRBookController::createNewThemeFromBook);
}

namespace {

constexpr int kPrintFileDPI = 300;
constexpr int kOrderPrintsDPI = 300;
constexpr int kLowestTargetDPI = 72, kHighestTargetDPI = 300;
constexpr size_t kPreviewWidth = 160, kPreviewHeight = 124;

// Which resolution default each product type reads.
constexpr struct {
    const char *productType;
    const char *key;
} kTargetDPIKeys[] = {
    {"MediumSoftcoverBook", "BookTargetMediumDPI"},
    {"SmallSoftcoverBook", "BookTargetSmallDPI"},
};

const char *targetDPIKey(const Ref<NSString> &productType)
{
    for (const auto &entry : kTargetDPIKeys)
        if (productType && productType->isEqualToString(NSString::stringWithUTF8String(entry.productType)))
            return entry.key;
    return "BookTargetDPI";
}

// A formatted name as one plain file name (the fallback for none).
std::string fileNameComponent(const Ref<NSString> &name, const char *fallback)
{
    return KRBookPrintView::printFolderName(name, fallback);
}

// A new private folder in the temporary folder for generated files.
Ref<NSString> privateTemporaryFolder()
{
    std::string folder;
    Ref<NSString> parent = FilePath::temporaryDirectory();
    if (!parent || !kr::fs::makeTemporaryDirectory(parent->UTF8String(), "krbook-", folder)) return nullptr;
    return NSString::stringWithUTF8String(folder);
}

Ref<NSString> inFolder(const Ref<NSString> &folder, const std::string &name)
{
    return NSString::stringWithUTF8String(std::string(folder->UTF8String()) + "/" + name);
}

// The generator of the project's theme with its progress sheet on the window; nil without one.
std::unique_ptr<BookGenerator> generatorFor(KRBook *project, NSWindow *window)
{
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!theme) return nullptr;
    std::unique_ptr<BookGenerator> generator =
        BookGenerators::shared().generatorForProductType(theme->productType(), project);
    if (generator) generator->setProgressController(makeRef<ProgressController>(window));
    return generator;
}

// The texts of one alert: its title and message for calendars, cards and other projects.
struct KindAlert {
    const char *title[3];
    const char *message[3];
};
// A product whose type has no generator cannot be printed, saved or ordered.
constexpr KindAlert kNoGeneratorAlert{{"CALErrorCreatingBookPDF", "CARDErrorCreatingBookPDF", "BKErrorCreatingBookPDF"},
                                      {"CALNoGeneratorMessage", "CARDNoGeneratorMessage", "BKNoGeneratorMessage"}};

int orderKind(KRBook *project)
{
    return project->isCalendarProduct() ? 0 : project->isCardProduct() ? 1 : 2;
}

// Shows the alert; whether the user goes on (OK; always with only an OK button).
bool confirmAlert(const KindAlert &alert, int kind, bool canCancel)
{
    return NSRunAlertPanel(KRBookLocalized(alert.title[kind]), KRBookLocalized(alert.message[kind]),
                           KRBookLocalized("OK"), canCancel ? KRBookLocalized("Cancel") : nullptr,
                           nullptr) == NSAlertDefaultReturn;
}

// The generator for an output the user asked for. A product without one is
// said so before anything is asked for or made: printed without the
// generator's pictures its pages would hold no photos.
std::unique_ptr<BookGenerator> producerFor(KRBook *project, NSWindow *window)
{
    std::unique_ptr<BookGenerator> generator = generatorFor(project, window);
    if (!generator && project) confirmAlert(kNoGeneratorAlert, orderKind(project), false);
    return generator;
}

// The file chosen in a save panel; nil when the panel was cancelled.
Ref<NSString> chooseSavePath(const Ref<NSString> &suggestedName)
{
    Ref<NSSavePanel> panel = NSSavePanel::savePanel();
    if (suggestedName) panel->setNameFieldStringValue(suggestedName);
    if (panel->runModal() != NSOKButton) return nullptr;
    return panel->filename();
}

}  // namespace

int KRBookController::targetDPIForProductType(const Ref<NSString> &productType)
{
    const NSInteger dpi =
        NSUserDefaults::standardUserDefaults()->integerForKey(NSString::stringWithUTF8String(targetDPIKey(productType)));
    return int(std::clamp<NSInteger>(dpi, kLowestTargetDPI, kHighestTargetDPI));
}

void KRBookController::resolveAllImageAliases()
{
    if (auto *window = dynamic_cast<ArchiveControllerHost *>(controller())) window->finishBackgroundRenderingWork();
    KRBook *project = book();
    std::unique_ptr<KRPhotoList> placed(project ? project->allPlacedPhotos() : nullptr);
    if (!placed) return;
    // Asking for the path resolves the file reference of a moved original.
    for (int32_t i = 0; i < placed->count(); ++i)
        if (KRPhotoInfo *photo = placed->at(i)) photo->imageFileExists(kKRPathResolve);
}

namespace {

void checkBeforeOutput(KRBookController *editor, KRBook *project, bool clipping)
{
    if (clipping) project->checkForClipping();
    editor->resolveAllImageAliases();
    project->resizedImageCheck();
}

void unloadAfterOutput(KRBook *project)
{
    project->unloadCachedObjects();
    if (KRTemplate *theme = project->bookTemplate()) theme->releaseAllArtElementsForBook(project);
    if (KROnscreenImageMgr *images = KRBookController::imageMgr()) images->clearAllLoadedPhotos();
}

NSWindow *documentWindowOf(KRBookController *editor)
{
    return editor->controller() ? editor->controller()->documentWindow() : nullptr;
}

int targetDPIOf(KRBook *project)
{
    KRTemplate *theme = project->bookTemplate();
    return KRBookController::targetDPIForProductType(theme ? theme->productType() : nullptr);
}

}  // namespace

namespace {

// The printers whose pages are rendered at no more than 180 dpi: made by HP
// and of one of these models.
constexpr const char *kCappedPrinterModels[] = {"2500", "3800", "4250", "4650", "4700"};
constexpr float kCappedPrinterDPI = 180;

bool typeContains(const std::string &type, const char *part) { return type.find(part) != std::string::npos; }

// The paper of a print: the project's size, upright for a card wider than
// tall; the print info holds a paper as it lies, so an upright sheet that
// prints across lies on its long side.
void setProjectPaper(NSPrintInfo *info, KRBook *project, bool landscape)
{
    NSSize sheet = project->bookSize();
    if (project->isCardProduct() && sheet.width > sheet.height) std::swap(sheet.width, sheet.height);
    if (landscape && sheet.width < sheet.height) std::swap(sheet.width, sheet.height);
    info->setPaperSize(sheet);
    info->setLeftMargin(0);
    info->setRightMargin(0);
    info->setTopMargin(0);
    info->setBottomMargin(0);
}

// The cut-sheet paper's page format in place of the print info's own.
void setCutSheetPaper(NSPrintInfo *info, PMPaper *paper)
{
    Ref<PMPageFormat> format = PMCreatePageFormatWithPMPaper(paper);
    if (!format) return;
    PMCopyPageFormat(format.get(), info->PMPageFormat());
    info->updateFromPMPageFormat();
}

// The cut-sheet preset's print settings in place of the print info's own.
void setPresetSettings(NSPrintInfo *info, const BookPrinterPreset &preset)
{
    auto *pm = kr_cast<PMPreset>(preset.pmPreset().get());
    Ref<PMPrintSettings> settings = pm ? PMPresetCreatePrintSettings(pm, info->PMPrintSession()) : nullptr;
    if (!settings) return;
    PMCopyPrintSettings(settings.get(), info->PMPrintSettings());
    info->updateFromPMPrintSettings();
}

}  // namespace

bool KRBookController::printerTypeIsCapped(const Ref<NSString> &type)
{
    const std::string text = type ? type->UTF8String() : "";
    if (!typeContains(text, "HP")) return false;
    for (const char *model : kCappedPrinterModels)
        if (typeContains(text, model)) return true;
    return false;
}

void KRBookController::printBook(const id &sender)
{
    KRBookController *main = mainController();
    if (mCutSheetThemePanelPrintingDisabled) {
        if (main) main->handleCutSheetThemeSelection(sender);
        return;
    }
    if (main && mActiveThemePanel.get() && mActiveThemePanel.get() == mCutSheetThemePanel.get())
        main->cancelCutSheetThemeSelection(sender);
    KRBook *project = book();
    if (!project || !producerFor(project, documentWindowOf(this))) return;
    checkBeforeOutput(this, project, true);
    project->beginPDFTextGenerationForResolution(3);

    Ref<NSPrintInfo> info = NSPrintInfo::sharedPrintInfo();
    auto view = makeRef<KRBookPrintView>();
    view->setBook(project);
    const NSSize size = project->bookSize();
    const CGFloat aspect = size.height > 0 ? size.width / size.height : 0;
    if (std::shared_ptr<BookPrinter> chosen = currentPrinter())
        if (Ref<NSPrinter> printer = NSPrinter::printerWithName(chosen->name())) {
            if (printerTypeIsCapped(printer->type())) view->setOverrideMaxDPI(NSNumber::numberWithFloat(kCappedPrinterDPI));
            info->setPrinter(printer->pmPrinter());
        }
    auto *paper = kr_cast<PMPaper>(currentPaper().get());
    const bool landscape = aspect > 1.0;
    if (paper && project->isCutSheetProduct()) setCutSheetPaper(info.get(), paper);
    else setProjectPaper(info.get(), project, landscape);
    info->setOrientation(landscape ? NSLandscapeOrientation : NSPortraitOrientation);
    if (std::shared_ptr<BookPrinterPreset> preset = currentPreset()) setPresetSettings(info.get(), *preset);

    NSPrintPanel::setAccessoryPane(nullptr);
    NSPrintPanel::setAccessoryPreview(nullptr);
    if (Ref<NSPrintOperation> operation = NSPrintOperation::printOperationWithView(view.get(), info.get()))
        operation->runOperation();
    NSPrintPanel::setAccessoryPreview(nullptr);
    NSPrintPanel::setAccessoryPane(nullptr);
    view = nullptr;
    project->finishPDFTextGeneration();
}

void KRBookController::saveBookToPDF(const id &)
{
    KRBook *project = book();
    if (!project) return;
    checkBeforeOutput(this, project, true);
    std::unique_ptr<BookGenerator> generator = producerFor(project, documentWindowOf(this));
    if (!generator) return;
    if (Ref<NSString> path = chooseSavePath(title())) generator->generatePrintFileWithPath(path, kPrintFileDPI);
}

void KRBookController::saveProductFile(const id &)
{
    KRBook *project = book();
    if (!project) return;
    checkBeforeOutput(this, project, true);
    if (std::unique_ptr<BookGenerator> generator = producerFor(project, documentWindowOf(this)))
        if (Ref<NSString> path = chooseSavePath(title()))
            generator->generateProductFileWithPath(path, targetDPIOf(project));
    unloadAfterOutput(project);
}

void KRBookController::previewBook(const id &)
{
    KRBook *project = book();
    if (!project) return;
    checkBeforeOutput(this, project, true);
    std::unique_ptr<BookGenerator> generator = producerFor(project, documentWindowOf(this));
    Ref<NSString> folder = generator ? privateTemporaryFolder() : nullptr;
    if (folder) {
        Ref<NSString> name = StringUtil::stringFromTable("Book"_ns, "PDFPreviewFilename"_ns);
        Ref<NSString> path =
            inFolder(folder, fileNameComponent(NSString::stringWithFormat(name, album() ? album()->name() : title()),
                                               "Preview.pdf"));
        if (generator->generatePreviewFileWithPath(path, targetDPIOf(project)))
            NSWorkspace::sharedWorkspace()->openFile(path);
    }
    unloadAfterOutput(project);
}

void KRBookController::orderPrints(const id &)
{
    KRBook *project = book();
    if (!project) return;
    checkBeforeOutput(this, project, false);
    std::unique_ptr<BookGenerator> generator = producerFor(project, documentWindowOf(this));
    if (!generator) return;
    Ref<NSString> format = StringUtil::stringFromTable("Book"_ns, "PrintDirectoryName"_ns);
    const std::string name = fileNameComponent(NSString::stringWithFormat(format, title()), "Prints");
    Ref<NSString> folder = NSString::stringWithUTF8String(kr::fs::homeDirectory() + "/Desktop/" + name);
    if (FilePath::createDir(folder)) generator->generateProductFileWithPath(folder, kOrderPrintsDPI);
}

void KRBookController::generateBookPDFForPurchase(KRBook *project, const Ref<NSString> &path,
                                                  NSWindow *sheetOwnerWindow, bool *success)
{
    if (!project) return;
    resolveAllImageAliases();
    project->resizedImageCheck();
    bool made = false;
    if (std::unique_ptr<BookGenerator> generator = generatorFor(project, sheetOwnerWindow))
        made = generator->generateProductFileWithPath(path, targetDPIOf(project));
    if (success) *success = made;
    unloadAfterOutput(project);
}

namespace {

// The price-list page the strings table names; a table without one (a
// blank text) opens nothing.
void openPricingPage(const char *key)
{
    Ref<NSString> url = KRBookLocalized(key);
    Ref<NSString> trimmed = url ? url->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet()) : nullptr;
    if (trimmed && trimmed->length() > 0) NSWorkspace::sharedWorkspace()->openURL(trimmed);
}

}  // namespace

void KRBookController::gotoBookPricingWebsite(const id &)
{
    openPricingPage("BookPricingURL");
}

void KRBookController::gotoCalendarPricingWebsite(const id &)
{
    openPricingPage("CalendarPricingURL");
}

void KRBookController::gotoCardPricingWebsite(const id &)
{
    openPricingPage("CardPricingURL");
}

void KRBookController::writeBookXMLToFile(const id &)
{
    KRBook *project = book();
    if (!project) return;
    Ref<NSString> path = chooseSavePath(nullptr);
    if (!path) return;
    auto dict = NSMutableDictionary::dictionary();
    project->encodeWithDictionary(dict, PreferenceKeys::optionKeyDown());
    dict->writeToFile(path, true);
}

void KRBookController::writeCurrentPageXMLToFile(const id &)
{
    KRPage *page = currentPage();
    if (!page) return;
    Ref<NSString> path = chooseSavePath(nullptr);
    if (!path) return;
    auto dict = NSMutableDictionary::dictionary();
    page->encodeWithDictionary(dict, PreferenceKeys::optionKeyDown());
    dict->writeToFile(path, true);
}

void KRBookController::saveTemplate(const id &)
{
    KRBook *project = book();
    if (!project) return;
    Ref<NSString> path = chooseSavePath(nullptr);
    if (!path) return;
    auto dict = NSMutableDictionary::dictionary();
    project->encodeWithDictionary(dict, false);
    // Written aside and moved into place: a failed write leaves the chosen file as it was.
    dict->writeToFile(path, true);
}

Ref<NSImage> KRBookController::generatePrintPreviewImage()
{
    KRBook *project = book();
    KRPage *first = project ? project->firstPage() : nullptr;
    if (!first) return nullptr;
    const NSSize size = first->pageSize();
    if (!(size.width > 0 && size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return nullptr;
    const CGFloat s = std::min(CGFloat(kPreviewWidth) / size.width, CGFloat(kPreviewHeight) / size.height);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, kPreviewWidth, kPreviewHeight, 8, kPreviewWidth * 4, space,
                                                 kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    if (!context) return nullptr;
    const CGRect whole = CGRectMake(0, 0, kPreviewWidth, kPreviewHeight);
    const CGRect pageRect = CGRectMake(0, 0, size.width * s, size.height * s);
    CGContextClearRect(context, whole);
    CGContextClipToRect(context, pageRect);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, pageRect);
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    first->fillPageContext(context, pageRect, nullptr, 1.0, 1.0, s, false, 0);
    CGImageRef pixels = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    if (!pixels) return nullptr;
    Ref<NSImage> image = NSImage::imageWithCGImage(pixels, NSMakeSize(kPreviewWidth, kPreviewHeight));
    CGImageRelease(pixels);
    first->drawTextAtScale(s, image.get(), NSMakePoint(0, 0));
    return image;
}

namespace {

constexpr KindAlert kHolesAlert{{"CALBookHolesAlertTitle", "CARDBookHolesAlertTitle", "BKBookHolesAlertTitle"},
                                 {"CALBookHolesAlert", "CARDBookHolesAlert", "BKBookHolesAlert"}};
constexpr KindAlert kDefaultTextAlert{{"BKDefaultTextTitle", "BKDefaultTextTitle", "BKDefaultTextTitle"},
                                       {"CALDefaultTextWarning", "CARDDefaultTextWarning", "BKDefaultTextWarning"}};
constexpr KindAlert kClippedTextAlert{{"CALTextWarningTitle", "CARDTextWarningTitle", "BKTextWarningTitle"},
                                       {"CALTextWarning", "CARDTextWarning", "BKTextWarning"}};
constexpr KindAlert kLowResolutionAlert{{"BKLowResImageTitle", "BKLowResImageTitle", "BKLowResImageTitle"},
                                         {"CALLowResImageMessage", "CARDLowResImageMessage", "BKLowResImageMessage"}};
// The purchase file's name for calendars, cards and other projects.
constexpr const char *kPurchaseFileNames[3] = {"PDFCalendarFilename", "PDFCardFilename", "PDFBookFilename"};

// The page to show for the empty frames: the first empty frame's page, else
// the first page whose background has elements, the first of them an empty frame.
KRPage *pageWithEmptyHole(KRBook *project)
{
    if (KRPageElement *hole = project->firstEmptyHoleElement())
        if (auto *page = dynamic_cast<KRPage *>(hole->parent())) return page;
    for (const Ref<KRPage> &page : project->pages()) {
        KRPage *background = page->backgroundPage();
        if (!background || background->elements().empty()) continue;
        KRPageElement *first = background->elements().front().get();
        return first->canCreateHole() && !first->photoInfo() ? page.get() : nullptr;
    }
    return nullptr;
}

}  // namespace

void KRBookController::orderBook(const id &sender)
{
    clearUndoStack();
    if (PreferenceKeys::optionKeyDown()) {
        saveProductFile(sender);
        return;
    }
    KRBook *project = book();
    if (!project || !producerFor(project, documentWindowOf(this))) return;
    const int kind = orderKind(project);
    KRTemplate *theme = project->bookTemplate();
    if (project->hasEmptyHoles(!(theme && theme->shouldPreventEmptyHoles()))) {
        confirmAlert(kHolesAlert, kind, false);
        if (KRPage *page = pageWithEmptyHole(project)) setCurrentPage(page, false, true);
        return;
    }
    if (project->hasDefaultText() && !confirmAlert(kDefaultTextAlert, kind, true)) return;
    project->checkForClipping();
    if (project->hasClippedText() && !confirmAlert(kClippedTextAlert, kind, true)) return;
    if (project->hasLowQualityImages() && !confirmAlert(kLowResolutionAlert, kind, true)) return;
    resolveAllImageAliases();
    project->resizedImageCheck();
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    Ref<NSString> folder = privateTemporaryFolder();
    if (!window || !folder) return;
    Ref<NSString> format = StringUtil::stringFromTable("Book"_ns, NSString::stringWithUTF8String(kPurchaseFileNames[kind]));
    Ref<NSString> path = inFolder(folder, fileNameComponent(NSString::stringWithFormat(format, title()), "Order.pdf"));
    window->purchaseBook(id(static_cast<NSObject *>(project)), path, id(static_cast<NSObject *>(this)));
}

void KRBookController::cancelPrintProject(const id &)
{
    BookAdjustmentPanel::shared().closePanel();
    AlbumApp().setFauxAllEvents(false);
    AlbumApp().setFauxPeople(false);
    AlbumApp().setFauxPlaces(false);
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    AlbumMgr *albums = window ? window->albumMgr() : nullptr;
    if (Album *printer = albums ? albums->printerAlbum() : nullptr) window->removeAlbum(printer, false);
    NSNotificationCenter::defaultCenter()->postNotificationName(kDBCurrentAlbumDidSwitch.str(), nullptr);
}

namespace {

constexpr int kMailDPI = 72, kLibraryPhotosDPI = 300;

// The product file's pages without fingerprint marks in a new folder of
// their own; the folder, or nil when nothing could be made.
Ref<NSString> generateUnmarkedPages(KRBookController *editor, KRBook *project, int dpi)
{
    checkBeforeOutput(editor, project, false);
    std::unique_ptr<BookGenerator> generator = producerFor(project, documentWindowOf(editor));
    Ref<NSString> parent = generator ? privateTemporaryFolder() : nullptr;
    if (!parent) return nullptr;
    Ref<NSString> format = StringUtil::stringFromTable("Book"_ns, "PrintDirectoryName"_ns);
    Ref<NSString> folder =
        inFolder(parent, fileNameComponent(NSString::stringWithFormat(format, editor->title()), "Prints"));
    if (!FilePath::createDir(folder)) return nullptr;
    generator->disableFingerprinting(true);
    generator->generateProductFileWithPath(folder, dpi);
    generator->disableFingerprinting(false);
    return folder;
}

// The files below the folder, walked without following links, in walking order.
std::vector<Ref<NSString>> filesBelow(const Ref<NSString> &folder)
{
    namespace fs = std::filesystem;
    std::vector<Ref<NSString>> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder->UTF8String(), error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files.push_back(NSString::stringWithUTF8String(it->path().string()));
    return files;
}

// The compiled mail script named by "MailApp" (a plain name; "Mail" when
// unset) among the application's scripts; nil when there is none.
Ref<NSString> mailScriptPath()
{
    Ref<NSString> name = NSUserDefaults::standardUserDefaults()->stringForKey("MailApp"_ns);
    if (!name || name->length() == 0) name = "Mail"_ns;
    if (!KRSafeFileName(name)) return nullptr;
    return NSBundle::mainBundle()->pathForResource(name, "scpt"_ns, "Scripts"_ns);
}

Ref<NSArray> spacesFor(size_t count)
{
    auto spaces = NSMutableArray::array();
    for (size_t i = 0; i < count; ++i) spaces->addObject(" "_ns);
    return spaces;
}

}  // namespace

void KRBookController::sendMail(const id &)
{
    KRBook *project = book();
    auto *window = dynamic_cast<ArchiveControllerHost *>(controller());
    if (!project || !window) return;
    Ref<NSString> folder = generateUnmarkedPages(this, project, kMailDPI);
    if (!folder) return;
    const std::vector<Ref<NSString>> files = filesBelow(folder);
    auto paths = NSMutableArray::array();
    for (const Ref<NSString> &file : files) paths->addObject(file);
    Ref<NSString> address = window->addressForEmail();
    Ref<NSArray> arguments = NSArray::arrayWithVector(
        {id(NSString::string()), id(address ? address : NSString::string()),
         id(NSNumber::numberWithInteger(NSInteger(files.size()))), id(paths), id(spacesFor(files.size())),
         id(spacesFor(files.size())), id(KRBookLocalized("Cancel"))});
    if (Ref<NSString> script = mailScriptPath()) window->_showMailDuring(script, arguments);
}

void KRBookController::createPhotosInLibrary(const id &)
{
    KRBook *project = book();
    DBImportManager *importer = DBSharedImportManager();
    if (!project || !importer) return;
    Ref<NSString> folder = generateUnmarkedPages(this, project, kLibraryPhotosDPI);
    if (!folder) return;
    auto paths = NSMutableArray::array();
    for (const Ref<NSString> &file : filesBelow(folder)) paths->addObject(file);
    importer->importFiles(paths, db(), nullptr, true, false, false, 0, false);
}
