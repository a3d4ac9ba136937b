/*
 * Returns one function-local static TAppState, created on the first call.
 */
#include "core/AppState.h"

namespace tarvo {

TAppState& AppState() {
  static TAppState state;
  return state;
}

}  // namespace tarvo
