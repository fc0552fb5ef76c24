// The MinGW run-time resets the x87 unit (fninit) of every thread that
// starts while a DLL built with it is loaded, so that x87 code in the DLL
// finds a known state. Our plug-ins contain no x87 code, and the reset
// would change the precision of the x87 unit in the editor's own new
// threads (fninit selects 64-bit precision; Windows starts threads with
// 53-bit). This empty definition replaces the run-time's.
#if defined(_WIN32) && !defined(_WIN64)
extern "C" void _fpreset(void) {}
#endif
