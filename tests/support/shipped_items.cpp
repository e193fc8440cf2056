// The shipped items, power-ups, projectiles and the gib. Each family has its own shape: health is a
// cross (growing, then held in a glowing orb), armour a breastplate with shoulder guards (a crystal
// for the shard), ammunition a box (a backpack for the packs), power-ups round and glowing.
// Items stand about their origin; projectiles fly along +x.
#include "support/shipped_parts.h"

namespace testsupport {

using namespace shippedkit;

namespace {

// Indices into a texture's palette, in the same order as the five colours of each row of
// Textures(). MeshBuilder::Cell turns them into texture coordinates on a grid four cells wide, so
// GLOW, 4, is the first cell of the second row. Reordering the names recolours all the items
// unless the rows change with them.
enum Cell { MAIN, DARK, LIGHT, ACCENT, GLOW };

// The default Frame has the unit axes and a zero origin, so shapes built in it keep the
// coordinates written in the table.
const Frame kIdentity;

Frame AlongX() {
	// The primitives with a long axis build along z. This turn carries +z to +x and +x to -z, so a
	// Tube from -7 to 4 lies from x = -7 to x = 4, its z1 end pointing the way a projectile flies.
	return RotY( 90 );
}

// A plus sign of three bars, seen from every side.
void Cross( MeshBuilder &b, const Frame &f, float size, float bar, int colour ) {
	// Both size and bar are measured from the centre: size 5 with bar 1.6 gives bars 10 long and
	// 3.2 thick. The three simply overlap in the middle.
	b.Box( f, { -bar, -bar, -size }, { bar, bar, size }, colour );
	b.Box( f, { -bar, -size, -bar }, { bar, size, bar }, colour );
	b.Box( f, { -size, -bar, -bar }, { size, bar, bar }, colour );
}

// Every measure is multiplied by s, so the armours share one shape and differ only in size, colour
// and ribs. The front is +x, where the raised middle and the ribs stand out from the plate.
void Breastplate( MeshBuilder &b, float s, bool heavy ) {
	const Frame f = RotZ( 0 );
	b.Box( f, { -2 * s, -8 * s, -7 * s }, { 2.5f * s, 8 * s, 7 * s }, MAIN );        // the plate
	b.Box( f, { 2.5f * s, -5 * s, -4 * s }, { 3.5f * s, 5 * s, 5 * s }, LIGHT );      // its raised middle
	// The guards mirror each other across y = 0. Reading the frame from the right, each box is
	// tilted about its own centre, then moved out to the shoulder. The angle changes sign with the
	// side so that both outer ends dip: -20 degrees at +y, 20 degrees at -y.
	for( float side : { -1.0f, 1.0f } )
		b.Box( f * Move( 0, 9.5f * s * side, 6 * s ) * RotX( -20 * side ), { -3 * s, -3.5f * s, -1.5f * s },
			{ 3 * s, 3.5f * s, 1.5f * s }, MAIN );                                       // shoulder guards
	b.Box( f, { -2.5f * s, -3.5f * s, 7 * s }, { 2 * s, 3.5f * s, 8.5f * s }, DARK );   // collar
	// The ribs reach x = 3.2 and the raised middle 3.5, so the upper rib shows only beyond the
	// middle's edges, from y = 5 to 7 on each side. The lower one, from z = -5 to -3.5, also shows
	// below the middle, which ends at z = -4. All numbers are before scaling by s.
	if( heavy )
		for( float z : { -5.0f, -2.5f } )
			b.Box( f, { 2.5f * s, -7 * s, z * s }, { 3.2f * s, 7 * s, ( z + 1.5f ) * s }, ACCENT );  // ribs
}

// One row of the table makes one model. Body and glow are separate builders so that the solid and
// the glowing parts stay apart; either may be null, but each row sets at least one.
struct Item {
	const char *path;      // below models/, without ".md3"
	// Several models may share a texture, as the two rockets do. With "models/" put in front it
	// has to equal a path in Textures(), which is matched by spelling alone.
	const char *texture;   // below models/
	// A body here never draws with GLOW; a glow may also use LIGHT, as the bright core of the
	// plasma shot does.
	std::function<void( MeshBuilder & )> body, glow;
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid for callers.
const std::vector<Item> &Items() {
	static const std::vector<Item> items = {
		// ammunition
		{ "items/ammo/ammobox/ammobox", "items/ammo/ammobox/ammobox", []( MeshBuilder &b ) {
			b.Box( kIdentity, { -6, -8, -8 }, { 6, 8, 3 }, MAIN );
			// Band and lid stand 0.4 out from the box on each side. At equal size their faces
			// would lie in the same plane as the box's and the two colours would fight for the
			// same pixels.
			b.Box( kIdentity, { -6.4f, -8.4f, -4.5f }, { 6.4f, 8.4f, -2 }, ACCENT );   // the band
			b.Box( kIdentity, { -6.4f, -8.4f, 3 }, { 6.4f, 8.4f, 5 }, DARK );          // lid
			b.Box( kIdentity, { -1.5f, -4, 5 }, { 1.5f, 4, 6.5f }, LIGHT );            // handle
		}, nullptr },
		{ "items/ammo/ammobox/ammobox_icon", "items/ammo/ammobox/ammobox", []( MeshBuilder &b ) {
			// A Plate takes no palette cell: its coordinates span the whole picture. Centred 14
			// above the origin with size 10, it covers z = 9 to 19, clear of the ammunition box,
			// whose handle ends at 6.5.
			b.Plate( Move( 0, 0, 14 ), 10 );
		}, nullptr },
		{ "items/ammo/pack/pack", "items/ammo/pack/pack", []( MeshBuilder &b ) {
			b.Box( kIdentity, { -4, -7, -10 }, { 5, 7, 6 }, MAIN );
			b.Box( kIdentity, { -4.5f, -7.3f, 2 }, { 5.5f, 7.3f, 7 }, DARK );          // flap
			// Here y is the pocket's centre: 8.5 with 1.5 to either side gives 7 to 10, so the
			// pocket starts exactly at the pack's side.
			for( float y : { -8.5f, 8.5f } )
				b.Box( kIdentity, { -2, y - 1.5f, -8 }, { 3.5f, y + 1.5f, -1 }, DARK );  // side pockets
			// The straps sit on the -x side, from -5.5 to the pack's back at -4, which makes +x
			// the front.
			for( float y : { -4.0f, 4.0f } )
				b.Box( kIdentity, { -5.5f, y - 1, -9 }, { -4, y + 1, 5 }, ACCENT );     // straps
		}, nullptr },

		// armour, in the colours of their rows
		{ "items/armor/ga/ga", "items/armor/ga/ga", []( MeshBuilder &b ) { Breastplate( b, 1.0f, false ); }, nullptr },
		{ "items/armor/ya/ya", "items/armor/ya/ya", []( MeshBuilder &b ) { Breastplate( b, 1.1f, false ); }, nullptr },
		{ "items/armor/ra/ra", "items/armor/ra/ra", []( MeshBuilder &b ) { Breastplate( b, 1.2f, true ); }, nullptr },
		{ "items/armor/shard/shard", "items/armor/shard/shard", []( MeshBuilder &b ) {
			// The glow below is the same crystal made larger, radius 4.5 against 3.5 and tips 1.5
			// further out, so it encloses this one entirely. Keep that margin when changing
			// either.
			b.Diamond( kIdentity, 3.5f, -6, 8, 4, MAIN );
		}, []( MeshBuilder &b ) { b.Diamond( kIdentity, 4.5f, -7.5f, 9.5f, 4, GLOW ); } },

		// health: crosses, then orbs
		{ "items/health/small/small_health", "items/health/small/small_health", []( MeshBuilder &b ) {
			Cross( b, kIdentity, 5, 1.6f, MAIN );
		}, nullptr },
		{ "items/health/medium/medium_health", "items/health/medium/medium_health", []( MeshBuilder &b ) {
			Cross( b, kIdentity, 8, 2.4f, MAIN );
			// The cube is 0.2 larger than the bars' half thickness of 2.4, just enough for its
			// light faces to cover the crossing. The large cross does the same with 3.4 over 3.2.
			b.Box( kIdentity, { -2.6f, -2.6f, -2.6f }, { 2.6f, 2.6f, 2.6f }, LIGHT );
		}, nullptr },
		{ "items/health/large/large_health", "items/health/large/large_health", []( MeshBuilder &b ) {
			Cross( b, kIdentity, 10, 3.2f, MAIN );
			b.Box( kIdentity, { -3.4f, -3.4f, -3.4f }, { 3.4f, 3.4f, 3.4f }, LIGHT );
			b.Box( kIdentity, { -6, -6, -12 }, { 6, 6, -10.5f }, DARK );               // its stand
		}, nullptr },
		{ "items/health/mega/mega_health", "items/health/mega/mega_health", []( MeshBuilder &b ) {
			// The furthest corner of this cross is about 7.7 from the centre, so it stays inside
			// the orb of radius 11 even where the orb's flat facets cut in.
			Cross( b, kIdentity, 7, 2.2f, MAIN );
		}, []( MeshBuilder &b ) { b.Sphere( kIdentity, 11, 8, 12, GLOW ); } },
		{ "items/health/ultra/ultra_health", "items/health/ultra/ultra_health", []( MeshBuilder &b ) {
			Cross( b, kIdentity, 7, 2.2f, MAIN );
			// A Ring lies in the xy plane. Turned about x it stands in the xz plane, and the next
			// one, turned about y, in the yz plane, so they cross above and below the orb. Their
			// inner edge is 13 - 1.2 = 11.8, just outside the orb's 11.
			b.Ring( RotX( 90 ), 13, 1.2f, 16, 4, LIGHT );
			b.Ring( RotY( 90 ), 13, 1.2f, 16, 4, LIGHT );
		}, []( MeshBuilder &b ) { b.Sphere( kIdentity, 11, 8, 12, GLOW ); } },

		// power-ups: a four-pointed star, a belt and its shell, a double ring about a capsule
		{ "powerups/instant/quad", "powerups/instant/quad", []( MeshBuilder &b ) {
			b.Box( RotX( 45 ) * RotY( 45 ), { -4, -4, -4 }, { 4, 4, 4 }, DARK );
			// Each spike is a Diamond whose lower apex is 0, which flattens the lower half into a
			// base at the centre. Turning about x spreads the four in the yz plane, so the star
			// faces +x and -x.
			for( int k = 0; k < 4; k++ )
				b.Diamond( RotX( 90.0f * (float)k ), 3, 0, 13, 4, MAIN );
		}, nullptr },
		{ "powerups/instant/quad_light", "powerups/instant/quad", nullptr,
			[]( MeshBuilder &b ) { b.Sphere( kIdentity, 15, 8, 12, GLOW ); } },
		{ "powerups/instant/ardshell_belt", "powerups/instant/ardshell", []( MeshBuilder &b ) {
			b.Ring( RotX( 20 ), 10, 2.2f, 20, 6, MAIN );
			// Read the frame from the right: out to the middle of the belt's tube, round by a
			// quarter turn each, then tilted by the belt's own 20 degrees. Changing the tilt in
			// one place only would lift the studs off the belt.
			for( int k = 0; k < 4; k++ )
				b.Box( RotX( 20 ) * RotZ( 90.0f * (float)k ) * Move( 10, 0, 0 ), { -2, -2.5f, -3 }, { 2, 2.5f, 3 }, ACCENT );
		}, nullptr },
		{ "powerups/instant/ardshell_sphere", "powerups/instant/ardshell", nullptr,
			[]( MeshBuilder &b ) { b.Sphere( kIdentity, 14, 8, 12, GLOW ); } },
		{ "powerups/instant/regen", "powerups/instant/regen", []( MeshBuilder &b ) {
			// Tube and end spheres share the radius 3 and the count of 10 around, so their edges
			// meet without a step. The spheres sit on the tube's ends and stretch the capsule from
			// z = -8 to 8.
			b.Tube( kIdentity, 3, 3, -5, 5, 10, MAIN );
			b.Sphere( Move( 0, 0, 5 ), 3, 4, 10, MAIN );
			b.Sphere( Move( 0, 0, -5 ), 3, 4, 10, LIGHT );
			b.Ring( Move( 0, 0, 3 ), 9, 1.4f, 16, 4, ACCENT );
			b.Ring( Move( 0, 0, -3 ), 9, 1.4f, 16, 4, ACCENT );
		}, []( MeshBuilder &b ) { b.Sphere( kIdentity, 5, 6, 10, GLOW ); } },

		// projectiles
		{ "objects/projectile/rlauncher/rocket_weak", "objects/projectile/rlauncher/rocket", []( MeshBuilder &b ) {
			b.Tube( AlongX(), 1.6f, 1.6f, -7, 4, 8, MAIN );
			b.Tube( AlongX(), 1.6f, 0, 4, 8, 8, DARK );
			// The turn is about x, the flight axis, so the fins stand evenly round the hull. They
			// start at z = 1, inside the hull's radius of 1.6, and leave no gap at its flat
			// facets.
			for( int k = 0; k < 3; k++ )
				b.Box( RotX( 120.0f * (float)k ), { -7, -0.3f, 1 }, { -4, 0.3f, 3.5f }, DARK );
		}, []( MeshBuilder &b ) { b.Tube( AlongX(), 1.4f, 0, -7, -13, 6, GLOW ); } },
		{ "objects/projectile/rlauncher/rocket_strong", "objects/projectile/rlauncher/rocket", []( MeshBuilder &b ) {
			b.Tube( AlongX(), 2.2f, 2.2f, -8, 5, 10, MAIN );
			b.Tube( AlongX(), 2.2f, 0, 5, 10, 10, ACCENT );
			for( int k = 0; k < 4; k++ )
				b.Box( RotX( 90.0f * (float)k ), { -8, -0.4f, 1.5f }, { -4, 0.4f, 5 }, ACCENT );
		}, []( MeshBuilder &b ) { b.Tube( AlongX(), 2, 0, -8, -17, 8, GLOW ); } },
		{ "objects/projectile/glauncher/grenadeweak", "objects/projectile/glauncher/grenade", []( MeshBuilder &b ) {
			b.Sphere( kIdentity, 3, 5, 8, MAIN );
			b.Ring( kIdentity, 3, 0.6f, 10, 4, DARK );
		}, nullptr },
		{ "objects/projectile/glauncher/grenadestrong", "objects/projectile/glauncher/grenade", []( MeshBuilder &b ) {
			b.Sphere( kIdentity, 3.5f, 5, 8, MAIN );
			for( int k = 0; k < 3; k++ )
				b.Diamond( RotX( 60.0f * (float)k ) * RotY( 90 ), 1, -5.5f, 5.5f, 4, DARK );
		}, []( MeshBuilder &b ) { b.Ring( kIdentity, 3.6f, 0.8f, 10, 4, GLOW ); } },
		{ "objects/projectile/plasmagun/proj_plasmagun", "objects/projectile/plasmagun/proj_plasmagun", nullptr,
			[]( MeshBuilder &b ) {
				b.Sphere( kIdentity, 3.5f, 5, 8, GLOW );
				b.Sphere( kIdentity, 1.8f, 4, 6, LIGHT );
			} },
		{ "objects/projectile/electrobolt/proj_electrobolt", "objects/projectile/electrobolt/proj_electrobolt", nullptr,
			[]( MeshBuilder &b ) {
				b.Diamond( AlongX(), 1.6f, -10, 10, 4, GLOW );
				// Along x the ring stands in the yz plane and circles the bolt at its widest
				// point, x = 0.
				b.Ring( AlongX(), 2.5f, 0.5f, 8, 4, LIGHT );
			} },
		{ "objects/projectile/gunblade/proj_gunbladeblast", "objects/projectile/gunblade/proj_gunbladeblast", nullptr,
			[]( MeshBuilder &b ) {
				b.Ring( AlongX(), 4, 1, 12, 4, GLOW );
				b.Diamond( AlongX(), 1.5f, -4, 4, 4, LIGHT );
			} },
		{ "objects/gibs/gib1/gib1", "objects/gibs/gib1/gib1", []( MeshBuilder &b ) {
			b.Box( RotZ( 20 ) * RotX( 15 ), { -3, -2.5f, -2 }, { 3, 2.5f, 2 }, MAIN );
			// Turned first, then moved off centre, this lump sinks partly into the first one so
			// that the outline turns irregular.
			b.Box( Move( 2, 1, 1 ) * RotY( 35 ), { -2, -1.5f, -1.5f }, { 2, 1.5f, 1.5f }, DARK );
			b.Tube( Move( -2, -1, 0 ) * RotY( 70 ), 0.8f, 0.8f, -4, 2, 6, LIGHT );     // a bone
		}, nullptr },
	};
	return items;
}

// Colours: the item table's (green ^2, yellow ^3, red ^1, orange ^8, magenta ^6, cyan ^5).
const std::vector<ModelTexture> &Textures() {
	// Paths here already start with "models/", unlike those of Items(). Black entries stand for
	// cells that no shape with that texture uses, so moving a part to such a cell would turn it
	// black; give the cell a colour first.
	static const std::vector<ModelTexture> textures = {
		{ "models/items/ammo/ammobox/ammobox", { { 96, 104, 70 }, { 50, 54, 44 }, { 170, 175, 185 }, { 200, 160, 60 }, { 255, 255, 255 } } },
		{ "models/items/ammo/pack/pack", { { 110, 112, 76 }, { 70, 72, 52 }, { 170, 175, 185 }, { 60, 50, 40 }, { 255, 255, 255 } } },
		{ "models/items/armor/ga/ga", { { 60, 190, 70 }, { 40, 60, 44 }, { 120, 230, 130 }, { 200, 200, 200 }, { 120, 255, 120 } } },
		{ "models/items/armor/ya/ya", { { 230, 200, 50 }, { 80, 70, 36 }, { 250, 235, 130 }, { 200, 200, 200 }, { 255, 240, 120 } } },
		{ "models/items/armor/ra/ra", { { 210, 40, 36 }, { 70, 30, 30 }, { 245, 120, 110 }, { 240, 200, 80 }, { 255, 120, 100 } } },
		{ "models/items/armor/shard/shard", { { 90, 220, 90 }, { 40, 80, 40 }, { 180, 255, 180 }, { 200, 200, 200 }, { 60, 160, 60 } } },
		{ "models/items/health/small/small_health", { { 70, 210, 80 }, { 40, 60, 44 }, { 240, 240, 240 }, { 0, 0, 0 }, { 60, 160, 60 } } },
		{ "models/items/health/medium/medium_health", { { 235, 210, 60 }, { 70, 64, 40 }, { 245, 245, 245 }, { 0, 0, 0 }, { 160, 140, 40 } } },
		{ "models/items/health/large/large_health", { { 240, 140, 40 }, { 80, 60, 40 }, { 250, 250, 250 }, { 0, 0, 0 }, { 170, 100, 30 } } },
		{ "models/items/health/mega/mega_health", { { 220, 60, 200 }, { 70, 30, 70 }, { 250, 250, 250 }, { 0, 0, 0 }, { 110, 30, 100 } } },
		{ "models/items/health/ultra/ultra_health", { { 60, 210, 230 }, { 30, 70, 80 }, { 230, 250, 255 }, { 0, 0, 0 }, { 30, 100, 120 } } },
		{ "models/powerups/instant/quad", { { 70, 120, 255 }, { 30, 40, 90 }, { 180, 200, 255 }, { 0, 0, 0 }, { 30, 50, 120 } } },
		{ "models/powerups/instant/ardshell", { { 230, 190, 70 }, { 90, 70, 30 }, { 250, 230, 160 }, { 150, 110, 40 }, { 110, 90, 30 } } },
		{ "models/powerups/instant/regen", { { 230, 60, 90 }, { 90, 30, 40 }, { 250, 180, 190 }, { 250, 120, 140 }, { 120, 30, 50 } } },
		{ "models/objects/projectile/rlauncher/rocket", { { 200, 200, 205 }, { 200, 40, 36 }, { 255, 255, 255 }, { 240, 200, 60 }, { 255, 170, 60 } } },
		{ "models/objects/projectile/glauncher/grenade", { { 60, 110, 230 }, { 40, 44, 52 }, { 200, 200, 200 }, { 0, 0, 0 }, { 120, 180, 255 } } },
		{ "models/objects/projectile/plasmagun/proj_plasmagun", { { 0, 0, 0 }, { 0, 0, 0 }, { 200, 255, 200 }, { 0, 0, 0 }, { 60, 230, 80 } } },
		{ "models/objects/projectile/electrobolt/proj_electrobolt", { { 0, 0, 0 }, { 0, 0, 0 }, { 200, 250, 255 }, { 0, 0, 0 }, { 70, 210, 240 } } },
		{ "models/objects/projectile/gunblade/proj_gunbladeblast", { { 0, 0, 0 }, { 0, 0, 0 }, { 255, 255, 255 }, { 0, 0, 0 }, { 180, 200, 255 } } },
		{ "models/objects/gibs/gib1/gib1", { { 150, 30, 30 }, { 100, 20, 24 }, { 230, 220, 200 }, { 0, 0, 0 }, { 0, 0, 0 } } },
	};
	return textures;
}

}  // namespace

// Models come out in the table's order. The path "items/armor/ga/ga" becomes
// "models/items/armor/ga/ga.md3", while the texture gets the prefix but no extension. Null
// builders are passed on as they are, so the caller has to test them before calling.
std::vector<StillModel> ShippedItemModels() {
	std::vector<StillModel> models;
	for( const Item &item : Items() )
		models.push_back( { std::string( "models/" ) + item.path + ".md3", std::string( "models/" ) + item.texture,
			item.body, item.glow, {} } );
	return models;
}

// Returns a copy, so a caller may change its list without touching the shared table.
std::vector<ModelTexture> ShippedItemTextures() {
	return Textures();
}

}  // namespace testsupport
