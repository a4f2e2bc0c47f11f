// Compiled with nothing but the public include directory on the include path:
// a host program needs no other header of the project.
#include <TamRenova8/RenovaHelper.h>

static_assert(sizeof(CRenovaHelper) > 0, "the public header declares CRenovaHelper");
