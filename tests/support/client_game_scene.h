// A known scene for the client game layer's tests through the bridge, built where the game's
// numbers can be named (the client's headers cannot sit beside the shared game definitions):
// an armed player with health, armour and a score, and another player standing in view.
#pragma once

#include "support/client_game_driver.h"

namespace testsupport {

// The configstrings of the shipped player model at the model index and its default skin at the
// skin index, and a name for player 1.
void SetPlayerMedia( ClientGameDriver &driver, int modelindex, int skinNum );
// The viewer: standing at origin, turned by the yaw, holding the rocket launcher and the
// gunblade with health 100, armour 50 and a score of 3.
DriverPlayer ArmedViewer( const float origin[3], float yaw );
// Another player of the given number: the model index names the player model, the skin index
// its skin file; standing, facing the yaw, holding the rocket launcher.
DriverEntity StandingPlayer( int number, int modelindex, int skinNum, const float origin[3], float yaw );

}  // namespace testsupport
