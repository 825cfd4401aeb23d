/*
 * Contributes no test: the macro below expands to a constant static_assert.
 */
#include "leak_check.h"

RW_CHECK_LIVE_OBJECTS_AT_EXIT();
