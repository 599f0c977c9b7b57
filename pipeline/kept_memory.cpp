#include "kept_memory.h"

#include <malloc.h>

namespace ostrevim {

void KeepFreedMemory()
{
    // Each frame frees and makes again pictures of the same sizes. By
    // default glibc maps the larger ones afresh (its threshold moves with
    // what was freed) and trims the finding threads' heaps when they free,
    // so every frame faulted those pages in again; how many depended on the
    // order the threads freed in. A threshold set by hand stays put (32 MB,
    // glibc's highest, above a 4K colour frame), and the heaps keep up to
    // 256 MB free.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace ostrevim
