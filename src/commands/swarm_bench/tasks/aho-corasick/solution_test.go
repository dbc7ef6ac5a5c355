package ahocorasick

import (
	"reflect"
	"sort"
	"strings"
	"testing"
)

// naive finds the same matches by brute force, in the documented order.
func naive(patterns []string, text string) []Match {
	out := []Match{}
	for _, p := range patterns {
		if p == "" {
			continue
		}
		for i := 0; i+len(p) <= len(text); i++ {
			if text[i:i+len(p)] == p {
				out = append(out, Match{p, i})
			}
		}
	}
	sort.SliceStable(out, func(i, j int) bool {
		a, b := out[i], out[j]
		if a.Start != b.Start {
			return a.Start < b.Start
		}
		if len(a.Pattern) != len(b.Pattern) {
			return len(a.Pattern) < len(b.Pattern)
		}
		return a.Pattern < b.Pattern
	})
	return out
}

func expect(t *testing.T, patterns []string, text string, want []Match) {
	t.Helper()
	got := New(patterns).Search(text)
	if len(got) == 0 && len(want) == 0 {
		return
	}
	if !reflect.DeepEqual(got, want) {
		t.Fatalf("Search(%q) with %q = %v, want %v", text, patterns, got, want)
	}
}

func expectNaive(t *testing.T, patterns []string, text string) {
	t.Helper()
	expect(t, patterns, text, naive(patterns, text))
}

func TestSinglePattern(t *testing.T) {
	expect(t, []string{"abc"}, "xxabcxx", []Match{{"abc", 2}})
}

func TestNonOverlapping(t *testing.T) {
	expect(t, []string{"cat", "dog"}, "cat and dog", []Match{{"cat", 0}, {"dog", 8}})
}

func TestOverlapping(t *testing.T) {
	expect(t, []string{"aba", "bab"}, "ababa", []Match{{"aba", 0}, {"bab", 1}, {"aba", 2}})
}

func TestPrefixPatterns(t *testing.T) {
	expect(t, []string{"a", "ab", "abc"}, "abc", []Match{{"a", 0}, {"ab", 0}, {"abc", 0}})
}

func TestSuffixPatterns(t *testing.T) {
	expect(t, []string{"abc", "bc", "c"}, "abc", []Match{{"abc", 0}, {"bc", 1}, {"c", 2}})
}

func TestNoMatch(t *testing.T) { expect(t, []string{"xyz"}, "abcdef", nil) }

func TestEmptyText(t *testing.T) { expect(t, []string{"a"}, "", nil) }

func TestNoPatterns(t *testing.T) { expect(t, nil, "anything", nil) }

func TestClassicExample(t *testing.T) {
	expect(t, []string{"he", "she", "his", "hers"}, "ushers",
		[]Match{{"she", 1}, {"he", 2}, {"hers", 2}})
}

func TestRepeated(t *testing.T) {
	expect(t, []string{"aa"}, "aaaa", []Match{{"aa", 0}, {"aa", 1}, {"aa", 2}})
}

func TestOverlapAtOnePosition(t *testing.T) {
	expect(t, []string{"ab", "b", "xab"}, "xab", []Match{{"xab", 0}, {"ab", 1}, {"b", 2}})
}

func TestSortOrder(t *testing.T) {
	expect(t, []string{"bc", "ab", "a", "abc"}, "abc",
		[]Match{{"a", 0}, {"ab", 0}, {"abc", 0}, {"bc", 1}})
}

func TestLongText(t *testing.T) {
	text := strings.Repeat("the quick brown fox jumps over the lazy dog ", 200)
	expectNaive(t, []string{"the", "fox", "o", "dog ", "lazy"}, text)
}

func TestDuplicatePatterns(t *testing.T) {
	expect(t, []string{"ab", "ab"}, "ab", []Match{{"ab", 0}, {"ab", 0}})
}

func TestSingleCharacters(t *testing.T) {
	expect(t, []string{"a", "b"}, "abba", []Match{{"a", 0}, {"b", 1}, {"b", 2}, {"a", 3}})
}

func TestMatchAtEnd(t *testing.T) { expect(t, []string{"end"}, "the end", []Match{{"end", 4}}) }

func TestMatchAtStart(t *testing.T) {
	expect(t, []string{"start"}, "start here", []Match{{"start", 0}})
}

func TestFailureChains(t *testing.T) {
	expectNaive(t, []string{"aaab", "aab", "ab", "b", "aaaa"}, "aaaaabaaab")
}

func TestManyPatterns(t *testing.T) {
	patterns := []string{}
	for _, w := range strings.Fields("al be ca de ef fa ga ha ib jo ka le ma no ob pa qu ra se ta") {
		patterns = append(patterns, w, w+"x", "z"+w)
	}
	expectNaive(t, patterns, "albecadeefxfagazhaibjokalemanoobpaquraseta zal zbe alx")
}
