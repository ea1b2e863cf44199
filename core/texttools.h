#pragma once
// The text and date helpers of the core: ISO date-time texts, school years,
// Windows-1252 conversion and search keys. They live in base/.
#include "base/cp1252.h"
#include "base/datetime.h"
