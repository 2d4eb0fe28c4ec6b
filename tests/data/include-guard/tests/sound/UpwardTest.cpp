// A test of a layer reaching above it.
#include "application/uQXApplicationClient.h"
