// The plug-in's only export.
#include "drovane/plugin.h"

extern "C" FRAME_EXPORT FilterDescriptor* FRAME_STDCALL GetFilterTable(void) { return drovane::GetFilterTable(); }
