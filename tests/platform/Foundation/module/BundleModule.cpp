// A bundle's code for the loading tests: one exported function whose answer
// the tests know.
extern "C" __attribute__((visibility("default"))) int kr_bundle_module_answer() { return 4217; }
