// Commits one fault of the kind named by its argument. The sanitizer build runs
// it to prove that such a fault ends a test with a report and a failure.
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

volatile int sink;
int* volatile kept;

int UseAfterFree()
{
    int* block = new int[4];
    delete[] block;
    sink = block[0];
    return 0;
}

int OverflowSigned(int big)
{
    sink = big + 1;
    return 0;
}

int Leak()
{
    kept = new int[64];
    kept = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "use-after-free") == 0)
        return UseAfterFree();
    if (argc == 2 && std::strcmp(argv[1], "signed-overflow") == 0)
        return OverflowSigned(INT_MAX - (argc - 2));
    if (argc == 2 && std::strcmp(argv[1], "leak") == 0)
        return Leak();
    std::fprintf(stderr, "usage: sanitizer_canary use-after-free|signed-overflow|leak\n");
    return 2;
}
