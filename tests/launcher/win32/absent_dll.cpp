// A DLL that the build never puts beside the programs: what imports from it cannot load.

extern "C" __declspec(dllexport) int quill_absent_function() {
  return 42;
}
