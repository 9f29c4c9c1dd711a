/* A peer of the photo sharing built on Debian's libdmapsharing: it logs in to
 * the server at 127.0.0.1:PORT with the library's own DPAP client, lists the
 * database and its albums the way players that use the library do, and prints
 * what the library made of them, one line each (fields separated by tabs):
 *
 *   photo <file name> <file size>
 *   album <name> <photo count>
 *   done <photo count> <album count>
 *
 * Exits 0 after "done", 1 when the connection failed, 2 on the deadline. */
#include <libdmapsharing/dmap.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- a photo record: the DPAP record's properties, kept as they are set ---- */

typedef struct {
    GObject parent;
    char *location, *filename, *aspect_ratio, *format, *comments;
    int large_filesize, creation_date, pixel_width, pixel_height, rating;
    GByteArray *thumbnail;
} PeerPhoto;

typedef struct {
    GObjectClass parent;
} PeerPhotoClass;

enum {
    PROP_0,
    PROP_LOCATION,
    PROP_FILENAME,
    PROP_ASPECT_RATIO,
    PROP_FORMAT,
    PROP_COMMENTS,
    PROP_LARGE_FILESIZE,
    PROP_CREATION_DATE,
    PROP_PIXEL_WIDTH,
    PROP_PIXEL_HEIGHT,
    PROP_RATING,
    PROP_THUMBNAIL,
    PROP_HASH
};

static void peer_photo_record_init(DMAPRecordIface *iface) { (void)iface; }
static void peer_photo_dpap_init(DPAPRecordIface *iface) { (void)iface; }

G_DEFINE_TYPE_WITH_CODE(PeerPhoto, peer_photo, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(DMAP_TYPE_RECORD, peer_photo_record_init)
                            G_IMPLEMENT_INTERFACE(DPAP_TYPE_RECORD, peer_photo_dpap_init))

static char **peer_photo_string(PeerPhoto *photo, guint id)
{
    switch (id) {
    case PROP_LOCATION: return &photo->location;
    case PROP_FILENAME: return &photo->filename;
    case PROP_ASPECT_RATIO: return &photo->aspect_ratio;
    case PROP_FORMAT: return &photo->format;
    case PROP_COMMENTS: return &photo->comments;
    default: return NULL;
    }
}

static int *peer_photo_int(PeerPhoto *photo, guint id)
{
    switch (id) {
    case PROP_LARGE_FILESIZE: return &photo->large_filesize;
    case PROP_CREATION_DATE: return &photo->creation_date;
    case PROP_PIXEL_WIDTH: return &photo->pixel_width;
    case PROP_PIXEL_HEIGHT: return &photo->pixel_height;
    case PROP_RATING: return &photo->rating;
    default: return NULL;
    }
}

static void peer_photo_set(GObject *object, guint id, const GValue *value, GParamSpec *spec)
{
    PeerPhoto *photo = (PeerPhoto *)object;
    char **text = peer_photo_string(photo, id);
    int *number = peer_photo_int(photo, id);
    (void)spec;
    if (text) {
        g_free(*text);
        *text = g_value_dup_string(value);
    } else if (number) {
        *number = g_value_get_int(value);
    } else if (id == PROP_THUMBNAIL) {
        GByteArray *data = g_value_get_pointer(value);
        if (photo->thumbnail)
            g_byte_array_unref(photo->thumbnail);
        photo->thumbnail = data ? g_byte_array_ref(data) : NULL;
    }
}

static void peer_photo_get(GObject *object, guint id, GValue *value, GParamSpec *spec)
{
    PeerPhoto *photo = (PeerPhoto *)object;
    char **text = peer_photo_string(photo, id);
    int *number = peer_photo_int(photo, id);
    (void)spec;
    if (text)
        g_value_set_string(value, *text);
    else if (number)
        g_value_set_int(value, *number);
    else if (id == PROP_THUMBNAIL)
        g_value_set_pointer(value, photo->thumbnail);
    else if (id == PROP_HASH)
        g_value_set_pointer(value, NULL);
}

static void peer_photo_finalize(GObject *object)
{
    PeerPhoto *photo = (PeerPhoto *)object;
    for (guint id = PROP_LOCATION; id <= PROP_COMMENTS; ++id)
        g_free(*peer_photo_string(photo, id));
    if (photo->thumbnail)
        g_byte_array_unref(photo->thumbnail);
    G_OBJECT_CLASS(peer_photo_parent_class)->finalize(object);
}

static void peer_photo_class_init(PeerPhotoClass *klass)
{
    static const struct {
        guint id;
        const char *name;
    } properties[] = {
        {PROP_LOCATION, "location"},         {PROP_FILENAME, "filename"},
        {PROP_ASPECT_RATIO, "aspect-ratio"}, {PROP_FORMAT, "format"},
        {PROP_COMMENTS, "comments"},         {PROP_LARGE_FILESIZE, "large-filesize"},
        {PROP_CREATION_DATE, "creation-date"}, {PROP_PIXEL_WIDTH, "pixel-width"},
        {PROP_PIXEL_HEIGHT, "pixel-height"}, {PROP_RATING, "rating"},
        {PROP_THUMBNAIL, "thumbnail"},       {PROP_HASH, "hash"},
    };
    GObjectClass *object = G_OBJECT_CLASS(klass);
    object->set_property = peer_photo_set;
    object->get_property = peer_photo_get;
    object->finalize = peer_photo_finalize;
    for (size_t i = 0; i < G_N_ELEMENTS(properties); ++i)
        g_object_class_override_property(object, properties[i].id, properties[i].name);
}

static void peer_photo_init(PeerPhoto *photo) { (void)photo; }

/* ---- the database the connection fills: records by the ids it gives ---- */

typedef struct {
    GObject parent;
    GHashTable *records; /* id -> PeerPhoto */
    guint next_id;
} PeerDb;

typedef struct {
    GObjectClass parent;
} PeerDbClass;

static guint peer_db_add_with_id(DMAPDb *db, DMAPRecord *record, guint id)
{
    PeerDb *self = (PeerDb *)db;
    g_hash_table_insert(self->records, GUINT_TO_POINTER(id), g_object_ref(record));
    if (id >= self->next_id)
        self->next_id = id + 1;
    return id;
}

static guint peer_db_add(DMAPDb *db, DMAPRecord *record)
{
    return peer_db_add_with_id(db, record, ((PeerDb *)db)->next_id);
}

static guint peer_db_add_path(DMAPDb *db, const gchar *path)
{
    (void)db, (void)path;
    return 0;
}

static DMAPRecord *peer_db_lookup_by_id(const DMAPDb *db, guint id)
{
    DMAPRecord *record = g_hash_table_lookup(((PeerDb *)db)->records, GUINT_TO_POINTER(id));
    return record ? g_object_ref(record) : NULL;
}

static guint peer_db_lookup_id_by_location(const DMAPDb *db, const gchar *location)
{
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, ((PeerDb *)db)->records);
    while (g_hash_table_iter_next(&iter, &key, &value))
        if (g_strcmp0(((PeerPhoto *)value)->location, location) == 0)
            return GPOINTER_TO_UINT(key);
    return 0;
}

static void peer_db_foreach(const DMAPDb *db, GHFunc func, gpointer data)
{
    g_hash_table_foreach(((PeerDb *)db)->records, func, data);
}

static gint64 peer_db_count(const DMAPDb *db) { return g_hash_table_size(((PeerDb *)db)->records); }

static void peer_db_iface_init(DMAPDbIface *iface)
{
    iface->add = peer_db_add;
    iface->add_with_id = peer_db_add_with_id;
    iface->add_path = peer_db_add_path;
    iface->lookup_by_id = peer_db_lookup_by_id;
    iface->lookup_id_by_location = peer_db_lookup_id_by_location;
    iface->foreach = peer_db_foreach;
    iface->count = peer_db_count;
}

G_DEFINE_TYPE_WITH_CODE(PeerDb, peer_db, G_TYPE_OBJECT, G_IMPLEMENT_INTERFACE(DMAP_TYPE_DB, peer_db_iface_init))

static void peer_db_finalize(GObject *object)
{
    g_hash_table_destroy(((PeerDb *)object)->records);
    G_OBJECT_CLASS(peer_db_parent_class)->finalize(object);
}

static void peer_db_class_init(PeerDbClass *klass) { G_OBJECT_CLASS(klass)->finalize = peer_db_finalize; }

static void peer_db_init(PeerDb *db)
{
    db->records = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, g_object_unref);
    db->next_id = 1;
}

/* ---- the factory: a new photo record for every listed item ---- */

typedef struct {
    GObject parent;
} PeerFactory;

typedef struct {
    GObjectClass parent;
} PeerFactoryClass;

static DMAPRecord *peer_factory_create(DMAPRecordFactory *factory, gpointer user_data)
{
    (void)factory, (void)user_data;
    return DMAP_RECORD(g_object_new(peer_photo_get_type(), NULL));
}

static void peer_factory_iface_init(DMAPRecordFactoryIface *iface) { iface->create = peer_factory_create; }

G_DEFINE_TYPE_WITH_CODE(PeerFactory, peer_factory, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(DMAP_TYPE_RECORD_FACTORY, peer_factory_iface_init))

static void peer_factory_class_init(PeerFactoryClass *klass) { (void)klass; }
static void peer_factory_init(PeerFactory *factory) { (void)factory; }

/* ---- the run ---- */

typedef struct {
    GMainLoop *loop;
    PeerDb *db;
    int status;
} Run;

static void print_photo(gpointer key, gpointer value, gpointer data)
{
    PeerPhoto *photo = value;
    (void)key, (void)data;
    printf("photo\t%s\t%d\n", photo->filename ? photo->filename : "", photo->large_filesize);
}

static gboolean connected(DMAPConnection *connection, gboolean result, const char *reason, gpointer user_data)
{
    Run *run = user_data;
    if (!result) {
        printf("error\t%s\n", reason ? reason : "");
        run->status = 1;
    } else {
        guint albums = 0;
        dmap_db_foreach(DMAP_DB(run->db), print_photo, NULL);
        for (GSList *l = dmap_connection_get_playlists(connection); l; l = l->next, ++albums) {
            DMAPPlaylist *playlist = l->data;
            printf("album\t%s\t%u\n", playlist->name ? playlist->name : "", g_list_length(playlist->uris));
        }
        printf("done\t%ld\t%u\n", (long)dmap_db_count(DMAP_DB(run->db)), albums);
        run->status = 0;
    }
    fflush(stdout);
    g_main_loop_quit(run->loop);
    return FALSE;
}

static gboolean deadline(gpointer user_data)
{
    Run *run = user_data;
    printf("error\tno answer in time\n");
    run->status = 2;
    g_main_loop_quit(run->loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 64;
    }
    Run run = {g_main_loop_new(NULL, FALSE), g_object_new(peer_db_get_type(), NULL), 2};
    PeerFactory *factory = g_object_new(peer_factory_get_type(), NULL);
    DPAPConnection *connection = dpap_connection_new("peer", "127.0.0.1", (guint)atoi(argv[1]), DMAP_DB(run.db),
                                                     DMAP_RECORD_FACTORY(factory));
    dmap_connection_connect(DMAP_CONNECTION(connection), connected, &run);
    g_timeout_add_seconds(60, deadline, &run);
    g_main_loop_run(run.loop);
    return run.status;
}
