#include "Sharing/DMAP/ShContentCodes.h"

const ShContentCode kShContentCodeTable[kShCoreCodeCount + kShPhotoCodeCount] = {
    {FourCC("miid"), "dmap.itemid", 5},
    {FourCC("minm"), "dmap.itemname", 9},
    {FourCC("mikd"), "dmap.itemkind", 1},
    {FourCC("mper"), "dmap.persistentid", 7},
    {FourCC("mcon"), "dmap.container", 12},
    {FourCC("mcti"), "dmap.containeritemid", 5},
    {FourCC("mpco"), "dmap.parentcontainerid", 5},
    {FourCC("mstt"), "dmap.status", 5},
    {FourCC("msts"), "dmap.statusstring", 9},
    {FourCC("mimc"), "dmap.itemcount", 5},
    {FourCC("mctc"), "dmap.containercount", 5},
    {FourCC("mrco"), "dmap.returnedcount", 5},
    {FourCC("mtco"), "dmap.specifiedtotalcount", 5},
    {FourCC("mlcl"), "dmap.listing", 12},
    {FourCC("mlit"), "dmap.listingitem", 12},
    {FourCC("mbcl"), "dmap.bag", 12},
    {FourCC("mdcl"), "dmap.dictionary", 12},
    {FourCC("msrv"), "dmap.serverinforesponse", 12},
    {FourCC("msau"), "dmap.authenticationmethod", 1},
    {FourCC("msas"), "dmap.authenticationschemes", 5},
    {FourCC("mslr"), "dmap.loginrequired", 1},
    {FourCC("mpro"), "dmap.protocolversion", 11},
    {FourCC("msal"), "dmap.supportsautologout", 1},
    {FourCC("msup"), "dmap.supportsupdate", 1},
    {FourCC("mspi"), "dmap.supportspersistentids", 1},
    {FourCC("msex"), "dmap.supportsextensions", 1},
    {FourCC("msbr"), "dmap.supportsbrowse", 1},
    {FourCC("msqy"), "dmap.supportsquery", 1},
    {FourCC("msix"), "dmap.supportsindex", 1},
    {FourCC("msrs"), "dmap.supportsresolve", 1},
    {FourCC("mstm"), "dmap.timeoutinterval", 5},
    {FourCC("msdc"), "dmap.databasescount", 5},
    {FourCC("mlog"), "dmap.loginresponse", 12},
    {FourCC("mlid"), "dmap.sessionid", 5},
    {FourCC("mupd"), "dmap.updateresponse", 12},
    {FourCC("musr"), "dmap.serverrevision", 5},
    {FourCC("muty"), "dmap.updatetype", 1},
    {FourCC("mudl"), "dmap.deletedidlisting", 12},
    {FourCC("mccr"), "dmap.contentcodesresponse", 12},
    {FourCC("mcnm"), "dmap.contentcodesnumber", 5},
    {FourCC("mcna"), "dmap.contentcodesname", 9},
    {FourCC("mcty"), "dmap.contentcodestype", 3},
    {FourCC("ppro"), "dpap.protocolversion", 11},
    {FourCC("avdb"), "dpap.serverdatabases", 12},
    {FourCC("adbs"), "dpap.databaseitems", 12},
    {FourCC("pasp"), "dpap.aspectratio", 9},
    {FourCC("pifs"), "dpap.imagefilesize", 7},
    {FourCC("picd"), "dpap.creationdate", 10},
    {FourCC("pimf"), "dpap.imagefilename", 9},
    {FourCC("pret"), "dpap.retryids", 12},
    {FourCC("pfai"), "dpap.failureids", 12},
    {FourCC("pfdt"), "dpap.filedata", 12},
    {FourCC("pwth"), "dpap.imagepixelwidth", 5},
    {FourCC("phgt"), "dpap.imagepixelheight", 5},
    {FourCC("pfmt"), "dpap.imageformat", 9},
    {FourCC("prat"), "dpap.imagerating", 5},
    {FourCC("pcmt"), "dpap.imagecomments", 9},
    {FourCC("plsz"), "dpap.imagelargefilesize", 7},
    {FourCC("aply"), "dpap.databasecontainers", 12},
    {FourCC("abpl"), "dpap.basecontainer", 1},
    {FourCC("apso"), "dpap.containeritems", 12},
    {FourCC("krsl"), "dpap.kestroslideshowoptions", 12},
    {FourCC("krsa"), "dpap.kestroslideshowadvancedoptions", 12},
};

const ShContentCode* ShFindContentCode(uint32_t code) {
    for (const ShContentCode& entry : kShContentCodeTable)
        if (entry.code == code) return &entry;
    return nullptr;
}

OSStatus ShAddContentCodeEntries(ShContentBuffer* buffer, std::size_t first, std::size_t count) {
    if (!buffer || first + count > kShCoreCodeCount + kShPhotoCodeCount) return supParamErr;
    for (std::size_t i = first; i < first + count; ++i) {
        const ShContentCode& entry = kShContentCodeTable[i];
        HFSUniStr255 name;
        OSStatus err = CStringToHFSUniStr255(entry.name, &name);
        uint32_t start = buffer->size();
        if (!err) err = buffer->addItemHeader(FourCC("mdcl"), 0);
        if (!err) err = buffer->addInt32(FourCC("mcnm"), entry.code);
        if (!err) err = buffer->addUnicodeString(FourCC("mcna"), &name);
        if (!err) err = buffer->addInt16(FourCC("mcty"), entry.type);
        if (!err) err = buffer->patchInt32(start + 4, buffer->size() - start - 8);
        if (err) return err;
    }
    return supNoErr;
}
