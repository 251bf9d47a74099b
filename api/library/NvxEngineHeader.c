/* The engine's shared library holds no code of its own but this: its public
 * header compiled as C11 with every warning an error (the record sizes are
 * checked in it), so that a C program can take the header as it stands. The
 * functions come from the interface's components. */
#include "api/frame/NvxEngine.h"
