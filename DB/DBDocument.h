// DBDocument: the document of one library folder.
//
// It creates the library's stores (a main store and, for documents with
// special albums, a temporary one), registers them with the application,
// creates the album manager, keeps the current album and turns the folder
// into a package ("Contents/PkgInfo" holding "KrlbKzto"; the data folder
// "Data.noindex" with the link "Data"). On the upgrade road setRoot() reads
// the library, converts an old library into the SQLite databases, writes the
// albums into them and moves them into the root (the commit); packaging the
// folder and the caches are left to the finishing steps of the commit.
#pragma once
#include "DB/DBNetworkLibrary.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "platform/Foundation/NSDocument.h"
#include "platform/Foundation/NSRunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr NSStringConstant kDBCurrentAlbumWillSwitch{"DBCurrentAlbumWillSwitch"};
inline constexpr NSStringConstant kDBCurrentAlbumDidSwitch{"DBCurrentAlbumDidSwitch"};

// The progress display of a copy for export: its range, one step per photo
// (and per album), and whether the user cancelled.
class DBCopyProgress {
public:
    virtual ~DBCopyProgress() = default;
    virtual bool isIndeterminate() const = 0;
    virtual void setRange(double minValue, double maxValue) = 0;
    virtual void advance(double by) = 0;
    virtual bool isCancelled() const = 0;
};

class DBDocument : public NSDocument {
    KR_DECLARE_CLASS(DBDocument, NSDocument)
public:
    DBDocument() = default;
    ~DBDocument() override;

    // The full set-up. Answers whether the library was read and, for an old
    // library, converted and committed (the program's own checks; the
    // document goes on with the album manager either way only when reading
    // succeeded).
    bool setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums);
    // Repair options (ImageDB's kRepair bits) handed to the main store before
    // it reads the library.
    void setRepairOptions(uint32_t options) { mRepairOptions = options; }
    // A mounted, read-only document over a library shared by another
    // computer: one temporary store rooted in the database's temporary
    // folder + "Library" (no library file is read or written there).
    void initWithDPAPDatabase(DBNetworkDatabase &database);
    // A library read over the network: two temporary stores, the main one
    // rooted in the folder (nothing is read there), an album manager of a
    // network document with its library album current.
    void setNetworkRoot(const Ref<NSString> &root);
    // The temporary folder + "KestroDPAP<dotted address>.<database id>".
    Ref<NSString> _rootForDPAPDatabase(DBNetworkDatabase &database) const;
    // A new store of this document, the main one or a temporary one.
    virtual Ref<ImageDB> newStore(bool isTemporary);
    // Creates and registers the stores only.
    void _setRoot(const Ref<NSString> &root, bool rootHasSpecialAlbums);

    // The root, after packaging the folder once per document.
    Ref<NSString> root();
    Ref<NSString> rootNoPackaging() const { return mRoot; }
    ImageDB *db() const;
    ImageDB *tempDB() const;
    DBAlbumManager *albumMgr() const { return mAlbumMgr.get(); }
    void _makeAlbumMgr();
    void start();

    bool isMounted() const { return mIsMounted; }
    void setIsMounted(bool mounted) { mIsMounted = mounted; }
    bool isDPAP() const { return mIsDPAPDocument; }
    // Its library is read over the network (shared by another computer or set
    // up with setNetworkRoot): its album manager reads no albums.
    bool isNetworkDocument() const { return mIsNetworkDocument; }
    // The run loop of the thread that set the root.
    NSRunLoop *runLoop() const { return mRunLoop.get(); }
    bool documentIsBusy() const;
    int _canTerminate() const { return 2; }
    bool isDocumentEdited() const override { return false; }
    bool wasUpgraded() const { return mWasUpgraded; }
    // The application's own library document (the only one whose store saves
    // on a timer); the start-up layer's document answers YES.
    virtual bool isApplicationLibraryDocument() const { return false; }

    DBAlbum *currentAlbum() const { return mCurrentAlbum.get(); }
    void setCurrentAlbum(DBAlbum *album) { _setCurrentAlbum(album, false, true); }
    // Validators are asked in order; the first that refuses stops the switch.
    // With notify, "DBCurrentAlbumWillSwitch" and "DBCurrentAlbumDidSwitch"
    // go out around it (the latter with the old key, 4294967295 for none).
    // The source list's rows stand in for some special albums first: asking
    // for one of them keeps the current album, and the main library's library
    // and events albums give way to the ones it shows.
    void _setCurrentAlbum(DBAlbum *album, bool force, bool notify);
    // At launch: no redirects, validators or notifications.
    void _setCurrentAlbumOnLaunch(DBAlbum *album);
    using AlbumChangeValidator = std::function<bool(DBAlbum *from, DBAlbum *to)>;
    // Answers the token that removes the validator again.
    uint64_t addAlbumChangeValidator(AlbumChangeValidator validator);
    void removeAlbumChangeValidator(uint64_t token);
    bool validateAlbumChangeFromAlbum(DBAlbum *from, DBAlbum *toAlbum) const;

    // Writes "Contents/PkgInfo" in place (the package mark on this system).
    void packageLibrary();
    void noIndexDataDirectory();

    // Asks for a new library location; the chosen path, or nil.
    Ref<NSString> _doRepairLibraryPanel();
    // Runs a program (argv[0], then its arguments, never through a shell)
    // and answers its standard output as text; nil when it cannot start.
    Ref<NSString> executeShellCommand(const std::vector<std::string> &argv);

    void close() override;

    // ---- Copies for export: a new mounted document over the same root
    // holding copies of the photos (with their events) or of the albums and
    // their photos; nil when the user cancelled (the copy is closed). The
    // album steps need the album layer's hooks (DBExportAlbumsHook).
    Ref<DBDocument> documentWithPhotos(const std::vector<KRPhotoInfo *> &photos, DBCopyProgress *progress);
    Ref<DBDocument> documentWithAlbums(const std::vector<DBAlbum *> &albums, DBCopyProgress *progress);

private:
    void setUpNetworkStores(const Ref<NSString> &root, bool withTempStore);
    // The album a request for `album` makes current (null: the change is refused).
    DBAlbum *redirectedAlbum(DBAlbum *album) const;
    void replaceCurrentAlbum(DBAlbum *album);

    Ref<NSString> mRoot;
    Ref<NSRunLoop> mRunLoop;
    uint32_t mDBKey = 0;
    uint32_t mTempDBKey = 0;
    Ref<ImageDB> mDB;      // the stores live as long as the document
    Ref<ImageDB> mTempDB;
    std::unique_ptr<DBAlbumManager> mAlbumMgr;
    Ref<DBAlbum> mCurrentAlbum;
    std::vector<std::pair<uint64_t, AlbumChangeValidator>> mAlbumChangeValidators;
    uint64_t mNextValidatorToken = 1;
    bool mIsMounted = false;
    bool mIsDPAPDocument = false;
    bool mIsNetworkDocument = false;
    bool mCheckedForPackage = false;
    bool mCheckedForNoIndexDataDirectory = false;
    // The manager of photo discs in the old disc image format, whose readers
    // this system has none of; nothing makes one, so it stays null.
    void *mPhotoCDManager = nullptr;
    bool mWasUpgraded = false;
    uint32_t mRepairOptions = 0;
};
