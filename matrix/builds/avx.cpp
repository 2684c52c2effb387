// The fifth build, compiled for AVX.

#define ZEQ_BUILD 5
#include "matrix/builds/members.h"
