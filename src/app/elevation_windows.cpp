#include "app/elevation.h"

namespace oblivo {

// On Windows the application manifest asks for administrator rights at start.
bool offerElevation(int *)
{
    return false;
}

} // namespace oblivo
