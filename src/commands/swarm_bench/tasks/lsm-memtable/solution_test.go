package memtable

import (
	"reflect"
	"testing"
)

func TestPutGet(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	if v, ok := m.Get("a"); !ok || v != "1" {
		t.Fatalf("Get = %q, %v", v, ok)
	}
}

func TestMissingKey(t *testing.T) {
	if _, ok := New(10).Get("x"); ok {
		t.Fatal("missing key found")
	}
}

func TestOverwrite(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	m.Put("a", "2")
	if v, _ := m.Get("a"); v != "2" || m.Len() != 1 {
		t.Fatalf("Get = %q, Len = %d", v, m.Len())
	}
}

func TestDeleteExisting(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	if !m.Delete("a") {
		t.Fatal("Delete = false")
	}
	if _, ok := m.Get("a"); ok {
		t.Fatal("deleted key found")
	}
}

func TestDeleteMissing(t *testing.T) {
	if New(10).Delete("x") {
		t.Fatal("Delete of a missing key = true")
	}
}

func TestDeleteTwice(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	m.Delete("a")
	if m.Delete("a") {
		t.Fatal("second Delete = true")
	}
}

func TestFullTable(t *testing.T) {
	m := New(2)
	m.Put("a", "1")
	m.Put("b", "2")
	if !m.IsFull() || m.Put("c", "3") {
		t.Fatal("full table took a new key")
	}
	if !m.Put("a", "updated") {
		t.Fatal("update of a full table refused")
	}
	m.Delete("b")
	if m.Put("c", "3") || !m.Put("b", "back") {
		t.Fatal("tombstone did not keep its slot")
	}
}

func TestRangeScan(t *testing.T) {
	m := New(10)
	for _, k := range []string{"d", "a", "c", "b", "e"} {
		m.Put(k, k+k)
	}
	want := []KeyValue{{"b", "bb"}, {"c", "cc"}, {"d", "dd"}}
	if got := m.Scan("b", "e"); !reflect.DeepEqual(got, want) {
		t.Fatalf("Scan = %v", got)
	}
}

func TestScanSkipsDeleted(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	m.Put("b", "2")
	m.Put("c", "3")
	m.Delete("b")
	if got := m.Scan("a", "z"); !reflect.DeepEqual(got, []KeyValue{{"a", "1"}, {"c", "3"}}) {
		t.Fatalf("Scan = %v", got)
	}
}

func TestEmptyRange(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	if got := m.Scan("m", "n"); len(got) != 0 {
		t.Fatalf("Scan = %v", got)
	}
	if got := m.Scan("a", "a"); len(got) != 0 {
		t.Fatalf("Scan with equal ends = %v", got)
	}
}

func TestSortedOrder(t *testing.T) {
	m := New(100)
	for _, k := range []string{"pear", "apple", "fig", "banana", "cherry"} {
		m.Put(k, "")
	}
	got := m.Scan("", "zzz")
	for i := 1; i < len(got); i++ {
		if got[i-1].Key >= got[i].Key {
			t.Fatalf("Scan not sorted: %v", got)
		}
	}
	if len(got) != 5 {
		t.Fatalf("Scan returned %d entries", len(got))
	}
}

func TestLenCountsTombstones(t *testing.T) {
	m := New(10)
	m.Put("a", "1")
	m.Put("b", "2")
	m.Delete("a")
	if m.Len() != 2 {
		t.Fatalf("Len = %d, want 2", m.Len())
	}
}
