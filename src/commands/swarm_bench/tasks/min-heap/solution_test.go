package minheap

import (
	"sort"
	"testing"
)

func expectPanic(t *testing.T, name string, f func()) {
	t.Helper()
	defer func() {
		if recover() == nil {
			t.Fatalf("%s on an empty heap did not panic", name)
		}
	}()
	f()
}

func drain(h *MinHeap) []int {
	var out []int
	for h.Len() > 0 {
		out = append(out, h.Pop())
	}
	return out
}

func TestPopOrder(t *testing.T) {
	h := New()
	for _, v := range []int{5, 3, 8, 1, 9, 2} {
		h.Push(v)
	}
	got := drain(h)
	want := []int{1, 2, 3, 5, 8, 9}
	for i := range want {
		if got[i] != want[i] {
			t.Fatalf("pop order %v, want %v", got, want)
		}
	}
}

func TestPeek(t *testing.T) {
	h := New()
	h.Push(4)
	h.Push(2)
	if h.Peek() != 2 || h.Len() != 2 {
		t.Fatalf("Peek = %d, Len = %d", h.Peek(), h.Len())
	}
}

func TestPopEmptyPanics(t *testing.T) {
	expectPanic(t, "Pop", func() { New().Pop() })
}

func TestPeekEmptyPanics(t *testing.T) {
	expectPanic(t, "Peek", func() { New().Peek() })
}

func TestManyElements(t *testing.T) {
	h := New()
	var want []int
	for i := 0; i < 1000; i++ {
		v := (i * 7919) % 1009
		h.Push(v)
		want = append(want, v)
	}
	sort.Ints(want)
	got := drain(h)
	for i := range want {
		if got[i] != want[i] {
			t.Fatalf("element %d = %d, want %d", i, got[i], want[i])
		}
	}
}

func TestDuplicates(t *testing.T) {
	h := New()
	for _, v := range []int{3, 1, 3, 1} {
		h.Push(v)
	}
	got := drain(h)
	want := []int{1, 1, 3, 3}
	for i := range want {
		if got[i] != want[i] {
			t.Fatalf("got %v, want %v", got, want)
		}
	}
}

func TestLen(t *testing.T) {
	h := New()
	if h.Len() != 0 {
		t.Fatal("new heap not empty")
	}
	h.Push(1)
	h.Push(2)
	h.Pop()
	if h.Len() != 1 {
		t.Fatalf("Len = %d, want 1", h.Len())
	}
}

func TestNegativeValues(t *testing.T) {
	h := New()
	for _, v := range []int{0, -5, 3, -10} {
		h.Push(v)
	}
	if h.Pop() != -10 || h.Pop() != -5 {
		t.Fatal("negative values out of order")
	}
}
