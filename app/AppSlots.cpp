#include "app/AppSlots.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumSlideshow.h"
#include "Album/RotationAlbum.h"
#include "Book/BookHost.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Project/KRBookProjectFactory.h"
#include "Book/Elements/KRMapRegion.h"
#include "Browser/PeopleViewHost.h"
#include "Browser/views/BurnInfo.h"
#include "People/overlay/KRFaceServiceIcons.h"
#include "Browser/views/KRMagnifierController.h"
#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "Edit/BatchEffectMgr.h"
#include "FaceDetection/FaceRecognitionEngine.h"
#include "FaceDetection/FaceRecognitionManager.h"
#include "FaceDetection/FaceVendorLibrary.h"
#include "Export/ExportHost.h"
#include "Print/PrintController.h"
#include "FaceDetection/NewFaceDetector.h"
#include "Import/ICObject.h"
#include "Import/ImportArchiveController.h"
#include "Import/Views/ImportMapPanel.h"
#include "Location/LocationEventBrowser.h"
#include "app/ProgramInterfaceServices.h"
#include "Publish/Albums/PublishHost.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHUnpublishOperation.h"
#include "Publish/TBUpdateServices.h"
#include "Sharing/Client/DPAPAlbums.h"
#include "SlideShow/KRSlideshowSettings.h"
#include "SlideShow/IMAVManager.h"
#include "Sharing/Library/SharingPower.h"
#include "Upgrade/ArchiveDocument.h"
#include "Upgrade/LibraryFinder.h"
#include "app/ProgramMail.h"
#include "Utils/PreferenceHost.h"
#include "Utils/StringUtil.h"
#include "images/ImageHost.h"
#include "images/KROnscreenImageMgr.h"
#include "images/ThumbCacheStats.h"
#include "model/KRImageServices.h"
#include "model/KRModelServices.h"
#include "support/Threads.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/ArchiveModes.h"
#include "Archive/window/ArchiveAuxVideo.h"
#include "Archive/window/ArchivePrintProduct.h"
#include "Archive/window/ArchiveSlideshowDocuments.h"
#include "Archive/window/ArchiveWindowServices.h"
#include "Archive/window/KRXylaraController.h"
#include "ui/hud/HUDHost.h"
#include "ui/search/SearchHost.h"

#include <typeinfo>

namespace {

// A slot that answers its own base class when empty.
template <class Base>
bool notNeutral(Base &current)
{
    return typeid(current) != typeid(Base);
}

template <class Slot>
std::function<bool()> serviceSlot()
{
    return [] { return notNeutral<Slot>(Slot::shared()); };
}

// Whether the mail host's copiers make their copies through a temporary-image manager.
bool MailCopierIsTempImageManager()
{
    ArchiveDocumentMailHost *host = ArchiveDocumentInstalledMailHost();
    std::unique_ptr<MailPhotoCopier> copier = host ? host->newCopier() : nullptr;
    auto *program = dynamic_cast<ProgramMailCopier *>(copier.get());
    return program && program->manager();
}

std::function<bool()> factory(bool DBInstalledFactories::*member)
{
    return [member] { return DBFactoriesInstalled().*member; };
}

constexpr const char *kEditorsHosts =
    "the edit-mode controller hands itself, its view and panels to each editor it makes (EditMgr)";

}  // namespace

const std::vector<KRServiceSlotEntry> &KRServiceSlots()
{
    static const std::vector<KRServiceSlotEntry> slots = {
        // The library store.
        {"DB album manager factory", factory(&DBInstalledFactories::albumManager)},
        {"DB keyword manager factory", factory(&DBInstalledFactories::keywordManager)},
        {"DB face detector factory", factory(&DBInstalledFactories::faceDetector)},
        {"DB library scanner factory", factory(&DBInstalledFactories::libraryScanner)},
        {"DB photo share factory", factory(&DBInstalledFactories::photoShare)},
        {"DB exit hook", factory(&DBInstalledFactories::exitHook),
         "a test seam: without it the store ends the process itself"},
        {"DB application delegate", [] { return DBApplication::delegate() != nullptr; }},
        {"DB alert backend", [] { return DBInstalledAlertBackend() != nullptr; }},
        {"DB backup hooks", [] { return DBBackup() != nullptr; }},
        {"DB permission check", [] { return DBPermissions() != nullptr; }},
        {"DB upgrade progress", [] { return DBUpgradeWindow() != nullptr; }},
        {"DB upgrade steps", [] { return DBUpgradeStepsHook() != nullptr; }},
        {"DB export album copies", [] { return DBExportAlbumsHook() != nullptr; }},
        {"DB import manager", [] { return DBSharedImportManager() != nullptr; }},
        {"DB main window controller", [] { return DBMainWindow() == &ProgramMainWindowController::shared(); }},
        {"DB place cache", [] { return DBPlaces() != nullptr; }},
        {"DB source list", [] { return DBInstalledSourceList() != nullptr; }},
        {"DB information panel", [] { return DBInstalledInfoPanel() != nullptr; },
         "the library window has no information pane: there are no updates to pause"},
        // Images and the photo model.
        {"Image host", [] { return notNeutral(ImageHost::shared()); }},
        {"Image services", [] { return notNeutral(KRImageServices::shared()); }},
        {"On-screen image album host", [] { return notNeutral(KROnscreenAlbumHost::shared()); }},
        {"Thumbnail cache panel's photo browser", [] { return ThumbCacheMainBrowserThumbnailsInstalled(); }},
        {"Application services", serviceSlot<KRApplicationServices>()},
        {"Face services", serviceSlot<KRFaceServices>()},
        {"Import services", serviceSlot<KRImportServices>()},
        {"Picture device calls", [] { return ICObject::platformCallsInstalled(); }},
        {"Import window controller", [] { return ImportArchiveControllerFinderInstalled(); }},
        {"Import map panel", [] { return ImportMapMakerInstalled(); }},
        {"Sharing services", serviceSlot<KRSharingServices>()},
        {"Shared-library album host", [] { return DPAPAlbumHost::shared() != nullptr; }},
        {"Sharing power notifier", [] { return SharingPowerNotifier() != nullptr; }},
        {"System activity handler", [] { return InstalledSystemActivityHandler() != nullptr; }},
        {"Publishing services", serviceSlot<KRPublishingServices>()},
        {"Network diagnostics", [] { return KRNetDiagnosticsHandlerInstalled(); }},
        {"Web album update services", [] { return TBUpdateServicesInstalled(); }},
        {"Gallery change notice", [] { return KRHDistributedNotificationPosterInstalled(); }},
        {"Publishing host", [] { return PublishInstalledHost() != nullptr; }},
        // Albums.
        {"Album application host", [] { return notNeutral(AlbumApp()); }},
        {"Album face source", [] { return notNeutral(AlbumFaces()); }},
        {"Album place source", [] { return notNeutral(AlbumPlaces()); }},
        {"Album publishing services", [] { return notNeutral(AlbumPublishing()); }},
        {"Web publishing album kinds",
         [] {
             return NSClassFromString("PublishedAlbum") && NSClassFromString("SubscribedAlbum") &&
                    NSClassFromString("SubscriptionContainer");
         }},
        {"Album slideshow engine", [] { return AlbumSlideshowEngineInstalled(); }},
        {"Slideshow settings services", [] { return KRSlideshowSettingsServicesAreInstalled(); }},
        {"Instant-messaging audio-video manager", [] { return IMAVManager::sharedAVManager() != nullptr; },
         "this platform has no instant-messaging audio-video manager: a show cannot go to a video chat"},
        {"Rotation album worker", [] { return notNeutral(RotationAlbumWorkerShared()); }},
        // Print projects.
        {"Book host", serviceSlot<BookHost>()},
        {"Book projects", serviceSlot<BookProjectFactory>()},
        {"Book generators", serviceSlot<BookGenerators>()},
        {"Book printers", serviceSlot<BookPrinters>()},
        {"Book preview controllers", serviceSlot<BookPreviewControllers>()},
        {"Book slideshows", serviceSlot<BookSlideshows>()},
        {"Book adjustment panel", serviceSlot<BookAdjustmentPanel>()},
        {"Print map regions", [] { return &BookMapRegionTable() == &KRMapRegionRegistry::shared(); }},
        {"Keyword window owner", nullptr, nullptr,
         "the library window hands itself to the keyword window it makes (ArchiveController)"},
        // Faces.
        {"Face recognition engine factory", [] { return FaceMakeRecognitionEngine() != nullptr; }},
        {"Face vendor library", [] { return notNeutral(FaceVendor()); }},
        {"Face grey scaler", [] { return FaceInstalledGrayScaler() != nullptr; }},
        {"Face screen notes", [] { return FaceInstalledScreenNotes() != nullptr; }},
        {"Face relauncher", [] { return FaceInstalledRelauncher() != nullptr; }},
        // Start-up.
        {"Library finder host", [] { return LibraryFinderInstalledHost() != nullptr; }},
        {"Library mail host", [] { return ArchiveDocumentInstalledMailHost() != nullptr; }},
        {"Mail photo copier", [] { return MailCopierIsTempImageManager(); }},
        {"Export document host", [] { return ExportMgrInstalledDocumentHost() != nullptr; }},
        {"Print data hint", [] { return PrintControllerInstalledDataHint() != nullptr; }},
        {"Library window host", [] { return ArchiveDocumentInstalledWindowHost() != nullptr; }},
        {"Library window controller application", [] { return ArchiveControllerGetApplication() != nullptr; }},
        {"Library window modes", serviceSlot<ArchiveModes>()},
        {"Library window print product reader", [] { return ArchivePrintProductReaderInstalled(); }},
        {"Library window slideshow video output", [] { return ArchiveAuxVideoMakerInstalled(); }},
        {"Library window slideshow player", [] { return KRXylaraControllerShared() != nullptr; }},
        {"Library window services", serviceSlot<ArchiveWindowServices>()},
        {"Library window slideshow documents", [] { return ArchiveSlideshowDocumentsShared() != nullptr; }},
        {"Desktop search library kind", [] { return NSMetadataQuery::isItemKindRegistered("Kestro Library"_ns); }},
        // The search field.
        {"Search host", [] { return notNeutral(SearchHost::shared()); }},
        // The photo views.
        {"Magnifier", [] { return KRMagnifierHost::magnifier() == KRMagnifierController::magnifier(); }},
        // The people views.
        {"People views host", [] { return PeopleViewHost::shared() != nullptr; }},
        {"Burn placard's disc drives", [] { return KRGetBurnerSource() != nullptr; }},
        {"People outside-service icons", serviceSlot<KRFaceServiceIcons>()},
        // The HUD kit.
        {"HUD host", [] { return notNeutral(HUDHost::current()); }},
        // Utilities.
        {"Preference host", [] { return notNeutral(PreferenceHost::current()); }},
        {"Preference online-service utilities", [] { return PreferenceHost::current().nimboUtils() != nullptr; }},
        {"Current event provider", [] { return KRInstalledCurrentEventProvider() == ProgramCurrentEvent; }},
        // The editor's hosts (each editor is given them by its owner).
        {"Edit-mode controller", nullptr, nullptr, kEditorsHosts},
        {"Edit photo layer", nullptr, nullptr, kEditorsHosts},
        {"Batch effect controller factory", [] { return BatchEffectMgr::hasControllerFactory(); },
         "no part of the system starts a batch effect: nothing makes a BatchEffectMgr"},
        // The places windows of the main window (their owners hand them in).
        {"Location inspector host", nullptr,
         "no command of the library window opens the places inspector: its toolbar item's showLocationInspector: has "
         "no receiver"},
        {"Location picker target", nullptr, nullptr,
         "handed in by the search field's host each time it shows the place picker (ProgramSearchHost)"},
        {"Location event browser", [] { return LocationInstalledEventBrowser() == &ProgramLocationEventBrowser::shared(); }},
        {"Text size function", [] { return KRInstalledTextSizeFunction() != nullptr; }},
        {"Network server publisher", nullptr, nullptr,
         "installed by the program; the HTTP kit offers no question"},
    };
    return slots;
}

std::vector<std::string> KRMiswiredServiceSlots()
{
    std::vector<std::string> wrong;
    for (const KRServiceSlotEntry &slot : KRServiceSlots()) {
        if (!slot.isInstalled) {
            if (!slot.unsetReason && !slot.unchecked)
                wrong.push_back(std::string(slot.name) + ": no question and no reason");
            continue;
        }
        const bool installed = slot.isInstalled();
        if (!installed && !slot.unsetReason)
            wrong.push_back(std::string(slot.name) + ": left unset");
        else if (installed && slot.unsetReason)
            wrong.push_back(std::string(slot.name) + ": filled although listed as unset");
    }
    return wrong;
}
