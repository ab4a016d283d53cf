#pragma once
// The service run: the diskettes in number order, each marked file entry
// through the per-file update, then the level files, the selection file,
// the unpack tool's end, the user exits and the report of success.

#include "platform/kernel/Result.h"

#include <cstdint>

struct PackageProduct;
struct ProductRecord;

constexpr uint16_t MSG_CANNOT_EXECUTE = 135;
constexpr uint16_t MSG_RUN_FAILED = 136;
constexpr uint16_t MSG_LEVEL_FILES_FAILED = 147;

// Asks for the package's first diskette, keeps the person from ending the
// tool while files are replaced, and runs PerformService. A failure is
// reported as fatal with message 136. Answers 0 or the failed step's code.
qrx::Result RunService(PackageProduct* packageProducts, ProductRecord* products);

// The progress dialog, the unpack tool, the diskettes, and after success
// the level files, the selection file's deletion, the user exits and the
// report of completion. The tool is stopped and the progress dialog closed
// whatever happened. A tool that cannot be started (135) and level files
// that cannot be rewritten (147) are reported as fatal here.
qrx::Result PerformService(PackageProduct* packageProducts, ProductRecord* products);

// Asks for each diskette that carries a marked entry, in increasing order,
// and updates its marked entries product by product, in file order. From a
// directory source the progress runs once for the whole run; otherwise it
// starts again for each diskette. Answers the first update's failure, or 0.
qrx::Result ProcessDiskettes(PackageProduct* packageProducts, uint32_t progress);

// Marked entries (TO_UPDATE) of all products carried by diskette `diskette`.
uint32_t CountFilesOnDiskette(const PackageProduct* packageProducts, uint16_t diskette);

// The lowest diskette from `from` to `last` that carries a marked entry;
// last + 1 when none does.
uint32_t NextDisketteWithFiles(uint32_t from, uint16_t last, const PackageProduct* packageProducts);

// The person may end the tool again; message 68 goes into the log and the
// interface is told (REQ_SERVICE_DONE).
void ReportServiceComplete();
