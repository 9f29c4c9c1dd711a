#include "app/LensorBrowser.h"

KR_DEFINE_CLASS(LensorBrowser, NSWindowController)

LensorBrowser *LensorBrowser::showLensorBrowser() { return nullptr; }

void LensorBrowser::hideLensorBrowser() {}

bool LensorBrowser::isLensorBrowserVisible() { return false; }
