#include "net/Socket.h"
#include "smtp/SmtpErrors.h"
