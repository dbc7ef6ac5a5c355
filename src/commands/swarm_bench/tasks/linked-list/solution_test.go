package linkedlist

import (
	"reflect"
	"testing"
)

func expectPanic(t *testing.T, f func()) {
	t.Helper()
	defer func() {
		if recover() == nil {
			t.Fatal("pop on an empty list did not panic")
		}
	}()
	f()
}

func TestPushPopFront(t *testing.T) {
	l := New()
	l.PushFront(1)
	l.PushFront(2)
	if l.PopFront() != 2 || l.PopFront() != 1 {
		t.Fatal("front order wrong")
	}
}

func TestPushPopBack(t *testing.T) {
	l := New()
	l.PushBack(1)
	l.PushBack(2)
	if l.PopBack() != 2 || l.PopBack() != 1 {
		t.Fatal("back order wrong")
	}
}

func TestMixedOperations(t *testing.T) {
	l := New()
	l.PushBack(2)
	l.PushFront(1)
	l.PushBack(3)
	if l.PopFront() != 1 || l.PopBack() != 3 || l.PopFront() != 2 || l.Len() != 0 {
		t.Fatal("mixed operations wrong")
	}
}

func TestPopFrontEmptyPanics(t *testing.T) {
	expectPanic(t, func() { New().PopFront() })
}

func TestPopBackEmptyPanics(t *testing.T) {
	expectPanic(t, func() { New().PopBack() })
}

func TestToSlice(t *testing.T) {
	l := New()
	if len(l.ToSlice()) != 0 {
		t.Fatal("empty list has values")
	}
	l.PushBack(2)
	l.PushFront(1)
	l.PushBack(3)
	if got := l.ToSlice(); !reflect.DeepEqual(got, []int{1, 2, 3}) {
		t.Fatalf("ToSlice = %v", got)
	}
}

func TestLen(t *testing.T) {
	l := New()
	for i := 0; i < 5; i++ {
		l.PushBack(i)
	}
	l.PopFront()
	if l.Len() != 4 {
		t.Fatalf("Len = %d, want 4", l.Len())
	}
}

func TestPushFrontPopBack(t *testing.T) {
	l := New()
	for i := 1; i <= 3; i++ {
		l.PushFront(i)
	}
	if l.PopBack() != 1 || l.PopBack() != 2 || l.PopBack() != 3 {
		t.Fatal("queue order wrong")
	}
}
