#include "base/Errors.h"
#include "net/Socket.h"
#include "smtp/SmtpErrors.h"
