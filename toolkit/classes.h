// The classes unit: the object model, persistence, components and streaming, lists,
// string lists, streams and threads.
#pragma once

#include "system.h"
#include "typinfo.h"
#include "messages.h"
#include "events.h"
#if __has_include("lists.h")
#include "lists.h"
#endif
#if __has_include("strings.h")
#include "strings.h"
#endif
#if __has_include("streams.h")
#include "streams.h"
#endif
#if __has_include("threads.h")
#include "threads.h"
#endif
#if __has_include("component.h")
#include "component.h"
#endif
#if __has_include("collection.h")
#include "collection.h"
#endif
#if __has_include("filer.h")
#include "filer.h"
#endif
