// The people views' completion menus: how they are set up, and the rows
// they list for a typed name.
#pragma once

#include "FaceDetection/FacePeopleModel.h"

class KRCompletionMenu;
class KRCompletionMenuDelegate;
class NewFaceDetector;
class NSFont;

// A naming menu over a name: its text centred in the font, 5 rows of 34
// points in a menu of the width. It edits the name; with a placeholder, an
// empty name starts from the placeholder text and has the empty string as
// its original.
Ref<KRCompletionMenu> KRMakeNamingMenu(const Ref<NSString> &name, const Ref<NSString> &placeholder,
                                       const Ref<NSFont> &font, float width, KRCompletionMenuDelegate *delegate);
// The naming menu of a face (the overlay's, the review's): bold 12, 200
// wide, the new-face placeholder for a face without a name.
Ref<KRCompletionMenu> KRMakeFaceNamingMenu(const Ref<NSString> &name, KRCompletionMenuDelegate *delegate);

// The library's people whose name (with `email`: e-mail address) begins
// with the text, then the `pending` items not among them, then the address
// book's entries, as one reconciled list. A nil text reads as empty; without
// a face store the library has no rows.
Ref<NSMutableArray> KRPersonCompletionsForText(NewFaceDetector *faces, const Ref<NSString> &text, bool email,
                                               NSArray *pending = nullptr);
