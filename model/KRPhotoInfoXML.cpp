// A photo's entry in the album XML file.
#include "model/KRPhotoInfo.h"

Ref<NSMutableDictionary> KRPhotoInfo::libraryXMLEntry() { return NSMutableDictionary::dictionary(); }

void KRPhotoInfo::writeLibraryXMLEntry(const Ref<NSMutableDictionary> &dictionary) {
    if (!isValid(this) || !dictionary) return;
    dictionary->setObject(libraryXMLEntry(), NSString::stringWithFormat("%u"_ns, unsigned(mKey)));
}

void KRPhotoInfo::printLibraryXMLEntry(FILE *, const Ref<NSString> &) {}
