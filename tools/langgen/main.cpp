// lumivo-langgen OUT: writes the built-in English texts as a language file.
#include "base/file_access.h"
#include "base/language.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Takes exactly one argument, the output path; a wrong count exits with 2, a failure to write
    // with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivo-langgen OUT\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    // The output's folder is made before the file is written.
    if (!lumivo::makeSharedFolder(out.parent_path())) {
        std::fprintf(stderr, "error: cannot create the folder of %s\n", argv[1]);
        return 1;
    }
    if (const auto s = lumivo::writeSharedFile(out, lumivo::englishLanguageFile()); !s) {
        std::fprintf(stderr, "error: %s\n", s.error.c_str());
        return 1;
    }
    return 0;
}
