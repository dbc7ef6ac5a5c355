package trie

import "testing"

func TestInsertSearch(t *testing.T) {
	tr := New()
	tr.Insert("apple")
	if !tr.Search("apple") || tr.Search("app") || tr.Search("apples") {
		t.Fatal("exact search wrong")
	}
}

func TestPrefixes(t *testing.T) {
	tr := New()
	tr.Insert("carpet")
	for _, p := range []string{"c", "car", "carpet"} {
		if !tr.StartsWith(p) {
			t.Fatalf("StartsWith(%q) = false", p)
		}
	}
	if tr.StartsWith("cat") || tr.StartsWith("carpets") {
		t.Fatal("StartsWith matched a missing prefix")
	}
}

func TestDeleteKeepsShorterWord(t *testing.T) {
	tr := New()
	tr.Insert("app")
	tr.Insert("apple")
	if !tr.Delete("apple") {
		t.Fatal("Delete(apple) = false")
	}
	if tr.Search("apple") || !tr.Search("app") || !tr.StartsWith("app") {
		t.Fatal("delete removed the wrong words")
	}
}

func TestEmptyStringWord(t *testing.T) {
	tr := New()
	if tr.Search("") {
		t.Fatal("empty string found before insert")
	}
	tr.Insert("")
	if !tr.Search("") || !tr.Delete("") || tr.Search("") {
		t.Fatal("empty string word not handled")
	}
}

func TestOverlappingWords(t *testing.T) {
	tr := New()
	for _, w := range []string{"a", "ab", "abc", "abd"} {
		tr.Insert(w)
	}
	tr.Delete("ab")
	for _, w := range []string{"a", "abc", "abd"} {
		if !tr.Search(w) {
			t.Fatalf("%q lost", w)
		}
	}
	if tr.Search("ab") || !tr.StartsWith("ab") {
		t.Fatal("ab still a word or its prefix lost")
	}
}

func TestDeleteAbsent(t *testing.T) {
	tr := New()
	tr.Insert("hello")
	if tr.Delete("help") || tr.Delete("hell") || !tr.Search("hello") {
		t.Fatal("deleting an absent word changed the trie")
	}
}

func TestEmptyTrie(t *testing.T) {
	tr := New()
	if tr.Search("x") || tr.StartsWith("x") {
		t.Fatal("empty trie matched")
	}
}
