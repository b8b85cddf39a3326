// turntables tables|digests: prints the generated source to standard output.
#include "TurnTableGenerator.h"

#include <cstdio>
#include <cstring>

// Anything but one known word ends with 2. The usage goes to stderr, so source redirected from
// stdout never contains it.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "tables") == 0) {
        std::fputs(GenerateTurnTables().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "digests") == 0) {
        std::fputs(GenerateSurfaceDigests().c_str(), stdout);
        return 0;
    }
    std::fputs("usage: turntables tables|digests\n", stderr);
    return 2;
}
