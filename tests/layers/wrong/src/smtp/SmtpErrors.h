#pragma once
#include "net/Socket.h"
