// krtool: command-line driver of the library code.
//
//   krtool create-db FOLDER   creates an empty library database pair
//
// Each subcommand is one entry of the command table below.
#include "SqDB/SqDB.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
    const char *name;
    const char *arguments;
    const char *summary;
    int argumentCount;
    int (*run)(const std::vector<std::string> &arguments);
};

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Makes the folder and its missing parents.
bool makeFolder(const std::string &path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (!exists(partial) && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

int createDatabase(const std::vector<std::string> &arguments) {
    const std::string &folder = arguments[0];
    if (!makeFolder(folder)) {
        std::fprintf(stderr, "krtool: cannot create folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    SqDB db(folder);
    for (const std::string &path : {db.mainDatabasePath(), db.auxDatabasePath()}) {
        if (exists(path)) {
            std::fprintf(stderr, "krtool: %s already exists; not replacing it\n", path.c_str());
            return 1;
        }
    }
    if (!db.create()) {
        std::fprintf(stderr, "krtool: cannot create the library database in %s\n", folder.c_str());
        return 1;
    }
    std::printf("created %s and %s (schema version %d)\n", db.mainDatabasePath().c_str(),
                db.auxDatabasePath().c_str(), SqSchemaVersion(db.mOwnerConnection));
    return 0;
}

const Command kCommands[] = {
    {"create-db", "FOLDER", "create an empty library database pair in FOLDER", 1, createDatabase},
};

void usage(FILE *out) {
    std::fprintf(out, "usage: krtool COMMAND [ARGUMENTS]\ncommands:\n");
    for (const Command &c : kCommands) std::fprintf(out, "  %-10s %-10s %s\n", c.name, c.arguments, c.summary);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        usage(stdout);
        return 0;
    }
    for (const Command &c : kCommands) {
        if (name != c.name) continue;
        std::vector<std::string> arguments(argv + 2, argv + argc);
        if ((int)arguments.size() != c.argumentCount) {
            std::fprintf(stderr, "usage: krtool %s %s\n", c.name, c.arguments);
            return 2;
        }
        return c.run(arguments);
    }
    std::fprintf(stderr, "krtool: unknown command '%s'\n", name.c_str());
    usage(stderr);
    return 2;
}
