// Every toolkit object the tests made is gone when they end.
#include "../../../toolkit/tests/leak_check.h"

RW_CHECK_LIVE_OBJECTS_AT_EXIT();
