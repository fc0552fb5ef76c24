// The plug-in's only export.
#include "velmar/plugin.h"

extern "C" FRAME_EXPORT FilterDescriptor* FRAME_STDCALL GetFilterTable(void) { return velmar::GetFilterTable(); }
