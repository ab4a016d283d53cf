#pragma once
// Inside the kernel layer only: whether a file may be changed or removed
// now, or another program or open stands in the way.

#include "platform/kernel/Result.h"
#include "platform/kernel/TargetPath.h"

#include <sys/stat.h>

namespace qrx {

enum class InUseBy {
    OpenDenyingWrite, // a change of attributes or stamps breaks only that promise
    AnyOpen,          // removing or renaming the file takes it from every open
};

// 32 when another host program holds the regular file `path` names (`st` its
// status), or an open through this layer stands in the way as `which` says.
// Folders and other entries are never in use.
Result CheckNotInUse(const ResolvedPath& path, const struct stat& st, InUseBy which);

} // namespace qrx
