// TPiece is a plain record; this unit has nothing to compile beyond its header.
#include "pieces/uQXJigsawTypes.h"
