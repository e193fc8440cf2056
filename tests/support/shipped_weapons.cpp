// The shipped weapons: each its own silhouette in the colour of its row of the item table, built
// along +x from the grip at the origin, with its muzzle at "tag_flash". The view model is the same
// weapon held low and to the right of the eye by a sleeved arm.
#include "support/shipped_parts.h"

namespace testsupport {

using namespace shippedkit;

namespace {

enum Cell { MAIN, DARK, GRIP, METAL, GLOW, SLEEVE, GLOVE };

// Along x: a tube from x0 to x1 at height z (and side y).
Frame AlongX( float y, float z ) {
	return Move( 0, y, z ) * RotY( 90 );
}

struct Weapon {
	const char *dir;
	Colour main;
	std::function<void( MeshBuilder &, const Frame & )> body, glow;
	V3 muzzle;
};

void Grip( MeshBuilder &b, const Frame &f ) {
	b.Box( f * RotY( -12 ), { -2, -1.4f, -6 }, { 1.5f, 1.4f, 0 }, GRIP );
}

const std::vector<Weapon> &Weapons() {
	static const std::vector<Weapon> weapons = {
		{ "gunblade/gunblade", { 225, 228, 235 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -1, -3, 0 }, { 1.5f, 3, 2 }, DARK );                      // guard
			b.Box( f, { 1, -0.5f, 0.6f }, { 26, 0.5f, 4.8f }, MAIN );              // blade
			b.Tube( f * AlongX( 0, 2.7f ), 3, 0, 26, 31, 4, MAIN );                // point
			b.Tube( f * AlongX( 0, -0.6f ), 1, 1, 0, 11, 6, DARK );                // barrel under it
		}, nullptr, { 11.5f, 0, -0.6f } },
		{ "machinegun/machinegun", { 140, 142, 148 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -4, -2, -1 }, { 12, 2, 4 }, MAIN );
			b.Box( f, { -11, -1.2f, -0.5f }, { -4, 1.2f, 3 }, DARK );              // stock
			b.Tube( f * AlongX( 0, 2.4f ), 0.9f, 0.9f, 12, 27, 6, DARK );          // barrel
			b.Box( f, { 3, -1.2f, -9 }, { 6.5f, 1.2f, -1 }, DARK );                // magazine
			b.Box( f, { 0, -0.6f, 4 }, { 3, 0.6f, 5.5f }, METAL );                 // sight
		}, nullptr, { 27.5f, 0, 2.4f } },
		{ "riotgun/riotgun", { 230, 120, 40 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -5, -2.8f, -1 }, { 10, 2.8f, 4.5f }, MAIN );
			b.Box( f, { -13, -1.6f, -3 }, { -5, 1.6f, 3 }, MAIN );                 // stock
			for( float y : { -1.6f, 1.6f } )
				b.Tube( f * AlongX( y, 2.2f ), 1.5f, 1.5f, 10, 26, 8, DARK );      // twin barrels
			b.Box( f, { 12, -2.6f, -1.5f }, { 19, 2.6f, 0.8f }, GRIP );            // pump
		}, nullptr, { 26.5f, 0, 2.2f } },
		{ "glauncher/glauncher", { 60, 110, 230 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -6, -2.5f, -1 }, { 4, 2.5f, 4 }, DARK );
			b.Tube( f * AlongX( 0, 1.5f ), 5, 5, 2, 11, 10, MAIN );                // drum
			b.Tube( f * AlongX( 0, 1.5f ), 2.8f, 2.8f, 11, 23, 8, DARK );          // short fat barrel
			b.Ring( f * Move( 22, 0, 1.5f ) * RotY( 90 ), 2.8f, 0.7f, 10, 4, MAIN );
		}, nullptr, { 23.5f, 0, 1.5f } },
		{ "rlauncher/rlauncher", { 215, 45, 40 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { 6, -1.2f, -6 }, { 8.5f, 1.2f, 0 }, GRIP );                 // front grip
			b.Tube( f * AlongX( 0, 3 ), 3.4f, 3.4f, -14, 26, 10, MAIN );           // the tube
			b.Ring( f * Move( 26, 0, 3 ) * RotY( 90 ), 3.4f, 0.9f, 10, 4, DARK );  // muzzle rim
			b.Tube( f * AlongX( 0, 3 ), 2.4f, 4.2f, -19, -14, 10, DARK );          // exhaust
			b.Box( f, { 2, -0.8f, 6.2f }, { 8, 0.8f, 8 }, METAL );                 // sight
		}, nullptr, { 27, 0, 3 } },
		{ "plasmagun/plasmagun", { 70, 200, 80 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -7, -2.2f, -1 }, { 11, 2.2f, 4 }, MAIN );
			for( float x : { 3.0f, 6.5f, 10.0f } )
				b.Ring( f * Move( x, 0, 1.5f ) * RotY( 90 ), 3.6f, 0.8f, 10, 4, METAL );  // coils
			b.Tube( f * AlongX( 0, 1.5f ), 2, 1.2f, 11, 16, 8, DARK );
		}, []( MeshBuilder &b, const Frame &f ) {
			b.Sphere( f * Move( 17.5f, 0, 1.5f ), 3, 5, 8, GLOW );                 // the charge
		}, { 20, 0, 1.5f } },
		{ "lasergun/lasergun", { 235, 210, 50 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -6, -2.5f, -1 }, { 8, 2.5f, 4 }, MAIN );
			for( float y : { -2.6f, 2.6f } )
				b.Box( f, { 8, y - 0.7f, 0.2f }, { 24, y + 0.7f, 2.6f }, METAL );  // prongs
			b.Box( f, { -3, -0.7f, 4 }, { 5, 0.7f, 6 }, DARK );
		}, []( MeshBuilder &b, const Frame &f ) {
			b.Box( f, { 8, -1.2f, 0.6f }, { 12, 1.2f, 2.2f }, GLOW );              // emitter
		}, { 23, 0, 1.4f } },
		{ "electrobolt/electrobolt", { 60, 210, 230 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -12, -1.6f, -2 }, { 6, 1.6f, 4 }, MAIN );
			b.Box( f, { 6, -1, 1 }, { 34, 1, 3 }, DARK );                          // the rail
			b.Box( f, { -16, -1.2f, -3 }, { -12, 1.2f, 3 }, DARK );                // butt
		}, []( MeshBuilder &b, const Frame &f ) {
			for( float x : { 10.0f, 17.0f, 24.0f, 31.0f } )
				b.Ring( f * Move( x, 0, 2 ) * RotY( 90 ), 2.4f, 0.6f, 8, 4, GLOW );
		}, { 35, 0, 2 } },
		{ "instagun/instagun", { 160, 80, 230 }, []( MeshBuilder &b, const Frame &f ) {
			Grip( b, f );
			b.Box( f, { -14, -1.4f, -2.5f }, { 24, 1.4f, 3.5f }, MAIN );
			b.Tube( f * AlongX( 0, 1 ), 0.9f, 0.7f, 24, 36, 6, DARK );             // long barrel
			b.Tube( f * AlongX( 0, 6 ), 1.4f, 1.4f, -2, 12, 8, DARK );             // scope
			b.Box( f, { 2, -0.6f, 3.5f }, { 4, 0.6f, 5 }, DARK );
		}, []( MeshBuilder &b, const Frame &f ) {
			b.Box( f, { -10, -1.5f, 0.5f }, { 22, 1.5f, 1.5f }, GLOW );            // the charge line
		}, { 36.5f, 0, 1 } },
	};
	return weapons;
}

// The weapon as the player sees it: to the right of and below the eye, a little turned in.
const Frame kView = Move( 13, -7.5f, -9.5f ) * RotZ( 4 ) * RotY( -3 );

void ViewArm( MeshBuilder &b ) {
	const Frame f = kView;
	b.Box( f, { -2.6f, -2.6f, -6.5f }, { 2.6f, 2.6f, 0.5f }, GLOVE );                      // the hand on the grip
	b.Box( f * Move( -2, 0, -4 ) * RotY( -10 ), { -20, -3, -3 }, { 0, 3, 3 }, SLEEVE );   // forearm
}

}  // namespace

std::vector<StillModel> ShippedWeaponModels() {
	std::vector<StillModel> models;
	for( const Weapon &w : Weapons() ) {
		const std::string base = std::string( "models/weapons/" ) + w.dir;
		const auto body = w.body, glow = w.glow;
		StillModel world{ base + ".md3", base, [body]( MeshBuilder &b ) { body( b, Frame() ); }, nullptr,
			{ { "tag_flash", Move( w.muzzle[0], w.muzzle[1], w.muzzle[2] ) } } };
		StillModel view{ base + "_view.md3", base, [body]( MeshBuilder &b ) {
			body( b, kView );
			ViewArm( b ); }, nullptr, { { "tag_flash", kView * Move( w.muzzle[0], w.muzzle[1], w.muzzle[2] ) } } };
		if( glow ) {
			world.glow = [glow]( MeshBuilder &b ) { glow( b, Frame() ); };
			view.glow = [glow]( MeshBuilder &b ) { glow( b, kView ); };
		}
		models.push_back( world );
		models.push_back( view );
	}
	return models;
}

std::vector<ModelTexture> ShippedWeaponTextures() {
	std::vector<ModelTexture> textures;
	for( const Weapon &w : Weapons() ) {
		textures.push_back( { std::string( "models/weapons/" ) + w.dir,
			{ w.main, { 52, 54, 60 }, { 38, 32, 30 }, { 170, 175, 185 }, w.main, { 60, 96, 160 }, { 92, 92, 98 } } } );
	}
	return textures;
}

}  // namespace testsupport
