#pragma once
// Writes a service package from its manifest: one directory tree, or a set
// of diskette folders "disk1", "disk2", ... of a given capacity.

#include "tools/mkpkg/Manifest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BuildOptions {
    std::string output{};               // host folder; must not exist or be empty
    std::optional<uint64_t> capacity{}; // bytes of each diskette; none: one directory tree
    uint64_t unit = 512;                // allocation unit the capacity is counted in
    // Host files put on the package.
    std::string unpackTool{};       // UNPACK.EXE
    std::string tool{};             // TENDRAK.EXE
    std::string helpLibrary{};      // TENDRAK.HLP
    std::string commandProcessor{}; // CMD.EXE
};

struct BuiltPackage {
    std::vector<std::string> folders{}; // host folder of each diskette (one for a tree)
    std::vector<uint64_t> usage{};      // bytes each holds, counted as the capacity is
};

// Answers false with `error` set (one line) when a file cannot be read or
// written or the package does not fit; what was written stays.
bool BuildPackage(const PackageManifest& manifest, const BuildOptions& options, BuiltPackage* built,
                  std::string* error);

// The lines of a machine description's diskette drive A holding the set,
// diskette 1 inserted, each diskette labelled "DISK " and its number less one.
std::string DriveMediaLines(const BuiltPackage& built);

// "1440K", "20M", "1G" or a number of bytes; false for anything else or 0.
bool ParseCapacity(const std::string& text, uint64_t* bytes);
