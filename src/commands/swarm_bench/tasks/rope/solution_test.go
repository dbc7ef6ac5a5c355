package rope

import (
	"strings"
	"testing"
)

func expectText(t *testing.T, r *Rope, want string) {
	t.Helper()
	if got := r.String(); got != want {
		t.Fatalf("String = %q, want %q", got, want)
	}
	if r.Len() != len(want) {
		t.Fatalf("Len = %d, want %d", r.Len(), len(want))
	}
}

func expectPanic(t *testing.T, what string, f func()) {
	t.Helper()
	defer func() {
		if recover() == nil {
			t.Fatalf("%s did not panic", what)
		}
	}()
	f()
}

const long = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. " +
	"Sphinx of black quartz, judge my vow. How vexingly quick daft zebras jump!"

func TestConstructAndString(t *testing.T) { expectText(t, New("hello"), "hello") }
func TestEmptyRope(t *testing.T)          { expectText(t, New(""), "") }

func TestLen(t *testing.T) {
	if New("abc").Len() != 3 || New(long).Len() != len(long) {
		t.Fatal("Len wrong")
	}
}

func TestIndex(t *testing.T) {
	r := New(long)
	for i := 0; i < len(long); i++ {
		if r.Index(i) != long[i] {
			t.Fatalf("Index(%d) = %q, want %q", i, r.Index(i), long[i])
		}
	}
}

func TestIndexPanics(t *testing.T) {
	r := New("abc")
	expectPanic(t, "Index(-1)", func() { r.Index(-1) })
	expectPanic(t, "Index(Len)", func() { r.Index(3) })
}

func TestConcat(t *testing.T) { expectText(t, New("foo").Concat(New("bar")), "foobar") }

func TestConcatEmpty(t *testing.T) {
	expectText(t, New("").Concat(New("x")), "x")
	expectText(t, New("x").Concat(New("")), "x")
	expectText(t, New("").Concat(New("")), "")
}

func TestSplitMiddle(t *testing.T) {
	a, b := New("hello world").Split(5)
	expectText(t, a, "hello")
	expectText(t, b, " world")
}

func TestSplitStart(t *testing.T) {
	a, b := New("abc").Split(0)
	expectText(t, a, "")
	expectText(t, b, "abc")
}

func TestSplitEnd(t *testing.T) {
	a, b := New("abc").Split(3)
	expectText(t, a, "abc")
	expectText(t, b, "")
}

func TestSplitEveryPosition(t *testing.T) {
	r := New(long)
	for i := 0; i <= len(long); i++ {
		a, b := r.Split(i)
		if a.String() != long[:i] || b.String() != long[i:] {
			t.Fatalf("Split(%d) wrong", i)
		}
	}
}

func TestSplitPanics(t *testing.T) {
	r := New("abc")
	expectPanic(t, "Split(-1)", func() { r.Split(-1) })
	expectPanic(t, "Split(Len+1)", func() { r.Split(4) })
}

func TestInsertStart(t *testing.T)  { expectText(t, New("world").Insert(0, "hello "), "hello world") }
func TestInsertEnd(t *testing.T)    { expectText(t, New("hello").Insert(5, "!"), "hello!") }
func TestInsertMiddle(t *testing.T) { expectText(t, New("helo").Insert(2, "l"), "hello") }
func TestInsertIntoEmpty(t *testing.T) {
	expectText(t, New("").Insert(0, "abc"), "abc")
}

func TestDeleteRange(t *testing.T)    { expectText(t, New("hello world").Delete(5, 11), "hello") }
func TestDeleteStart(t *testing.T)    { expectText(t, New("hello").Delete(0, 2), "llo") }
func TestDeleteEnd(t *testing.T)      { expectText(t, New("hello").Delete(3, 5), "hel") }
func TestDeleteAll(t *testing.T)      { expectText(t, New(long).Delete(0, len(long)), "") }

func TestDeleteNothing(t *testing.T) {
	expectText(t, New("abc").Delete(1, 1), "abc")
	r := New("abc")
	expectPanic(t, "Delete(2, 1)", func() { r.Delete(2, 1) })
	expectPanic(t, "Delete(0, 4)", func() { r.Delete(0, 4) })
}

func TestSubstringFull(t *testing.T) {
	if got := New(long).Substring(0, len(long)); got != long {
		t.Fatalf("Substring = %q", got)
	}
}

func TestSubstringEmpty(t *testing.T) {
	if got := New("abc").Substring(2, 2); got != "" {
		t.Fatalf("Substring = %q", got)
	}
}

func TestSubstringBounds(t *testing.T) {
	r := New(long)
	for _, c := range [][2]int{{0, 1}, {10, 70}, {60, 70}, {len(long) - 1, len(long)}} {
		if got := r.Substring(c[0], c[1]); got != long[c[0]:c[1]] {
			t.Fatalf("Substring(%d, %d) = %q", c[0], c[1], got)
		}
	}
}

func TestChainedOperations(t *testing.T) {
	r := New("hello").Insert(5, " world").Delete(0, 1).Insert(0, "J").Concat(New("!"))
	expectText(t, r, "Jello world!")
}

func TestLargeString(t *testing.T) {
	s := strings.Repeat("abcdefghij", 1000)
	r := New(s)
	expectText(t, r, s)
	if r.Index(5555) != s[5555] {
		t.Fatal("Index in a large rope wrong")
	}
}

func TestLargeInsertDelete(t *testing.T) {
	s := strings.Repeat("x", 5000)
	ins := strings.Repeat("y", 3000)
	r := New(s).Insert(2500, ins)
	expectText(t, r, s[:2500]+ins+s[2500:])
	expectText(t, r.Delete(2500, 5500), s)
}

func TestManyConcats(t *testing.T) {
	r := New("")
	var b strings.Builder
	for i := 0; i < 200; i++ {
		piece := string(rune('a' + i%26))
		r = r.Concat(New(piece))
		b.WriteString(piece)
	}
	expectText(t, r, b.String())
}

func TestSplitReassemble(t *testing.T) {
	r := New(long)
	a, b := r.Split(37)
	expectText(t, a.Concat(b), long)
}

func TestInsertLeavesReceiver(t *testing.T) {
	r := New("abc")
	r.Insert(1, "XYZ")
	expectText(t, r, "abc")
}

func TestDeleteLeavesReceiver(t *testing.T) {
	r := New(long)
	r.Delete(3, 50)
	expectText(t, r, long)
}
