// A child that ends at once: what the launcher's own cost is measured against.

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
