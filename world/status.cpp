#include "world/status.h"

// Placeholder until the status lines land.
void DrawStatus(WorldHost&) {}
