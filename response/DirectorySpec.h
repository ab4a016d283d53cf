#pragma once
// Moved to products/; kept until every caller includes the new place.
#include "products/DirectorySpec.h"
