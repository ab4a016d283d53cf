#pragma once
// Which diskette each file of a package goes on, for diskettes of a given
// capacity. Every diskette holds the label file; the first also the unpack
// tool, the tool, its help library and the product files; the last the
// command processor and the user exits (the exits run with the last
// diskette in the drive). Each file takes its bytes rounded up to whole
// allocation units, and each folder (FIX and a product's folder in it) one
// unit, so a diskette is never filled past its capacity.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int LAYOUT_ROOT = -1; // the folder of a file at the diskette's root

struct LayoutFile {
    std::string what;         // names the file in a complaint
    int folder = LAYOUT_ROOT; // the product whose folder under FIX holds it
    uint64_t bytes = 0;
    std::optional<uint16_t> pinned{}; // the diskette the author asked for
};

struct LayoutRequest {
    uint64_t capacity = 0;
    uint64_t unit = 512;
    uint64_t labelBytes = 0;         // on every diskette, at the root
    std::vector<LayoutFile> first{}; // on diskette 1
    std::vector<LayoutFile> last{};  // on the last diskette
    std::vector<LayoutFile> media{}; // wherever they fit (or where pinned)
};

struct LayoutPlan {
    uint16_t diskettes = 0;
    std::vector<uint16_t> mediaDiskette{}; // one per request.media, 1-based
};

// Answers false with `error` set when no number of diskettes holds it all.
bool PlanDiskettes(const LayoutRequest& request, LayoutPlan* plan, std::string* error);

// The bytes a diskette of the plan holds by the same count (for tests and
// the builder's summary): diskette `number`, 1-based.
uint64_t DisketteUsage(const LayoutRequest& request, const LayoutPlan& plan, uint16_t number);
