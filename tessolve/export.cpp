// The plug-in's only export.
#include "tessolve/plugin.h"

extern "C" FRAME_EXPORT FilterDescriptor* FRAME_STDCALL GetFilterTable(void) { return tessolve::GetFilterTable(); }
