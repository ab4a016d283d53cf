#pragma once
// Moved to base/; kept until every caller includes the new place.
#include "base/MemoryPool.h"
