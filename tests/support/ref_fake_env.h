// The renderer started over the recording GL: real cvars, commands and pools, the renderer's
// cvars registered, a file system with one shader script (start-up needs one), and GL bound to
// the fakes of a driver profile instead of a library.
#pragma once

#include <gtest/gtest.h>

#include "ref_gl/r_local.h"
#include "support/console_fixture.h"
#include "support/fake_gl.h"

class RefFakeGL : public ConsoleFixture {
protected:
	static constexpr const char *kBaseShaderScript = "base/plain\n{\n{\nmap base/plain\n}\n}\n";

	void SetUp() override {
		ConsoleFixture::SetUp();
		StartFileSystem();
		PutGameFile( "scripts/base.shader", kBaseShaderScript );
		R_Register();
		R_SetDefaultState();
	}
	void TearDown() override {
		if( started_ )
			R_Shutdown( false );
		ConsoleFixture::TearDown();
	}

	// Binds the profile's GL and runs start-up from the GL configuration on, as R_Init does
	// once the window is up; the window is width x height.
	void Start( const fakegl::Profile &profile, int width = 640, int height = 480 ) {
		ASSERT_TRUE( fakegl::Install( profile ) );
		glState.width = width;
		glState.height = height;
		R_StartWithGL( false );
		started_ = true;
	}
	void StartFull() { Start( fakegl::FullProfile() ); }

	// Binds the profile's GL and decides the extensions only.
	void Configure( const fakegl::Profile &profile ) {
		ASSERT_TRUE( fakegl::Install( profile ) );
		R_ReadGLStrings();
		R_RegisterGLExtensions();
	}

private:
	bool started_ = false;
};
