// The edit mode controller's layout builder: it makes the views, connects
// them to the controller and then sends it awakeFromNib.
#pragma once

class EditMgr;

void KRBuildPhotoEditLayout(EditMgr *owner);
