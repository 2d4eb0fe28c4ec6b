// Tools may use Qt and every layer: not reported.
#include <QApplication>
#include "shell/QtServices.h"
