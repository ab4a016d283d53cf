#pragma once
// The one table from host errno values to Quarix result codes.

#include "platform/kernel/Result.h"

namespace qrx {

// Maps a host errno to the Quarix code a target program expects.
// `fallback` is answered for an errno the table does not name.
Result ResultFromErrno(int hostErrno, Result fallback = RC_ACCESS_DENIED);

} // namespace qrx
