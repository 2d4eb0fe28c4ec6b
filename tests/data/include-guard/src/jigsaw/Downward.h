// Includes below its layer only: not reported.
#include <vector>
#include "gui/Fine.h"
#include "pieces/Upward.h"
#include "jigsaw/Own.h"
