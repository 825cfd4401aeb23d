// Program entry: the units, the forms layer, then the program body.
#include <windows.h>

#include "Reelwright.h"
#include "forms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  InitializeProgramUnits();
  InitForms();
  return ProgramMain();
}
