#include "runtime/system/NvxSystemClasses.h"

void NvxStartSystemClasses() {}
void NvxStopSystemClasses() {}
