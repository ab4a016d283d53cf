/*
 * Spreads a package's files over as few diskettes as a first-fit search manages. PlanDiskettes
 * first rules out files that could fit under no count, then calls TryLayout with rising counts
 * until one succeeds. Space is reckoned in whole allocation units through Cost and Add, which also
 * charge for folders, and DisketteUsage repeats the same sums for a finished plan.
 */
#include "tools/mkpkg/DisketteLayout.h"

#include <set>

namespace {

constexpr uint32_t DISKETTES_MAX = 0xFFFF;

// What one diskette holds so far.
struct Diskette {
    uint64_t used = 0;
    // Folders already paid for on this diskette; files in the root are not entered.
    std::set<int> folders{};
};

// Rounds up to whole units: with a unit of 512, 1000 bytes take 1024 and 0 bytes take 0. The unit
// must not be 0.
uint64_t Units(uint64_t bytes, uint64_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// What adding `file` to `disk` costs: its bytes and the folders it opens.
uint64_t Cost(const Diskette& disk, const LayoutFile& file, uint64_t unit) {
    uint64_t cost = Units(file.bytes, unit);
    if (file.folder != LAYOUT_ROOT && !disk.folders.count(file.folder)) {
        // The first file in a folder pays one unit for it, and the diskette's first folder pays
        // another for the parent. With 512-byte units, a 1000-byte file costs 2048 there, and the
        // next such file in that folder 1024.
        cost += unit;
        if (disk.folders.empty())
            cost += unit; // FIX itself
    }
    return cost;
}

void Add(Diskette* disk, const LayoutFile& file, uint64_t unit) {
    // The cost is taken before the folder is entered; the other way round, the folder would count
    // as already open and cost nothing.
    disk->used += Cost(*disk, file, unit);
    if (file.folder != LAYOUT_ROOT)
        disk->folders.insert(file.folder);
}

std::string Bytes(uint64_t n) {
    return std::to_string(n) + " bytes";
}

// Lays out onto `count` diskettes; false when something does not fit.
bool TryLayout(const LayoutRequest& request, uint16_t count, std::vector<Diskette>* disks,
               std::vector<uint16_t>* placed) {
    const uint64_t unit = request.unit;
    // Each attempt starts from empty diskettes, so nothing carries over from a smaller count. The
    // count must be at least 1.
    disks->assign(count, Diskette{});
    for (Diskette& d : *disks)
        d.used = Units(request.labelBytes, unit);
    for (const LayoutFile& f : request.first)
        Add(&(*disks)[0], f, unit);
    // With a count of 1, this is the same diskette that took the first files.
    for (const LayoutFile& f : request.last)
        Add(&disks->back(), f, unit);
    placed->assign(request.media.size(), 0);
    // Pinned files go down before the free ones, which then fill the space that is left. Pins
    // count from 1, and the caller's lowest count keeps them in range.
    for (size_t i = 0; i < request.media.size(); ++i) {
        const LayoutFile& f = request.media[i];
        if (!f.pinned)
            continue;
        Add(&(*disks)[*f.pinned - 1], f, unit);
        (*placed)[i] = *f.pinned;
    }
    // Catches diskettes overfilled by fixed contents, which were added without a check.
    for (const Diskette& d : *disks)
        if (d.used > request.capacity)
            return false;
    for (size_t i = 0; i < request.media.size(); ++i) {
        const LayoutFile& f = request.media[i];
        if (f.pinned)
            continue;
        // Takes the first diskette with room. Numbers start at 1, so 0 means not yet placed and
        // also ends this loop once a place is found.
        for (uint16_t n = 0; n < count && !(*placed)[i]; ++n) {
            Diskette& d = (*disks)[n];
            if (d.used + Cost(d, f, unit) <= request.capacity) {
                Add(&d, f, unit);
                (*placed)[i] = static_cast<uint16_t>(n + 1);
            }
        }
        if (!(*placed)[i])
            return false;
    }
    return true;
}

// A file that no diskette could hold, even with nothing else on it.
bool CheckAlone(const LayoutRequest& request, std::string* error) {
    // These checks come before the search so that a hopeless request gets an error naming its
    // cause.
    Diskette empty;
    empty.used = Units(request.labelBytes, request.unit);
    for (const LayoutFile& f : request.media)
        if (empty.used + Cost(empty, f, request.unit) > request.capacity) {
            *error = f.what + ": " + Bytes(f.bytes) + " do not fit on a diskette of " +
                     Bytes(request.capacity) + " beside the label file and its folders";
            return false;
        }
    Diskette first = empty;
    for (const LayoutFile& f : request.first)
        Add(&first, f, request.unit);
    if (first.used > request.capacity) {
        *error = "the first diskette's own files (the label, UNPACK.EXE, TENDRAK.EXE, "
                 "TENDRAK.HLP and the product files) take " +
                 Bytes(first.used) + ", more than a diskette of " + Bytes(request.capacity);
        return false;
    }
    Diskette last = empty;
    for (const LayoutFile& f : request.last)
        Add(&last, f, request.unit);
    if (last.used > request.capacity) {
        *error = "the last diskette's own files (the label, CMD.EXE and the user exits) take " +
                 Bytes(last.used) + ", more than a diskette of " + Bytes(request.capacity);
        return false;
    }
    return true;
}

} // namespace

bool PlanDiskettes(const LayoutRequest& request, LayoutPlan* plan, std::string* error) {
    if (request.unit == 0 || request.capacity == 0) {
        *error = "the diskette capacity must be more than 0 bytes";
        return false;
    }
    if (!CheckAlone(request, error))
        return false;
    // No count below the highest pinned number can work, so the search starts there.
    uint32_t lowest = 1;
    for (const LayoutFile& f : request.media)
        if (f.pinned && *f.pinned > lowest)
            lowest = *f.pinned;
    // Each file on a diskette of its own is always enough, unless a pinned
    // diskette is overfull, which no number of diskettes mends.
    uint64_t highest = lowest + request.media.size() + 1;
    // The plan holds diskette numbers in 16 bits.
    if (highest > DISKETTES_MAX)
        highest = DISKETTES_MAX;
    std::vector<Diskette> disks;
    std::vector<uint16_t> placed;
    // A pin on 3 and five media files give counts 3 to 9. The 32-bit counter can pass 0xFFFF and
    // end the loop, where a 16-bit one would wrap to 0.
    for (uint32_t count = lowest; count <= highest; ++count) {
        if (TryLayout(request, static_cast<uint16_t>(count), &disks, &placed)) {
            plan->diskettes = static_cast<uint16_t>(count);
            plan->mediaDiskette = placed;
            return true;
        }
    }
    *error = "the files pinned to a diskette (\"diskette = N\") do not fit on it beside that "
             "diskette's own files";
    return false;
}

// Adds up one diskette's contents, with numbers from 1. The order of adding does not matter, since
// each folder is charged once. The request must be the one the plan was made from, as media files
// are matched by index.
uint64_t DisketteUsage(const LayoutRequest& request, const LayoutPlan& plan, uint16_t number) {
    Diskette d;
    d.used = Units(request.labelBytes, request.unit);
    if (number == 1)
        for (const LayoutFile& f : request.first)
            Add(&d, f, request.unit);
    if (number == plan.diskettes)
        for (const LayoutFile& f : request.last)
            Add(&d, f, request.unit);
    for (size_t i = 0; i < request.media.size(); ++i)
        if (plan.mediaDiskette[i] == number)
            Add(&d, request.media[i], request.unit);
    return d.used;
}
