// A library named like the position-offset library but without its export,
// for the tests of the binding's "export missing" path.
extern "C" __attribute__((visibility("default"))) int SomethingElse(void) { return 42; }
