// The smoother as the frei0r filter "velmar".
#include "frei0r/module.h"
#include "frei0r/velmar_filter.h"

YC_FREI0R_ENTRY_POINTS(yc::frei0r::VelmarFilter)
