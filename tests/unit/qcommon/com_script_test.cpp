// The script-engine binding: a missing or wrong module is left out, a working one is bound and
// cleaned up after, and an error it reports comes back as a drop error in engine code only.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

#include "qcommon/qcommon.h"
#include "modules/vornix/vornix_public.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"

using testsupport::ModuleTestEnv;

namespace {

const char *const kModule = "vornix_x86_64.so";

class ScriptBinding : public ::testing::Test {
protected:
	void Start( bool withModule, const char *mode = "" ) {
		if( withModule ) {
			ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/libs/vornix_x86_64.so" ) );
		}
		env.Start();
		Cvar_Get( "vornix_double_mode", mode, 0 );
		PrintCapture capture;
		Com_ScriptModule_Init();
		printed = capture.Text();
	}
	void TearDown() override { Com_ScriptModule_Shutdown(); }

	// The module's copy of the engine's table, for calling a slot directly.
	const script_imports_t *ModuleImports() {
		void *lib = dlopen( ( env.Install() + "/libs/vornix_x86_64.so" ).c_str(), RTLD_NOW | RTLD_NOLOAD );
		if( !lib )
			return nullptr;
		auto get = (const script_imports_t *( * )( void ))dlsym( lib, "VornixDouble_Imports" );
		dlclose( lib );
		return get ? get() : nullptr;
	}

	static std::string Pools() {
		PrintCapture capture;
		Mem_PrintList( true, false );
		return capture.Text();
	}

	ModuleTestEnv env;
	std::string printed;
};

TEST_F( ScriptBinding, StartsWithoutAModuleOrWithAWrongOne ) {
	struct Case { const char *what; bool withModule; const char *mode, *message; };
	const Case cases[] = {
		{ "no module file", false, "", "Loading vornix failed\n" },
		{ "version 12", true, "version12", "Wrong module version for vornix: 12, not 13\n" },
		{ "init fails", true, "initfail", "Initialization of vornix failed\n" },
	};
	for( const Case &c : cases ) {
		ModuleTestEnv caseEnv;
		if( c.withModule ) {
			ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, caseEnv.Install() + "/libs/vornix_x86_64.so" ) );
		}
		caseEnv.Start();
		Cvar_Get( "vornix_double_mode", c.mode, 0 );
		PrintCapture capture;
		Com_ScriptModule_Init();
		const std::string text = capture.Text();
		EXPECT_NE( text.find( "Loading vornix module.\n" ), std::string::npos ) << c.what;
		EXPECT_NE( text.find( c.message ), std::string::npos ) << c.what << ": " << text;
		EXPECT_EQ( Com_asGetAngelExport(), nullptr ) << c.what;
		EXPECT_EQ( Pools().find( "Angel Script Module" ), std::string::npos ) << c.what;
		EXPECT_FALSE( Cmd_Exists( "vornix_double_fail" ) ) << c.what;
	}
}

TEST_F( ScriptBinding, BindsTheModuleAndCleansUpAfterIt ) {
	Start( true );
	EXPECT_NE( printed.find( "Initialization of vornix successful\n" ), std::string::npos ) << printed;
	EXPECT_NE( Com_asGetAngelExport(), nullptr );
	EXPECT_NE( Pools().find( "Vornix Double" ), std::string::npos );
	EXPECT_TRUE( Cmd_Exists( "vornix_double_fail" ) );

	// the module leaves its pool and its command behind; both go with it
	Com_ScriptModule_Shutdown();
	EXPECT_EQ( Com_asGetAngelExport(), nullptr );
	const std::string pools = Pools();
	EXPECT_EQ( pools.find( "Vornix Double" ), std::string::npos ) << pools;
	EXPECT_EQ( pools.find( "Angel Script Module" ), std::string::npos ) << pools;
	EXPECT_FALSE( Cmd_Exists( "vornix_double_fail" ) );
}

TEST_F( ScriptBinding, ErrorSlotReturnsToTheModuleAndDropsInEngineCode ) {
	Start( true );
	Cvar_Get( "vornix_double_status", "", 0 );

	// the module's command reports an error: it gets control back, then the engine drops
	EXPECT_THROW( Cmd_ExecuteString( "vornix_double_fail" ), ComDropError );
	EXPECT_STREQ( Cvar_String( "vornix_double_status" ), "returned" );
	EXPECT_STREQ( com_errormsg, "script failed" );
	EXPECT_NO_THROW( Com_ScriptModule_RaisePendingError() );   // raised once only

	// an error reported while the module calls into the engine waits for engine code
	const script_imports_t *imports = ModuleImports();
	ASSERT_NE( imports, nullptr );
	EXPECT_EQ( imports->Error( "later" ), VORNIX_ERROR_PENDING );
	EXPECT_THROW( Com_ScriptModule_RaisePendingError(), ComDropError );
	EXPECT_STREQ( com_errormsg, "later" );
}

using ScriptBindingDeathTest = ScriptBinding;

TEST_F( ScriptBindingDeathTest, FreeingAZoneBlockThroughTheModuleIsFatal ) {
	Start( true );
	const script_imports_t *imports = ModuleImports();
	ASSERT_NE( imports, nullptr );
	void *zoneBlock = Mem_ZoneMalloc( 16 );
	EXPECT_EXIT( imports->MemFree( zoneBlock, "module.cpp", 1 ), ::testing::ExitedWithCode( 1 ), "musthave" );
	Mem_Free( zoneBlock );
}

}  // namespace
