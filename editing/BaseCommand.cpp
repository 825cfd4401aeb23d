/*
 * Registers the abstract command class, with an empty registration body.
 */
#include "BaseCommand.h"

#include "typinfo.h"

RW_REGISTER(TBaseCommand) {}
