/* The stand-in installer the live-update tests sign and serve: it records its command
   line in "<its own path>.ran" and ends. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE Previous, LPWSTR Line, int Show) {
  wchar_t path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  HANDLE f;
  DWORD written;
  (void)Instance;
  (void)Previous;
  (void)Show;
  if (n == 0 || n >= MAX_PATH) return 1;
  lstrcatW(path, L".ran");
  f = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE) return 1;
  WriteFile(f, Line, (DWORD)(lstrlenW(Line) * sizeof(wchar_t)), &written, NULL);
  CloseHandle(f);
  return 0;
}
