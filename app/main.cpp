// Kestro Library Upgrade Tool: finds a library kept by an older version of
// Kestro, converts it to the current library format and quits.
#include <cstdio>

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::puts("Kestro Library Upgrade Tool");
    std::puts("The library upgrade is not available in this build yet; nothing was changed.");
    return 0;
}
