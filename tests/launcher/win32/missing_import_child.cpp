// A program that imports from a DLL it never finds (absent_dll.cpp): the loader fails before
// main, and the exit code is the loader's.

extern "C" __declspec(dllimport) int quill_absent_function();

int main() {
  return quill_absent_function();
}
