// The shipped sounds, synthesized: tones with pitch sweeps and envelopes, filtered noise bursts and
// a buzzing voice through two formant filters for the announcer, whose lines are short syllable
// patterns (one pitch and vowel per syllable), in two voices for the numbered ones.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

#include "support/shipped_data.h"
#include "support/wav_file.h"

namespace testsupport {

namespace {

// Renders a set of named sounds to WAV bytes purely from code. ShippedSoundFiles walks the name
// table and ShippedSound turns each name into one file: names under the announcer directory go
// through AnnouncerLine, the syllable table and Line, the others through a function in Recipes.
// Both paths mix layers into a fresh Track and end in Finish, which sets the level and treats the
// ends. Layers add to what is already there, while Ring and Drive rework the whole buffer, so the
// order of calls inside a recipe shapes the sound. Noise is seeded from constants, so repeated
// runs draw the same noise.
constexpr double kRate = kShippedSoundRate;
constexpr double kTwoPi = 6.283185307179586;
// Peaks of the files, under full scale so that sounds played together leave the mix room; the
// announcer stands a little above the rest.
constexpr double kEffectPeak = 0.5;
constexpr double kAnnouncerPeak = 0.6;
// Seconds of a loop's tail that Finish folds onto its start; the finished loop is shorter than its
// recipe by this much, so a 0.5 s hum comes out as 0.47 s.
constexpr double kLoopSeam = 0.03;

enum class Wave { Sine, Square, Saw, Triangle };

// Phase counts cycles, not radians, and only its fractional part matters, so callers can let it
// grow without wrapping it. At phase 0 the sine starts at 0, the square at 1, and the saw and
// triangle at -1; the envelope's attack is what hides those starting steps.
double WaveAt( Wave w, double phase ) {
	const double p = phase - std::floor( phase );
	switch( w ) {
		case Wave::Sine: return std::sin( kTwoPi * p );
		case Wave::Square: return p < 0.5 ? 1.0 : -1.0;
		case Wave::Saw: return 2.0 * p - 1.0;
		case Wave::Triangle: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
	}
	// Reached only for a value outside the enumerators, since every case above returns.
	return 0;
}

// A fixed generator, so that the same recipe gives the same file everywhere.
struct Rng {
	uint32_t state;
	// Multiplying the seed spreads neighbouring seeds such as 1, 2 and 3 far apart in the state;
	// without it their first outputs would lie close together.
	explicit Rng( uint32_t seed ) : state( seed * 2654435761u + 12345u ) {}
	double Next() {  // -1..1
		// Relies on unsigned 32-bit wraparound as the modulus, so the state must stay a uint32_t.
		state = state * 1664525u + 1013904223u;
		// Drops the low 8 bits, which repeat soonest in a generator of this kind. The remaining 24
		// bits divided by 2^23 lie in 0 up to but not including 2, so the result can be -1 but not
		// quite 1.
		return (double)( state >> 8 ) / (double)( 1u << 23 ) - 1.0;
	}
};

// Attack, hold at full level, then an exponential fall; `decay` is the time to fall to 1/e.
struct Envelope {
	double attack = 0.005, hold = 0, decay = 0.1;
	// Takes seconds from the start of the layer. With attack 0.002, hold 0 and decay 0.1, the
	// level is 0 at t = 0, 1 at 0.002 and about 0.37 at 0.102. An attack of 0 skips the first
	// branch and so never divides by it, but decay must not be 0. The fall has no end of its own:
	// the layer's length cuts it off.
	double At( double t ) const {
		if( t < attack )
			return t / attack;
		t -= attack;
		if( t < hold )
			return 1.0;
		return std::exp( -( t - hold ) / decay );
	}
};

// A two-pole resonant band-pass (a state-variable filter), for formants and coloured noise.
struct BandPass {
	// Filter memory carried from one sample to the next, so each layer needs its own instance,
	// starting from zero.
	double low = 0, band = 0;
	double Run( double in, double freq, double q ) {
		// Capping the frequency at a sixth of the sample rate keeps f at or below 2 * sin(pi / 6)
		// = 1; a larger f brings this filter towards instability, where its output grows without
		// bound. The coefficient is recomputed for each sample because the callers sweep the
		// centre.
		const double f = 2.0 * std::sin( M_PI * std::min( freq, kRate / 6 ) / kRate );
		low += f * band;
		// Uses the low value just updated, and band is updated last from high; changing this order
		// changes the filter and its stability. Dividing by q sets the damping, so a higher q
		// gives a narrower band and also a louder one at its centre, which shifts the balance
		// against the other layers.
		const double high = in - low - band / q;
		band += f * high;
		return band;
	}
};

// A mono mixing buffer in doubles. Tone, Noise and Voice add their samples at a given time and
// lengthen the buffer when needed, so layers may overlap and exceed 1 freely; Finish brings the
// sum to its final level.
class Track {
public:
	std::vector<double> s;

	// Only ever grows the buffer, filling with silence, so a short layer added after a long one
	// does not cut it.
	void Ensure( size_t n ) {
		if( s.size() < n )
			s.resize( n, 0.0 );
	}
	static size_t Samples( double seconds ) { return (size_t)std::lround( seconds * kRate ); }

	// A tone sweeping exponentially from f0 to f1 over its length.
	void Tone( double at, double length, double f0, double f1, Wave wave, double amp, Envelope env ) {
		const size_t start = Samples( at ), n = Samples( length );
		Ensure( start + n );
		double phase = 0;
		for( size_t i = 0; i < n; i++ ) {
			const double t = (double)i / kRate, k = (double)i / (double)n;
			// Equal steps in time give equal pitch ratios: 330 to 660 Hz passes about 467 Hz at
			// the halfway point, not 495. Both frequencies must be above zero for the ratio and
			// power to make sense.
			const double f = f0 * std::pow( f1 / f0, k );
			s[start + i] += amp * env.At( t ) * WaveAt( wave, phase );
			// Phase is summed from the momentary frequency instead of computed as f * t, which
			// would give a wrong pitch while f changes.
			phase += f / kRate;
		}
	}

	// Noise through a band-pass whose centre sweeps from c0 to c1 (q: its sharpness).
	void Noise( double at, double length, double c0, double c1, double q, double amp, Envelope env, uint32_t seed ) {
		const size_t start = Samples( at ), n = Samples( length );
		Ensure( start + n );
		// A new generator and filter for each call, so a layer's noise depends on its own
		// arguments and not on what was rendered before it.
		Rng rng( seed );
		BandPass bp;
		for( size_t i = 0; i < n; i++ ) {
			const double t = (double)i / kRate, k = (double)i / (double)n;
			const double c = c0 * std::pow( c1 / c0, k );
			s[start + i] += amp * env.At( t ) * bp.Run( rng.Next(), c, q );
		}
	}

	// A buzzing voice: a saw from p0 to p1 through two formant filters gliding from vowel a to b.
	void Voice( double at, double length, double p0, double p1, const double a[2], const double b[2], double amp ) {
		const size_t start = Samples( at ), n = Samples( length );
		Ensure( start + n );
		BandPass f1, f2;
		double phase = 0;
		// Attack and hold end 0.05 s before the voice does, leaving the fall to reach about 0.19
		// at the cut. The length must be at least 0.07 s; below that the hold turns negative and
		// the level drops abruptly after the attack. The shortest syllables in kLines are exactly
		// 0.07.
		const Envelope env{ 0.02, length - 0.07, 0.03 };
		for( size_t i = 0; i < n; i++ ) {
			const double t = (double)i / kRate, k = (double)i / (double)n;
			// An exponential glide like that of Tone, with a vibrato of one percent at 5.5 Hz so
			// that the pitch is not dead steady.
			const double pitch = p0 * std::pow( p1 / p0, k ) * ( 1.0 + 0.01 * std::sin( kTwoPi * 5.5 * t ) );
			const double src = WaveAt( Wave::Saw, phase );
			// The formants glide linearly, and both filters hear the same saw. The second is mixed
			// in at 0.6 to keep the upper formant below the lower one.
			const double v = f1.Run( src, a[0] + ( b[0] - a[0] ) * k, 6 ) + 0.6 * f2.Run( src, a[1] + ( b[1] - a[1] ) * k, 8 );
			s[start + i] += amp * env.At( t ) * v;
			phase += pitch / kRate;
		}
	}

	// Ring modulation of everything so far by a sine (metallic colour).
	void Ring( double freq, double depth ) {
		for( size_t i = 0; i < s.size(); i++ )
			s[i] *= 1.0 - depth + depth * std::sin( kTwoPi * freq * (double)i / kRate );
	}

	// A soft clip, for the distorted sounds.
	void Drive( double gain ) {
		for( double &v : s )
			v = std::tanh( v * gain );
	}

	// Peak-normalized 16-bit samples. A sound that does not loop fades out. A loop's last
	// kLoopSeam seconds are folded onto its start, fading from them into the start, so that its
	// first sample continues its last as the sound itself would: it wraps without a step.
	std::vector<int16_t> Finish( double peak, bool loop ) const {
		std::vector<double> v = s;
		if( loop ) {
			// Limiting the seam to half the sound keeps the folded tail clear of the samples being
			// written, and leaves something over even for a very short loop.
			const size_t seam = std::min( Samples( kLoopSeam ), v.size() / 2 );
			const size_t n = v.size() - seam;
			for( size_t i = 0; i < seam; i++ ) {
				const double w = (double)i / (double)seam;
				// At i = 0 the weight is 0, so the first sample becomes v[n], the one that
				// followed the last kept sample v[n - 1]. By the end of the seam the original
				// start has taken over.
				v[i] = v[i] * w + v[n + i] * ( 1.0 - w );
			}
			v.resize( n );
		}
		// Measured after folding, since the fold can change the peak. The tiny floor keeps a
		// silent track from dividing by zero; it simply stays silent.
		double top = 1e-9;
		for( double x : v )
			top = std::max( top, std::fabs( x ) );
		std::vector<int16_t> out( v.size() );
		// A loop gets no fade, as that would put a dip at each wrap; the test below is then never
		// true and its division by zero is not reached. Otherwise the gain runs from 1 down to
		// 1/256 on the last sample.
		const size_t fade = loop ? 0 : std::min<size_t>( 256, v.size() );
		for( size_t i = 0; i < v.size(); i++ ) {
			double x = v[i] / top * peak;
			if( i >= v.size() - fade )
				x *= (double)( v.size() - i ) / (double)fade;
			// Stays in 16-bit range as long as peak is at most 1: 0.6 reaches about 19660.
			out[i] = (int16_t)std::lround( x * 32767.0 );
		}
		return out;
	}
};

// ---- the announcer ----

// Formant pairs of the vowels the lines use.
const std::map<char, std::array<double, 2>> kVowels = {
	{ 'a', { 750, 1200 } }, { 'e', { 500, 1750 } }, { 'i', { 320, 2250 } }, { 'o', { 480, 850 } },
	{ 'u', { 340, 800 } },
};

// One sung unit of an announcer line. Both vowels must be keys of kVowels, apart from '-' in
// glideTo, or Line throws; semitones may be negative.
struct Syllable {
	char vowel, glideTo;    // the vowel and the one it glides into ('-' none)
	int semitones;          // pitch above the voice's base
	double length;          // seconds
	char onset;             // 'p' a plosive burst, 's' a hiss, 'n' none
};

struct AnnouncerVoice {
	double base;            // pitch of semitone 0
	// Multiplies both formants of every vowel: 1.12 moves the 750 Hz of 'a' to 840 Hz, which makes
	// the voice sound smaller as well as higher.
	double formantScale;
	// Line multiplies this by 100 and counts up per burst, so the two voices draw different noise
	// for the same line.
	uint32_t seed;
};
const AnnouncerVoice kVoices[2] = { { 118, 1.0, 1 }, { 160, 1.12, 2 } };

// Lays the syllables end to end with a running start time and finishes them as a sound that does
// not loop. For "fight" in the first voice, the hiss starts at 0.02 s, the voice runs from 0.07 to
// 0.37 s at about 149 Hz (118 * 2^(4/12)), and the track ends at 0.445 s.
std::vector<int16_t> Line( const std::vector<Syllable> &syllables, const AnnouncerVoice &voice ) {
	Track t;
	double at = 0.02;
	uint32_t seed = voice.seed * 100;
	for( const Syllable &sy : syllables ) {
		const auto &v0 = kVowels.at( sy.vowel );
		// Without a glide the target is the same vowel, so the formants stand still.
		const auto &v1 = kVowels.at( sy.glideTo == '-' ? sy.vowel : sy.glideTo );
		const double a[2] = { v0[0] * voice.formantScale, v0[1] * voice.formantScale };
		const double b[2] = { v1[0] * voice.formantScale, v1[1] * voice.formantScale };
		const double p = voice.base * std::pow( 2.0, sy.semitones / 12.0 );
		double onset = 0;
		if( sy.onset == 'p' ) {
			t.Noise( at, 0.03, 1800, 900, 1.5, 0.9, { 0.001, 0, 0.01 }, ++seed );
			// The voice comes in before the 0.03 s burst is over, so consonant and vowel run
			// together; the hiss below overlaps in the same way.
			onset = 0.02;
		} else if( sy.onset == 's' ) {
			t.Noise( at, 0.07, 5000, 4000, 2, 0.5, { 0.02, 0.02, 0.02 }, ++seed );
			onset = 0.05;
		}
		// Each syllable falls six percent in pitch, which gives it a spoken rather than a sung
		// contour.
		t.Voice( at + onset, sy.length, p, p * 0.94, a, b, 1.0 );
		at += onset + sy.length + 0.025;
	}
	// Adds silence after the last syllable, so that the fade in Finish falls there and not on the
	// voice.
	t.Ensure( Track::Samples( at + 0.05 ) );
	return t.Finish( kAnnouncerPeak, false );
}

// The lines by their file name without the voice number.
const std::map<std::string, std::vector<Syllable>> kLines = {
	{ "fight", { { 'a', 'i', 4, 0.30, 's' } } },
	{ "pleasereadyup", { { 'i', '-', 5, 0.13, 'p' }, { 'e', '-', 4, 0.12, 'n' }, { 'i', '-', 3, 0.10, 'p' },
		{ 'u', '-', 1, 0.16, 'p' } } },
	{ "readyupalready", { { 'e', '-', 5, 0.10, 'n' }, { 'i', '-', 5, 0.08, 'p' }, { 'u', '-', 4, 0.11, 'p' },
		{ 'o', '-', 7, 0.12, 'n' }, { 'e', '-', 5, 0.10, 'n' }, { 'i', '-', 2, 0.14, 'p' } } },
	{ "vote_called", { { 'o', '-', 3, 0.16, 's' }, { 'o', '-', 1, 0.20, 'p' } } },
	{ "vote_failed", { { 'o', '-', 3, 0.16, 's' }, { 'e', 'i', 2, 0.16, 's' }, { 'e', '-', -2, 0.14, 'n' } } },
	{ "vote_passed", { { 'o', '-', 3, 0.16, 's' }, { 'a', '-', 5, 0.22, 'p' } } },
	{ "vote_now", { { 'o', '-', 3, 0.16, 's' }, { 'a', 'u', 3, 0.24, 'n' } } },
	{ "get_ready_to_fight", { { 'e', '-', 2, 0.10, 'p' }, { 'e', '-', 4, 0.10, 'n' }, { 'i', '-', 4, 0.08, 'p' },
		{ 'u', '-', 3, 0.09, 'p' }, { 'a', 'i', 7, 0.26, 's' } } },
	{ "ready", { { 'e', '-', 4, 0.14, 'n' }, { 'i', '-', 2, 0.16, 'p' } } },
	{ "3", { { 'i', '-', 7, 0.28, 's' } } },
	{ "2", { { 'u', '-', 5, 0.28, 'p' } } },
	{ "1", { { 'o', 'a', 3, 0.30, 'n' } } },
	{ "going_to_overtime", { { 'o', '-', 2, 0.10, 'p' }, { 'i', '-', 2, 0.08, 'n' }, { 'u', '-', 1, 0.08, 'p' },
		{ 'o', '-', 4, 0.11, 'n' }, { 'e', '-', 4, 0.09, 's' }, { 'a', 'i', 1, 0.22, 'p' } } },
	{ "overtime", { { 'o', '-', 5, 0.14, 'n' }, { 'e', '-', 4, 0.11, 's' }, { 'a', 'i', 1, 0.24, 'p' } } },
	{ "suddendeath", { { 'u', '-', 3, 0.13, 's' }, { 'e', '-', 2, 0.11, 'p' }, { 'e', '-', -1, 0.24, 'p' } } },
	{ "game_over", { { 'e', 'i', 4, 0.18, 'p' }, { 'o', '-', 2, 0.14, 'n' }, { 'e', '-', -3, 0.24, 's' } } },
	{ "taken_lead", { { 'e', 'i', 4, 0.14, 'p' }, { 'e', '-', 3, 0.10, 'p' }, { 'e', '-', 3, 0.07, 'n' },
		{ 'i', '-', 7, 0.24, 'n' } } },
	{ "tied_lead", { { 'a', 'i', 4, 0.16, 'p' }, { 'o', '-', 3, 0.10, 's' }, { 'e', '-', 3, 0.07, 'n' },
		{ 'i', '-', 4, 0.22, 'n' } } },
	{ "lost_lead", { { 'o', '-', 4, 0.18, 'n' }, { 'e', '-', 2, 0.07, 'n' }, { 'i', '-', -3, 0.24, 'n' } } },
	{ "team_tied_lead", { { 'i', '-', 5, 0.14, 'p' }, { 'a', 'i', 4, 0.16, 'p' }, { 'o', '-', 3, 0.10, 's' },
		{ 'i', '-', 4, 0.22, 'n' } } },
	{ "team_lost_lead", { { 'i', '-', 5, 0.14, 'p' }, { 'o', '-', 4, 0.16, 'n' }, { 'e', '-', 2, 0.07, 'n' },
		{ 'i', '-', -3, 0.22, 'n' } } },
	{ "timeout", { { 'a', 'i', 4, 0.18, 'p' }, { 'a', 'u', 0, 0.22, 'p' } } },
	{ "timein", { { 'a', 'i', 2, 0.18, 'p' }, { 'i', '-', 5, 0.22, 'n' } } },
	{ "matchresumed", { { 'a', '-', 4, 0.14, 's' }, { 'i', '-', 3, 0.10, 's' }, { 'u', '-', 1, 0.22, 'p' } } },
};

// ---- the other sounds ----

struct Recipe {
	// Handed to Finish, and also what ShippedLoopSounds selects by.
	bool loop;
	// Fills an empty Track; it runs anew for each request and keeps no state between them.
	std::function<void( Track & )> make;
};

// For struck sounds: a 2 ms rise, just long enough to avoid a click, then an immediate fall.
Envelope Hit( double decay ) { return { 0.002, 0, decay }; }
Envelope Swell( double attack, double hold, double decay ) { return { attack, hold, decay }; }

// Three layers: a noise body sweeping down, a sine thump under it, and a short bright crack 10 ms
// in. With low 60 and length 1.1 the thump falls from 96 to 30 Hz over 0.66 s. The crack takes
// another seed so that it does not repeat the body's noise.
void Explosion( Track &t, double low, double length, uint32_t seed ) {
	t.Noise( 0, length, 1400, 90, 0.8, 1.0, Hit( length * 0.28 ), seed );
	t.Tone( 0, length * 0.6, low * 1.6, low * 0.5, Wave::Sine, 0.9, Hit( length * 0.18 ) );
	t.Noise( 0.01, length * 0.5, 3000, 600, 1.2, 0.3, Hit( 0.06 ), seed + 7 );
}

// Plays the notes one step apart, each lasting 2.5 steps so that it rings into the next ones, with
// a soft sine an octave above. Three notes at step 0.07 start at 0, 0.07 and 0.14 s and end at
// 0.315 s. A ring of 0 leaves out the modulation, which otherwise covers the whole phrase.
void Pickup( Track &t, std::initializer_list<double> notes, Wave wave, double step, double ring ) {
	double at = 0;
	for( double f : notes ) {
		t.Tone( at, step * 2.5, f, f, wave, 0.6, Hit( step * 1.2 ) );
		t.Tone( at, step * 2.5, f * 2, f * 2, Wave::Sine, 0.2, Hit( step ) );
		at += step;
	}
	if( ring > 0 )
		t.Ring( ring, 0.3 );
}

// Noise falling to 30 percent of its starting centre over a pitched sweep; for hiss 3500 the
// centre ends at 1050 Hz. All decays scale with length, so a longer shot keeps its shape.
void Shot( Track &t, double hiss, double f0, double f1, double length, Wave wave, uint32_t seed ) {
	t.Noise( 0, length, hiss, hiss * 0.3, 1.0, 0.9, Hit( length * 0.25 ), seed );
	t.Tone( 0, length, f0, f1, wave, 0.6, Hit( length * 0.3 ) );
}

// One held vowel, the same formants at both ends, with rasp as the level of noise laid over it.
// The noise slides from twice the first formant down to it, 1500 to 750 Hz for 'a'. The length
// limit of Voice applies here too.
void Grunt( Track &t, double p0, double p1, double length, char vowel, double rasp, uint32_t seed ) {
	const auto &v = kVowels.at( vowel );
	const double f[2] = { v[0], v[1] };
	t.Voice( 0, length, p0, p1, f, f, 1.0 );
	t.Noise( 0, length, v[0] * 2, v[0], 2, rasp, Swell( 0.01, length * 0.5, 0.05 ), seed );
}

void Hum( Track &t, double f, double length, double buzz, double wobble ) {
	// whole cycles of every partial, so that the loop has no seam
	t.Tone( 0, length, f, f, Wave::Saw, 0.5 * buzz, { 1e-6, length, 1 } );
	// The flat envelope keeps the level constant to the end, as a loop needs. It does make sample
	// 0 silent, but Finish replaces that sample when it folds the tail.
	t.Tone( 0, length, f * 2, f * 2, Wave::Sine, 0.5, { 1e-6, length, 1 } );
	if( wobble > 0 )
		t.Ring( wobble, 0.25 );
}

// A brief scuff of noise around centre plus a low thud that is the same for every step, so
// variants differ in centre and seed.
void Footstep( Track &t, double centre, uint32_t seed ) {
	t.Noise( 0, 0.09, centre, centre * 0.5, 1.4, 1.0, Hit( 0.018 ), seed );
	t.Tone( 0, 0.06, 130, 80, Wave::Sine, 0.5, Hit( 0.02 ) );
}

// Going in, the noise sweeps down from 3500 to 700 Hz; coming out, it rises from 1200 to 2800 Hz.
// Seven short rising blips on top stand for bubbles.
void Splash( Track &t, double length, bool in, uint32_t seed ) {
	t.Noise( 0, length, in ? 3500 : 1200, in ? 700 : 2800, 0.9, 1.0, Hit( length * 0.3 ), seed );
	Rng rng( seed );
	for( int i = 0; i < 7; i++ ) {
		// Next() spans -1 to 1, so a blip starts between 0.1 and 0.7 of the length. Position is
		// drawn before pitch, and swapping the two draws would change every splash.
		const double at = length * 0.1 + length * 0.6 * ( 0.5 + 0.5 * rng.Next() );
		// Gives 500 to 1300 Hz.
		const double f = 500 + 400 * ( 1 + rng.Next() );
		t.Tone( at, 0.05, f, f * 1.8, Wave::Sine, 0.25, Hit( 0.015 ) );
	}
}

// Built on the first call and kept for the rest of the program, so references into it stay valid.
// Keys leave out the leading "sounds/". Trailing integers in the noisy recipes are seeds: changing
// one changes the generated file.
const std::map<std::string, Recipe> &Recipes() {
	static const std::map<std::string, Recipe> recipes = {
		// pickups: weapons clack, ammunition clicks, armour rings low to high by strength, health rises
		{ "items/weapon_pickup", { false, []( Track &t ) {
			t.Noise( 0, 0.06, 2500, 1500, 2, 0.8, Hit( 0.015 ), 1 );
			t.Noise( 0.08, 0.06, 2000, 1200, 2, 0.8, Hit( 0.015 ), 2 );
			t.Tone( 0.08, 0.3, 330, 660, Wave::Triangle, 0.5, Hit( 0.09 ) ); } } },
		{ "items/ammo_pickup", { false, []( Track &t ) {
			t.Noise( 0, 0.05, 3000, 2000, 3, 1, Hit( 0.01 ), 3 );
			t.Noise( 0.07, 0.05, 3400, 2400, 3, 1, Hit( 0.01 ), 4 ); } } },
		{ "items/armor_shard", { false, []( Track &t ) { Pickup( t, { 1320, 1760 }, Wave::Sine, 0.05, 0 ); } } },
		{ "items/armor_green", { false, []( Track &t ) { Pickup( t, { 392, 494, 587 }, Wave::Square, 0.07, 37 ); } } },
		{ "items/armor_yellow", { false, []( Track &t ) { Pickup( t, { 330, 415, 494, 659 }, Wave::Square, 0.07, 41 ); } } },
		{ "items/armor_red", { false, []( Track &t ) { Pickup( t, { 220, 277, 330, 440, 554 }, Wave::Square, 0.07, 29 ); } } },
		{ "items/health_5", { false, []( Track &t ) { Pickup( t, { 880, 1175 }, Wave::Triangle, 0.05, 0 ); } } },
		{ "items/health_25", { false, []( Track &t ) { Pickup( t, { 523, 659, 784 }, Wave::Triangle, 0.06, 0 ); } } },
		{ "items/health_50", { false, []( Track &t ) { Pickup( t, { 440, 554, 659, 880 }, Wave::Triangle, 0.06, 0 ); } } },
		{ "items/megahealth", { false, []( Track &t ) {
			Pickup( t, { 392, 494, 587, 784, 988, 1175 }, Wave::Triangle, 0.06, 0 );
			// An octave below the first note. It also sets the length, as the notes are over after
			// 0.45 s and this lasts 0.6.
			t.Tone( 0, 0.6, 196, 196, Wave::Sine, 0.4, Swell( 0.05, 0.2, 0.2 ) ); } } },
		{ "items/quad_pickup", { false, []( Track &t ) {
			t.Tone( 0, 0.7, 110, 220, Wave::Saw, 0.6, Swell( 0.02, 0.2, 0.25 ) );
			// A fifth above the first tone throughout, since both rise by an octave over the same
			// time.
			t.Tone( 0, 0.7, 165, 330, Wave::Saw, 0.4, Swell( 0.02, 0.2, 0.25 ) );
			t.Ring( 12, 0.5 ); } } },
		{ "items/quad_fire", { false, []( Track &t ) {
			t.Tone( 0, 0.35, 70, 55, Wave::Square, 0.8, Hit( 0.12 ) );
			t.Drive( 2.5 ); } } },
		{ "items/quad_spawn", { false, []( Track &t ) {
			t.Noise( 0, 0.8, 300, 3000, 2, 0.6, Swell( 0.5, 0, 0.15 ), 5 );
			t.Tone( 0, 0.8, 110, 440, Wave::Saw, 0.4, Swell( 0.5, 0, 0.15 ) ); } } },
		{ "items/shell_pickup", { false, []( Track &t ) {
			t.Tone( 0, 0.6, 660, 330, Wave::Triangle, 0.6, Swell( 0.01, 0.1, 0.2 ) );
			t.Tone( 0, 0.6, 990, 495, Wave::Sine, 0.4, Swell( 0.01, 0.1, 0.2 ) );
			t.Ring( 23, 0.4 ); } } },
		{ "items/shell_spawn", { false, []( Track &t ) {
			t.Noise( 0, 0.7, 4000, 800, 3, 0.5, Swell( 0.3, 0, 0.15 ), 6 );
			t.Tone( 0, 0.7, 330, 990, Wave::Triangle, 0.4, Swell( 0.4, 0, 0.15 ) ); } } },
		{ "items/regen_pickup", { false, []( Track &t ) {
			// Four overlapping chirps, each climbing by a factor of 1.5: the first from 300 to 450
			// Hz, the last from 600 to 900 Hz at 0.3 s.
			for( int i = 0; i < 4; i++ )
				t.Tone( 0.1 * i, 0.25, 300 + 100 * i, 450 + 150 * i, Wave::Sine, 0.6, Hit( 0.08 ) ); } } },
		{ "items/regen_spawn", { false, []( Track &t ) {
			t.Tone( 0, 0.7, 200, 600, Wave::Sine, 0.6, Swell( 0.4, 0, 0.15 ) );
			t.Ring( 8, 0.6 ); } } },
		{ "items/item_respawn", { false, []( Track &t ) {
			t.Tone( 0, 0.3, 600, 1200, Wave::Sine, 0.6, Swell( 0.15, 0, 0.06 ) );
			t.Noise( 0, 0.3, 2000, 6000, 4, 0.2, Swell( 0.15, 0, 0.06 ), 7 ); } } },

		// weapons
		{ "weapons/weapon_noammo", { false, []( Track &t ) { t.Noise( 0, 0.05, 4000, 3000, 4, 1, Hit( 0.006 ), 8 ); } } },
		{ "weapons/rocket_fly_weak", { true, []( Track &t ) { Hum( t, 60, 0.5, 0.6, 10 ); t.Noise( 0, 0.5, 900, 900, 1, 0.15, { 1e-6, 1, 1 }, 9 ); } } },
		{ "weapons/rocket_fly_strong", { true, []( Track &t ) { Hum( t, 80, 0.5, 0.9, 14 ); t.Noise( 0, 0.5, 1300, 1300, 1, 0.2, { 1e-6, 1, 1 }, 10 ); } } },
		{ "weapons/plasmagun_weak_fly", { true, []( Track &t ) { Hum( t, 240, 0.25, 0.3, 20 ); } } },
		{ "weapons/plasmagun_strong_fly", { true, []( Track &t ) { Hum( t, 300, 0.25, 0.5, 24 ); } } },
		{ "weapons/laser_weak_hum", { true, []( Track &t ) { Hum( t, 180, 0.5, 0.4, 0 ); } } },
		{ "weapons/laser_strong_hum", { true, []( Track &t ) { Hum( t, 220, 0.5, 0.7, 0 ); } } },
		{ "weapons/laser_weak_quad_hum", { true, []( Track &t ) { Hum( t, 180, 0.5, 0.4, 16 ); t.Drive( 2 ); } } },
		{ "weapons/laser_strong_quad_hum", { true, []( Track &t ) { Hum( t, 220, 0.5, 0.7, 16 ); t.Drive( 2 ); } } },
		{ "weapons/laser_weak_stop", { false, []( Track &t ) { t.Tone( 0, 0.25, 360, 90, Wave::Saw, 0.6, Hit( 0.08 ) ); } } },
		{ "weapons/laser_strong_stop", { false, []( Track &t ) { t.Tone( 0, 0.25, 440, 110, Wave::Saw, 0.6, Hit( 0.08 ) ); } } },
		{ "weapons/weapon_activate", { false, []( Track &t ) {
			t.Noise( 0, 0.05, 1500, 1000, 2, 1, Hit( 0.012 ), 11 );
			t.Noise( 0.12, 0.06, 2600, 1800, 3, 1, Hit( 0.01 ), 12 ); } } },
		{ "weapons/weapon_drop", { false, []( Track &t ) { t.Noise( 0, 0.12, 900, 400, 1.5, 1, Hit( 0.03 ), 13 ); } } },
		{ "weapons/gunblade_slash", { false, []( Track &t ) {
			t.Noise( 0, 0.22, 800, 4000, 3, 1, Swell( 0.06, 0, 0.05 ), 14 ); } } },
		{ "weapons/gunblade_blast", { false, []( Track &t ) { Shot( t, 2500, 500, 120, 0.35, Wave::Square, 15 ); } } },
		{ "weapons/machinegun_fire", { false, []( Track &t ) { Shot( t, 3500, 300, 150, 0.12, Wave::Square, 16 ); } } },
		{ "weapons/riotgun_fire", { false, []( Track &t ) { Shot( t, 1800, 140, 60, 0.4, Wave::Saw, 17 ); } } },
		{ "weapons/grenadelauncher_fire", { false, []( Track &t ) {
			t.Tone( 0, 0.25, 220, 90, Wave::Sine, 0.9, Hit( 0.08 ) );
			t.Noise( 0, 0.2, 700, 300, 1, 0.6, Hit( 0.05 ), 18 ); } } },
		{ "weapons/rocketlauncher_fire", { false, []( Track &t ) {
			t.Noise( 0, 0.45, 600, 2500, 1, 1, Swell( 0.01, 0.05, 0.12 ), 19 );
			t.Tone( 0, 0.3, 90, 60, Wave::Saw, 0.6, Hit( 0.1 ) ); } } },
		{ "weapons/plasmagun_fire", { false, []( Track &t ) { t.Tone( 0, 0.14, 1400, 500, Wave::Square, 0.6, Hit( 0.05 ) ); } } },
		{ "weapons/electrobolt_fire", { false, []( Track &t ) {
			t.Tone( 0, 0.5, 2000, 150, Wave::Saw, 0.7, Hit( 0.14 ) );
			t.Noise( 0, 0.5, 6000, 1500, 2, 0.5, Hit( 0.12 ), 20 ); } } },
		{ "weapons/instagun_fire", { false, []( Track &t ) {
			t.Tone( 0, 0.5, 3000, 200, Wave::Sine, 0.7, Hit( 0.16 ) );
			t.Tone( 0, 0.5, 1500, 100, Wave::Square, 0.3, Hit( 0.12 ) ); } } },
		{ "weapons/blade_hit", { false, []( Track &t ) {
			t.Noise( 0, 0.15, 3000, 2000, 6, 1, Hit( 0.04 ), 21 );
			// At this rate the modulation is heard as clashing overtones, not as a throb.
			t.Ring( 1800, 0.6 ); } } },
		{ "weapons/bullet_hit", { false, []( Track &t ) {
			t.Noise( 0, 0.08, 2500, 1500, 2, 1, Hit( 0.015 ), 22 );
			t.Tone( 0.01, 0.15, 2400, 1600, Wave::Sine, 0.3, Hit( 0.04 ) ); } } },
		{ "weapons/gunblade_blast_hit", { false, []( Track &t ) { Explosion( t, 120, 0.45, 23 ); } } },
		{ "weapons/grenade_bounce", { false, []( Track &t ) { t.Tone( 0, 0.1, 700, 600, Wave::Triangle, 1, Hit( 0.03 ) ); } } },
		{ "weapons/grenade_explosion", { false, []( Track &t ) { Explosion( t, 70, 1.0, 24 ); } } },
		{ "weapons/rocket_explosion", { false, []( Track &t ) { Explosion( t, 60, 1.1, 25 ); } } },
		{ "weapons/plasma_hit", { false, []( Track &t ) {
			t.Tone( 0, 0.2, 900, 300, Wave::Square, 0.5, Hit( 0.06 ) );
			t.Noise( 0, 0.2, 2500, 1000, 1.5, 0.6, Hit( 0.05 ), 26 ); } } },
		{ "weapons/bolt_hit", { false, []( Track &t ) {
			t.Noise( 0, 0.4, 5000, 800, 1.5, 1, Hit( 0.1 ), 27 );
			t.Tone( 0, 0.3, 1200, 200, Wave::Saw, 0.4, Hit( 0.08 ) ); } } },
		{ "weapons/insta_hit", { false, []( Track &t ) {
			t.Noise( 0, 0.4, 6000, 1200, 1.5, 1, Hit( 0.1 ), 28 );
			t.Tone( 0, 0.3, 2000, 400, Wave::Sine, 0.5, Hit( 0.08 ) ); } } },

		// players
		{ "players/burn1", { false, []( Track &t ) { Grunt( t, 200, 150, 0.35, 'a', 0.6, 29 ); } } },
		{ "players/burn2", { false, []( Track &t ) { Grunt( t, 220, 160, 0.35, 'e', 0.6, 30 ); } } },
		{ "players/falldeath", { false, []( Track &t ) { Grunt( t, 260, 90, 0.8, 'a', 0.3, 31 ); } } },
		{ "players/jump", { false, []( Track &t ) { Grunt( t, 150, 190, 0.14, 'u', 0.2, 32 ); } } },
		{ "players/dash", { false, []( Track &t ) { t.Noise( 0, 0.2, 500, 1800, 1.5, 1, Swell( 0.03, 0, 0.05 ), 33 ); } } },
		{ "players/walljump", { false, []( Track &t ) {
			Footstep( t, 1500, 34 );
			t.Noise( 0.03, 0.2, 600, 2000, 1.5, 0.6, Swell( 0.03, 0, 0.05 ), 35 ); } } },
		{ "players/fall", { false, []( Track &t ) { Footstep( t, 700, 36 ); Grunt( t, 130, 110, 0.12, 'u', 0.2, 37 ); } } },
		{ "players/pain25", { false, []( Track &t ) { Grunt( t, 170, 150, 0.16, 'u', 0.3, 38 ); } } },
		{ "players/pain50", { false, []( Track &t ) { Grunt( t, 180, 140, 0.2, 'o', 0.4, 39 ); } } },
		{ "players/pain75", { false, []( Track &t ) { Grunt( t, 200, 140, 0.24, 'a', 0.5, 40 ); } } },
		{ "players/pain100", { false, []( Track &t ) { Grunt( t, 230, 140, 0.3, 'a', 0.6, 41 ); } } },
		{ "players/death", { false, []( Track &t ) { Grunt( t, 210, 70, 0.7, 'o', 0.5, 42 ); } } },
		{ "players/gasp", { false, []( Track &t ) { t.Noise( 0, 0.4, 900, 1500, 2, 1, Swell( 0.15, 0.05, 0.1 ), 43 ); } } },
		{ "players/footstep1", { false, []( Track &t ) { Footstep( t, 900, 44 ); } } },
		{ "players/footstep2", { false, []( Track &t ) { Footstep( t, 1000, 45 ); } } },
		{ "players/footstep3", { false, []( Track &t ) { Footstep( t, 1100, 46 ); } } },
		{ "players/footstep4", { false, []( Track &t ) { Footstep( t, 1250, 47 ); } } },

		// the world and movers
		{ "world/jumppad", { false, []( Track &t ) {
			t.Tone( 0, 0.4, 150, 600, Wave::Triangle, 0.8, Hit( 0.15 ) );
			t.Noise( 0, 0.35, 500, 3000, 1.5, 0.5, Hit( 0.12 ), 48 ); } } },
		{ "world/water_in", { false, []( Track &t ) { Splash( t, 0.5, true, 49 ); } } },
		{ "world/water_out", { false, []( Track &t ) { Splash( t, 0.4, false, 50 ); } } },
		{ "world/underwater", { true, []( Track &t ) {
			// Noise does not repeat by itself, so this loop depends on the fold in Finish to wrap
			// smoothly.
			t.Noise( 0, 1.0, 250, 250, 1.2, 1, { 1e-6, 1, 1 }, 51 );
			t.Tone( 0, 1.0, 50, 50, Wave::Sine, 0.3, { 1e-6, 1, 1 } ); } } },
		{ "world/lava_in", { false, []( Track &t ) { Splash( t, 0.5, true, 52 ); t.Noise( 0, 0.5, 400, 200, 1, 1, Hit( 0.2 ), 53 ); } } },
		{ "world/lava_out", { false, []( Track &t ) { Splash( t, 0.4, false, 54 ); t.Noise( 0, 0.4, 400, 200, 1, 1, Hit( 0.15 ), 55 ); } } },
		{ "world/teleport", { false, []( Track &t ) {
			t.Tone( 0, 0.6, 200, 1600, Wave::Sine, 0.6, Swell( 0.05, 0.2, 0.15 ) );
			t.Tone( 0, 0.6, 300, 2400, Wave::Triangle, 0.3, Swell( 0.05, 0.2, 0.15 ) );
			t.Ring( 30, 0.5 ); } } },
		{ "world/respawn", { false, []( Track &t ) {
			t.Tone( 0, 0.5, 1600, 400, Wave::Sine, 0.6, Swell( 0.02, 0.1, 0.15 ) );
			t.Ring( 25, 0.4 ); } } },
		{ "movers/door_start", { false, []( Track &t ) {
			t.Noise( 0, 0.4, 300, 200, 1.5, 1, Swell( 0.02, 0.2, 0.08 ), 56 );
			t.Tone( 0, 0.4, 60, 70, Wave::Saw, 0.5, Swell( 0.02, 0.2, 0.08 ) ); } } },
		{ "movers/door_stop", { false, []( Track &t ) {
			t.Noise( 0, 0.3, 500, 150, 1, 1, Hit( 0.07 ), 57 );
			t.Tone( 0, 0.3, 90, 50, Wave::Sine, 0.8, Hit( 0.08 ) ); } } },
		{ "movers/elevator_move", { true, []( Track &t ) { Hum( t, 50, 0.6, 0.8, 5 ); } } },
		{ "movers/button", { false, []( Track &t ) {
			t.Noise( 0, 0.04, 3000, 2000, 3, 1, Hit( 0.008 ), 58 );
			t.Tone( 0.02, 0.15, 880, 880, Wave::Square, 0.3, Hit( 0.04 ) ); } } },
		{ "misc/hit_water", { false, []( Track &t ) { Splash( t, 0.3, true, 59 ); } } },
		{ "misc/talk", { false, []( Track &t ) {
			t.Tone( 0, 0.08, 1000, 1000, Wave::Sine, 0.6, Hit( 0.05 ) );
			t.Tone( 0.09, 0.1, 1500, 1500, Wave::Sine, 0.6, Hit( 0.05 ) ); } } },
		{ "misc/hit", { false, []( Track &t ) { t.Tone( 0, 0.08, 1800, 1800, Wave::Triangle, 0.8, Hit( 0.03 ) ); } } },
		{ "misc/gib", { false, []( Track &t ) {
			t.Noise( 0, 0.4, 500, 200, 1, 1, Hit( 0.1 ), 60 );
			t.Noise( 0.05, 0.3, 1500, 300, 2, 0.5, Hit( 0.06 ), 61 ); } } },
	};
	return recipes;
}

// An announcer file name: the line and, for numbered ones, the voice (01 or 02).
bool AnnouncerLine( const std::string &name, std::string &line, int &voice ) {
	const std::string prefix = "sounds/announcer/";
	// Any mismatch, including a name shorter than the prefix, returns false and leaves line and
	// voice unset.
	if( name.compare( 0, prefix.size(), prefix ) )
		return false;
	line = name.substr( name.rfind( '/' ) + 1 );
	voice = 0;
	const size_t n = line.size();
	// The length test keeps a bare number such as "3" whole. "fight_02" and "fight02" both become
	// "fight" with voice 1, an index into kVoices; "fight_03" is not split, and the lookup then
	// fails.
	if( n > 2 && line[n - 2] == '0' && ( line[n - 1] == '1' || line[n - 1] == '2' ) ) {
		voice = line[n - 1] - '1';
		line.resize( n - 2 );
		if( !line.empty() && line.back() == '_' )
			line.pop_back();
	}
	return true;
}

// Throws std::invalid_argument for a name that neither table knows, so a missing sound stops the
// caller instead of yielding an empty file.
ShippedBytes ShippedSound( const std::string &name ) {
	std::string line;
	int voice;
	if( AnnouncerLine( name, line, voice ) ) {
		const auto found = kLines.find( line );
		if( found == kLines.end() )
			throw std::invalid_argument( "no announcer line for " + name );
		return WriteWav( Line( found->second, kVoices[voice] ) );
	}
	// Cuts off the first seven characters without checking them, so names are expected to start
	// with "sounds/".
	const auto found = Recipes().find( name.substr( strlen( "sounds/" ) ) );
	if( found == Recipes().end() )
		throw std::invalid_argument( "no recipe for " + name );
	Track t;
	found->second.make( t );
	return WriteWav( t.Finish( kEffectPeak, found->second.loop ) );
}

}  // namespace

// Names come back in the map's sorted order and without ".wav". Announcer lines are absent, as
// Line finishes them as one-shot sounds.
std::vector<std::string> ShippedLoopSounds() {
	std::vector<std::string> loops;
	for( const auto &[name, recipe] : Recipes() )
		if( recipe.loop )
			loops.push_back( "sounds/" + name );
	return loops;
}

// Renders everything anew on each call, in the order of kShippedSounds. One name without a recipe
// or line makes the whole call throw.
std::vector<ShippedFile> ShippedSoundFiles() {
	std::vector<ShippedFile> files;
	for( const char *name : kShippedSounds )
		files.push_back( { std::string( name ) + ".wav", ShippedSound( name ) } );
	return files;
}

}  // namespace testsupport
