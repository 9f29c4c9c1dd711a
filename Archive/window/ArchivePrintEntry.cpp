// The library window's print command, the page commands it hands to the
// print project editor, and the end of a review.
#include "Archive/window/ArchiveController.h"

#include "Edit/Views/EditMgr.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSAlert.h"

KR_METHODS(ArchiveController)
{
    cls.addMethod("printDocument:", &ArchiveController::printDocument);
    cls.addMethod("selectPageType:", &ArchiveController::selectPageType);
    cls.addMethod("selectPageDesign:", &ArchiveController::selectPageDesign);
    cls.addMethod("exitingReview:", &ArchiveController::exitingReview);
}

namespace {

Ref<NSString> text(const char *key)
{
    const Ref<NSString> name = NSString::stringWithUTF8String(key);
    return StringUtil::stringFromTable("Archive"_ns, name, StringUtil::localizedString(name));
}

// Sends the message to the print project editor when it answers it.
void forward(KRViewController *editor, const char *selector, const id &sender)
{
    if (editor && editor->respondsToSelector(SEL(selector)))
        editor->performSelector(SEL(selector), sender);
}

}  // namespace

void ArchiveController::printDocument(const id &sender)
{
    ArchivePrintProjectMode *mode = printProjectController();
    if (!mode || !mode->hasCutSheetThemes()) {
        NSRunAlertPanel(text("BKNoTemplateWarningTitle"), text("BKNoTemplateWarning"), text("OK"), nullptr, nullptr);
        return;
    }
    if (_bookController && currentDisplay() == _bookController.get()) {
        forward(_bookController.get(), "printBook:", sender);
        return;
    }
    if (EditMgr *edit = shownEditMode()) {
        KRPhotoInfo *photo = edit->currentPhoto();
        edit->commitImageEdits();
        edit->exitToolbarEditModes(1);
        edit->pushNewSelectionToCurrentEdit(photo);
    }
    makeNewPrintProject(sender);
}

void ArchiveController::selectPageType(const id &sender)
{
    forward(_bookController.get(), "selectPageType:", sender);
}

void ArchiveController::selectPageDesign(const id &sender)
{
    forward(_bookController.get(), "selectPageDesign:", sender);
}

void ArchiveController::exitingReview(const id &) { mReviewController = nullptr; }
