// The preview of the cut-sheet theme panel: a second, small editor that
// shows the print project the panel's choices make of its own print album's
// photos, laid out anew whenever the theme or the photo size changes. The
// panel's controls are the main editor's; their actions reach this editor,
// which runs them on the main editor and then rebuilds the preview.
#pragma once

#include "Book/Editor/KRBookPreviewController.h"
#include "Album/AlbumKinds.h"
#include "platform/AppKit/NSTextField.h"

class KRCutSheetPreviewController : public KRBookPreviewController {
    KR_DECLARE_CLASS(KRCutSheetPreviewController, KRBookController)
public:
    KRCutSheetPreviewController() = default;
    ~KRCutSheetPreviewController() override;

    // The project shown, retained; setting it shows page 1 of its pages.
    KRBook *book() const override { return KRBookController::book(); }
    void setBook(KRBook *book) override;
    PrintAlbum *localPrintAlbum() override;
    void setDirectPrintingDisabled(bool flag) override { mCutSheetThemePanelPrintingDisabled = flag; }
    void setArchiveController(ArchiveControllerHost *controller) override;

    // The main editor's actions on the panel's controls; a new photo size
    // or theme also lays the preview out anew, turning pages to fit.
    void selectPaperSize(const id &sender) override;
    void selectPaperType(const id &sender) override;
    void selectPhotoSize(const id &sender) override;
    void themeSelectionChanged(const id &sender) override;
    // The neighbouring page, then the label.
    void selectPreviousPage(const id &sender);
    void selectNextPage(const id &sender);

    // A new template of the theme at the selected row of the panel's theme
    // list (the first row when none is selected) among the first cut-sheet
    // category's themes; nil without themes.
    Ref<KRTemplate> selectedTheme() override;
    // Shows the project on the page last viewed.
    bool loadCurrentBook() override;
    // The preview project made anew from the private album's photos with the
    // shared paper, photo rectangle and the selected theme.
    void recreateBook(bool rotate) override;
    Ref<KRBook> relayoutBook(KRBook *book, KRTemplate *theme, int photoLayout) override;

    // Its layout: the book scroll view and the page label.
    void _loadNib() override;
    // The product views for the scroll view's book view; the main editor's own set-up does not run.
    void awakeFromNib() override;

    NSTextField *pageCountLabel() const { return mPageCountLabel.get(); }

private:
    // "page n of m" of the current page and the project's page count.
    void showPageLabel();
    void showPageLabel(NSUInteger page, NSUInteger count);
    // The editor whose panel controls these actions run on.
    KRBookController *panelOwner();

    Ref<NSTextField> mPageCountLabel;
    Ref<PrintAlbum> mLocalPrintAlbum;
    // The base editor only refers to its project; the preview keeps its own.
    Ref<KRBook> mRetainedBook;
};
