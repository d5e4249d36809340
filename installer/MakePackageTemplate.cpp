// Builds the template package from its SQL text: kvd-make-package-template SQL_FILE OUTPUT.
// The output is written beside its final name and renamed, so a failed build leaves none.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SQL_FILE OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream sql;
    sql << in.rdbuf();
    const std::string out = argv[2];
    const std::string partial = out + ".part";
    std::remove(partial.c_str());

    sqlite3* db = nullptr;
    int rc = sqlite3_open(partial.c_str(), &db);
    char* error = nullptr;
    if (rc == SQLITE_OK)
        rc =
            sqlite3_exec(db, ("BEGIN;" + sql.str() + ";COMMIT;").c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        std::remove(partial.c_str());
        return 1;
    }
    sqlite3_close(db);
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        return 1;
    }
    return 0;
}
