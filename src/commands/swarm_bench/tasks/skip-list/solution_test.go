package skiplist

import (
	"fmt"
	"reflect"
	"testing"
)

func filled(keys ...int) *SkipList {
	s := New(16, 0.5, 42)
	for _, k := range keys {
		s.Insert(k, fmt.Sprint("v", k))
	}
	return s
}

func keysOf(kvs []KeyValue) []int {
	out := []int{}
	for _, kv := range kvs {
		out = append(out, kv.Key)
	}
	return out
}

func TestEmptyList(t *testing.T) {
	s := New(8, 0.5, 1)
	if s.Len() != 0 || len(s.Range(-100, 100)) != 0 {
		t.Fatal("empty list not empty")
	}
	if _, ok := s.Search(1); ok {
		t.Fatal("found a key in an empty list")
	}
}

func TestInsertSearch(t *testing.T) {
	s := filled(3, 1, 2)
	if v, ok := s.Search(2); !ok || v != "v2" {
		t.Fatalf("Search = %q, %v", v, ok)
	}
}

func TestUpdate(t *testing.T) {
	s := filled(1)
	if s.Insert(1, "new") {
		t.Fatal("Insert of an existing key reported new")
	}
	if v, _ := s.Search(1); v != "new" || s.Len() != 1 {
		t.Fatal("update lost")
	}
}

func TestDeleteExisting(t *testing.T) {
	s := filled(1, 2, 3)
	if !s.Delete(2) || s.Len() != 2 {
		t.Fatal("Delete failed")
	}
	if _, ok := s.Search(2); ok {
		t.Fatal("deleted key found")
	}
}

func TestDeleteAbsent(t *testing.T) {
	s := filled(1)
	if s.Delete(5) || s.Len() != 1 {
		t.Fatal("deleting an absent key changed the list")
	}
}

func TestDeleteReinsert(t *testing.T) {
	s := filled(1, 2)
	s.Delete(1)
	if !s.Insert(1, "again") {
		t.Fatal("re-insert not new")
	}
	if v, _ := s.Search(1); v != "again" {
		t.Fatal("re-inserted value wrong")
	}
}

func TestRangeAll(t *testing.T) {
	if got := keysOf(filled(5, 1, 3).Range(0, 10)); !reflect.DeepEqual(got, []int{1, 3, 5}) {
		t.Fatalf("Range = %v", got)
	}
}

func TestRangeEmpty(t *testing.T) {
	if got := filled(1, 10).Range(2, 9); len(got) != 0 {
		t.Fatalf("Range = %v", got)
	}
}

func TestRangeSingle(t *testing.T) {
	got := filled(1, 2, 3).Range(2, 2)
	if !reflect.DeepEqual(got, []KeyValue{{2, "v2"}}) {
		t.Fatalf("Range = %v", got)
	}
}

func TestRangeWithGaps(t *testing.T) {
	if got := keysOf(filled(0, 10, 20, 30, 40).Range(5, 35)); !reflect.DeepEqual(got, []int{10, 20, 30}) {
		t.Fatalf("Range = %v", got)
	}
}

func TestRangeBeyondBounds(t *testing.T) {
	s := filled(1, 2, 3)
	if got := keysOf(s.Range(-50, 50)); !reflect.DeepEqual(got, []int{1, 2, 3}) {
		t.Fatalf("Range = %v", got)
	}
	if got := s.Range(10, 20); len(got) != 0 {
		t.Fatalf("Range above = %v", got)
	}
}

func TestOrdering(t *testing.T) {
	s := filled(9, -3, 7, 0, 4, -8)
	got := keysOf(s.Range(-100, 100))
	if !reflect.DeepEqual(got, []int{-8, -3, 0, 4, 7, 9}) {
		t.Fatalf("order %v", got)
	}
}

func TestLargeScale(t *testing.T) {
	s := New(20, 0.5, 7)
	for i := 0; i < 5000; i++ {
		s.Insert((i*7919)%5003, "x")
	}
	if s.Len() != 5000 {
		t.Fatalf("Len = %d", s.Len())
	}
	got := s.Range(0, 10000)
	for i := 1; i < len(got); i++ {
		if got[i-1].Key >= got[i].Key {
			t.Fatal("large list out of order")
		}
	}
}

func TestDeleteAll(t *testing.T) {
	s := filled(1, 2, 3, 4, 5)
	for k := 1; k <= 5; k++ {
		s.Delete(k)
	}
	if s.Len() != 0 || len(s.Range(0, 10)) != 0 {
		t.Fatal("list not empty")
	}
}

func TestLenCounts(t *testing.T) {
	s := filled()
	s.Insert(1, "a")
	s.Insert(2, "b")
	s.Insert(1, "c")
	if s.Len() != 2 {
		t.Fatalf("Len = %d", s.Len())
	}
}

func TestDifferentSeeds(t *testing.T) {
	a, b := New(16, 0.5, 1), New(16, 0.5, 999)
	for i := 0; i < 200; i++ {
		a.Insert(i*3, fmt.Sprint(i))
		b.Insert(i*3, fmt.Sprint(i))
	}
	if !reflect.DeepEqual(a.Range(0, 1000), b.Range(0, 1000)) {
		t.Fatal("seeds changed the stored data")
	}
}
