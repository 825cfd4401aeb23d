// The classes unit: the object model, persistence, components and streaming, lists,
// string lists, streams and threads.
#pragma once

#include "collection.h"
#include "component.h"
#include "events.h"
#include "filer.h"
#include "lists.h"
#include "messages.h"
#include "streams.h"
#include "strings.h"
#include "system.h"
#include "threads.h"
#include "typinfo.h"
