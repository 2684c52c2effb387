// The fourth build, compiled for SSE4.1.

#define ZEQ_BUILD 4
#include "matrix/builds/members.h"
