package urlparser

import (
	"reflect"
	"testing"
)

func mustParse(t *testing.T, raw string) *URL {
	t.Helper()
	u, err := Parse(raw)
	if err != nil {
		t.Fatalf("Parse(%q) error: %v", raw, err)
	}
	return u
}

func TestFullURL(t *testing.T) {
	u := mustParse(t, "https://example.com:8080/a/b?x=1&y=2#top")
	want := URL{"https", "example.com", "8080", "/a/b", map[string]string{"x": "1", "y": "2"}, "top"}
	if u.Scheme != want.Scheme || u.Host != want.Host || u.Port != want.Port || u.Path != want.Path ||
		u.Fragment != want.Fragment || !reflect.DeepEqual(u.Query, want.Query) {
		t.Fatalf("got %+v", *u)
	}
}

func TestSimpleURL(t *testing.T) {
	u := mustParse(t, "http://example.com")
	if u.Scheme != "http" || u.Host != "example.com" || u.Port != "" || u.Path != "" || len(u.Query) != 0 {
		t.Fatalf("got %+v", *u)
	}
}

func TestPath(t *testing.T) {
	if u := mustParse(t, "http://h.org/docs/index.html"); u.Path != "/docs/index.html" {
		t.Fatalf("Path = %q", u.Path)
	}
}

func TestPort(t *testing.T) {
	if u := mustParse(t, "http://localhost:3000/"); u.Host != "localhost" || u.Port != "3000" {
		t.Fatalf("got %+v", *u)
	}
}

func TestQueryParameters(t *testing.T) {
	u := mustParse(t, "http://h/search?q=go&page=2&lang=en")
	if !reflect.DeepEqual(u.Query, map[string]string{"q": "go", "page": "2", "lang": "en"}) {
		t.Fatalf("Query = %v", u.Query)
	}
}

func TestFragment(t *testing.T) {
	if u := mustParse(t, "http://h/page#section-2"); u.Fragment != "section-2" || u.Path != "/page" {
		t.Fatalf("got %+v", *u)
	}
}

func TestQueryAndFragment(t *testing.T) {
	u := mustParse(t, "http://h/p?a=b#frag")
	if u.Query["a"] != "b" || u.Fragment != "frag" || u.Path != "/p" {
		t.Fatalf("got %+v", *u)
	}
}

func TestEmptyString(t *testing.T) {
	if _, err := Parse(""); err == nil {
		t.Fatal("empty string parsed")
	}
}

func TestFTPScheme(t *testing.T) {
	if u := mustParse(t, "ftp://files.example.com/pub"); u.Scheme != "ftp" || u.Host != "files.example.com" {
		t.Fatalf("got %+v", *u)
	}
}

func TestQueryOnly(t *testing.T) {
	u := mustParse(t, "http://h?k=v")
	if u.Host != "h" || u.Path != "" || u.Query["k"] != "v" {
		t.Fatalf("got %+v", *u)
	}
}

func TestFragmentOnly(t *testing.T) {
	u := mustParse(t, "http://h#f")
	if u.Host != "h" || u.Fragment != "f" || len(u.Query) != 0 {
		t.Fatalf("got %+v", *u)
	}
}

func TestEmptyQuery(t *testing.T) {
	u := mustParse(t, "http://h/p?")
	if u.Path != "/p" || len(u.Query) != 0 {
		t.Fatalf("got %+v", *u)
	}
}
