// Wildcard matching: stars, question marks, sets, ranges, escapes and the case flag.
#include <gtest/gtest.h>

#include "qcommon/qcommon.h"

namespace {

// Runs one table of pattern and text pairs through glob_match and compares each result with the
// expected 1 or 0.
TEST( glob_match, TableOfPatterns ) {
	// With casecmp 0 plain letters match in either case, but sets and escaped characters stay
	// exact: "[a-c]x" refuses "Bx" and "\\A" refuses "a". A "]" right after the opening bracket is
	// a member of the set. A set left open or a backslash at the very end makes the match fail,
	// even when the text before it fits.
	struct { const char *pattern, *text; int casecmp; int match; } cases[] = {
		{ "", "", 0, 1 }, { "", "a", 0, 0 },
		{ "*", "", 0, 1 }, { "*", "anything", 0, 1 },
		{ "sv_*", "SV_Cheats", 0, 1 }, { "sv_*", "SV_Cheats", 1, 0 },
		{ "a?c", "abc", 0, 1 }, { "a?c", "ac", 0, 0 },
		{ "*?", "", 0, 0 }, { "*?", "x", 0, 1 }, { "**x", "abx", 0, 1 },
		{ "[a-c]x", "bx", 0, 1 }, { "[a-c]x", "Bx", 0, 0 },
		{ "[!a-c]x", "dx", 0, 1 }, { "[!a-c]x", "ax", 0, 0 }, { "[^a]", "b", 0, 1 },
		{ "[]]", "]", 0, 1 }, { "[]a]", "a", 0, 1 }, { "[a-]", "-", 0, 1 }, { "[ab", "a", 0, 0 },
		{ "[\\]]", "]", 0, 1 }, { "[a-\\z]", "m", 0, 1 },
		{ "\\*", "*", 0, 1 }, { "\\*", "x", 0, 0 }, { "a\\*b", "axb", 0, 0 }, { "\\A", "a", 0, 0 },
		{ "*.cfg", "autoexec.cfg", 0, 1 }, { "*.cfg", "autoexec.cfg.bak", 0, 0 },
		{ "*[0-9]", "map12", 0, 1 }, { "*\\?", "why?", 0, 1 }, { "*\\?", "why", 0, 0 },
		{ "A*", "abc", 0, 1 }, { "a*c*e", "abcde", 0, 1 }, { "a*c*e", "abcd", 0, 0 },
		{ "abc\\", "abc", 0, 0 }, { "*\\", "abc", 0, 0 }, { "[a\\", "a", 0, 0 }, { "[a-\\", "a", 0, 0 },
		{ "[", "", 0, 0 }, { "?", "", 0, 0 },
	};
	// The message repeats the whole row, since the rows carry no names.
	for( const auto &c : cases )
		EXPECT_EQ( glob_match( c.pattern, c.text, c.casecmp ), c.match )
			<< "pattern \"" << c.pattern << "\" text \"" << c.text << "\" casecmp " << c.casecmp;
}

} // namespace
