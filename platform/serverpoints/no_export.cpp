// A server-point library without its factory export, for the runtime's
// missing-export case.
extern "C" __attribute__((visibility("default"))) int ServerPointLibraryWithoutFactory() {
  return 0;
}
