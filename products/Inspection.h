#pragma once
// Finding the installed products: every "SYSLEVEL.*" file of a drive.

#include "platform/kernel/Result.h"
#include <cstdint>

struct ProductRecord;

// Walks the whole drive depth-first and appends a ProductRecord for every
// level file found. Answers 0 or the first walk or listing error.
qrx::Result InspectDrive(char letter, ProductRecord** products);

// Reads every "SYSLEVEL.*" file of one directory. Answers 0 or a listing
// error; a name the file system cannot hold (206) is logged and ends the
// listing with 0.
qrx::Result ReadDirectoryLevelFiles(const char* directory, ProductRecord** products);
