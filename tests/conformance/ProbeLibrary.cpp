// The library the conformance rows load, copy and try to delete while it is loaded.
extern "C" __declspec(dllexport) int ConformanceProbe() {
  return 1;
}
