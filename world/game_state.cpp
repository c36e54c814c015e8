#include "world/game_state.h"

GameWorld game;
