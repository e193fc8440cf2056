// A game world with an empty navigation graph that tests fill node by node. Include only in
// tests/unit/game.
#pragma once

#include <cstring>

#include "game/ai/ai_local.h"
#include "support/game_world_fixture.h"

namespace testsupport {

class NavGraphFixture : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		ClearGraph();
	}
	static void ClearGraph() {
		memset( &nav, 0, sizeof( nav ) );
		memset( nodes, 0, sizeof( nodes ) );
		memset( pLinks, 0, sizeof( pLinks ) );
	}
	static int Node( float x, float y, float z = 26, int flags = 0 ) {
		const int n = nav.num_nodes++;
		VectorSet( nodes[n].origin, x, y, z );
		nodes[n].flags = flags;
		return n;
	}
};

}  // namespace testsupport
