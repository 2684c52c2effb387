// The sixth build, compiled for AVX2 with fused multiply-add.

#define ZEQ_BUILD 6
#include "matrix/builds/members.h"
