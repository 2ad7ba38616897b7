// The baseline of the script benchmark: the same raw system calls as the script's statements,
// made by a small program. raw_dirs FOLDER PAIRS makes and removes FOLDER/D0000, FOLDER/D0001,
// ... in turn; exit 1 at the first call that fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: raw_dirs FOLDER PAIRS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long pairs         = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < pairs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/D%04ld", i);
        const std::string path = folder + name;
        if (::mkdir(path.c_str(), 0777) != 0 || ::rmdir(path.c_str()) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
