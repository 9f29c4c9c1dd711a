// The print project editor's cut-sheet preview: the output program's preview editor.
#pragma once

#include "Book/Editor/BookHosts.h"

class ProgramBookPreviews : public BookPreviewControllers {
public:
    Ref<KRBookPreviewController> newPreviewController(KRBookController *mainController) override;
};
