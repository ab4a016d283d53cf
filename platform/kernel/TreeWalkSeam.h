#pragma once
// For tests only: makes every tree walk take each listed entry's type as
// unknown, as some host file systems report it, so the path that asks the
// host what an entry is can be shown on any file system.

namespace qrx {

void SetTreeWalkTypesUnknown(bool unknown);

} // namespace qrx
