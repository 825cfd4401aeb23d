/*
 * Defines the shared live-object counter and registers the class that keeps it.
 */
#include "rtl_support.h"

#include "typinfo.h"

int TAliveCounted::Alive = 0;

RW_REGISTER(TAliveCounted) {}
