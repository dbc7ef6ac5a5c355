package stackqueue

import "testing"

func expectPanic(t *testing.T, f func()) {
	t.Helper()
	defer func() {
		if recover() == nil {
			t.Fatal("no panic on an empty stack")
		}
	}()
	f()
}

func TestLIFOOrder(t *testing.T) {
	s := New()
	s.Push(1)
	s.Push(2)
	s.Push(3)
	if s.Pop() != 3 || s.Pop() != 2 || s.Pop() != 1 {
		t.Fatal("not LIFO")
	}
}

func TestPeek(t *testing.T) {
	s := New()
	s.Push(7)
	s.Push(9)
	if s.Peek() != 9 || s.Len() != 2 {
		t.Fatal("Peek removed or returned the wrong value")
	}
}

func TestPopEmptyPanics(t *testing.T) {
	expectPanic(t, func() { New().Pop() })
}

func TestPeekEmptyPanics(t *testing.T) {
	expectPanic(t, func() { New().Peek() })
}

func TestManyElements(t *testing.T) {
	s := New()
	for i := 0; i < 500; i++ {
		s.Push(i)
	}
	for i := 499; i >= 0; i-- {
		if got := s.Pop(); got != i {
			t.Fatalf("Pop = %d, want %d", got, i)
		}
	}
}

func TestIsEmpty(t *testing.T) {
	s := New()
	if !s.IsEmpty() {
		t.Fatal("new stack not empty")
	}
	s.Push(1)
	if s.IsEmpty() {
		t.Fatal("stack with a value is empty")
	}
	s.Pop()
	if !s.IsEmpty() {
		t.Fatal("drained stack not empty")
	}
}

func TestLen(t *testing.T) {
	s := New()
	s.Push(1)
	s.Push(2)
	s.Pop()
	s.Push(3)
	if s.Len() != 2 {
		t.Fatalf("Len = %d, want 2", s.Len())
	}
}

func TestInterleaved(t *testing.T) {
	s := New()
	s.Push(1)
	s.Push(2)
	if s.Pop() != 2 {
		t.Fatal("first pop")
	}
	s.Push(3)
	s.Push(4)
	if s.Pop() != 4 || s.Pop() != 3 || s.Pop() != 1 {
		t.Fatal("interleaved order wrong")
	}
}
