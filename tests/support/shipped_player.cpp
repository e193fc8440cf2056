// The shipped player "zoruda": a figure of boxes in three parts joined by tags, posed frame by
// frame from a small rig (legs from the hips, arms from the shoulders, the body turning about the
// feet when it falls), its animation table and its five coloured skins.
#include "support/shipped_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "support/shipped_data.h"
#include "support/shipped_model_kit.h"
#include "support/shipped_parts.h"

namespace testsupport {

using namespace shippedkit;

namespace {

constexpr float kPi = 3.14159265f;
// Legs held straight just reach it: 4.5 - 14 - 12 - 2.5 = -24. Changing one of these lengths means
// adjusting the others.
constexpr float kFloor = -24;        // the feet, at the bottom of the player's box
constexpr float kHip = 4.5f;         // the hip joints above the origin when standing
constexpr float kThigh = 14, kShin = 12, kFoot = 2.5f;
constexpr float kWaist = 6;          // tag_torso above the hips
constexpr float kUpperArm = 10, kForearm = 9;
constexpr float kNeck = 19.5f;       // tag_head above the waist

// Palette cells, in the order in which SkinPalette lists its colours. SUIT must stay equal to
// kSuitCell, which the colour skin's mask uses.
enum Cell { SUIT, LIMBS, ARMOUR, BOOTS, GLOVES, VISOR, HELMET, BELT };

struct Leg {
	float pitch = 0, roll = 0, knee = 0;  // degrees: swing forward, swing out sideways, knee bend
};
struct LowerPose {
	Leg left, right;
	float bodyPitch = 0, bodyRoll = 0;    // the whole figure turning about its feet
	float lift = 0;                       // added height (falls, lying bodies)
	// When set, Grounded works out lift itself and overwrites what the pose gave.
	bool grounded = true;                 // the lowest foot on the floor
	float torsoPitch = 0, torsoYaw = 0, torsoRoll = 0;
};
struct Arm {
	float pitch = 0, roll = 0, elbow = 0; // raise forward, raise out sideways, elbow bend
};
struct UpperPose {
	Arm left, right;
	float lean = 0, twist = 0, side = 0;  // the body about the waist
	float headPitch = 0;
};

// Goes from 0 to 1, slow at both ends, with 0.5 in the middle.
float Ease( float t ) { return 0.5f - 0.5f * std::cos( kPi * t ); }
// Repeats with period 1, so a looping animation joins up where it starts again.
float Wave( float p ) { return std::sin( 2 * kPi * p ); }
// 0 at both ends and 1 in the middle, for moves that come back to where they began.
float Bump( float t ) { return std::sin( kPi * t ); }

// ---- the legs ----

struct LegFrames {
	Frame thigh, shin, foot;
};

Frame Body( const LowerPose &pose ) {
	// Read from the right: the hips are put at their height above the feet, the figure is rolled
	// and pitched about the point on the floor, and the result is moved back down to the floor.
	return Move( 0, 0, kFloor ) * RotY( pose.bodyPitch ) * RotX( pose.bodyRoll ) * Move( 0, 0, -kFloor ) *
		Move( 0, 0, kHip + pose.lift );
}

// side is 1 for the left leg and -1 for the right. Multiplying by it mirrors the hip's place and
// the roll, so a positive roll swings either leg outwards.
LegFrames LegAt( const Frame &pelvis, const Leg &leg, float side ) {
	LegFrames f;
	// A limb hangs along -z, so a turn that leans the body forward would swing it back; the minus
	// makes a positive pitch go forward. The knee turns the other way and takes the shin back.
	f.thigh = pelvis * Move( 0, 4 * side, 0 ) * RotX( leg.roll * side ) * RotY( -leg.pitch );
	f.shin = f.thigh * Move( 0, 0, -kThigh ) * RotY( leg.knee );
	// the foot stays level with the body
	f.foot = f.shin * Move( 0, 0, -kShin ) * RotY( leg.pitch - leg.knee );
	return f;
}

// Sets the height so that the lowest sole touches the floor. It measures with lift 0 and makes up
// the difference. The single step is enough because the poses that stay grounded leave bodyPitch
// and bodyRoll at 0, so lift moves the feet straight up or down. Example: pitch 65, knee 115 and
// roll 8, the still crouch, put the soles at about -11.5, so lift becomes about -12.5.
LowerPose Grounded( LowerPose pose ) {
	if( !pose.grounded )
		return pose;
	pose.lift = 0;
	const Frame pelvis = Body( pose );
	float lowest = 1e9f;
	for( float side : { 1.0f, -1.0f } ) {
		const LegFrames f = LegAt( pelvis, side > 0 ? pose.left : pose.right, side );
		// Heel and toe of the sole, the same -2.5 and 6 as the boot's box in BuildLegs; change
		// them together.
		for( float x : { -2.5f, 6.0f } )
			lowest = std::fmin( lowest, f.foot.Point( { x, 0, -kFoot } )[2] );
	}
	pose.lift = kFloor - lowest;
	return pose;
}

// Where the upper model sits on the lower. It must get the same grounded pose as BuildLegs, or the
// body would part from the hips.
Frame TorsoTag( const LowerPose &pose ) {
	return Body( pose ) * Move( 0, 0, kWaist ) * RotY( pose.torsoPitch ) * RotZ( pose.torsoYaw ) * RotX( pose.torsoRoll );
}

// Each box hangs down from its joint. The thigh and shin also reach a little above it, which
// covers the gap that opens when the joint bends.
void BuildLegs( MeshBuilder &b, const LowerPose &pose ) {
	const Frame pelvis = Body( pose );
	b.Box( pelvis, { -4, -7, -2 }, { 4, 7, 6 }, BELT );
	for( float side : { 1.0f, -1.0f } ) {
		const LegFrames f = LegAt( pelvis, side > 0 ? pose.left : pose.right, side );
		b.Box( f.thigh, { -3, -3, -kThigh }, { 3, 3, 1 }, SUIT );
		b.Box( f.shin, { -2.5f, -2.5f, -kShin }, { 2.5f, 2.5f, 0.5f }, LIMBS );
		b.Box( f.foot, { -2.5f, -2.8f, -kFoot }, { 6, 2.8f, 1.5f }, BOOTS );
	}
}

// ---- the body, arms and head ----

Frame Chest( const UpperPose &pose ) {
	// The upper model's origin is the waist, so all its parts start from this frame and lean,
	// twist and bend together.
	return RotY( pose.lean ) * RotZ( pose.twist ) * RotX( pose.side );
}

// Follows the arm down to the elbow. The elbow's turn is negative, against the knee's, so the hand
// comes forward as it bends.
Frame Forearm( const UpperPose &pose, float side ) {
	const Arm &arm = side > 0 ? pose.left : pose.right;
	return Chest( pose ) * Move( 0, 10.5f * side, 17 ) * RotX( arm.roll * side ) * RotY( -arm.pitch ) *
		Move( 0, 0, -kUpperArm ) * RotY( -arm.elbow );
}

// The same chain as in Forearm, stopped before the elbow. The shoulder's place (10.5, 17) stands
// in both and in BuildTorso's shoulder box, and must agree or the arm comes apart.
Frame UpperArm( const UpperPose &pose, float side ) {
	const Arm &arm = side > 0 ? pose.left : pose.right;
	return Chest( pose ) * Move( 0, 10.5f * side, 17 ) * RotX( arm.roll * side ) * RotY( -arm.pitch );
}

// The weapon's frame in the right hand: forward along the forearm, up along its front.
Frame WeaponTag( const UpperPose &pose ) {
	// 1.5 past the wrist is the middle of the glove, which is 3 long.
	const Frame fore = Forearm( pose, -1 ) * Move( 0, 0, -kForearm - 1.5f );
	Frame f;
	// The forearm points along its -z, which becomes the weapon's forward axis. Side and up are
	// then picked so that the axes stay right-handed: -z cross y is x.
	f.x = Scale( fore.z, -1 );
	f.y = fore.y;
	f.z = fore.x;
	f.origin = fore.origin;
	return f;
}

Frame HeadTag( const UpperPose &pose ) {
	return Chest( pose ) * Move( 0, 0, kNeck ) * RotY( pose.headPitch );
}

// Drawn from the same helpers as the tags, so the glove stays under the weapon's tag in each pose.
void BuildTorso( MeshBuilder &b, const UpperPose &pose ) {
	const Frame chest = Chest( pose );
	b.Box( chest, { -3.5f, -6, 0 }, { 3.5f, 6, 7.5f }, LIMBS );        // belly
	b.Box( chest, { -4.5f, -8.5f, 7 }, { 4.5f, 8.5f, 19 }, SUIT );     // chest
	b.Box( chest, { 4, -6, 9 }, { 5.8f, 6, 17.5f }, ARMOUR );          // breastplate
	b.Box( chest, { -7, -5, 9 }, { -4, 5, 18 }, ARMOUR );              // back pack
	for( float side : { 1.0f, -1.0f } ) {
		const Frame upper = UpperArm( pose, side ), fore = Forearm( pose, side );
		b.Box( chest * Move( 0, 10.5f * side, 17 ), { -3.2f, -3.2f, -2 }, { 3.2f, 3.2f, 3.5f }, ARMOUR );  // shoulder
		b.Box( upper, { -2, -2, -kUpperArm }, { 2, 2, 0 }, SUIT );
		b.Box( fore, { -1.8f, -1.8f, -kForearm }, { 1.8f, 1.8f, 0.5f }, LIMBS );
		b.Box( fore, { -2.2f, -2.2f, -kForearm - 3 }, { 2.2f, 2.2f, -kForearm }, GLOVES );
	}
}

void BuildHead( MeshBuilder &b ) {
	// The head is built about its own origin at the neck. Nods and turns come from HeadTag, so the
	// head needs no frames of its own.
	const Frame f;
	b.Box( f, { -1.8f, -1.8f, -0.5f }, { 1.8f, 1.8f, 2.5f }, LIMBS );  // neck
	b.Box( f, { -4, -3.8f, 2 }, { 4, 3.8f, 11 }, HELMET );
	b.Box( f, { 3.4f, -3.2f, 5.5f }, { 4.6f, 3.2f, 8.2f }, VISOR );
	b.Box( f, { -3.5f, -0.8f, 10.5f }, { 2.5f, 0.8f, 12.5f }, ARMOUR );  // crest
}

// ---- the poses of each animation at a phase (0..1 over its frames) ----

LowerPose Stand( float p ) {
	// At phase 0 this is the resting pose that Fall starts from and that PosesAt uses when an
	// animation has no lower part.
	LowerPose l;
	l.left.knee = l.right.knee = 4 + 2 * Wave( p );
	l.left.pitch = l.right.pitch = 2 + 1 * Wave( p );
	l.left.roll = l.right.roll = 3;
	l.torsoPitch = 1.5f * Wave( p );
	return l;
}

// One cycle of steps with the legs half a cycle apart. stride and bend are in degrees, and dir -1
// starts the cycle with the opposite swing.
LowerPose Gait( float p, float stride, float bend, float lean, bool sideways, float dir ) {
	LowerPose l;
	for( int leg = 0; leg < 2; leg++ ) {
		const float q = p + 0.5f * leg;
		Leg &g = leg ? l.right : l.left;
		const float swing = stride * Wave( q ) * dir;
		// For dir 1 the knee bends while its leg swings forward and keeps just 6 degrees on the
		// way back, so the foot clears the floor. In run_forward at phase 0 both legs pass the
		// upright: the left with knee 6 + 75 = 81, the right with 6.
		g.knee = 6 + bend * std::fmax( 0.0f, std::cos( 2 * kPi * q ) * dir );
		if( sideways ) {
			// The right leg's swing has the opposite sign, being half a cycle away, and the factor
			// turns it round again. Both legs thus open and close together: a stride of 20 rolls
			// each between -6 and 18 degrees. The knees still take turns.
			g.roll = 6 + swing * 0.6f * ( leg ? -1.0f : 1.0f );
			g.pitch = 4;
		} else {
			g.pitch = swing;
			g.roll = 3;
		}
	}
	l.torsoPitch = lean;
	l.torsoYaw = sideways ? 0 : 4 * Wave( p ) * dir;
	l.torsoRoll = sideways ? 3 * Wave( p ) : 0;
	return l;
}

// walk 0 holds the legs still and leaves just the slight sway of the body; walk 1 adds the steps,
// with the thigh between 50 and 80 degrees.
LowerPose Crouch( float p, float walk ) {
	LowerPose l;
	for( int leg = 0; leg < 2; leg++ ) {
		Leg &g = leg ? l.right : l.left;
		const float q = p + 0.5f * leg;
		g.pitch = 65 + walk * 15 * Wave( q );
		g.knee = 115 + walk * 12 * std::cos( 2 * kPi * q );
		g.roll = 8;
	}
	l.torsoPitch = 12 + Wave( p );
	return l;
}

// The knees follow the thighs, so one number sets a leg: a lead of 40 bends the left knee by 64
// and a trail of 15 the right by 34. Not grounded, so the legs are drawn up while the hips keep
// their height.
LowerPose Airborne( float lead, float trail ) {
	LowerPose l;
	l.grounded = false;
	l.left = { lead, 4, lead * 1.6f };
	l.right = { trail, 4, trail * 1.6f + 10 };
	return l;
}

// t 1 is the lying pose. The "dead" animations call this with t 1 and the same angles as their
// "death", so the body doesn't jump when one follows the other. The knees give way on the way down
// and end at 8 degrees.
LowerPose Fall( float t, float pitch, float roll, float lift ) {
	LowerPose l = Stand( 0 );
	l.grounded = false;
	l.bodyPitch = pitch * Ease( t );
	l.bodyRoll = roll * Ease( t );
	l.lift = lift * Ease( t );
	l.left.knee = l.right.knee = 25 * Bump( t ) + 8;
	l.left.pitch = 10 * Bump( t );
	return l;
}

// anim is the number of a hold animation, 32 to 36; 34 and any other number give the light weapon.
// The arms are written as pitch, roll, elbow. A negative roll brings the left hand inwards,
// towards the weapon.
UpperPose Hold( int anim, float p ) {
	UpperPose u;
	switch( anim ) {
		case 32: u.right = { 35, 10, 60 }; u.left = { 10, 15, 20 }; break;   // blade
		case 33: u.right = { 80, 5, 10 }; u.left = { 5, 12, 25 }; break;     // pistol
		case 35: u.right = { 40, 15, 55 }; u.left = { 65, -30, 45 }; u.lean = -3; break;  // heavy
		case 36: u.right = { 70, 5, 25 }; u.left = { 75, -35, 60 }; u.twist = -10; break; // aim
		default: u.right = { 55, 8, 35 }; u.left = { 60, -25, 55 }; break;   // light
	}
	// Added to the lean set above, so each hold sways about its own posture.
	u.lean += 1.5f * Wave( p );
	u.left.pitch += 2 * Wave( p );
	return u;
}

// Starts and ends exactly on the hold's pose at phase 0, so a shot joins up with holding the
// weapon. The pistol's kick of 25 takes the right arm from 80 to 105 degrees at the middle, the
// left from 5 to 20 and the lean from 0 to -7.5.
UpperPose Recoil( int hold, float t, float kick ) {
	UpperPose u = Hold( hold, 0 );
	u.right.pitch += kick * Bump( t );
	u.left.pitch += kick * 0.6f * Bump( t );
	u.lean -= kick * 0.3f * Bump( t );
	return u;
}

// Blends from the light hold to both arms at pitch reach and roll 70. At t 1 the starting pose has
// dropped out.
UpperPose Flung( float t, float reach ) {
	UpperPose u = Hold( 34, 0 );
	const float k = Ease( t );
	u.left = { u.left.pitch + ( reach - u.left.pitch ) * k, u.left.roll + ( 70 - u.left.roll ) * k, 20 };
	u.right = { u.right.pitch + ( reach - u.right.pitch ) * k, u.right.roll + ( 70 - u.right.roll ) * k, 20 };
	u.headPitch = -15 * k;
	return u;
}

struct Animation {
	PlayerAnimation row;
	int frames;
	std::function<LowerPose( float )> lower;  // null: the standing pose
	std::function<UpperPose( float )> upper;  // null: holding a light weapon
	// 0 means none, which is free because the animations are numbered from 1.
	int alias = 0;                            // another number whose frames it shows
};

// Builds the table and then gives out the frames. The entries must stay in number order without
// gaps, number n at index n - 1: the alias lookup counts on it, and so does the configuration,
// where a row's position is its number.
std::vector<Animation> Animations() {
	using A = AnimPart;
	// Each row holds number, name, part, first and last frame, looping frames and frames per
	// second. first and last stay 0 here and are filled in at the end.
	std::vector<Animation> a = {
		{ { 1, "death_backwards", A::Both, 0, 0, 0, 15 }, 8, []( float t ) { return Fall( t, -90, 0, 6.5f ); },
			[]( float t ) { return Flung( t, 60 ); } },
		{ { 2, "dead_backwards", A::Both, 0, 0, 1, 10 }, 1, []( float ) { return Fall( 1, -90, 0, 6.5f ); },
			[]( float ) { return Flung( 1, 60 ); } },
		{ { 3, "death_forwards", A::Both, 0, 0, 0, 15 }, 8, []( float t ) { return Fall( t, 90, 0, 5.5f ); },
			[]( float t ) { return Flung( t, 160 ); } },
		{ { 4, "dead_forwards", A::Both, 0, 0, 1, 10 }, 1, []( float ) { return Fall( 1, 90, 0, 5.5f ); },
			[]( float ) { return Flung( 1, 160 ); } },
		{ { 5, "death_sideways", A::Both, 0, 0, 0, 15 }, 8, []( float t ) { return Fall( t, 10, 90, 8.5f ); },
			[]( float t ) { return Flung( t, 100 ); } },
		{ { 6, "dead_sideways", A::Both, 0, 0, 1, 10 }, 1, []( float ) { return Fall( 1, 10, 90, 8.5f ); },
			[]( float ) { return Flung( 1, 100 ); } },
		{ { 7, "stand", A::Lower, 0, 0, 4, 6 }, 4, Stand, nullptr },
		{ { 8, "walk_forward", A::Lower, 0, 0, 8, 14 }, 8, []( float p ) { return Gait( p, 25, 35, 3, false, 1 ); }, nullptr },
		{ { 9, "walk_back", A::Lower, 0, 0, 8, 14 }, 8, []( float p ) { return Gait( p, 20, 30, -2, false, -1 ); }, nullptr },
		{ { 10, "walk_left", A::Lower, 0, 0, 8, 14 }, 8, []( float p ) { return Gait( p, 20, 25, 2, true, 1 ); }, nullptr },
		{ { 11, "walk_right", A::Lower, 0, 0, 8, 14 }, 8, []( float p ) { return Gait( p, 20, 25, 2, true, -1 ); }, nullptr },
		{ { 12, "run_forward", A::Lower, 0, 0, 8, 18 }, 8, []( float p ) { return Gait( p, 45, 75, 12, false, 1 ); }, nullptr },
		{ { 13, "run_back", A::Lower, 0, 0, 8, 18 }, 8, []( float p ) { return Gait( p, 35, 60, -5, false, -1 ); }, nullptr },
		{ { 14, "run_left", A::Lower, 0, 0, 8, 18 }, 8, []( float p ) { return Gait( p, 30, 45, 6, true, 1 ); }, nullptr },
		{ { 15, "run_right", A::Lower, 0, 0, 8, 18 }, 8, []( float p ) { return Gait( p, 30, 45, 6, true, -1 ); }, nullptr },
		{ { 16, "jump_left_foot", A::Lower, 0, 0, 0, 16 }, 4, []( float t ) { return Airborne( 10 + 35 * t, 5 + 5 * t ); }, nullptr },
		{ { 17, "jump_right_foot", A::Lower, 0, 0, 0, 16 }, 4, []( float t ) {
			LowerPose l = Airborne( 10 + 35 * t, 5 + 5 * t );
			// The left jump mirrored, so the two can't drift apart.
			std::swap( l.left, l.right );
			return l; }, nullptr },
		{ { 18, "in_air", A::Lower, 0, 0, 2, 4 }, 2, []( float p ) { return Airborne( 40 + 5 * Wave( p ), 15 ); }, nullptr },
		{ { 19, "land", A::Lower, 0, 0, 0, 15 }, 3, []( float t ) {
			LowerPose l;
			// Still grounded, so the feet stay on the floor while the knees straighten from 65 to
			// 5 and the body comes up.
			l.left = l.right = { 35 * ( 1 - t ), 4, 60 * ( 1 - t ) + 5 };
			l.torsoPitch = 10 * ( 1 - t );
			return l; }, nullptr },
		{ { 20, "crouch", A::Lower, 0, 0, 2, 3 }, 2, []( float p ) { return Crouch( p, 0 ); }, nullptr },
		{ { 21, "crouch_walk", A::Lower, 0, 0, 8, 12 }, 8, []( float p ) { return Crouch( p, 1 ); }, nullptr },
		{ { 22, "swim_forward", A::Lower, 0, 0, 6, 10 }, 6, []( float p ) {
			LowerPose l;
			l.grounded = false;
			l.bodyPitch = 70;
			l.lift = 18;
			l.left = { 15 * Wave( p ), 3, 10 };
			l.right = { -15 * Wave( p ), 3, 10 };
			return l; }, nullptr },
		{ { 23, "swim_tread", A::Lower, 0, 0, 4, 6 }, 4, []( float p ) {
			LowerPose l;
			l.grounded = false;
			l.left = { 20 + 15 * Wave( p ), 6, 40 };
			l.right = { 20 - 15 * Wave( p ), 6, 40 };
			return l; }, nullptr },
		{ { 24, "dash", A::Lower, 0, 0, 0, 16 }, 4, []( float t ) {
			LowerPose l;
			l.grounded = false;
			l.left = { 50 * Bump( t ), 4, 30 * Bump( t ) };
			l.right = { -30 * Bump( t ), 4, 20 };
			l.torsoPitch = 15 * Bump( t );
			return l; }, nullptr },
		{ { 25, "walljump", A::Lower, 0, 0, 0, 16 }, 4, []( float t ) {
			LowerPose l;
			l.grounded = false;
			l.left = l.right = { -20 + 50 * t, 4, 60 * ( 1 - t ) };
			return l; }, nullptr },
	};
	// These numbers must exist to keep the count unbroken. They add no frames and show those of
	// "stand", number 7.
	for( int n = 26; n <= 31; n++ )
		a.push_back( { { n, "unused_lower", A::Lower, 0, 0, 0, 0 }, 0, nullptr, nullptr, 7 } );
	const int holds[] = { 32, 33, 34, 35, 36 };
	const char *holdNames[] = { "hold_blade", "hold_pistol", "hold_light", "hold_heavy", "hold_aim" };
	for( int i = 0; i < 5; i++ ) {
		const int hold = holds[i];
		a.push_back( { { hold, holdNames[i], A::Upper, 0, 0, 4, 6 }, 4, nullptr, [hold]( float p ) { return Hold( hold, p ); } } );
	}
	a.push_back( { { 37, "attack_blade", A::Upper, 0, 0, 0, 20 }, 6, nullptr, []( float t ) {
		UpperPose u = Hold( 32, 0 );
		// The blade comes down from 130 to 20 degrees while the body twists from 25 to -25, so the
		// cut crosses the front.
		u.right = { 130 - 110 * Ease( t ), 25, 15 };
		u.twist = 25 - 50 * Ease( t );
		return u; } } );
	const char *attackNames[] = { "attack_pistol", "attack_light", "attack_heavy", "attack_aim" };
	const float kicks[] = { 25, 15, 20, 12 };
	for( int i = 0; i < 4; i++ ) {
		// The blade has its own swing above, so the attacks start at the second hold: 38 goes with
		// 33, and 41 with 36.
		const int hold = holds[i + 1];
		const float kick = kicks[i];
		a.push_back( { { 38 + i, attackNames[i], A::Upper, 0, 0, 0, 20 }, 4, nullptr,
			[hold, kick]( float t ) { return Recoil( hold, t, kick ); } } );
	}
	a.push_back( { { 42, "weapon_drop", A::Upper, 0, 0, 0, 16 }, 4, nullptr, []( float t ) {
		UpperPose u = Hold( 34, 0 );
		u.right = { 55 * ( 1 - t ), 8, 35 * ( 1 - t ) };
		u.left.pitch *= 1 - t;
		return u; } } );
	// Weapon_drop played backwards: it starts where the drop ends, with both arms down, and
	// finishes on the light hold.
	a.push_back( { { 43, "weapon_raise", A::Upper, 0, 0, 0, 16 }, 4, nullptr, []( float t ) {
		UpperPose u = Hold( 34, 0 );
		u.right = { 55 * t, 8, 35 * t };
		u.left.pitch *= t;
		return u; } } );
	a.push_back( { { 44, "pain_chest", A::Upper, 0, 0, 0, 16 }, 4, nullptr, []( float t ) {
		UpperPose u = Hold( 34, 0 );
		u.lean = -18 * Bump( t );
		u.left.roll += 25 * Bump( t );
		u.right.roll += 25 * Bump( t );
		u.headPitch = -15 * Bump( t );
		return u; } } );
	a.push_back( { { 45, "pain_side", A::Upper, 0, 0, 0, 16 }, 4, nullptr, []( float t ) {
		UpperPose u = Hold( 34, 0 );
		u.twist = 25 * Bump( t );
		u.side = 12 * Bump( t );
		return u; } } );
	a.push_back( { { 46, "swim", A::Upper, 0, 0, 6, 10 }, 6, nullptr, []( float p ) {
		// Built from an empty pose, not from a hold; the arms take turns between 60 and 180
		// degrees.
		UpperPose u;
		u.left = { 120 + 60 * Wave( p ), 20, 20 };
		u.right = { 120 - 60 * Wave( p ), 20, 20 };
		return u; } } );
	a.push_back( { { 47, "pain_head", A::Upper, 0, 0, 0, 16 }, 4, nullptr, []( float t ) {
		UpperPose u = Hold( 34, 0 );
		u.lean = 12 * Bump( t );
		u.headPitch = 25 * Bump( t );
		return u; } } );
	a.push_back( { { 48, "taunt", A::Upper, 0, 0, 0, 10 }, 8, nullptr, []( float t ) {
		UpperPose u = Hold( 34, 0 );
		// Two waves of the forearm over the animation, the elbow between 0 and 70 degrees.
		u.right = { 165, 25, 35 + 35 * Wave( 2 * t ) };
		return u; } } );
	a.push_back( { { 49, "unused_upper", A::Upper, 0, 0, 0, 0 }, 0, nullptr, nullptr, 34 } );

	// frames in animation order; an alias shows the frames of the number it names
	int next = 0;
	// The first pass numbers the real animations one after another: death_backwards gets 0 to 7,
	// dead_backwards 8, and "stand" 27 to 30.
	for( Animation &anim : a ) {
		if( anim.alias )
			continue;
		anim.row.first = next;
		anim.row.last = next + anim.frames - 1;
		next += anim.frames;
	}
	// A second pass, as the ranges to copy must be known by now. An alias must name an entry that
	// isn't an alias itself. Numbers 26 to 31 thus get 27 to 30, and 49 gets the light hold's 144
	// to 147.
	for( Animation &anim : a ) {
		if( !anim.alias )
			continue;
		const Animation &shown = a[(size_t)anim.alias - 1];
		anim.row.first = shown.row.first;
		anim.row.last = shown.row.last;
		anim.row.looping = shown.row.looping;
		anim.row.fps = shown.row.fps;
	}
	return a;
}

const std::vector<Animation> &AllAnimations() {
	// Built on the first call and kept, because PosesAt looks through it for each mesh and tag of
	// each frame.
	static const std::vector<Animation> all = Animations();
	return all;
}

// The poses of a frame of the shared numbering.
struct Poses {
	LowerPose lower;
	UpperPose upper;
};

// Finds the animation that owns the frame and works out its phase. Aliases are skipped, as their
// frames belong to another entry.
Poses PosesAt( int frame ) {
	for( const Animation &anim : AllAnimations() ) {
		if( anim.alias || frame < anim.row.first || frame > anim.row.last )
			continue;
		const int k = frame - anim.row.first;
		// A loop stops one step short of phase 1, which would repeat its first pose: 4 frames get
		// 0, 0.25, 0.5 and 0.75. An animation played once must reach its end, so 8 frames get 0,
		// 1/7 and so on up to 1. The test for one frame avoids dividing by 0.
		const float phase = anim.row.looping ? (float)k / (float)anim.frames
			: ( anim.frames > 1 ? (float)k / (float)( anim.frames - 1 ) : 1.0f );
		// Both parts share the frame numbers, so an animation of one part still needs a pose for
		// the other: standing legs or the light hold.
		Poses p{ Stand( 0 ), Hold( 34, 0 ) };
		if( anim.lower )
			p.lower = anim.lower( phase );
		if( anim.upper )
			p.upper = anim.upper( phase );
		// Grounding comes last, on the finished pose, so that the legs' mesh and tag_torso get the
		// same height.
		p.lower = Grounded( p.lower );
		return p;
	}
	// A frame outside the table shows the resting pose.
	return { Grounded( Stand( 0 ) ), Hold( 34, 0 ) };
}

// Holds just the colours that differ between skins; SkinPalette fills in the rest.
struct SkinColours {
	const char *name;
	Colour suit, limbs, armour;
};
const SkinColours kSkins[] = {
	{ "default", { 60, 96, 160 }, { 58, 62, 72 }, { 232, 140, 40 } },
	{ "default2", { 176, 52, 44 }, { 64, 56, 56 }, { 236, 200, 60 } },
	{ "default3", { 58, 146, 72 }, { 52, 66, 56 }, { 230, 230, 220 } },
	{ "default4", { 124, 70, 168 }, { 60, 54, 72 }, { 80, 220, 230 } },
	{ "default5", { 206, 172, 52 }, { 70, 66, 52 }, { 40, 60, 150 } },
};

std::string SkinShader( const char *skin ) {
	// The path without an ending. It serves as the shader's name and, with an ending added, as
	// that of the skin, picture and mask files.
	return std::string( "models/players/zoruda/" ) + skin;
}

// The skin that wears a colour of the client game's choosing (the player's own, or the team's):
// the suit's cell of its mask is opaque, and there the entity's colour replaces the picture's
// neutral grey; the rest is the default skin's.
constexpr const char *kColorSkin = "color";
// Must equal SUIT; another value would let the entity's colour show through the wrong part.
constexpr int kSuitCell = 0;

std::vector<Colour> SkinPalette( const SkinColours &s ) {
	// In the order of Cell: suit, limbs, armour, then boots, gloves, visor, helmet and belt, which
	// all skins share.
	return { s.suit, s.limbs, s.armour, { 34, 34, 40 }, { 92, 92, 98 }, { 130, 240, 255 }, { 178, 182, 192 },
		{ 110, 84, 50 } };
}

}  // namespace

// The rows of the finished table, aliases included, in number order.
const std::vector<PlayerAnimation> &ShippedPlayerAnimations() {
	static const std::vector<PlayerAnimation> rows = [] {
		std::vector<PlayerAnimation> r;
		for( const Animation &a : AllAnimations() )
			r.push_back( a.row );
		return r;
	}();
	return rows;
}

// One past the highest last frame. Aliases point back at earlier frames and don't raise it.
// "taunt" ends at 211, so the count is 212.
int ShippedPlayerFrames() {
	int frames = 0;
	for( const PlayerAnimation &a : ShippedPlayerAnimations() )
		frames = std::max( frames, a.last + 1 );
	return frames;
}

std::string ShippedPlayerAnimationConfig() {
	std::string out =
		"// Animations of the player model \"zoruda\", one row per animation number from 1 to 49:\n"
		"// first frame, last frame, frames at the end that loop (0: plays once), frames per second.\n"
		"// The lower and upper parts share these frame numbers; the head has one frame.\n";
	for( const PlayerAnimation &a : ShippedPlayerAnimations() ) {
		char row[128];
		// The number and name stand behind "//" as a remark. The four figures before it are the
		// data, and the row's place in the file gives the animation number.
		snprintf( row, sizeof( row ), "%-4d %-4d %-3d %-3d // %d %s\n", a.first, a.last, a.looping, a.fps, a.number, a.name );
		out += row;
	}
	return out;
}

// Writes the three models, the configuration, and a skin and palette texture for each colouring.
// The lower and upper models get the same number of frames, since the configuration numbers both
// alike.
std::vector<ShippedFile> ShippedPlayerFiles() {
	std::vector<ShippedFile> files;
	const int frames = ShippedPlayerFrames();
	const std::string skin = SkinShader( "default" );
	ModelSpec lower;
	lower.frames = frames;
	// The mesh and its tags ask PosesAt separately for the same frame. It depends on nothing but
	// the frame number, so they agree.
	lower.meshes = { { "legs", skin, []( MeshBuilder &b, int f ) { BuildLegs( b, PosesAt( f ).lower ); } } };
	lower.tags = { { "tag_torso", []( int f ) { return TorsoTag( PosesAt( f ).lower ); } } };
	ModelSpec upper;
	upper.frames = frames;
	upper.meshes = { { "torso", skin, []( MeshBuilder &b, int f ) { BuildTorso( b, PosesAt( f ).upper ); } } };
	upper.tags = { { "tag_head", []( int f ) { return HeadTag( PosesAt( f ).upper ); } },
		{ "tag_weapon", []( int f ) { return WeaponTag( PosesAt( f ).upper ); } } };
	ModelSpec head;
	head.meshes = { { "head", skin, []( MeshBuilder &b, int ) { BuildHead( b ); } } };
	files.push_back( { "models/players/zoruda/lower.md3", WriteModel( lower ) } );
	files.push_back( { "models/players/zoruda/upper.md3", WriteModel( upper ) } );
	files.push_back( { "models/players/zoruda/head.md3", WriteModel( head ) } );

	const std::string cfg = ShippedPlayerAnimationConfig();
	files.push_back( { kShippedPlayerConfig, ShippedBytes( cfg.begin(), cfg.end() ) } );
	// A copy of the default skin with the suit in neutral grey, the cell that the mask opens to
	// the entity's colour.
	SkinColours color = kSkins[0];
	color.name = kColorSkin;
	color.suit = { 200, 200, 204 };
	for( const SkinColours &s : kSkins ) {
		const std::string shader = SkinShader( s.name );
		// "legs", "torso" and "head" must be the mesh names given to the three models above, as
		// each line ties a mesh to its shader.
		const std::string text = "legs," + shader + "\ntorso," + shader + "\nhead," + shader + "\n";
		files.push_back( { shader + ".skin", ShippedBytes( text.begin(), text.end() ) } );
		files.push_back( { shader + ".tga", PaletteTexture( SkinPalette( s ) ) } );
	}
	// Written apart from the loop because this skin also needs a mask.
	const std::string shader = SkinShader( kColorSkin );
	const std::string text = "legs," + shader + "\ntorso," + shader + "\nhead," + shader + "\n";
	files.push_back( { shader + ".skin", ShippedBytes( text.begin(), text.end() ) } );
	files.push_back( { shader + ".tga", PaletteTexture( SkinPalette( color ) ) } );
	files.push_back( { shader + "_mask.tga", PaletteMask( { kSuitCell } ) } );
	return files;
}

// The material names the skin's picture and, last, the mask that ShippedPlayerFiles writes under
// the same name; a change to the "_mask" ending has to be made in both. ModelsScript puts this
// text at the end of its own.
std::string ShippedPlayerShaders() {
	const std::string shader = SkinShader( kColorSkin );
	return "\n" + shader + "\n{\n\t{\n\t\tmaterial " + shader + " $blankbumpimage - - " + shader + "_mask\n\t}\n}\n";
}

}  // namespace testsupport
