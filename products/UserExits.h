#pragma once
// The products' own completion steps: a command file "PRODUCT.CMD", run by
// the service source's command processor "CMD.EXE", or a program
// "PRODUCT.EXE", beside each product file of the package. They run one
// after another once the service is complete, their output going into the
// log.

#include "platform/kernel/Result.h"
#include <cstdint>

struct PackageProduct;
struct ProductRecord;

constexpr const char* COMMAND_PROCESSOR_NAME = "CMD.EXE";
constexpr const char* EXIT_COMMAND_FILE_NAME = "PRODUCT.CMD";
constexpr const char* EXIT_PROGRAM_NAME = "PRODUCT.EXE";

// The block every exit gets: the tool's own variables, then KVTLOGFILE,
// KVTFLAGS, KVTSRCDIR and KVTSYSLEVELS, then the empty text that ends it.
constexpr uint16_t EXIT_ENVIRONMENT_SIZE = 4096;

constexpr uint16_t MSG_COMPLETING_SERVICE = 71;
constexpr uint16_t MSG_USER_EXIT_FAILED = 158;
constexpr uint16_t HELP_ID_USER_EXIT = 305;

// Runs the exit of every product of `packageProducts` that has one, in list
// order, each with the environment above (KVTSYSLEVELS: the level files of
// the products of `products` that it serviced). The log becomes the
// process's standard output and error for good. An exit that cannot be
// started, that ends with a non-zero result code, or whose environment or
// path does not fit its buffer (skipped, code 111 or 206) is named by
// message 158. Answers the bitwise OR of the failure codes, 0 when every
// exit succeeded.
qrx::Result RunUserExits(const PackageProduct* packageProducts, const ProductRecord* products);

// Notes in the run's record (base/RunRecord.h) each exit that RunUserExits
// would run, without running it: a plan's exits.
void ListUserExits(const PackageProduct* packageProducts);
