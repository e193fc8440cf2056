// Which download requests name a server demo: below the demo folder (or its sv_demodir
// subfolder), with the demo extension, and never a name that climbs out of the folder.
#include <gtest/gtest.h>

#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

TEST( SvDemoNames, DownloadRequestsForServerDemos ) {
	SvUnitEnv env;
	struct Case {
		const char *demodir;
		const char *request;
		bool demo;
	};
	const Case cases[] = {
		{ "", "demos/server/match.ad15", true },
		{ "", "DEMOS/Server/match.AD15", true },
		{ "", "demos/server/x.ad15", true },
		{ "", "demos/server/.ad15", false },            // no longer than the folder and 6 characters
		{ "", "demos/server/sub/match.ad15", true },
		{ "", "demos/serverx/match.ad15", false },
		{ "", "demos/match.ad15", false },
		{ "", "demos/server/match.pk3", false },
		{ "", "demos/server/match.ad15.rec", false },
		{ "", "demos/server/../config.ad15", false },
		{ "", "demos/server//match.ad15", false },
		{ "many", "demos/server/many/match.ad15", true },
		{ "many", "demos/server/match.ad15", false },
		{ "many", "demos/server/manyx/match.ad15", false },
	};
	for( const Case &c : cases ) {
		Cvar_ForceSet( "sv_demodir", c.demodir );
		EXPECT_EQ( SV_IsDemoDownloadRequest( c.request ), c.demo ) << c.request << " with sv_demodir " << c.demodir;
	}
	EXPECT_FALSE( SV_IsDemoDownloadRequest( nullptr ) );
}
