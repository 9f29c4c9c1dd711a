// The album kinds of web publishing. The albums below know them only by
// their class names (the archive reader makes an album of the class name it
// reads), so the program registers them before any library is read, and so
// does each test that reads archives holding them.
#pragma once

void PublishRegisterAlbumClasses();
