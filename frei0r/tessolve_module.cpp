// The denoiser as the frei0r filter "tessolve".
#include "frei0r/module.h"
#include "frei0r/tessolve_filter.h"

YC_FREI0R_ENTRY_POINTS(yc::frei0r::TessolveFilter)
