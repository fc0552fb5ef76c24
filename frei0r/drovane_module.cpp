// The opponent-colour DCT denoiser as the frei0r filter "drovane".
#include "frei0r/drovane_filter.h"
#include "frei0r/module.h"

YC_FREI0R_ENTRY_POINTS(yc::frei0r::DrovaneFilter)
