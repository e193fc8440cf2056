// The matchmaker started over the test HTTP server: mm_url points at a path of the server.
#pragma once

#include "support/http_test_env.h"
#include "matchmaker/mm_public.h"

class MatchmakerFixture : public HttpFixture {
protected:
	void SetUp() override {
		HttpFixture::SetUp();
		MM_Init();
		SetServiceUrl( Url( "/mm" ) );
		StatQuery_Init();
		api = StatQuery_GetAPI();
	}
	void TearDown() override {
		StatQuery_Shutdown();
		MM_Shutdown();
		HttpFixture::TearDown();
	}
	static void SetServiceUrl( const std::string &url ) { Cvar_ForceSet( "mm_url", url.c_str() ); }

	stat_query_api_t *api = nullptr;
};
