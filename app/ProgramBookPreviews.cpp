#include "app/ProgramBookPreviews.h"

#include "Print/KRCutSheetPreviewController.h"

Ref<KRBookPreviewController> ProgramBookPreviews::newPreviewController(KRBookController *mainController)
{
    auto preview = makeRef<KRCutSheetPreviewController>();
    preview->setMainController(mainController);
    return preview;
}
