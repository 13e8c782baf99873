#include "cycle/CycleLog.h"

#include <QWidget>
