#include "../shell/Hidden.h"
