// The live-object check now runs in every test executable that links the toolkit (see
// testing/support/toolkit_test_checks.h); the macro stays for the files that still name it.
#pragma once

#include "toolkit_test_checks.h"

#define RW_CHECK_LIVE_OBJECTS_AT_EXIT() static_assert(true, "the check runs in every test executable")
