// The first three builds. SSSE3 and MOVBE have nothing that the kernels could use, and the
// arithmetic is the same, so in one file the three share their code.

#define ZEQ_BUILD 1
#include "matrix/builds/members.h"

#define ZEQ_BUILD 2
#include "matrix/builds/members.h"

#define ZEQ_BUILD 3
#include "matrix/builds/members.h"
