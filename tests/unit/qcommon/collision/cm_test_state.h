// A collision state for the collision model's tests: memory pools and the cheat cvars set up
// once, maps loaded straight from the bytes the map writer makes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/map_writer.h"
#include "qcommon/collision/cm_local.h"

namespace cmtest {

// The cvars the traces and area queries read, owned by the tests.
inline cvar_t &NoCurves() {
	static cvar_t v{};
	return v;
}
inline cvar_t &NoAreas() {
	static cvar_t v{};
	return v;
}

inline void InitOnce() {
	static bool done = false;
	if( done )
		return;
	done = true;
	if( !zoneMemPool )
		Memory_Init();
	if( !cmap_mempool )
		cmap_mempool = Mem_AllocPool( nullptr, "Collision Map" );
	static char zero[] = "0";
	NoCurves().string = zero;
	NoAreas().string = zero;
	cm_noCurves = &NoCurves();
	cm_noAreas = &NoAreas();
}

// Runs f and returns the drop error's text, or "" when it raised none.
template<typename F>
std::string DropErrorOf( F &&f ) {
	try {
		f();
	} catch( const ComDropError &e ) {
		return e.what();
	}
	return "";
}

class State {
public:
	State() {
		InitOnce();
		cms_ = CM_New( nullptr );
	}
	~State() {
		NoCurves().integer = 0;
		NoAreas().integer = 0;
		CM_Free( cms_ );
	}
	State( const State & ) = delete;
	State &operator=( const State & ) = delete;

	cmodel_state_t *operator->() const { return cms_; }
	cmodel_state_t *get() const { return cms_; }

	// Loads the bytes as CM_LoadMap loads a file it has read; a drop error propagates.
	void Load( std::vector<uint8_t> bytes, const char *name = "maps/test.bsp" ) {
		CM_Clear( cms_ );
		Q_strncpyz( cms_->name, name, sizeof( cms_->name ) );
		bytes_ = std::move( bytes );
		unsigned checksum;
		CM_LoadMapBuffer( cms_, bytes_.data(), bytes_.size(), &checksum );
	}
	// The text of the drop error the bytes raise, or "" when they load.
	std::string LoadError( std::vector<uint8_t> bytes, const char *name = "maps/test.bsp" ) {
		return DropErrorOf( [&] { Load( std::move( bytes ), name ); } );
	}

private:
	cmodel_state_t *cms_;
	std::vector<uint8_t> bytes_;
};

// One field of a good map broken on purpose, and what the loader must say about it.
struct BrokenMap {
	const char *what;
	std::function<void( std::vector<uint8_t> & )> breakIt;
	const char *error;
	int lump;  // -1 when the error concerns the whole file
};

inline void SetField( std::vector<uint8_t> &m, int lump, int index, int field, int32_t v ) {
	mapwriter::SetInt( m, mapwriter::FieldOffset( m, lump, index, field ), v );
}

inline void SetShortField( std::vector<uint8_t> &m, int lump, int index, int field, int16_t v ) {
	mapwriter::SetShort( m, mapwriter::FieldOffset( m, lump, index, field ), v );
}

// Checks that the bytes are refused naming the map and, when lump is not -1, the lump, and that
// the state then takes the good map.
inline void ExpectLoadRefused( const std::vector<uint8_t> &bytes, const char *error, int lump,
	const std::vector<uint8_t> &good ) {
	State cms;
	const std::string text = cms.LoadError( bytes, "maps/bad.bsp" );
	EXPECT_NE( text.find( error ), std::string::npos ) << text << " lacks " << error;
	EXPECT_NE( text.find( "maps/bad.bsp" ), std::string::npos ) << text;
	if( lump >= 0 ) {
		EXPECT_NE( text.find( "lump " + std::to_string( lump ) + ")" ), std::string::npos ) << text;
	}
	cms.Load( good );
	EXPECT_EQ( cms->numcmodels, 2 );
}

// Each case breaks a copy of the good map, which is then refused as above.
template<size_t N>
inline void ExpectEachRefused( const BrokenMap ( &cases )[N], const std::vector<uint8_t> &good ) {
	for( const BrokenMap &bad : cases ) {
		SCOPED_TRACE( bad.what );
		std::vector<uint8_t> bytes = good;
		bad.breakIt( bytes );
		ExpectLoadRefused( bytes, bad.error, bad.lump, good );
	}
}

} // namespace cmtest
