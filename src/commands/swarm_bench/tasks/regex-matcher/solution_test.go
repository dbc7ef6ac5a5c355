package regexmatcher

import "testing"

type matchCase struct {
	pattern, text string
	want          bool
}

func run(t *testing.T, cases []matchCase) {
	t.Helper()
	for _, c := range cases {
		if got := Match(c.pattern, c.text); got != c.want {
			t.Fatalf("Match(%q, %q) = %v, want %v", c.pattern, c.text, got, c.want)
		}
	}
}

func TestExact(t *testing.T) {
	run(t, []matchCase{{"abc", "abc", true}, {"abc", "abd", false}, {"abc", "abcd", false}, {"abc", "ab", false}})
}

func TestEmpty(t *testing.T) {
	run(t, []matchCase{{"", "", true}, {"", "a", false}, {"a", "", false}, {"a*", "", true}})
}

func TestDot(t *testing.T) {
	run(t, []matchCase{{"a.c", "abc", true}, {"a.c", "axc", true}, {"a.c", "ac", false}, {"...", "xyz", true}})
}

func TestStar(t *testing.T) {
	run(t, []matchCase{{"ab*c", "ac", true}, {"ab*c", "abbbc", true}, {"ab*c", "abxc", false}, {"a*", "aaaa", true}})
}

func TestDotStar(t *testing.T) {
	run(t, []matchCase{{".*", "", true}, {".*", "anything", true}, {"a.*z", "abcz", true}, {"a.*z", "abc", false}})
}

func TestComplex(t *testing.T) {
	run(t, []matchCase{{"c*a*b", "aab", true}, {"mis*is*p*.", "mississippi", false}, {"mis*is*ip*.", "mississippi", true}})
}

func TestStarAfterDot(t *testing.T) {
	run(t, []matchCase{{"a.*", "a", true}, {".*b", "aaab", true}, {".*b", "aaa", false}})
}

func TestSeveralStars(t *testing.T) {
	run(t, []matchCase{{"a*b*c*", "", true}, {"a*b*c*", "aabbcc", true}, {"a*b*c*", "cba", false}})
}

func TestOneCharacter(t *testing.T) {
	run(t, []matchCase{{"a", "a", true}, {".", "z", true}, {".", "", false}, {"b", "a", false}})
}
