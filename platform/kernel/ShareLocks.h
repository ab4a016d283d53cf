#pragma once
// Inside the kernel layer only: share modes between opens, in this process
// and in other Quarix programs on the host. Each open holds shared
// open-file-description locks on marker bytes far beyond any real file
// size: one per access it has and one per access it denies. A new open
// conflicts when it wants what another denies or denies what another has.

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

struct ShareRequest {
    bool read;
    bool write;
    bool denyRead;
    bool denyWrite;
};

ShareRequest ShareRequestOf(uint16_t openMode);

// Checks the marks of every other open of the file and takes this open's
// own on `fd`. 32 on a conflict; nothing is taken then.
Result TakeShareMarks(int fd, const ShareRequest& request);

// True when another open of the file denies writing (a change of its
// attributes would break that open's promise).
bool OtherOpenDeniesWrite(int fd);
// True when any other open through this layer holds the file.
bool OtherOpenHolds(int fd);

// True when a host lock starting at `start` is one of the share marks, so
// the open that holds it (in any process) is one of this layer's.
bool IsShareMark(long long start);

} // namespace qrx
