/* A tiny library loaded by name in the tests of LoadLibrary/GetProcAddress. */
__attribute__((visibility("default"))) int PlatformTestLib_Add(int a, int b) { return a + b; }
__attribute__((visibility("default"))) int PlatformTestLib_Counter = 42;
