#include "cycle/CycleLog.h"
#include "sms/SendDecision.h"

#include <QWidget>
