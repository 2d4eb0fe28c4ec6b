// A layer that reaches up to the board.
#pragma once
#include "jigsaw/uQXJigsawBoard.h"
