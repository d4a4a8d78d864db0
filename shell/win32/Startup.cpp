// The module's entry point in place of the C runtime's start-up code. That code parses a command
// line into argv, sets up thread-local storage, runtime relocations, floating-point and crash
// handlers and stdio, none of which the module uses (WinMain reads the command line itself, and
// no thread-local, floating-point or stdio code is linked), and it is about a tenth of the
// module. What the module does need from it is the static constructors.
#include <windows.h>

// Laid out by the linker: a -1 (count unknown), the constructors of every object, then a zero.
extern "C" void (*__CTOR_LIST__[])();

// Called by the compiler for every static object with a destructor. The module always ends with
// ExitProcess, which runs no static destructors, so there is nothing to record.
extern "C" int atexit(void (*)()) { return 0; }

extern "C" void ModuleStartup() {
  // In reverse order of the list, as the runtime runs them.
  int count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) count++;
  for (int i = count; i >= 1; i--) __CTOR_LIST__[i]();
  ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT)));
}
