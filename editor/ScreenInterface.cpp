/*
 * Defines the screen base's virtual destructor out of line.
 */
#include "editor/ScreenInterface.h"

ScreenInterface::~ScreenInterface() = default;
