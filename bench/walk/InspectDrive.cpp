// The inspection of drive C of the machine QRX_MACHINE describes, as the
// inspect phase runs it: the whole drive walked, every level file read.
// Prints how many products it found, so a run can be checked.
//
//   QRX_MACHINE=machine.toml bench_walk_inspect

#include "base/MemoryPool.h"
#include "platform/kernel/Machine.h"
#include "products/Inspection.h"
#include "products/ProductRecord.h"
#include "products/Release.h"

#include <cstdio>

int main() {
    if (!qrx::StartMachine())
        return 1;
    ProductRecord* products = nullptr;
    uint16_t rc = InspectDrive('C', &products);
    long count = 0;
    for (ProductRecord* p = products; p; p = p->next)
        ++count;
    std::printf("%ld products (result %u)\n", count, rc);
    PoolReleaseAll();
    return rc;
}
