// The search phase's walk of drive C of the machine QRX_MACHINE describes:
// the package's product files read from the root of drive Z, then every
// folder of C walked for the directories that hold files of the package.
// Prints how many directories it found, so a run can be checked, and the
// time of each of the two steps.
//
//   QRX_MACHINE=machine.toml bench_walk_search

#include "base/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "platform/kernel/Machine.h"
#include "products/PackageDirectories.h"
#include "products/PackageProduct.h"
#include "products/ProductFile.h"

#include <chrono>
#include <cstdio>

int main() {
    if (!qrx::StartMachine())
        return 1;
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    PackageProduct* package = nullptr;
    uint16_t rc = ReadPackageProducts(&package, "Z:\\");
    Clock::time_point read = Clock::now();
    if (rc != 0 || !package) {
        std::fprintf(stderr, "bench_walk_search: no package on Z: (result %u)\n", rc);
        return 1;
    }
    DirectoryNode* directories = nullptr;
    rc = SearchPackageDirectories("C:\\", &directories, package);
    Clock::time_point searched = Clock::now();
    long count = 0;
    for (DirectoryNode* d = directories; d; d = d->next)
        ++count;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::printf("%ld directories (result %u); package read in %.1f ms, drive searched in %.1f ms\n",
                count, rc, ms(read - start), ms(searched - read));
    PoolReleaseAll();
    return rc;
}
