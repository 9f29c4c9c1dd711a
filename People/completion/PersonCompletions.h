// The rows the people views' completion menus list for a typed name.
#pragma once

#include "FaceDetection/FacePeopleModel.h"

class NewFaceDetector;

// The library's people whose name (with `email`: e-mail address) begins
// with the text, then the `pending` items not among them, then the address
// book's entries, as one reconciled list. A nil text reads as empty; without
// a face store the library has no rows.
Ref<NSMutableArray> KRPersonCompletionsForText(NewFaceDetector *faces, const Ref<NSString> &text, bool email,
                                               NSArray *pending = nullptr);
