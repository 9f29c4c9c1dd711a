// The loader's handle of a bundle's executable once NSBundle::load has
// loaded it, for finding the module's functions and data by name (dlsym);
// null before, and for a bundle without one.
#pragma once

class NSBundle;

void *KRBundleLoadedCode(const NSBundle *bundle);
