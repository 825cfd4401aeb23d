// The editing service: programs, tracks, clips and the project text.
// EngineCore answers Corvane's CreateServiceInstance with ve_edit_CreateService.
#pragma once

#include "ve_ifaces.h"

extern "C" {

// A new editing service (ICorvane), one reference for the caller.
HRESULT ve_edit_CreateService(ICorvane** service);

// Where the service gets the resource library that reopens a project's media
// files and finds its transitions. Optional: without it Tessary.dll is loaded
// from the folder of the module that holds the service.
void ve_edit_SetResourceLibraryFactory(HRESULT (*factory)(ITessary** library));

}  // extern "C"
